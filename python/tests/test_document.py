"""numfilter.open: the same tables, cells and properties as numconv's JSON,
as Python values."""

from __future__ import annotations

import datetime
import math
import subprocess
import threading

import pytest

import fixtures as fx
import numfilter
from conftest import EXAMPLE, corpus, numconv_json


def expected_value(cell: dict | None):
    """numconv's JSON cell as the Python value numfilter gives for it."""
    if cell is None:
        return None
    kind, value = cell["kind"], cell["value"]
    if kind == "text":
        return {"TRUE": True, "FALSE": False}.get(value, value)
    if kind == "number":
        return math.nan if value is None else float(value)
    if kind == "duration":
        return datetime.timedelta(seconds=value)
    assert kind == "date"
    return datetime.datetime.fromisoformat(value)


def expected_display(cell: dict | None) -> str | None:
    """numconv's display text of a value cell; a text cell shows its text."""
    if cell is None:
        return None
    return cell["value"] if cell["kind"] == "text" else cell["display"]


def same(a, b) -> bool:
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    return type(a) is type(b) and a == b


def assert_like_numconv(numconv, path):
    doc = numfilter.open(path)
    want = numconv_json(numconv, path)
    assert doc.member == want["member"]
    assert len(doc.tables) == len(want["sections"])
    for table, section in zip(doc.tables, want["sections"]):
        assert (table.index, table.key, table.sheet, table.name) == (
            section["index"], section["name"], section["sheet"], section["table"])
        assert [(c.letter, c.width) for c in table.columns] == [(c["label"], c["width"]) for c in section["columns"]]
        assert len(table.rows) == section["rowCount"]
        # numconv's rows end at their last cell, and runs of empty rows are
        # counted: the same grid once padded to numfilter's rows.
        json_rows = []
        for json_row in section["rows"]:
            json_rows.extend([[]] * json_row["emptyRows"] if isinstance(json_row, dict) else [json_row])
        for r, (row, shown, json_row) in enumerate(zip(table.rows, table.display_rows(), json_rows)):
            assert len(json_row) <= len(row), (table.key, r)
            json_row = json_row + [None] * (len(row) - len(json_row))
            expected = [expected_value(cell) for cell in json_row]
            assert len(row) == len(expected) == len(shown), (table.key, r)
            for c, (got, exp) in enumerate(zip(row, expected)):
                assert same(got, exp), (table.key, r, c, got, exp)
            assert shown == [expected_display(cell) for cell in json_row], (table.key, r)
    pairs = [(p["name"], p["value"]) for p in want["properties"]]
    flat = [(name, v) for name, value in doc.properties.items() for v in (value if isinstance(value, list) else [value])]
    assert sorted(flat) == sorted(pairs)


@pytest.mark.parametrize("name", ["testNumbers.numbers", "testNumbers2013.numbers", "tableNames.numbers"])
def test_corpus_documents_read_as_numconv_reads_them(numconv, name):
    assert_like_numconv(numconv, corpus(name))


def test_a_pages_document_is_refused_as_numconv_refuses_it(numconv):
    path = corpus("testPages.pages")
    with pytest.raises(numfilter.NotNumbersError, match="this is a Pages document, not a Numbers spreadsheet"):
        numfilter.open(path)
    assert subprocess.run([numconv, "-q", path], capture_output=True).returncode == 1


def test_example_and_its_forms_as_zip_and_gzip_member(numconv, tmp_path):
    xml = (EXAMPLE / "index.xml").read_bytes()
    forms = [
        EXAMPLE,
        fx.write_zip(tmp_path / "Zipped.numbers", {"index.xml": xml}),
        fx.write_folder(tmp_path / "Gzipped.numbers", {"index.xml.gz": fx.gzipped(xml)}),
        fx.write_zip(tmp_path / "Apxl.numbers", {"index.apxl.gz": fx.gzipped(xml)}),
    ]
    for path in forms:
        assert_like_numconv(numconv, path)
    assert numfilter.open(forms[2]).member == "index.xml.gz"
    doc = numfilter.open(EXAMPLE)
    assert doc.properties["title"] == "Household budget and training log"
    assert doc.properties["authors"] == ["A. Example"]


def test_every_kind_of_value(numconv, tmp_path):
    cells = "".join([
        fx.number("-872.5", 0), fx.date("0"), fx.date("252806400.25"), fx.duration("-5400"),
        fx.boolean(1, 253), fx.boolean(0), fx.checkbox(1), fx.text("TRUE story"), fx.text("", 1),
        fx.duration("0.5", 252),
    ])
    path = fx.write_folder(tmp_path / "Kinds.numbers", {"index.xml": fx.document_xml(
        {"S": [("T", 5, 3, cells)]}).encode()})
    assert_like_numconv(numconv, path)
    rows = numfilter.open(path).tables[0].rows
    assert rows[0] == [-872.5, datetime.datetime(2001, 1, 1), datetime.datetime(2009, 1, 5, 0, 0, 0, 250000),
                       datetime.timedelta(seconds=-5400), None]
    assert rows[1][:3] == [True, False, "Yes"]
    assert rows[1][3] == "TRUE story"
    assert rows[2][0] == datetime.timedelta(milliseconds=500)
    assert [len(r) for r in rows] == [5, 5, 5]


def test_threads_read_the_same_as_one_after_the_other():
    sequential = [numfilter.open(EXAMPLE) for _ in range(4)]
    parallel: list = [None] * 4

    def work(i):
        parallel[i] = numfilter.open(EXAMPLE)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert [d.tables for d in parallel] == [d.tables for d in sequential]
