"""The extension under the numfilter package: the filter module driven as
numconv drives it. Used through numfilter and numfilter.dask."""

from typing import Any, TypedDict

#: The filter module this process loaded (libnumfilter.so.1).
MODULE_PATH: str
#: How every temporary output name of convert_to_files begins.
TEMPORARY_PREFIX: str

class RawDocument(TypedDict):
    status: str
    message: str
    member: str | None
    # (index, "sheet:table" or None, sheet, table, [(letter, width)], rows, display rows)
    tables: list[tuple[int, str | None, str, str, list[tuple[str, int]], list[list[Any]], list[list[str | None]]]]
    # (name, number, value)
    properties: list[tuple[str, int, str]]

class FileResult(TypedDict):
    status: str
    message: str
    tables: int
    cells: int
    output: str | None

class RawCells(TypedDict):
    status: str
    message: str
    sheet: list[str]
    table: list[str]
    row: list[int]
    column: list[str]
    kind: list[str]
    value: list[str]
    number: list[float]
    display: list[str]

def read_document(path: str) -> RawDocument: ...
def convert_to_files(path: str, target: str, to: str, tag: str) -> FileResult: ...
def read_cells(path: str) -> RawCells: ...
def batch_output_names(paths: list[str], to: str) -> list[str]: ...
def column_letters(column: int) -> str: ...
