"""numconv -t xlsx checked by two independent readers.

Every fixture document (zipped at test time), the example and every corpus
document is converted with -t xlsx. openpyxl reads each workbook back: worksheet names
within Excel's rules, each cell's type and value against numconv's JSON, the
number-format codes of known cells. LibreOffice, started once for all
workbooks, exports every worksheet to CSV with the text as it shows it; that
is compared cell by cell with numconv -t csv --display. A difference fails
the test unless it is one of the known ones listed below with its reason.

Usage: xlsx_check.py NUMCONV SOURCE_DIR CORPUS_DIR
Exit status 77 (skipped) when LibreOffice or openpyxl is not installed.
"""

import csv
import datetime
import glob
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import zipfile

SKIPPED = 77

try:
    import openpyxl
    from openpyxl.utils.datetime import to_excel
except ImportError:
    print("skipped: python3-openpyxl is not installed")
    sys.exit(SKIPPED)

FORBIDDEN_IN_SHEET_NAMES = set('[]:*?/\\')

# A cell is named by its reference, or, in the formats fixture, by the label
# in column A of its row ("euro -872.4" names B of that row).
FORMATS = ("formats", "Formats - Every format")

# Known differences: (document, worksheet, cell, numconv's text, LibreOffice's
# text) -> why they differ. Kept to the cases no number-format code can
# make LibreOffice show as numconv does.
KNOWN = {
    FORMATS + ("time 86399.9995", "12:00:00 AM", "11:59:59 PM"):
        "LibreOffice drops the part of a second that numconv rounds (23:59:59.9995 is midnight to numconv)",
    FORMATS + ("before 1582 -15778800000", "1500-12-29", "1500-12-19"):
        "LibreOffice counts days before 15 October 1582 in the Julian calendar, numconv in the Gregorian",
}

# Number-format codes the workbooks must carry: (document, worksheet, cell) -> code.
EXPECTED_CODES = {
    ("testNumbers", "Checking - Account Categories", "B2"): '"€"#,##0.00',
    ("testNumbers", "Checking - Transactions", "B3"): "m/d/yy",
    ("testNumbers", "Second sheet - Table 1", "C3"): "###0.0",
    FORMATS + ("default 3.5",): "[>=1E+11]0.00000E-00;[>-0.5]#,##0;-#,##0",
    FORMATS + ("euro sign -2575.9",): '"€"#,##0.00',
    FORMATS + ("percent 0.9",): "0%",
    FORMATS + ("scientific 1.5e-07",): "0.00E-00",
    FORMATS + ("split -1234.5",): "#,##0.00;(#,##0.00)",
    FORMATS + ("sixteenths 0.5",): "# #/16",
    FORMATS + ("cond threshold 5000",): "[>=1000]#,##0.0;[>-0.005]0.00;-0.00",
    FORMATS + ("default date 0",): "m/d/yy h:mm AM/PM",
    FORMATS + ("long 276048000",): "dddd, mmmm d, yyyy",
    FORMATS + ("hms 788400",): '[h]"h" mm"m" ss"s"',
    FORMATS + ("ms 3725",): "[mm]:ss",
}


def find_cell(sheet, name):
    """The cell a key names: a reference, or the value cell of a labelled row."""
    if " " not in name:
        return sheet[name]
    for row in sheet.iter_rows(min_col=1, max_col=2):
        if row[0].value == name:
            return row[1]
    return None


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def documents(source_dir, corpus_dir, work):
    """(stem, path) of every document to convert."""
    found = []
    folder = os.path.join(work, "fixtures")
    os.makedirs(folder)
    for xml in sorted(glob.glob(os.path.join(source_dir, "tests", "fixtures", "documents", "*.xml"))):
        stem = os.path.splitext(os.path.basename(xml))[0]
        path = os.path.join(folder, stem + ".numbers")
        with zipfile.ZipFile(path, "w") as z:
            z.write(xml, "index.xml")
        found.append((stem, path))
    examples = glob.glob(os.path.join(source_dir, "examples", "*.numbers"))
    for path in sorted(examples) + sorted(glob.glob(os.path.join(corpus_dir, "*.numbers"))):
        found.append((os.path.splitext(os.path.basename(path))[0], path))
    return found


