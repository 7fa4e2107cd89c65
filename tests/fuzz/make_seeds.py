#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets.

  make_seeds.py OUT_DIR [CORPUS_DIR]

OUT_DIR/document holds inputs of fuzz_document (an 8-byte plan, then
index.xml), OUT_DIR/reader inputs of fuzz_quarto_reader (a steering byte,
then the member), OUT_DIR/render inputs of fuzz_format_render (an odd
byte, then index.xml); OUT_DIR/iwa holds the .iwa members of the 2013+
documents in CORPUS_DIR and, for each, its members joined in one, for
fuzz_iwa_document (iwa_seeds adds documents made by the test encoder), and
OUT_DIR/snappy their
Snappy chunks, for fuzz_snappy_block and fuzz_wire_reader. The documents are the fixtures of tests/fixtures, one
written here that holds number, currency, percent, scientific, fraction,
date-time and duration formats and conditional number formats, and the
index.xml of every package in CORPUS_DIR when it is given. OUT_DIR/xml.dict
is a libFuzzer dictionary of the element and attribute names they use.
"""

import gzip
import pathlib
import re
import sys
import zipfile
from xml.sax.saxutils import quoteattr

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE.parent / "fixtures" / "documents"

NUMBER_FORMATS = [
    # (format-type, format-string, decimals, currency, negative style, thousands, accuracy, accounting)
    (0, "#,##0.00", 2, "EUR", 0, True, -1, False),
    (0, "0", 0, "USD", 1, False, -1, False),
    (0, "-#,##0.000", 3, "USD", 2, True, -1, False),
    (0, "(#,##0)", 65535, "USD", 3, False, -1, False),
    (0, "00000", 65534, "USD", 0, False, -1, False),
    (1, "\u00a4#,##0.00", 2, "USD", 0, True, -1, False),
    (1, "\u00a4#,##0", 0, "EUR", 1, True, -1, True),
    (1, "#,##0.00 \u00a4", 2, "GBP", 2, False, -1, False),
    (1, "\u00a4 #,##0", 0, "JPY", 3, True, -1, True),
    (1, "\u00a4#,##0.00", 2, "CHF", 0, False, -1, False),
    (2, "0%", 0, "USD", 0, False, -1, False),
    (2, "0.00%", 2, "USD", 1, True, -1, False),
    (2, "#,##0.0%", 1, "EUR", 2, True, -1, False),
    (3, "0.00E+00", 2, "USD", 0, False, -1, False),
    (3, "0E+00", 0, "USD", 0, False, -1, False),
    (3, "##0.0E-0", 1, "USD", 2, False, -1, False),
    (4, "# ?/?", -1, "USD", 0, False, -1, False),
    (4, "# ??/??", -1, "USD", 0, False, -2, False),
    (4, "# ???/???", -1, "USD", 0, False, -3, False),
    (4, "# ?/2", -1, "USD", 0, False, 2, False),
    (4, "# ?/4", -1, "USD", 0, False, 4, False),
    (4, "# ?/8", -1, "USD", 0, False, 8, False),
    (4, "# ??/16", -1, "USD", 0, False, 16, False),
    (4, "# ?/10", -1, "USD", 0, False, 10, False),
    (4, "# ??/100", -1, "USD", 0, False, 100, False),
    (4, "# ?/3", -1, "USD", 0, False, 3, False),
    (5, "0", 0, "USD", 0, False, -1, False),
    (6, "#,##0.00;(#,##0.00)", 2, "USD", 3, True, -1, False),
    (9, "'text' 0.0 \"x\"", 1, "USD", 0, False, -1, False),
]

DATE_FORMATS = [
    "M/d/yy", "MM/dd/yyyy", "d/M/yyyy", "MMM d, yyyy", "MMMM d, yyyy", "EEEE, MMMM d, yyyy",
    "EEE d MMM", "yyyy-MM-dd'T'HH:mm:ss", "h:mm a", "hh:mm:ss a", "HH:mm", "H:m:s", "mm:ss",
    "'Week of' d MMM", "''yy", "d. MMMM yyyy 'um' HH:mm", "a", "yy", "E", "'open",
]

DURATION_FORMATS = [
    "hh:mm:ss", "hhh mmm", "h:mm", "mm:ss", "h m s", "hh", "mmm sss", "s", "hh:mm:ss:mm", "x h y",
]

CONDITIONALS = [
    # (operator, value, format-string) pairs and a default format string
    ([(0, "0", "0.0%"), (2, "100", "#,##0")], "0.00"),
    ([(1, "-1.5", "\u00a4#,##0.00"), (3, "1e3", "0.00E+00"), (4, "7", "# ?/?")], "0"),
    ([(5, "0", "0")], "#,##0.000"),
    ([(2, "1", "0%")] * 9, "0"),
]


def number_format(ident, entry, tag="number-format"):
    ftype, fstring, decimals, currency, negative, thousands, accuracy, accounting = entry
    extra = ""
    if ftype == 9:
        extra = ("<sf:interstitial-strings><sf:string sfa:string=\"kg\"/><sf:string sfa:string=\" of \"/>"
                 "</sf:interstitial-strings><sf:interstitial-indexes><sf:number sfa:number=\"1\"/>"
                 "<sf:number sfa:number=\"3\"/></sf:interstitial-indexes>")
    attrs = (f' sfa:ID="SFUNumberFormat-{ident}" sf:format-type="{ftype}" sf:format-string={quoteattr(fstring)}'
             f' sf:format-decimal-places="{decimals}" sf:format-currency-code="{currency}"'
             f' sf:format-negative-style="{negative}"'
             f' sf:format-show-thousands-separator="{"true" if thousands else "false"}"'
             f' sf:format-fraction-accuracy="{accuracy}"'
             f' sf:format-use-accounting-style="{"true" if accounting else "false"}"')
    if ident % 3 == 0:
        attrs += f' sf:min-integer-width="{ident % 5}" sf:non-space-decimal-placeholders="{ident % 4}"'
    if ident % 4 == 1:
        attrs += ' sf:non-space-integer-placeholders="2"'
    if extra:
        return f"<sf:{tag}{attrs}>{extra}</sf:{tag}>"
    return f"<sf:{tag}{attrs}/>"


def formats_document():
    styles = []
    cells = []
    kinds = "ifc"
    n = 0
    for i, entry in enumerate(NUMBER_FORMATS):
        n += 1
        styles.append(
            f'<sf:cell-style sfa:ID="SFTCellStyle-{n}"><sf:property-map>'
            f'<sf:SFTCellStylePropertyFormatType><sf:number sfa:number="{i % 3}" sfa:type="{kinds[i % 3]}"/>'
            f'</sf:SFTCellStylePropertyFormatType>'
            f'<sf:SFTCellStylePropertyNumberFormat>{number_format(n, entry)}</sf:SFTCellStylePropertyNumberFormat>'
            f'</sf:property-map></sf:cell-style>')
        cells.append(f'<sf:n sf:s="SFTCellStyle-{n}" sf:v="{-1234.5678 if i % 2 else 0.375}"/>')
    def pattern_style(n, prop, element, id_kind, fmt):
        return (f'<sf:cell-style sfa:ID="SFTCellStyle-{n}"><sf:property-map><sf:SFTCellStyleProperty{prop}>'
                f'<sf:{element} sfa:ID="SFU{id_kind}-{n}" sf:fmt={quoteattr(fmt)}/>'
                f'</sf:SFTCellStyleProperty{prop}></sf:property-map></sf:cell-style>')

    for i, fmt in enumerate(DATE_FORMATS):
        n += 1
        styles.append(pattern_style(n, 'DateTimeFormat', 'date-format', 'DateFormat', fmt))
        cells.append(f'<sf:d sf:s="SFTCellStyle-{n}" sf:cell-date="{86400 * i - 3600}"/>')
    for i, fmt in enumerate(DURATION_FORMATS):
        n += 1
        styles.append(pattern_style(n, 'DurationFormat', 'duration-format', 'DurationFormat', fmt))
        cells.append(f'<sf:du sf:s="SFTCellStyle-{n}" sf:du="{3725 * (i + 1)}"/>')
    for i, (conditions, default) in enumerate(CONDITIONALS):
        n += 1
        pairs = "".join(f'<sf:pair><sf:pair-first sfa:number="{op}"/><sf:pair-second sfa:number="{v}"/></sf:pair>'
                        for op, v, _ in conditions)
        formats = "".join(number_format(1000 + 10 * i + k, (0, f, 2, "USD", k % 4, k % 2 == 0, -1, False))
                          for k, (_, _, f) in enumerate(conditions))
        styles.append(
            f'<sf:cell-style sfa:ID="SFTCellStyle-{n}"><sf:property-map>'
            f'<sf:SFTCellStylePropertyFormatType><sf:number sfa:number="0" sfa:type="i"/>'
            f'</sf:SFTCellStylePropertyFormatType><sf:SFTCellStylePropertyNumberFormat>'
            f'<sf:conditional-number-format><sf:conditions>{pairs}</sf:conditions>{formats}'
            f'{number_format(2000 + i, (0, default, 1, "EUR", 0, True, -1, False), "default-format")}'
            f'</sf:conditional-number-format></sf:SFTCellStylePropertyNumberFormat>'
            f'</sf:property-map></sf:cell-style>')
        cells.append(f'<sf:n sf:s="SFTCellStyle-{n}" sf:v="{50 * i - 25}"/>')
    # Styles that name formats by reference, and computed formats in cells.
    n += 1
    styles.append(
        f'<sf:cell-style sfa:ID="SFTCellStyle-{n}"><sf:property-map>'
        f'<sf:SFTCellStylePropertyNumberFormat><sf:number-format-ref sfa:IDREF="SFUNumberFormat-6"/>'
        f'</sf:SFTCellStylePropertyNumberFormat><sf:SFTCellStylePropertyDateTimeFormat>'
        f'<sf:date-format-ref sfa:IDREF="SFUDateFormat-{len(NUMBER_FORMATS) + 1}"/>'
        f'</sf:SFTCellStylePropertyDateTimeFormat><sf:SFTCellStylePropertyDurationFormat>'
        f'<sf:duration-format-ref sfa:IDREF="SFUDurationFormat-{len(NUMBER_FORMATS) + len(DATE_FORMATS) + 1}"/>'
        f'</sf:SFTCellStylePropertyDurationFormat></sf:property-map></sf:cell-style>')
    cells.append(f'<sf:n sf:s="SFTCellStyle-{n}" sf:v="2"/>')
    cells.append(f'<sf:n sf:s="SFTCellStyle-{n}" sf:v="0.5"><sf:cf sfa:ID="SFTComputedFormatSpec-1">'
                 f'{number_format(3000, NUMBER_FORMATS[13])}</sf:cf></sf:n>')
    cells.append(f'<sf:n sf:s="SFTCellStyle-{n}" sf:v="0.25"><sf:cf-ref sfa:IDREF="SFTComputedFormatSpec-1"/></sf:n>')
    cells.append(f'<sf:d sf:s="SFTCellStyle-{n}" sf:cell-date="0"/>')
    cells.append(f'<sf:du sf:s="SFTCellStyle-{n}" sf:du="90"/>')

    cols = 8
    rows = (len(cells) + cols - 1) // cols
    columns = "".join('<sf:grid-column sf:width="72"/>' for _ in range(cols))
    row_list = "".join('<sf:grid-row sf:height="17"/>' for _ in range(rows))
    return (
        '<?xml version="1.0"?>\n'
        '<ls:document xmlns:sfa="http://developer.apple.com/namespaces/sfa" '
        'xmlns:sf="http://developer.apple.com/namespaces/sf" '
        'xmlns:ls="http://developer.apple.com/namespaces/ls" ls:version="92008102400">'
        f'<ls:stylesheet><sf:styles>{"".join(styles)}</sf:styles></ls:stylesheet>'
        '<ls:workspace-array><ls:workspace ls:workspace-name="Formats"><ls:page-info><sf:layers><sf:layer>'
        '<sf:drawables><sf:tabular-info><sf:tabular-model sf:name="All formats">'
        f'<sf:grid sf:numcols="{cols}" sf:numrows="{rows}"><sf:columns sf:count="{cols}">{columns}</sf:columns>'
        f'<sf:rows sf:count="{rows}">{row_list}</sf:rows><sf:datasource>{"".join(cells)}</sf:datasource>'
        '</sf:grid></sf:tabular-model></sf:tabular-info></sf:drawables></sf:layer></sf:layers></ls:page-info>'
        '</ls:workspace></ls:workspace-array></ls:document>\n').encode("utf-8")


def corpus_documents(corpus):
    for path in sorted(pathlib.Path(corpus).glob("*")):
        if not zipfile.is_zipfile(path):
            continue
        with zipfile.ZipFile(path) as z:
            for name in ("index.xml", "index.apxl", "index.xml.gz", "index.apxl.gz"):
                if name in z.namelist():
                    data = z.read(name)
                    yield path.stem, gzip.decompress(data) if name.endswith(".gz") else data
                    break


def iwa_members(corpus):
    for path in sorted(pathlib.Path(corpus).glob("*")):
        if not zipfile.is_zipfile(path):
            continue
        with zipfile.ZipFile(path) as z:
            for name in z.namelist():
                if name.endswith(".iwa"):
                    yield f"{path.stem}-{name.replace('/', '-')}", z.read(name)


def shapes_document():
    """Tags met again in the shape of the tag before, with the names the
    reader target looks up among others: its lookups, skips and restores
    in step start from tags taken by their kept shapes."""
    cells = "".join(f'<sf:n sf:ct="{i}" sf:cell-date="{i * 7}" sf:s="s{i}"/><sf:c sf:a="{i}"><sf:t sf:s="x"/></sf:c>'
                    for i in range(40))
    return (f'<sf:a xmlns:sf="http://developer.apple.com/namespaces/sf" xmlns:x="urn:x">{cells}'
            f'</sf:a>').encode()


# Plans of fuzz_document: straight through; a save and its restore; a
# damaged restore; a failed allocation early on.
PLANS = [bytes(8), bytes([31, 2, 3, 0, 0, 0, 0, 0]), bytes([31, 1, 2, 1, 0, 9, 0x5A, 0]),
         bytes([8, 0, 0, 0, 0, 0, 0, 7])]
STEERS = [0x00, 0x97, 0x5C, 0xFF]


def main():
    out = pathlib.Path(sys.argv[1])
    documents = [(p.stem, p.read_bytes()) for p in sorted(FIXTURES.glob("*.xml"))]
    documents.append(("formats", formats_document()))
    if len(sys.argv) > 2 and pathlib.Path(sys.argv[2]).is_dir():
        documents.extend(corpus_documents(sys.argv[2]))
    for kind in ("document", "reader", "render", "iwa", "snappy"):
        (out / kind).mkdir(parents=True, exist_ok=True)
    for name, xml in documents:
        for i, plan in enumerate(PLANS):
            (out / "document" / f"{name}-{i}").write_bytes(plan + xml)
        # The reader target reads at most a few thousand tags: the start of
        # a large document is as good as all of it.
        for i, steer in enumerate(STEERS):
            (out / "reader" / f"{name}-{i}").write_bytes(bytes([steer]) + xml[:65536])
        (out / "render" / name).write_bytes(b"\x01" + xml)
    for i, steer in enumerate(STEERS):
        (out / "reader" / f"shapes-{i}").write_bytes(bytes([steer]) + shapes_document())
    if len(sys.argv) > 2 and pathlib.Path(sys.argv[2]).is_dir():
        whole = {}
        for name, member in iwa_members(sys.argv[2]):
            (out / "iwa" / name).write_bytes(member)
            # Chunks stand alone, so the members of a document joined in one
            # hold all its objects: the fuzzer starts from whole tables.
            document = name.split("-Index-")[0]
            if "Stylesheet" not in name:
                whole[document] = whole.get(document, b"") + member
            # A chunk is a type byte and a 3-byte length, then the block.
            (out / "snappy" / name).write_bytes(member[4:])
        for document, members in whole.items():
            (out / "iwa" / f"{document}-whole").write_bytes(members)
    names = set()
    for _, xml in documents:
        names.update(re.findall(rb"</?([A-Za-z][\w.-]*:[\w.-]+)", xml[:1 << 20]))
        names.update(re.findall(rb"\s([A-Za-z][\w.-]*:[\w.-]+)=", xml[:1 << 20]))
    tokens = sorted(n.decode("ascii", "replace") for n in names)
    (out / "xml.dict").write_text("".join(f'"{t}"\n' for t in tokens if '"' not in t and "\\" not in t))


if __name__ == "__main__":
    main()
