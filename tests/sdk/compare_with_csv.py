"""Compares the minimal host's tables with numconv's CSV of the same document.

    compare_with_csv.py NUMCONV DOCUMENT TSV STATUS

TSV is what the minimal host printed for DOCUMENT and STATUS its exit status.
numconv lists the document's tables (its JSON) and writes each one as CSV
(`-t csv --keep-empty --table N`, the whole grid of the N-th table, as the
host prints it). The host must print the same tables in the same
order, each as its name, exactly as many rows as the CSV has and an empty
line, with as many fields per row.

Fields are compared as the two programs write them. Equal texts agree. Where
they differ, the host's field must be a number (it prints every value the
filter sends with "%.15g", date-times and durations included), and numconv's
field, turned back into the filter's value, must match it:
- a number: equal to within the 15 significant digits of "%.15g";
- an ISO 8601 date-time: days since 1 January 2001 (the filter's date base),
  to within half a millisecond, the rounding numconv applies;
- a duration [-]h:mm:ss[.fff]: the filter sends seconds / 86400 - 36891, so
  (value + 36891) * 86400 must equal its seconds to within half a
  millisecond.
A document numconv cannot convert must be refused by the host too.

Exit status 0 when everything agrees; 1 with the differences on standard
error otherwise.
"""

import csv
import datetime
import io
import json
import math
import re
import subprocess
import sys

DATE = re.compile(r"^(\d{4})-(\d\d)-(\d\d)(?:T(\d\d):(\d\d):(\d\d)(\.\d{3})?)?$")
DURATION = re.compile(r"^(-?)(\d+):(\d\d):(\d\d)(\.\d{3})?$")
DATE_BASE = datetime.datetime(2001, 1, 1)
DURATION_OFFSET_DAYS = 36891.0
HALF_MILLISECOND = 0.0005
MAX_REPORTED = 20


def unescape(field):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), field)


def seconds_of(fraction):
    return float(fraction) if fraction else 0.0


def value_matches(value, text):
    """Whether numconv's `text` for a value cell stands for the host's `value`."""
    match = DATE.match(text)
    if match:
        year, month, day, hour, minute, second, fraction = match.groups()
        moment = datetime.datetime(int(year), int(month), int(day), int(hour or 0), int(minute or 0), int(second or 0))
        seconds = (moment - DATE_BASE).total_seconds() + seconds_of(fraction)
        return abs(value * 86400.0 - seconds) <= HALF_MILLISECOND + 1e-6
    match = DURATION.match(text)
    if match:
        sign, hours, minutes, secs, fraction = match.groups()
        seconds = int(hours) * 3600 + int(minutes) * 60 + int(secs) + seconds_of(fraction)
        if sign:
            seconds = -seconds
        return abs((value + DURATION_OFFSET_DAYS) * 86400.0 - seconds) <= HALF_MILLISECOND + 1e-5
    try:
        number = float(text)
    except ValueError:
        return False
    if math.isnan(value) or math.isnan(number):
        return math.isnan(value) and math.isnan(number)
    return math.isclose(value, number, rel_tol=1e-14, abs_tol=0.0)


def field_matches(host, numconv):
    if host == numconv:
        return True
    try:
        value = float(host)
    except ValueError:
        return False
    return value_matches(value, numconv)


def run(command):
    return subprocess.run(command, capture_output=True, check=False)


def main():
    numconv, document, tsv_path, status = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    differences = []

    listing = run([numconv, "-q", "-t", "json", document])
    if listing.returncode != 0:
        if status == 0:
            differences.append("numconv refuses the document (%s) but the host read it"
                               % listing.stderr.decode("utf-8", "replace").strip())
        return report(document, differences, "both refuse it")
    if status != 0:
        return report(document, ["numconv converts the document but the host exited with %d" % status])
    names = [section["name"] for section in json.loads(listing.stdout)["sections"]]

    with open(tsv_path, encoding="utf-8", newline="\n") as stream:
        lines = stream.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    at = 0

    def take():
        nonlocal at
        line = lines[at] if at < len(lines) else None
        at += 1
        return line

    for position, name in enumerate(names, 1):
        table = run([numconv, "-q", "-t", "csv", "--keep-empty", "--table", str(position), document])
        if table.returncode != 0:
            differences.append("numconv cannot write table %r as CSV: %s"
                               % (name, table.stderr.decode("utf-8", "replace").strip()))
            break
        # An empty record is one empty field (a row of a one-column table).
        rows = [row or [""] for row in csv.reader(io.StringIO(table.stdout.decode("utf-8"), newline=""))]
        heading = take()
        if heading is None or unescape(heading) != name:
            differences.append("expected table %r, the host printed %r" % (name, heading))
            break
        for number, row in enumerate(rows, 1):
            line = take()
            if line is None:
                differences.append("%s: the host ends before row %d" % (name, number))
                break
            fields = [unescape(field) for field in line.split("\t")]
            if len(fields) != len(row):
                differences.append("%s row %d: %d fields, numconv %d" % (name, number, len(fields), len(row)))
                continue
            for column, (host, theirs) in enumerate(zip(fields, row), 1):
                if not field_matches(host, theirs):
                    differences.append("%s row %d column %d: host %r, numconv %r"
                                       % (name, number, column, host, theirs))
        if take() != "":
            differences.append("%s: no empty line after its %d rows" % (name, len(rows)))
            break
    if not differences and at < len(lines):
        differences.append("the host printed %d lines more than numconv's tables hold" % (len(lines) - at))
    return report(document, differences, "%d tables agree" % len(names))


def report(document, differences, agreement=""):
    if differences:
        for difference in differences[:MAX_REPORTED]:
            print("%s: %s" % (document, difference), file=sys.stderr)
        if len(differences) > MAX_REPORTED:
            print("%s: %d differences more" % (document, len(differences) - MAX_REPORTED), file=sys.stderr)
        return 1
    print("%s: %s" % (document, agreement))
    return 0


if __name__ == "__main__":
    sys.exit(main())
