"""Table.to_pandas and read_tables: one dtype per uniform column."""

from __future__ import annotations

import datetime

import pandas
import pytest

import fixtures as fx
import numfilter
from conftest import EXAMPLE

# Columns A to H of three rows: a header, then two rows of values.
HEADER = [fx.text(name, 1 if i else 0) for i, name in enumerate("number date duration bool bool mixed empty far".split())]
ROW2 = [fx.number("1.5", 249), fx.date("0"), fx.duration("60"), fx.boolean(1), fx.boolean(0), fx.number("2"),
        fx.date("-63000000000", 2)]
ROW3 = [fx.date("86400", 250), fx.duration("-1"), fx.boolean(0), fx.text("x", 2), fx.date("-63000000000", 2)]
# Row 3 leaves A empty: the number column gets NaN.

EXPECTED = [
    ("number", "float64"),
    ("date", "datetime64[ns]"),
    ("duration", "timedelta64[ns]"),
    ("bool", "bool"),
    ("bool (E)", "object"),  # empty in row 3
    ("mixed", "object"),
    ("empty", "object"),
    ("far", "object"),  # year 1 cannot be held in nanoseconds
]


@pytest.fixture(scope="module")
def document(tmp_path_factory):
    cells = "".join(HEADER + ROW2 + ROW3)
    path = fx.write_folder(tmp_path_factory.mktemp("pandas") / "Kinds.numbers",
                           {"index.xml": fx.document_xml({"S": [("T", 8, 3, cells)]}).encode()})
    return numfilter.open(path)


def test_a_uniform_column_gets_its_dtype(document):
    frame = document.tables[0].to_pandas(header=True)
    assert [(name, str(dtype)) for name, dtype in frame.dtypes.items()] == EXPECTED
    assert len(frame) == 2
    assert pandas.isna(frame["number"][1]) and frame["number"][0] == 1.5
    assert frame["date"][1] == pandas.Timestamp("2001-01-02")
    assert frame["duration"][1] == pandas.Timedelta(seconds=-1)
    assert isinstance(frame["far"][0], datetime.datetime) and frame["far"][0].year < 1677


def test_without_header_columns_are_letters_and_every_row_counts(document):
    frame = document.tables[0].to_pandas()
    assert list(frame.columns) == list("ABCDEFGH")
    assert len(frame) == 3
    assert frame.dtypes["A"] == object  # the header's text is in the column


def test_read_tables_keys_by_sheet_and_table():
    frames = numfilter.read_tables(EXAMPLE, header=True)
    assert list(frames) == ["Budget:Expenses", "Budget:Summary", "Training log:Runs"]
    runs = frames["Training log:Runs"]
    assert str(runs.dtypes["Time"]) == "timedelta64[ns]"
    assert runs["Time"][0] == pandas.Timedelta(minutes=47)
    assert str(frames["Budget:Summary"].dtypes["Spent"]) == "float64"
