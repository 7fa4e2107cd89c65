"""Documents the tests make for themselves: packages (zip files, package
folders, gzip-compressed members) around an index.xml of the application's
shape, and broken ones."""

from __future__ import annotations

import gzip
import zipfile
from pathlib import Path

NAMESPACES = (
    'xmlns:sfa="http://developer.apple.com/namespaces/sfa" '
    'xmlns:sf="http://developer.apple.com/namespaces/sf" '
    'xmlns:ls="http://developer.apple.com/namespaces/ls"'
)

# n: a number with two decimals; d: a date; du: a duration.
STYLES = """
  <sf:styles>
    <sf:cell-style sfa:ID="SFTCellStyle-1">
      <sf:property-map><sf:SFTCellStylePropertyNumberFormat>
        <sf:number-format sfa:ID="SFUNumberFormat-1" sf:format-type="0" sf:format-string="#,##0.00"
          sf:format-decimal-places="2" sf:format-currency-code="USD" sf:format-negative-style="0"
          sf:format-show-thousands-separator="true" sf:format-fraction-accuracy="-1"
          sf:format-use-accounting-style="false"/>
      </sf:SFTCellStylePropertyNumberFormat></sf:property-map>
    </sf:cell-style>
    <sf:cell-style sfa:ID="SFTCellStyle-2">
      <sf:property-map><sf:SFTCellStylePropertyDateTimeFormat>
        <sf:date-format sfa:ID="SFUDateFormat-1" sf:fmt="d MMM yyyy HH:mm"/>
      </sf:SFTCellStylePropertyDateTimeFormat></sf:property-map>
    </sf:cell-style>
    <sf:cell-style sfa:ID="SFTCellStyle-3">
      <sf:property-map><sf:SFTCellStylePropertyDurationFormat>
        <sf:duration-format sfa:ID="SFUDurationFormat-1" sf:fmt="h:mm:ss"/>
      </sf:SFTCellStylePropertyDurationFormat></sf:property-map>
    </sf:cell-style>
  </sf:styles>"""


def escape(text: str) -> str:
    return text.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")


def text(value: str, ct: int = 1) -> str:
    return f'<sf:t sf:ct="{ct}"><sf:ct sfa:s="{escape(value)}"/></sf:t>'


def number(value: str, ct: int = 1) -> str:
    return f'<sf:n sf:s="SFTCellStyle-1" sf:v="{value}" sf:ct="{ct}"/>'


def date(seconds_since_2001: str, ct: int = 1) -> str:
    return f'<sf:d sf:s="SFTCellStyle-2" sf:cell-date="{seconds_since_2001}" sf:ct="{ct}"/>'


def duration(seconds: str, ct: int = 1) -> str:
    return f'<sf:du sf:s="SFTCellStyle-3" sf:du="{seconds}" sf:ct="{ct}"/>'


def boolean(value: int, ct: int = 1) -> str:
    return f'<sf:b sf:v="{value}" sf:ct="{ct}"/>'


def checkbox(value: int, ct: int = 1) -> str:
    return f'<sf:cb sf:v="{value}" sf:ct="{ct}"/>'


def table_xml(name: str, columns: int, rows: int, cells: str, ident: int) -> str:
    widths = '<sf:grid-column sf:width="72"/>' * columns
    return (
        f'<sf:tabular-info sfa:ID="SFTTableInfo-{ident}"><sf:tabular-model sf:name="{escape(name)}">'
        f'<sf:grid sf:numcols="{columns}" sf:numrows="{rows}"><sf:columns>{widths}</sf:columns>'
        f"<sf:datasource>{cells}</sf:datasource></sf:grid></sf:tabular-model></sf:tabular-info>\n"
    )


def document_xml(sheets: dict[str, list[tuple[str, int, int, str]]], title: str | None = None) -> str:
    """A whole index.xml: sheets by name, each a list of tables (name,
    columns, rows, the cell elements of its datasource); `title` as its
    metadata."""
    out = [f'<?xml version="1.0"?>\n<ls:document {NAMESPACES}>\n<ls:stylesheet sfa:ID="SFSStylesheet-0">',
           STYLES, "\n</ls:stylesheet>\n<ls:workspace-array>\n"]
    ident = 0
    for sheet, tables in sheets.items():
        out.append(f'<ls:workspace ls:workspace-name="{escape(sheet)}"><ls:page-info><sf:layers><sf:layer>'
                   "<sf:drawables>\n")
        for name, columns, rows, cells in tables:
            out.append(table_xml(name, columns, rows, cells, ident))
            ident += 1
        out.append("</sf:drawables></sf:layer></sf:layers></ls:page-info></ls:workspace>\n")
    out.append("</ls:workspace-array>\n")
    if title is not None:
        out.append(f'<sf:metadata><sf:title><sf:string sfa:string="{escape(title)}"/></sf:title></sf:metadata>\n')
    out.append("</ls:document>\n")
    return "".join(out)


def write_zip(path: Path, members: dict[str, bytes]) -> Path:
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members.items():
            archive.writestr(name, data)
    return path


def write_folder(path: Path, members: dict[str, bytes]) -> Path:
    for name, data in members.items():
        (path / name).parent.mkdir(parents=True, exist_ok=True)
        (path / name).write_bytes(data)
    return path


def gzipped(data: bytes) -> bytes:
    return gzip.compress(data, mtime=0)


def damaged_xml(xml: str, cut_before: str) -> str:
    """`xml` cut off just before `cut_before`: a member that ends inside a table."""
    return xml[: xml.index(cut_before)]
