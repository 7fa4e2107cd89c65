"""Shared places and helpers of the package's tests: the source tree's
example and corpus, numconv of the same build, documents made at test time."""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

import pytest

import numfilter._core

SOURCE = Path(__file__).resolve().parents[2]
EXAMPLE = SOURCE / "examples" / "example.numbers"
CORPUS = SOURCE.parent / "shared" / "corpus"


def find_numconv() -> Path | None:
    """numconv of the build the package comes from: NUMCONV when set, else
    beside the package's build folder (build/KIND/numconv/numconv)."""
    given = os.environ.get("NUMCONV")
    if given:
        return Path(given)
    candidate = Path(numfilter._core.MODULE_PATH).resolve().parents[2] / "numconv" / "numconv"
    return candidate if candidate.exists() else None


@pytest.fixture(scope="session")
def numconv() -> Path:
    path = find_numconv()
    if path is None:
        pytest.skip("numconv is not built")
    return path


def run_numconv(numconv: Path, *args: str) -> subprocess.CompletedProcess:
    return subprocess.run([str(numconv), *args], capture_output=True, text=True, check=False)


def numconv_json(numconv: Path, document: Path) -> dict:
    run = run_numconv(numconv, "-t", "json", str(document))
    return json.loads(run.stdout)


def numconv_message(numconv: Path, document: Path) -> str:
    """What numconv says of a document that fails: its message, without
    "numconv: PATH: " and without what it says of its output."""
    run = run_numconv(numconv, "info", str(document))
    assert run.returncode == 1, run.stderr
    line = run.stderr.strip()
    prefix = f"numconv: {document}: "
    assert line.startswith(prefix), line
    return line[len(prefix):]


def corpus(name: str) -> Path:
    path = CORPUS / name
    if not path.exists():
        pytest.skip(f"{name} is not in the corpus")
    return path
