"""Batch conversion of many Numbers documents on a Dask cluster.

``convert(paths, out_dir)`` runs one task per document on a
``distributed`` cluster: the one of ``client`` or, when none is given, a
``LocalCluster`` of worker processes on this machine. Each task writes its
document's output with numconv's own writers, so the files are those of
``numconv -o out_dir`` byte for byte, under a temporary name renamed into
place when complete. A damaged document is a row of the summary with its
error, never a failed batch; a task whose worker dies is run again by the
scheduler on another worker.

``read_cells(paths)`` gives every cell of every document as one Dask
DataFrame, one partition per document.
"""

from __future__ import annotations

import logging
import os
import shutil
import time
import uuid
from collections.abc import Iterable

import dask.dataframe
import distributed
import pandas

from .. import _core

__all__ = ["FORMATS", "convert", "find_documents", "local_cluster", "read_cells"]

#: The output types of convert.
FORMATS = ("csv", "json", "html")

SUMMARY_COLUMNS = ["path", "status", "tables", "cells", "seconds", "error", "output"]

_PACKAGE_MEMBERS = ("index.apxl", "index.xml", "index.apxl.gz", "index.xml.gz")


def _is_numbers_name(name: str) -> bool:
    return len(name) > len(".numbers") and name.lower().endswith(".numbers")


def _is_package_folder(folder: str) -> bool:
    if _is_numbers_name(os.path.basename(os.path.normpath(folder))):
        return True
    return any(os.path.isfile(os.path.join(folder, member)) for member in _PACKAGE_MEMBERS)


def find_documents(paths: Iterable[str | os.PathLike[str]]) -> list[str]:
    """The documents ``paths`` name, as numconv takes its operands: a file
    or a package folder as it is; any other folder searched, subfolders
    included, for .numbers documents in name order (package folders taken
    whole, links to folders not followed)."""
    documents: list[str] = []
    for given in paths:
        path = os.fspath(given)
        if not os.path.isdir(path) or _is_package_folder(path):
            documents.append(path)
            continue
        found = []
        for folder, subfolders, files in os.walk(path):
            for name in list(subfolders):
                full = os.path.join(folder, name)
                if os.path.islink(full):
                    subfolders.remove(name)
                elif _is_numbers_name(name):
                    found.append(full)
                    subfolders.remove(name)
            found.extend(os.path.join(folder, name) for name in files if _is_numbers_name(name))
        documents.extend(sorted(found))
    return documents


def _convert_one(path: str, target: str, to: str, tag: str) -> dict:
    """One task: one document to its output. Never raises for the document;
    its failure is the row's error."""
    started = time.perf_counter()
    try:
        result = _core.convert_to_files(path, target, to, tag)
        row = {
            "status": result["status"],
            "tables": result["tables"],
            "cells": result["cells"],
            "error": result["message"] or None,
            "output": result["output"],
        }
    except MemoryError:
        row = {"status": "out of memory", "tables": 0, "cells": 0, "error": "out of memory", "output": None}
    row["path"] = path
    row["seconds"] = time.perf_counter() - started
    return row


def _task_row(future: distributed.Future, path: str) -> dict:
    """The summary row of a finished task. A task the scheduler gave up on
    (its workers died each time it ran: a document that exhausts memory,
    say) is a row with that error too, not a failed batch."""
    if future.status == "finished":
        row = future.result()
    else:
        row = {"status": "failed", "tables": 0, "cells": 0, "seconds": float("nan"), "output": None,
               "error": f"the task failed: {future.exception()!r}"}
    row["path"] = path
    return row


def _remove_leftovers(out_dir: str, tag: str) -> None:
    """Removes what tasks of this batch left under temporary names: those
    whose worker was killed while writing."""
    prefix = _core.TEMPORARY_PREFIX + tag + "-"
    for name in os.listdir(out_dir):
        if name.startswith(prefix):
            full = os.path.join(out_dir, name)
            if os.path.isdir(full) and not os.path.islink(full):
                shutil.rmtree(full, ignore_errors=True)
            else:
                try:
                    os.remove(full)
                except FileNotFoundError:
                    pass


