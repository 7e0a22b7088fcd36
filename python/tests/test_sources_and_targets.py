"""ewp4.open over every kind of source, Document.save over every kind of
target, the output rules the converter keeps (never the input, read-only
refused unless forced), the field time, closing and pickling."""

from __future__ import annotations

import io
import json
import os
import pickle
import stat
import threading
import warnings
from pathlib import Path

import pytest

import ewp4
from conftest import ROOT, SAMPLES, cut

LETTER = SAMPLES / "letter.ewp"
EXPECTED_TEXT = (SAMPLES / "expected" / "letter.txt").read_bytes()


class Unseekable(io.RawIOBase):
    """A stream that can only be read or written forward, as a pipe."""

    def __init__(self, data: bytes = b"") -> None:
        self._data = io.BytesIO(data)
        self.written = bytearray()

    def readable(self) -> bool:
        return True

    def writable(self) -> bool:
        return True

    def readinto(self, buffer) -> int:  # type: ignore[override]
        chunk = self._data.read(min(len(buffer), 100))  # short reads, as a pipe gives
        buffer[:len(chunk)] = chunk
        return len(chunk)

    def write(self, data) -> int:  # type: ignore[override]
        self.written += data
        return len(data)


def sources(tmp_path: Path):
    data = LETTER.read_bytes()
    return {
        "str": str(LETTER),
        "Path": LETTER,
        "bytes path": os.fsencode(LETTER),
        "bytes": data,
        "bytearray": bytearray(data),
        "memoryview": memoryview(data),
        "BytesIO": io.BytesIO(data),
        "open file": open(LETTER, "rb"),
        "unseekable": io.BufferedReader(Unseekable(data)),
        "raw unseekable": Unseekable(data),
    }


SOURCE_KINDS = ["str", "Path", "bytes path", "bytes", "bytearray", "memoryview", "BytesIO",
                "open file", "unseekable", "raw unseekable"]


@pytest.mark.parametrize("kind", SOURCE_KINDS)
def test_every_kind_of_source_reads_the_document(tmp_path, kind):
    source = sources(tmp_path)[kind]
    with ewp4.open(source) as document:
        assert document.text(fields="placeholder").encode() == EXPECTED_TEXT
        assert document.info["paragraphs"] == 14
        assert [p.number for p in document.paragraph_range(13)] == [13, 14]
        document.save(tmp_path / "out.txt", fields="placeholder")
        assert (tmp_path / "out.txt").read_bytes() == EXPECTED_TEXT
    if hasattr(source, "close"):
        source.close()


def test_a_stream_is_read_from_where_it_stands_and_its_copy_removed(tmp_path):
    stream = io.BytesIO(b"prefix" + LETTER.read_bytes())
    stream.seek(6)
    document = ewp4.open(stream)
    copy = document._spool.path  # the private copy the module reads
    assert document.path == "<stream>" and os.path.exists(copy)
    assert document.text(fields="placeholder").encode() == EXPECTED_TEXT
    document.close()
    assert not os.path.exists(copy)
    with pytest.raises(ValueError, match="closed"):
        document.text()
    document.close()  # again: nothing


def test_what_is_no_source_is_a_type_error_and_a_foreign_stream_is_refused(tmp_path):
    (tmp_path / "t.txt").write_text("text")
    with open(tmp_path / "t.txt") as text_file:
        with pytest.raises(TypeError, match="binary"):
            ewp4.open(text_file)
    for wrong in (42, None, ["letter.ewp"]):
        with pytest.raises(TypeError, match="takes a path"):
            ewp4.open(wrong)  # type: ignore[arg-type]
    with pytest.raises(ewp4.NotADocument) as refused:
        ewp4.open(io.BytesIO(b"\0not a document at all"))
    assert refused.value.path == "<stream>"
    with pytest.raises(FileNotFoundError):
        ewp4.open(b"no such file.ewp")  # no NUL byte: a path


def test_a_closed_path_document_and_with(tmp_path):
    with ewp4.open(LETTER) as document:
        pass
    assert document.closed and "closed" in repr(document)
    with pytest.raises(ValueError, match="closed"):
        document.save(tmp_path / "x.txt")


@pytest.mark.parametrize("name", ["text", "html", "md", "docx", "odt", "raw"])
def test_every_kind_of_target_gets_the_same_bytes(tmp_path, name):
    if name not in ewp4.FORMATS:
        pytest.skip(f"{name} is not in this build")
    document = ewp4.open(LETTER)
    want = document.convert(name, fields="placeholder")
    extension = ewp4.FORMATS[name].extension
    path = tmp_path / ("by-extension" + extension)
    outcome = document.save(path, fields="placeholder")  # the format from the extension
    assert outcome == ewp4.Outcome("converted", code=0, delivered=True)
    assert path.read_bytes() == want
    document.save(os.fsencode(tmp_path / "bytes-path.out"), name, fields="placeholder")
    assert (tmp_path / "bytes-path.out").read_bytes() == want
    memory = io.BytesIO()
    document.save(memory, name, fields="placeholder")
    assert memory.getvalue() == want
    with open(tmp_path / ("file" + extension), "wb") as f:
        document.save(f, fields="placeholder")  # the format from the file's name
    assert (tmp_path / ("file" + extension)).read_bytes() == want
    forward = Unseekable()
    document.save(forward, name, fields="placeholder")
    assert bytes(forward.written) == want


