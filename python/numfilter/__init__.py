"""Numbers '08 and '09 spreadsheets as Python values.

``numfilter.open(path)`` reads a document through the numfilter filter
module, the way the reference host numconv drives it, and gives its tables
with typed cell values::

    doc = numfilter.open("Budget.numbers")
    for table in doc.tables:
        print(table.sheet, table.name, len(table.rows))
    frame = doc.tables[0].to_pandas()

Zip packages, package folders and gzip-compressed main members are read.
Conversion releases the interpreter lock, so threads convert in parallel.
Nothing is printed: every failure is an exception carrying numconv's
message.
"""

from __future__ import annotations

import datetime
import errno
import os
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Union

from . import _core

if TYPE_CHECKING:
    import pandas

__all__ = [
    "Column",
    "DamagedDocumentError",
    "Document",
    "NotNumbersError",
    "Table",
    "Value",
    "open",
    "read_tables",
]

#: What a cell holds: float for numbers, str for texts, bool for booleans,
#: datetime.datetime for date-times, datetime.timedelta for durations,
#: None for an empty position.
Value = Union[float, str, bool, datetime.datetime, datetime.timedelta, None]


class NotNumbersError(ValueError):
    """The file is not a Numbers document: neither a zip package nor a
    package folder, a package holding neither an XML member nor the
    archives of the 2013 and later format, or a Pages or Keynote document.

    ``path`` is the document, ``reason`` numconv's message for it.
    """

    def __init__(self, path: str, reason: str) -> None:
        super().__init__(f"{path}: {reason}")
        self.path = path
        self.reason = reason


class DamagedDocumentError(ValueError):
    """The filter found the document damaged and stopped reading it.

    ``document`` holds what was read before the damage (the tables up to
    where the filter stopped, the properties read by then); ``path`` and
    ``reason`` as for :class:`NotNumbersError`.
    """

    def __init__(self, path: str, reason: str, document: Document) -> None:
        super().__init__(f"{path}: {reason}")
        self.path = path
        self.reason = reason
        self.document = document


@dataclass(frozen=True)
class Column:
    """One column of a table: its letters (A, B, ..., AA, ...) and its
    width in twips (1440 to the inch)."""

    letter: str
    width: int


@dataclass
class Table:
    """One table of a sheet.

    ``rows`` holds one list per row with one value per column (see
    :data:`Value`); ``key`` is "sheet:table", as :func:`read_tables` names it.
    """

    index: int
    sheet: str
    name: str
    key: str
    columns: list[Column]
    rows: list[list[Value]] = field(repr=False)
    _display: list[list[str | None]] = field(repr=False, compare=False)

    def display_rows(self) -> list[list[str | None]]:
        """The rows as the document shows them: each value cell in its
        format's display text ("€1,143.55", "5 Jan 2009", "0:47:00"), each
        text cell as its text, None for an empty position; the same
        positions as ``rows``."""
        return self._display

    def to_pandas(self, header: bool = False) -> pandas.DataFrame:
        """The table as a DataFrame, its columns named by their letters or,
        with ``header``, by the texts of the first row (which is then not a
        row of the frame; a column without a text there keeps its letter,
        and a repeated text gets its letter appended).

        A column whose values are all of one kind gets the matching dtype:
        float64 (empty positions NaN), datetime64[ns] and timedelta64[ns]
        (empty positions NaT), bool (when none is empty); any other column
        is object, with None for empty positions."""
        from ._pandas import table_frame

        return table_frame(self, header)


@dataclass
class Document:
    """A document as the filter read it.

    ``tables`` in document order; ``properties`` maps title, authors,
    comment, keywords, projects and named properties (copyright) to their
    text, authors and keywords to a list of texts; ``member`` is the package
    member the filter read (index.xml, index.apxl or their .gz forms).
    """

    path: str
    member: str | None
    tables: list[Table] = field(repr=False)
    properties: dict[str, str | list[str]]


# Properties that hold several values by nature.
_LIST_PROPERTIES = frozenset({"authors", "keywords"})


def _properties(entries: list[tuple[str, int, str]]) -> dict[str, str | list[str]]:
    properties: dict[str, str | list[str]] = {}
    for name, _number, value in entries:
        if name in _LIST_PROPERTIES:
            properties.setdefault(name, []).append(value)  # type: ignore[union-attr]
        elif name in properties:
            earlier = properties[name]
            properties[name] = (earlier if isinstance(earlier, list) else [earlier]) + [value]
        else:
            properties[name] = value
    return properties


def _document(path: str, raw: dict) -> Document:
    tables = [
        Table(
            index=index,
            sheet=sheet,
            name=name,
            key=whole if whole is not None else f"{sheet}:{name}",
            columns=[Column(letter, width) for letter, width in columns],
            rows=rows,
            _display=display,
        )
        for index, whole, sheet, name, columns, rows, display in raw["tables"]
    ]
    return Document(path=path, member=raw["member"], tables=tables, properties=_properties(raw["properties"]))


# The members a package folder may hold the document in, as the filter
# asks for them.
_MAIN_MEMBERS = ("index.apxl", "index.apxl.gz", "index.xml", "index.xml.gz")


def _open_failure(path: str, reason: str) -> Exception:
    """The exception for a document that could not be opened: Python's own
    for a missing or unreadable file, NotNumbersError for anything else."""
    try:
        os.stat(path)
    except FileNotFoundError:
        return FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    except NotADirectoryError:
        return FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    except PermissionError as e:
        return PermissionError(e.errno, e.strerror, path)
    if not os.access(path, os.R_OK | (os.X_OK if os.path.isdir(path) else 0)):
        return PermissionError(errno.EACCES, os.strerror(errno.EACCES), path)
    if os.path.isdir(path):
        for name in _MAIN_MEMBERS:
            member = os.path.join(path, name)
            if os.path.isfile(member) and not os.access(member, os.R_OK):
                return PermissionError(errno.EACCES, os.strerror(errno.EACCES), member)
    return NotNumbersError(path, reason)


def open(path: str | os.PathLike[str]) -> Document:  # noqa: A001 - the package's verb
    """Reads the Numbers document at ``path``.

    Raises FileNotFoundError or PermissionError as Python has them,
    NotNumbersError for a file of another format, DamagedDocumentError
    (with what was read) for a main member the filter cannot read to its
    end, MemoryError when memory runs out.
    """
    path = os.fspath(path)
    raw = _core.read_document(path)
    status = raw["status"]
    if status == "converted":
        return _document(path, raw)
    if status == "not opened" and raw["member"] is None:
        raise _open_failure(path, raw["message"])
    if status == "not a spreadsheet":
        raise NotNumbersError(path, raw["message"])
    if status == "out of memory":
        raise MemoryError(f"{path}: {raw['message']}")
    raise DamagedDocumentError(path, raw["message"], _document(path, raw))


def read_tables(path: str | os.PathLike[str], header: bool = False) -> dict[str, pandas.DataFrame]:
    """Every table of the document at ``path`` as a DataFrame (see
    :meth:`Table.to_pandas`), keyed by "sheet:table" in document order.
    Raises as :func:`open` does."""
    return {table.key: table.to_pandas(header) for table in open(path).tables}