def local_cluster(workers: int | None = None) -> distributed.LocalCluster:
    """The cluster convert starts when it is given no client: ``workers``
    worker processes (one per processor by default) of one thread each,
    every port on the loopback address, no dashboard, nothing logged."""
    return distributed.LocalCluster(
        n_workers=workers or os.cpu_count() or 1,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        scheduler_port=0,
        dashboard_address=None,
        # Without these the scheduler's HTTP routes would take port 8787.
        scheduler_kwargs={"dashboard": False, "dashboard_address": "127.0.0.1:0"},
        silence_logs=logging.CRITICAL,
    )


def convert(
    paths: Iterable[str | os.PathLike[str]],
    out_dir: str | os.PathLike[str],
    to: str = "csv",
    client: distributed.Client | None = None,
    workers: int | None = None,
) -> pandas.DataFrame:
    """Converts every document of ``paths`` (folders searched as
    :func:`find_documents` does) into ``out_dir``: ``NAME.json`` or
    ``NAME.html`` per document, or for CSV a folder ``NAME/`` of its tables,
    named as numconv names a batch.

    One task per document runs on ``client``'s cluster; without one, on a
    LocalCluster of ``workers`` worker processes (one per processor by
    default), closed at the end. With a running cluster, every worker must
    see the documents and ``out_dir`` under the same paths.

    Returns the summary, one row per document in the order given: path,
    status ("converted", or numconv's word for the failure: "not opened",
    "unreadable", "out of memory", "stalled"; "no table" for a CSV of a
    document without tables; "not written" when the output could not be
    written; "failed" for a task the scheduler gave up on after its
    workers died), tables, cells (cells that hold something), seconds, error
    (numconv's message, None when converted) and output (the file or
    folder written, None when nothing was).
    """
    if to not in FORMATS:
        raise ValueError(f"unknown format '{to}': csv, json or html")
    documents = find_documents(paths)
    out_dir = os.path.abspath(os.fspath(out_dir))
    os.makedirs(out_dir, exist_ok=True)
    targets = [os.path.join(out_dir, name) for name in _core.batch_output_names(documents, to)]
    tag = uuid.uuid4().hex[:12]
    if not documents:
        return pandas.DataFrame([], columns=SUMMARY_COLUMNS)
    own_client = client is None
    if own_client:
        client = distributed.Client(local_cluster(workers))
    try:
        futures = client.map(
            _convert_one,
            [os.path.abspath(p) for p in documents],
            targets,
            key=[f"numfilter-convert-{tag}-{i}" for i in range(len(documents))],
            to=to,
            tag=tag,
            pure=False,
        )
        distributed.wait(futures)
        rows = [_task_row(future, path) for future, path in zip(futures, documents)]
    finally:
        if own_client:
            cluster = client.cluster
            client.close()
            cluster.close()
    _remove_leftovers(out_dir, tag)
    return pandas.DataFrame(rows, columns=SUMMARY_COLUMNS)


_CELL_COLUMNS = {
    "document": "object",
    "sheet": "object",
    "table": "object",
    "row": "int64",
    "column": "object",
    "kind": "object",
    "value": "object",
    "number": "float64",
    "display": "object",
}


def _cells_frame(path: str) -> pandas.DataFrame:
    raw = _core.read_cells(path)
    columns = {name: raw[name] for name in _CELL_COLUMNS if name != "document"}
    frame = pandas.DataFrame(columns)
    frame.insert(0, "document", path)
    return frame.astype(_CELL_COLUMNS)


def read_cells(paths: Iterable[str | os.PathLike[str]]) -> dask.dataframe.DataFrame:
    """Every cell that holds something, of every document of ``paths``
    (folders searched as :func:`find_documents` does), as a Dask DataFrame
    with one partition per document and the columns document (its path),
    sheet, table, row and column (letters) where the cell stands, kind
    ("number", "date", "duration", "text", "boolean"), value (the text
    numconv writes in CSV: shortest round-trip numbers, ISO 8601 dates,
    h:mm:ss durations) and number (numbers as they are, durations in
    seconds, NaN for the other kinds) and display (as the document shows
    it, in the cell's format).

    A document that cannot be read whole gives the cells read before the
    failure (none when it could not be opened); :func:`convert` reports
    failures.
    """
    documents = find_documents(paths)
    meta = pandas.DataFrame({name: pandas.Series(dtype=dtype) for name, dtype in _CELL_COLUMNS.items()})
    return dask.dataframe.from_map(_cells_frame, documents, meta=meta, enforce_metadata=False)