def test_a_format_is_inferred_or_refused(tmp_path):
    document = ewp4.open(LETTER)
    document.save(tmp_path / "LETTER.HTML", fields="placeholder")
    assert (tmp_path / "LETTER.HTML").read_bytes().startswith(b"<!DOCTYPE html>")
    for name in ("letter.pdf", "letter"):
        with pytest.raises(ValueError, match="no format has the extension"):
            document.save(tmp_path / name)
    with pytest.raises(ValueError, match="needs its format"):
        document.save(io.BytesIO())
    with pytest.raises(TypeError, match="binary"):
        document.save(io.StringIO(), "text")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["LETTER.HTML"]


def test_a_failing_file_object_raises_its_own_error(tmp_path):
    class Full(io.RawIOBase):
        def writable(self) -> bool:
            return True

        def write(self, data) -> int:  # type: ignore[override]
            raise OSError(28, "No space left on device")

    with pytest.raises(OSError, match="No space left"):
        ewp4.open(SAMPLES / "table.ewp").save(Full(), "text")


def test_save_never_writes_the_document_itself(tmp_path):
    path = tmp_path / "x.ewp"
    path.write_bytes(LETTER.read_bytes())
    os.symlink(path, tmp_path / "link.txt")
    os.link(path, tmp_path / "hard.txt")
    document = ewp4.open(path)
    for target in (path, tmp_path / "link.txt", tmp_path / "hard.txt"):
        with pytest.raises(ewp4.UnsafeOutput, match="would overwrite the input"):
            document.save(target, "text")
    assert path.read_bytes() == LETTER.read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["hard.txt", "link.txt", "x.ewp"]


def test_a_read_only_target_is_a_permission_error_unless_forced(tmp_path):
    target = tmp_path / "kept.txt"
    target.write_text("mine")
    target.chmod(0o444)
    document = ewp4.open(LETTER)
    with pytest.raises(PermissionError) as refused:
        document.save(target, fields="placeholder")
    assert refused.value.filename == str(target) and "force=True" in str(refused.value)
    assert target.read_text() == "mine"
    document.save(target, fields="placeholder", force=True)
    assert target.read_bytes() == EXPECTED_TEXT
    assert stat.S_IMODE(target.stat().st_mode) == 0o444


@pytest.mark.parametrize("value", ["abc", "-5", "1e9", "99999999999999999999", " 1"])
def test_an_invalid_source_date_epoch_is_an_error(monkeypatch, value):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", value)
    document = ewp4.open(LETTER)
    with pytest.raises(ValueError, match="SOURCE_DATE_EPOCH"):
        document.text()
    assert document.text(fields="placeholder").encode() == EXPECTED_TEXT


def test_source_date_epoch_gives_the_same_bytes_as_the_converter(monkeypatch, cli):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1700000000")
    text = ewp4.open(LETTER).text()
    assert "Date: 2023-11-14\n" in text
    import subprocess
    converted = subprocess.run([str(cli), "text", str(LETTER)], capture_output=True,
                               env={**os.environ, "SOURCE_DATE_EPOCH": "1700000000"})
    assert converted.stdout == text.encode()


def test_pickling_by_path_and_by_bytes():
    by_path = pickle.dumps(ewp4.open(LETTER))
    assert len(by_path) < 400  # the path, not the document
    assert pickle.loads(by_path).path == str(LETTER)
    by_bytes = pickle.loads(pickle.dumps(ewp4.open(LETTER.read_bytes())))
    assert by_bytes.text(fields="placeholder").encode() == EXPECTED_TEXT


def test_outcomes_belong_to_their_call_in_any_thread(tmp_path):
    """Damaged and sound documents read at once: each call knows its own."""
    damaged = [cut(LETTER, tmp_path / f"d{i}.ewp", 300 + i) for i in range(8)]
    documents = [(ewp4.open(p), True) for p in damaged] + [(ewp4.open(LETTER), False)] * 8
    wrong: list[str] = []

    def convert(document: ewp4.Document, is_damaged: bool) -> None:
        for _ in range(40):
            _, outcome = document.conversion("text", fields="placeholder")
            if (outcome.status == "damaged") != is_damaged:
                wrong.append(f"{document.path}: {outcome}")

    with warnings.catch_warnings():
        warnings.simplefilter("error")  # conversion() itself warns of nothing
        threads = [threading.Thread(target=convert, args=pair) for pair in documents]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    assert not wrong
    _, outcome = ewp4.open(damaged[0]).conversion("text")
    assert outcome.code == 9 and outcome.damage == (300, outcome.damage[1]) and outcome.delivered


def test_a_document_with_no_paragraphs_reads_the_same_every_time(tmp_path):
    cases = json.loads((ROOT / "tests" / "cases" / "conversion_cases.json").read_text())
    path = tmp_path / "e.ewp"
    path.write_bytes(bytes.fromhex(cases["fixtures"]["no-paragraphs"]))
    document = ewp4.open(path)
    assert [document.text(fields="placeholder") for _ in range(3)] == [""] * 3
    assert list(document.paragraphs) == [] and list(document.paragraph_range(1)) == []
    with pytest.raises(IndexError, match="paragraphs from 2: the document has 0"):
        document.paragraph_range(2)
    assert document.text(fields="placeholder") == ""
