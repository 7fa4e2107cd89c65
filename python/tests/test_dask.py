"""numfilter.dask on a LocalCluster of two worker processes: outputs byte
for byte those of numconv, damaged documents reported as rows, a worker
killed in the middle of the batch."""

from __future__ import annotations

import filecmp
import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

distributed = pytest.importorskip("distributed")

import dask  # noqa: E402

import fixtures as fx  # noqa: E402
import numfilter  # noqa: E402
import numfilter.dask  # noqa: E402
from conftest import CORPUS, run_numconv  # noqa: E402


def good_xml(i: int) -> str:
    rows = 2500 if i % 10 == 0 else 1 + i * 37 % 60
    cells = [fx.text(f"doc {i}", 0), fx.number(str(i * 1.25)), fx.date(str(i * 86400)), fx.duration(str(i * 61))]
    for r in range(1, rows):
        cells += [fx.text(f"r{r}", 253), fx.number(str(r / 8)), fx.date(str(r * 3600)), fx.boolean(r % 2)]
    return fx.document_xml({f"Sheet {i % 3}": [("Data", 4, rows, "".join(cells))]}, title=f"Document {i}")


def make_batch(folder: Path) -> tuple[list[Path], set[str]]:
    """100 documents: good ones in the three package forms, damaged ones of
    every kind, and the corpus. Returns them and the names of the damaged."""
    paths, damaged = [], set()
    for i in range(84):
        xml = good_xml(i).encode()
        if i % 3 == 0:
            paths.append(fx.write_zip(folder / f"good-{i}.numbers", {"index.xml": xml}))
        elif i % 3 == 1:
            paths.append(fx.write_folder(folder / f"good-{i}.numbers", {"index.xml": xml}))
        else:
            paths.append(fx.write_folder(folder / f"good-{i}.numbers", {"index.xml.gz": fx.gzipped(xml)}))
    for i in range(12):
        xml = good_xml(i + 1)
        kind = i % 4
        name = f"damaged-{i}.numbers"
        if kind == 0:
            path = fx.write_folder(folder / name, {"index.xml": fx.damaged_xml(xml, fx.text("r1", 253)).encode()})
        elif kind == 1:
            whole = fx.write_zip(folder / "whole.zip", {"index.xml": xml.encode()}).read_bytes()
            path = folder / name
            path.write_bytes(whole[: len(whole) // 2])
        elif kind == 2:
            path = folder / name
            path.write_text("not a package\n")
        else:
            path = fx.write_zip(folder / name, {"index.xml": b"\x00\x01 no XML"})
        paths.append(path)
        damaged.add(str(path))
    for name in ["testNumbers.numbers", "tableNames.numbers", "testNumbers2013.numbers", "testPages.pages"]:
        if (CORPUS / name).exists():
            paths.append(CORPUS / name)
            # A Pages document is not a spreadsheet numfilter reads.
            if name.endswith(".pages"):
                damaged.add(str(CORPUS / name))
    while len(paths) < 100:
        paths.append(paths[len(paths) % 10])  # the same document again gets a name of its own
    return paths, damaged


def assert_same_tree(ours: Path, theirs: Path) -> None:
    compared = filecmp.dircmp(ours, theirs)
    assert compared.left_only == [] and compared.right_only == [], (compared.left_only, compared.right_only)
    _, mismatch, errors = filecmp.cmpfiles(ours, theirs, compared.common_files, shallow=False)
    assert mismatch == [] and errors == [], (mismatch, errors)
    for sub in compared.common_dirs:
        assert_same_tree(ours / sub, theirs / sub)


@pytest.fixture(scope="module")
def batch(tmp_path_factory):
    return make_batch(tmp_path_factory.mktemp("batch"))


@pytest.fixture(scope="module")
def client():
    cluster = numfilter.dask.local_cluster(2)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def kill_a_busy_worker(client, done: threading.Event) -> int | None:
    """SIGKILL to the process of a worker that is running a task; its pid,
    or None when the batch ended first."""
    pids = client.run(os.getpid)
    while not done.is_set():
        for address, tasks in client.processing().items():
            if tasks and address in pids:
                os.kill(pids[address], signal.SIGKILL)
                return pids[address]
        time.sleep(0.005)
    return None


def test_batch_with_a_worker_killed_gives_numconv_s_files(numconv, batch, client, tmp_path):
    paths, damaged = batch
    theirs = tmp_path / "numconv"
    run = run_numconv(numconv, "-q", "-t", "json", "-o", str(theirs), *map(str, paths))
    assert run.returncode == 1, run.stderr

    done = threading.Event()
    result = {}

    def work():
        try:
            result["summary"] = numfilter.dask.convert(paths, tmp_path / "ours", to="json", client=client)
        finally:
            done.set()

    pids_before = set(client.run(os.getpid).values())
    worker = threading.Thread(target=work)
    worker.start()
    killed = kill_a_busy_worker(client, done)
    worker.join(timeout=300)
    assert killed is not None, "the batch ended before a worker could be killed"
    client.wait_for_workers(2, timeout=60)
    assert killed not in set(client.run(os.getpid).values()) and killed in pids_before

    summary = result["summary"]
    assert list(summary["path"]) == [str(p) for p in paths]
    failed = summary[summary["status"] != "converted"]
    assert set(failed["path"]) == damaged
    assert failed["error"].notna().all()
    assert (summary[summary["status"] == "converted"]["error"].isna()).all()
    said = [line.split(": ", 2)[1:] for line in run.stderr.splitlines()]
    messages = {path: message.split("; what was read before that is written to ")[0] for path, message in said}
    assert {p: e for p, e in zip(failed["path"], failed["error"])} == messages
    good = summary[summary["path"].str.contains("good-")]
    assert (good["tables"] == 1).all() and (good["cells"] > 0).all()
    assert_same_tree(tmp_path / "ours", theirs)


def test_csv_and_html_batches_give_numconv_s_files(numconv, batch, client, tmp_path):
    paths, _ = batch
    for to in ["csv", "html"]:
        theirs = tmp_path / f"numconv-{to}"
        run_numconv(numconv, "-q", "-t", to, "-o", str(theirs), *map(str, paths))
        numfilter.dask.convert(paths, tmp_path / to, to=to, client=client)
        assert_same_tree(tmp_path / to, theirs)


def test_read_cells_holds_every_cell_of_every_document(batch, client):
    paths, _ = batch
    some = [paths[1], paths[2], paths[84], paths[86]]  # good, good, cut short, not a package
    frame = numfilter.dask.read_cells(some).compute()
    assert list(frame.columns) == ["document", "sheet", "table", "row", "column", "kind", "value", "number",
                                   "display"]
    for path in some[:2]:
        doc = numfilter.open(path)
        cells = frame[frame["document"] == str(path)]
        assert len(cells) == sum(v is not None for t in doc.tables for r in t.rows for v in r)
    first = frame[(frame["document"] == str(some[0])) & (frame["row"] == 1)]
    assert list(first["kind"]) == ["text", "number", "date", "boolean"]
    assert list(first["value"]) == ["r1", "0.125", "2001-01-01T01:00:00", "TRUE"]
    assert first["number"].iloc[1] == 0.125
    assert list(first["display"]) == ["r1", "0.13", "1 Jan 2001 01:00", "TRUE"]
    assert len(frame[frame["document"] == str(some[2])]) == 4  # the first row, read before the damage
    assert len(frame[frame["document"] == str(some[3])]) == 0


def test_command_line_converts_on_a_local_cluster(batch, tmp_path):
    paths, _ = batch
    documents = [str(paths[0]), str(paths[1]), str(paths[86])]  # the last not a package
    run = subprocess.run([sys.executable, "-m", "numfilter.dask", "-o", str(tmp_path / "out"), "-t", "json", "-j", "1",
                          "--summary", str(tmp_path / "summary.csv"), *documents],
                         capture_output=True, text=True, check=False, timeout=120)
    assert run.returncode == 1, run.stderr
    assert run.stdout.strip().endswith("3 documents, 2 converted, 1 failed"), run.stdout
    assert run.stderr == ""  # the cluster says nothing
    assert sorted(os.listdir(tmp_path / "out")) == ["good-0.json", "good-1.json"]
    assert (tmp_path / "summary.csv").read_text().startswith("path,status,tables,cells,seconds,error,output")


def test_a_task_the_scheduler_gives_up_on_is_a_row_with_its_error(batch, tmp_path):
    paths, _ = batch
    # No second chance: the tasks of the killed worker fail at once.
    with dask.config.set({"distributed.scheduler.allowed-failures": 0}):
        cluster = numfilter.dask.local_cluster(2)
        with distributed.Client(cluster) as client:
            done = threading.Event()
            result = {}

            def work():
                try:
                    result["summary"] = numfilter.dask.convert(paths, tmp_path / "out", to="json", client=client)
                finally:
                    done.set()

            worker = threading.Thread(target=work)
            worker.start()
            killed = kill_a_busy_worker(client, done)
            worker.join(timeout=300)
        cluster.close()
    assert killed is not None
    summary = result["summary"]
    failed = summary[summary["status"] == "failed"]
    assert len(failed) > 0 and failed["error"].str.contains("KilledWorker").all()
    assert set(summary["status"]) <= {"failed", "converted", "not opened", "unreadable", "not a spreadsheet"}
    names = set(os.listdir(tmp_path / "out"))
    assert not any(name.startswith(".") for name in names), names


def test_folders_are_searched_as_numconv_searches_them(numconv, tmp_path):
    xml = good_xml(1).encode()
    fx.write_zip(tmp_path / "tree" / "b.numbers", {"index.xml": xml})
    fx.write_zip(tmp_path / "tree" / "sub" / "A.NUMBERS", {"index.xml": xml})
    fx.write_folder(tmp_path / "tree" / "sub" / "c.numbers", {"index.xml": xml, "inner/d.numbers": b"x"})
    fx.write_zip(tmp_path / "tree" / "notes.txt", {"index.xml": xml})
    fx.write_zip(tmp_path / "elsewhere" / "e.numbers", {"index.xml": xml})
    (tmp_path / "tree" / "link").symlink_to(tmp_path / "elsewhere")
    found = numfilter.dask.find_documents([tmp_path / "tree", tmp_path / "elsewhere" / "e.numbers"])
    run = run_numconv(numconv, "info", str(tmp_path / "tree"), str(tmp_path / "elsewhere" / "e.numbers"))
    headings = [line.split(": ")[0] for line in run.stdout.splitlines() if line and not line.startswith(" ")]
    assert [os.path.basename(p) for p in found] == headings == ["b.numbers", "A.NUMBERS", "c.numbers", "e.numbers"]
