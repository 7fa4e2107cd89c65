"""Every document numconv refuses raises the matching exception, with
numconv's message; nothing is printed."""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

import fixtures as fx
import numfilter
from conftest import numconv_message

GOOD_XML = fx.document_xml({"S": [("T", 1, 1, fx.number("1", 0))]}) + " " * 4000


def make_bad_inputs(tmp):
    good = fx.write_zip(tmp / "good.numbers", {"index.xml": GOOD_XML.encode()})
    data = good.read_bytes()
    (tmp / "truncated.numbers").write_bytes(data[: len(data) // 2])
    (tmp / "notes.numbers").write_text("just some text\n")
    fx.write_zip(tmp / "nomember.numbers", {"Data/picture.jpg": b"\xff\xd8\xff"})
    fx.write_zip(tmp / "newer.numbers", {"Index/Document.iwa": b"x", "Metadata/Properties.plist": b"y"})
    fx.write_zip(tmp / "notxml.numbers", {"index.xml": b"PK\x03\x04 binary, not a document"})
    fx.write_folder(tmp / "badgzip.numbers", {"index.xml.gz": fx.gzipped(GOOD_XML.encode())[:40]})
    (tmp / "Empty.numbers").mkdir()


NOT_NUMBERS = ["notes.numbers", "truncated.numbers", "nomember.numbers", "newer.numbers", "Empty.numbers"]
DAMAGED = ["notxml.numbers", "badgzip.numbers"]


@pytest.fixture(scope="module")
def bad(tmp_path_factory):
    tmp = tmp_path_factory.mktemp("bad")
    make_bad_inputs(tmp)
    return tmp


@pytest.mark.parametrize("name", NOT_NUMBERS)
def test_another_format_is_not_numbers(numconv, bad, name, capfd):
    path = bad / name
    with pytest.raises(numfilter.NotNumbersError) as caught:
        numfilter.open(path)
    assert caught.value.reason == numconv_message(numconv, path)
    assert str(caught.value) == f"{path}: {caught.value.reason}"
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("name", DAMAGED)
def test_a_damaged_member_is_a_damaged_document(numconv, bad, name):
    path = bad / name
    with pytest.raises(numfilter.DamagedDocumentError) as caught:
        numfilter.open(path)
    assert caught.value.reason == numconv_message(numconv, path)


def test_missing_file_is_python_s_own_error(bad, capfd):
    with pytest.raises(FileNotFoundError) as caught:
        numfilter.open(bad / "missing.numbers")
    assert caught.value.filename == str(bad / "missing.numbers")
    with pytest.raises(FileNotFoundError):
        numfilter.open(bad / "notes.numbers" / "index.xml")
    assert capfd.readouterr() == ("", "")


def test_what_was_read_before_the_damage_comes_with_the_error(numconv, tmp_path):
    # The metadata first, so that nothing reads past the first table
    # before its cells; the member ends in the second table.
    xml = fx.document_xml({"S": [
        ("One", 2, 2, fx.text("a", 0) + fx.number("1") + fx.text("b", 255) + fx.number("2")),
        ("Two", 2, 2, fx.text("c", 0) + fx.number("3") + fx.text("d", 255) + fx.number("4")),
    ]})
    xml = xml.replace("\n</ls:stylesheet>",
                      '<sf:metadata><sf:title><sf:string sfa:string="Cut short"/></sf:title></sf:metadata>'
                      "\n</ls:stylesheet>")
    path = fx.write_folder(tmp_path / "Cut.numbers",
                           {"index.xml": fx.damaged_xml(xml, fx.text("d", 255)).encode()})
    with pytest.raises(numfilter.DamagedDocumentError) as caught:
        numfilter.open(path)
    error = caught.value
    assert error.reason == numconv_message(numconv, path)
    assert "stopped reading in table 2 (S:Two) after row 1" in error.reason
    assert [t.key for t in error.document.tables] == ["S:One", "S:Two"]
    assert error.document.tables[0].rows == [["a", 1.0], ["b", 2.0]]
    assert error.document.tables[1].rows[0] == ["c", 3.0]
    assert error.document.properties == {"title": "Cut short"}


UNREADABLE_AS_NOBODY = """
import os, sys
os.setgid(65534)
os.setuid(65534)
import numfilter
try:
    numfilter.open(sys.argv[1])
except PermissionError as e:
    print("PermissionError", e.filename)
"""


def passable_by_others(path: Path) -> bool:
    return all(os.stat(p).st_mode & 0o001 for p in [path, *path.parents])


def test_a_file_the_user_cannot_read_is_a_permission_error():
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o711)
        zipped = fx.write_zip(Path(folder) / "secret.numbers", {"index.xml": GOOD_XML.encode()})
        zipped.chmod(0)
        bundle = fx.write_folder(Path(folder) / "Bundle.numbers", {"index.xml": GOOD_XML.encode()})
        os.chmod(bundle, 0o755)
        (bundle / "index.xml").chmod(0)
        cases = [(zipped, zipped), (bundle, bundle / "index.xml")]
        if os.geteuid() != 0:
            for path, named in cases:
                with pytest.raises(PermissionError) as caught:
                    numfilter.open(path)
                assert caught.value.filename == str(named)
            return
        # Root reads every file: the check runs as nobody, who may pass
        # through the folder but not read the files.
        package = Path(numfilter.__file__).parent
        if not passable_by_others(Path(folder)) or not passable_by_others(package):
            pytest.skip("nobody cannot reach the package or the folder")
        for path, named in cases:
            run = subprocess.run([sys.executable, "-c", UNREADABLE_AS_NOBODY, str(path)], capture_output=True,
                                 text=True, check=False)
            assert run.stdout.strip() == f"PermissionError {named}", run.stderr
