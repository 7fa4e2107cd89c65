"""Tables as pandas DataFrames, one dtype per uniform column."""

from __future__ import annotations

import datetime
from typing import TYPE_CHECKING

import pandas

from ._core import column_letters

if TYPE_CHECKING:
    from . import Table, Value

# What pandas raises for a date or duration it cannot hold in nanoseconds
# (dates before 1677 or after 2262, durations beyond 292 years).
_OUT_OF_BOUNDS = (pandas.errors.OutOfBoundsDatetime, pandas.errors.OutOfBoundsTimedelta, OverflowError)


def _column_series(values: list[Value], name: str) -> pandas.Series:
    present = [v for v in values if v is not None]
    kinds = {type(v) for v in present}
    try:
        if kinds == {float}:
            return pandas.Series(values, name=name, dtype="float64")
        if kinds == {datetime.datetime}:
            return pandas.Series(pandas.to_datetime(values), name=name, dtype="datetime64[ns]")
        if kinds == {datetime.timedelta}:
            return pandas.Series(pandas.to_timedelta(values), name=name, dtype="timedelta64[ns]")
        if kinds == {bool} and len(present) == len(values):
            return pandas.Series(values, name=name, dtype="bool")
    except _OUT_OF_BOUNDS:
        pass
    return pandas.Series(values, name=name, dtype="object")


def _header_names(letters: list[str], first: list[Value]) -> list[str]:
    names: list[str] = []
    for i, letter in enumerate(letters):
        text = first[i] if i < len(first) else None
        name = text if isinstance(text, str) and text != "" else letter
        names.append(f"{name} ({letter})" if name in names else name)
    return names


def table_frame(table: Table, header: bool) -> pandas.DataFrame:
    # A row may reach past the table's columns (the filter fills a damaged
    # grid as it finds it): the extra positions get letters of their own.
    width = max([len(table.columns)] + [len(row) for row in table.rows])
    letters = [column.letter for column in table.columns] + [column_letters(i) for i in range(len(table.columns), width)]
    rows = table.rows
    names = letters
    if header and rows:
        names = _header_names(letters, rows[0])
        rows = rows[1:]
    columns = {
        name: _column_series([row[i] if i < len(row) else None for row in rows], name) for i, name in enumerate(names)
    }
    return pandas.DataFrame(columns, index=pandas.RangeIndex(len(rows)))