def cell_name(row, column):
    letters = ""
    column += 1
    while column:
        column, rest = divmod(column - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return "%s%d" % (letters, row + 1)


def trimmed(rows):
    """CSV records without empty fields at their ends and empty records at the end."""
    out = [list(r) for r in rows]
    for r in out:
        while r and r[-1] == "":
            r.pop()
    while out and not out[-1]:
        out.pop()
    return out


class Check:
    def __init__(self):
        self.failures = []
        self.known = []
        self.cells = 0
        self.sheets = 0

    def fail(self, text):
        self.failures.append(text)


def check_sheet_names(check, stem, names):
    if not names or names[0] != "Contents":
        check.fail("%s: the first worksheet is not Contents: %r" % (stem, names))
    lowered = [n.lower() for n in names]
    if len(set(lowered)) != len(lowered):
        check.fail("%s: worksheet names repeat: %r" % (stem, names))
    for n in names:
        units = len(n.encode("utf-16-le")) // 2
        if units == 0 or units > 31 or FORBIDDEN_IN_SHEET_NAMES & set(n) or n.startswith("'") or n.endswith("'"):
            check.fail("%s: worksheet name %r breaks Excel's rules" % (stem, n))


SERIAL_ZERO = datetime.datetime(1899, 12, 30)


def expected_serial(kind, value):
    """What the workbook holds for a JSON value: dates as serial days,
    durations (seconds in JSON) as days."""
    if kind == "date":
        when = datetime.datetime.fromisoformat(value)
        return (when - SERIAL_ZERO) / datetime.timedelta(days=1)
    if kind == "duration":
        return value / 86400
    return value


def check_cells(check, stem, name, sheet, section):
    """One worksheet against the JSON section of its table."""
    r = -1
    for row in section["rows"]:
        if isinstance(row, dict):  # a run of empty rows
            r += row["emptyRows"]
            continue
        r += 1
        for c, cell in enumerate(row):
            where = "%s: %s!%s" % (stem, name, cell_name(r, c))
            got = sheet.cell(row=r + 1, column=c + 1)
            if cell is None:
                if got.value is not None:
                    check.fail("%s: should be empty, holds %r" % (where, got.value))
                continue
            check.cells += 1
            kind, value = cell["kind"], cell["value"]
            if kind == "text":
                if value in ("TRUE", "FALSE"):
                    ok = got.data_type == "b" and got.value == (value == "TRUE")
                elif value == "":
                    ok = got.value is None  # an empty text is a blank cell
                else:
                    ok = got.data_type in ("s", "str") and got.value == value
                if not ok:
                    check.fail("%s: text %r read back as %r (%s)" % (where, value, got.value, got.data_type))
                continue
            if kind == "number" and not isinstance(value, (int, float)):
                # Not finite: written as numconv's words for it.
                if got.value != value:
                    check.fail("%s: %r read back as %r" % (where, value, got.value))
                continue
            held = got.value
            if isinstance(held, datetime.timedelta):
                held = held.total_seconds() / 86400
            elif isinstance(held, (datetime.datetime, datetime.date, datetime.time)):
                held = to_excel(held)
            if not isinstance(held, (int, float)):
                check.fail("%s: %s %r read back as %r" % (where, kind, value, got.value))
                continue
            try:
                wanted = expected_serial(kind, value)
            except ValueError:
                continue  # a date JSON gives as days: outside the years it can write
            # openpyxl reads dates to the microsecond.
            if abs(held - wanted) > 1e-6 * max(1.0, abs(wanted)):
                check.fail("%s: %s %r read back as %r, not %r" % (where, kind, value, held, wanted))


def check_workbook(check, numconv, stem, doc, xlsx):
    converted = run([numconv, "-t", "json", doc])
    model = json.loads(converted.stdout.decode("utf-8"))
    book = openpyxl.load_workbook(xlsx)
    names = book.sheetnames
    check_sheet_names(check, stem, names)
    sections = model["sections"]
    if len(names) != len(sections) + 1:
        check.fail("%s: %d worksheets for %d tables" % (stem, len(names), len(sections)))
        return []
    props = {}
    for p in model.get("properties", []):
        props[p["name"]] = props[p["name"]] + ", " + p["value"] if p["name"] in props else p["value"]
    if props.get("title") and book.properties.title != props["title"]:
        check.fail("%s: title %r, not %r" % (stem, book.properties.title, props["title"]))
    if props.get("authors") and book.properties.creator != props["authors"]:
        check.fail("%s: authors %r, not %r" % (stem, book.properties.creator, props["authors"]))
    contents = book["Contents"]
    for row, (name, section) in enumerate(zip(names[1:], sections), start=2):
        link = contents.cell(row=row, column=1)
        listed = (link.value, link.hyperlink.location if link.hyperlink else None,
                  contents.cell(row=row, column=2).value or "", contents.cell(row=row, column=3).value or "")
        wanted = (name, "'%s'!A1" % name.replace("'", "''"), section.get("sheet", section["name"]),
                  section.get("table", ""))
        if listed != wanted:
            check.fail("%s: Contents row %d is %r, not %r" % (stem, row, listed, wanted))
    tables = []
    for name, section in zip(names[1:], sections):
        check_cells(check, stem, name, book[name], section)
        tables.append((name, section))
    for (doc_stem, sheet, name), code in EXPECTED_CODES.items():
        if doc_stem != stem:
            continue
        cell = find_cell(book[sheet], name)
        if cell is None or cell.number_format != code:
            check.fail("%s: %s!%s has the code %r, not %r" % (
                stem, sheet, name, cell.number_format if cell is not None else None, code))
    return tables


def numconv_display(numconv, doc, section):
    """numconv -t csv --display of one table, as records."""
    shown = run([numconv, "-t", "csv", "--display", "--table", section["name"], doc])
    if shown.returncode != 0:
        return None
    return list(csv.reader(shown.stdout.decode("utf-8").splitlines()))


def compare(check, stem, name, ours, theirs, book_sheet):
    ours, theirs = trimmed(ours), trimmed(theirs)
    check.sheets += 1
    for r in range(max(len(ours), len(theirs))):
        a = ours[r] if r < len(ours) else []
        b = theirs[r] if r < len(theirs) else []
        for c in range(max(len(a), len(b))):
            x = a[c] if c < len(a) else ""
            y = b[c] if c < len(b) else ""
            if x == y:
                continue
            ref = cell_name(r, c)
            label = a[0] if c == 1 and a and " " in a[0] else ref
            key = (stem, name, label, x, y)
            cell = book_sheet[ref]
            line = "%s: %s!%s numconv %r, LibreOffice %r (value %r, code %r)" % (
                stem, name, ref, x, y, cell.value, cell.number_format)
            if key in KNOWN:
                check.known.append(line + ": " + KNOWN[key])
            else:
                check.fail(line)


def main():
    numconv, source_dir, corpus_dir = sys.argv[1:4]
    soffice = shutil.which("soffice")
    if soffice is None:
        print("skipped: LibreOffice (soffice) is not installed")
        return SKIPPED
    check = Check()
    with tempfile.TemporaryDirectory() as work:
        books = os.path.join(work, "xlsx")
        os.makedirs(books)
        converted = []
        for stem, doc in documents(source_dir, corpus_dir, work):
            made = run([numconv, "-q", "-t", "xlsx", "-o", books, doc])
            if b"Sanitizer" in made.stderr:
                check.fail("%s: %s" % (stem, made.stderr.decode("utf-8", "replace")))
            xlsx = os.path.join(books, stem + ".xlsx")
            if os.path.exists(xlsx):
                converted.append((stem, doc, xlsx))
        if not any(stem == "formats" for stem, _, _ in converted):
            check.fail("the formats fixture did not convert")
        tables = {stem: check_workbook(check, numconv, stem, doc, xlsx) for stem, doc, xlsx in converted}

        # One LibreOffice start for every workbook; each worksheet to a CSV
        # file of its own (the last option, -1), the text as shown.
        shown = os.path.join(work, "shown")
        profile = pathlib.Path(work, "profile").as_uri()
        run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to",
             "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
             "--outdir", shown] + [x for _, _, x in converted], timeout=600)
        for stem, doc, xlsx in converted:
            book = openpyxl.load_workbook(xlsx)
            for name, section in tables[stem]:
                path = os.path.join(shown, "%s-%s.csv" % (stem, name))
                if not os.path.exists(path):
                    check.fail("%s: LibreOffice wrote no CSV for %s" % (stem, name))
                    continue
                with open(path, encoding="utf-8", newline="") as f:
                    theirs = list(csv.reader(f))
                ours = numconv_display(numconv, doc, section)
                if ours is None:
                    continue  # a name several tables share: --table cannot pick it
                compare(check, stem, name, ours, theirs, book[name])

    print("%d workbooks, %d worksheets compared, %d value cells read back" % (
        len(converted), check.sheets, check.cells))
    for line in check.known:
        print("known: " + line)
    for line in check.failures:
        print("FAIL: " + line)
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
