"""ewp4.open and Document: the converter's output byte for byte, the
paragraph model, ranges, info, errors and damage."""

from __future__ import annotations

import json
import os
import re
import subprocess
import sys
import warnings
from pathlib import Path

import pytest

import ewp4
from conftest import SAMPLES, cut, run_cli

SAMPLE_FILES = [SAMPLES / "letter.ewp", SAMPLES / "table.ewp"]


def text_of(document: ewp4.Document, **kwargs) -> str:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ewp4.DamagedDocument)
        return document.text(fields="placeholder", **kwargs)


@pytest.mark.parametrize("sample", SAMPLE_FILES, ids=lambda p: p.stem)
@pytest.mark.parametrize("command", ["text", "html", "raw"])
def test_samples_give_what_the_converter_gives(cli, sample, command):
    document = ewp4.open(sample)
    produced = {"text": lambda: document.text(fields="placeholder"),
                "html": lambda: document.html(fields="placeholder"),
                "raw": document.raw}[command]()
    expected = run_cli(cli, command, "--fields", "placeholder", sample)
    assert expected.returncode == 0
    assert produced.encode("utf-8") == expected.stdout


@pytest.mark.parametrize("sample", SAMPLE_FILES, ids=lambda p: p.stem)
def test_samples_give_the_committed_conversions(sample):
    document = ewp4.open(sample)
    expected = SAMPLES / "expected"
    assert document.text(fields="placeholder").encode() == (
        expected / f"{sample.stem}.txt").read_bytes()
    assert document.raw().encode() == (expected / f"{sample.stem}.raw").read_bytes()


@pytest.mark.parametrize("name", sorted(ewp4.FORMATS))
def test_save_writes_what_the_converter_writes(cli, tmp_path, name):
    format = ewp4.FORMATS[name]
    target = tmp_path / ("letter" + format.extension)
    ewp4.open(SAMPLES / "letter.ewp").save(target, name, fields="placeholder")
    expected = tmp_path / "by-converter"
    assert run_cli(cli, name, "--fields", "placeholder", "-o", expected,
                   SAMPLES / "letter.ewp").returncode == 0
    assert target.read_bytes() == expected.read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([target.name, "by-converter"])
    document = ewp4.open(SAMPLES / "letter.ewp")
    assert document.convert(name, fields="placeholder") == expected.read_bytes()


@pytest.mark.parametrize("name", sorted(ewp4.FORMATS))
def test_save_streams_a_range_far_into_the_long_document(cli, tmp_path, long_sample, name):
    target = tmp_path / ("part" + ewp4.FORMATS[name].extension)
    ewp4.open(long_sample).save(target, name, first=30628, last=30630, fields="placeholder")
    expected = run_cli(cli, name, "--fields", "placeholder", "--paragraphs", "30628-30630",
                       "-o", tmp_path / "by-converter", long_sample)
    assert expected.returncode == 0
    assert target.read_bytes() == (tmp_path / "by-converter").read_bytes()


def test_fields_now_gives_todays_date_and_explicit_texts_are_used():
    document = ewp4.open(SAMPLES / "letter.ewp")
    assert re.search(r"^Date: \d{4}-\d\d-\d\d$", document.text(), re.M)
    given = document.text(fields=("1999-12-31", "23:59"))
    assert "Date: 1999-12-31\n" in given and "at 23:59 today" in given
    with pytest.raises(ValueError, match="fields"):
        document.text(fields="tomorrow")


def test_paragraphs_carry_format_runs_attributes_and_fonts():
    paragraphs = list(ewp4.open(SAMPLES / "letter.ewp").paragraphs)
    assert [p.number for p in paragraphs] == list(range(1, 15))
    head = paragraphs[0]
    assert head.alignment == "center"
    assert [(r.kind, r.text, r.attributes, r.font, r.size) for r in head.runs] == [
        ("text", "Acme Widgets Ltd", frozenset({"bold"}), 2, 14)]
    date = paragraphs[3]
    assert date.alignment == "right"
    assert [(r.kind, r.field, r.text) for r in date.runs] == [
        ("text", None, "Date: "), ("field", "date", "[date]")]
    thanks = paragraphs[7]
    assert [r.attributes for r in thanks.runs[:2]] == [frozenset(), frozenset({"bold"})]
    assert paragraphs[13].runs[1].attributes == frozenset({"strike"})
    assert paragraphs[2].runs == () and paragraphs[2].text == ""


def test_tab_stops_and_tabs_of_the_table():
    paragraphs = list(ewp4.open(SAMPLES / "table.ewp").paragraphs)
    header = next(p for p in paragraphs if p.text.startswith("Item"))
    assert [s.kind for s in header.tab_stops] == ["left", "decimal", "center"]
    assert [r.kind for r in header.runs].count("tab") == 3
    assert header.text == "Item\tQty\tPrice\tNotes"


def lines_of(paragraphs) -> str:
    return "".join(("\f" if p.page_break_before else "") + p.text + "\n" for p in paragraphs)


def test_paragraphs_read_lazily_make_the_whole_text(long_sample):
    document = ewp4.open(long_sample)
    paragraphs = document.paragraphs
    first = next(paragraphs)
    assert first.number == 1
    assert lines_of([first, *paragraphs]) == text_of(document)


@pytest.mark.parametrize("sample", SAMPLE_FILES, ids=lambda p: p.stem)
def test_paragraph_lines_make_the_text_of_the_samples(sample):
    document = ewp4.open(sample)
    assert lines_of(document.paragraphs) == text_of(document)


def test_a_range_far_into_the_long_document(long_sample):
    expected = SAMPLES / "expected"
    document = ewp4.open(long_sample)
    want = (expected / "long-30628-30630.txt").read_text("utf-8")
    for _ in range(2):  # the second time from a reading point kept by the first
        paragraphs = list(document.paragraph_range(30628, 30630))
        assert [p.number for p in paragraphs] == [30628, 30629, 30630]
        assert lines_of(paragraphs) == want
    assert text_of(document, first=30628, last=30630) == want
    assert document.raw(30628, 30630).encode() == (
        expected / "long-30628-30630.raw").read_bytes()
    assert [p.number for p in document.paragraph_range(41599)] == [41599, 41600]


@pytest.mark.parametrize("first", [15, 1000])
def test_a_range_after_the_last_paragraph_is_an_index_error(first):
    document = ewp4.open(SAMPLES / "letter.ewp")
    for _ in range(2):  # before and after the paragraph count is known
        with pytest.raises(IndexError, match="the document has 14"):
            document.paragraph_range(first)
        with pytest.raises(IndexError, match="the document has 14"):
            document.text(first)


@pytest.mark.parametrize("first,last", [(0, None), (5, 4), (-1, 3)])
def test_a_range_that_is_no_range_is_a_value_error(first, last):
    with pytest.raises(ValueError):
        ewp4.open(SAMPLES / "letter.ewp").paragraph_range(first, last)


def converter_info(cli, path) -> dict:
    return json.loads(run_cli(cli, "info", "--json", path).stdout)


@pytest.mark.parametrize("kind", ["letter", "table", "cut", "header only", "not a document",
                                  "missing"])
def test_info_is_what_the_converter_gives(cli, tmp_path, kind):
    path = {"letter": SAMPLES / "letter.ewp", "table": SAMPLES / "table.ewp",
            "cut": cut(SAMPLES / "letter.ewp", tmp_path / "cut.ewp", 300),
            "header only": cut(SAMPLES / "letter.ewp", tmp_path / "header.ewp", 16),
            "not a document": SAMPLES / "make_samples.cpp",
            "missing": tmp_path / "missing.ewp"}[kind]
    info = ewp4.info(path)
    assert info == converter_info(cli, path)
    assert set(info) == {"file", "status", "reason", "format", "open_result", "text_start",
                         "font_table", "records", "paragraphs", "pages", "end_marker", "damage"}
    if kind in ("letter", "table"):
        assert info == ewp4.open(path).info
        assert info["status"] == "document" and info["damage"] is None
        assert info["paragraphs"] == text_of(ewp4.open(path)).count("\n")
    expected = {"letter": "document", "table": "document", "cut": "damaged",
                "header only": "damaged", "not a document": "refused", "missing": "error"}
    assert info["status"] == expected[kind]


def test_info_counts_paragraphs_and_pages(long_sample):
    info = ewp4.info(long_sample)
    assert (info["paragraphs"], info["pages"]) == (41600, 800)


@pytest.mark.parametrize("content", [b"", b"plain text\n", bytes(range(256))],
                         ids=["empty", "text", "bytes"])
def test_a_file_of_another_kind_is_refused(tmp_path, content):
    path = tmp_path / "other.ewp"
    path.write_bytes(content)
    with pytest.raises(ewp4.NotADocument) as refused:
        ewp4.open(path)
    assert refused.value.path == str(path)
    assert "not an Enable Word Processor 4.x document" in str(refused.value)
    assert str(path) in str(refused.value)
    info = ewp4.info(path)
    assert info["status"] == "refused" and info["reason"] == refused.value.reason
    assert info["records"] is None and info["format"] is None


@pytest.mark.parametrize("error", [
    ewp4.NotADocument("a.ewp", "not an Enable Word Processor 4.x document", 11),
    ewp4.ModuleError("/lib/libewp4.so", "not found"),
    ewp4.DamagedDocument("a.ewp", 300, "the records end without the end marker", "text"),
], ids=lambda e: type(e).__name__)
def test_errors_pickle_whole(error):
    import pickle

    back = pickle.loads(pickle.dumps(error))
    assert type(back) is type(error) and str(back) == str(error)
    assert vars(back) == vars(error)


def test_file_errors_are_os_errors_naming_the_file(tmp_path):
    missing = tmp_path / "missing.ewp"
    with pytest.raises(FileNotFoundError) as e:
        ewp4.open(missing)
    assert e.value.filename == str(missing)
    with pytest.raises(IsADirectoryError):
        ewp4.open(tmp_path)
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(OSError, match="not a regular file"):
        ewp4.open(fifo)  # refused without opening it, so no hang
    assert ewp4.info(missing)["status"] == "error"
    assert ewp4.info(fifo)["reason"] == "not a regular file"


def test_file_names_that_are_not_utf8(tmp_path):
    name = tmp_path / os.fsdecode(b"Lef\x8avre.ewp")
    name.write_bytes((SAMPLES / "letter.ewp").read_bytes())
    document = ewp4.open(name)
    assert document.path == str(name) and document.info["file"] == str(name)
    target = tmp_path / os.fsdecode(b"Lef\x8avre.txt")
    document.save(target, fields="placeholder")
    assert target.read_bytes() == (SAMPLES / "expected" / "letter.txt").read_bytes()
    other = tmp_path / os.fsdecode(b"\xff.ewp")
    other.write_text("plain text")
    with pytest.raises(ewp4.NotADocument) as refused:
        ewp4.open(other)
    assert refused.value.path == str(other)
    with pytest.raises(FileNotFoundError) as missing:
        document.save(tmp_path / os.fsdecode(b"\xfe") / "x.txt")
    assert missing.value.filename == str(tmp_path / os.fsdecode(b"\xfe") / "x.txt")


def test_a_file_changed_after_open_is_read_afresh(tmp_path):
    path = tmp_path / "doc.ewp"
    path.write_bytes((SAMPLES / "letter.ewp").read_bytes())
    document = ewp4.open(path)
    assert document.info["paragraphs"] == 14
    assert list(document.paragraph_range(14))[0].text.startswith("J. Smith")
    path.write_bytes((SAMPLES / "table.ewp").read_bytes())
    later = path.stat().st_mtime_ns + 10**9
    os.utime(path, ns=(later, later))
    assert document.info == ewp4.info(path)
    assert document.text(fields="placeholder") == text_of(ewp4.open(path))
    with pytest.raises(IndexError):
        document.paragraph_range(14)


def test_a_file_removed_after_open_is_an_os_error(tmp_path):
    path = tmp_path / "letter.ewp"
    path.write_bytes((SAMPLES / "letter.ewp").read_bytes())
    document = ewp4.open(path)
    path.unlink()
    with pytest.raises(FileNotFoundError):
        document.text()


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads any file")
def test_an_unreadable_file_is_a_permission_error(tmp_path):
    path = tmp_path / "locked.ewp"
    path.write_bytes((SAMPLES / "letter.ewp").read_bytes())
    path.chmod(0)
    with pytest.raises(PermissionError):
        ewp4.open(path)


def test_saving_where_it_cannot_be_written_leaves_nothing(tmp_path):
    document = ewp4.open(SAMPLES / "letter.ewp")
    with pytest.raises(FileNotFoundError) as e:
        document.save(tmp_path / "no such folder" / "letter.txt")
    assert e.value.filename == str(tmp_path / "no such folder" / "letter.txt")
    (tmp_path / "taken").mkdir()
    with pytest.raises(IsADirectoryError):
        document.save(tmp_path / "taken", "text")
    assert [p.name for p in tmp_path.iterdir()] == ["taken"]
    with pytest.raises(ValueError, match="unknown format 'pdf'"):
        document.save(tmp_path / "letter.pdf", "pdf")


@pytest.fixture
def damaged(tmp_path) -> Path:
    letter = SAMPLES / "letter.ewp"
    return cut(letter, tmp_path / "cut.ewp", 300)


def test_a_damaged_document_warns_and_gives_what_was_read(cli, damaged):
    document = ewp4.open(damaged)
    with pytest.warns(ewp4.DamagedDocument) as caught:
        text = document.text(fields="placeholder")
    warning = caught[0].message
    assert (warning.path, warning.offset) == (str(damaged), 300)
    assert warning.partial == text
    assert "end marker" in warning.what and str(damaged) in str(warning)
    assert text.encode() == run_cli(cli, "text", "--fields", "placeholder", damaged).stdout
    assert text.startswith("Acme Widgets Ltd\n")


def test_a_damaged_document_as_an_error_keeps_what_was_read(damaged):
    document = ewp4.open(damaged)
    with warnings.catch_warnings():
        warnings.simplefilter("error", ewp4.DamagedDocument)
        with pytest.raises(ewp4.DamagedDocument) as e:
            document.text(fields="placeholder")
    assert e.value.partial.startswith("Acme Widgets Ltd\n")
    info = document.info
    assert info["status"] == "damaged" and info["end_marker"] is False
    assert info["damage"] == {"offset": 300, "what": e.value.what}
    assert info["reason"] == e.value.what


def test_a_damaged_document_warns_at_the_end_of_its_paragraphs_and_when_saved(damaged, tmp_path):
    document = ewp4.open(damaged)
    with pytest.warns(ewp4.DamagedDocument):
        paragraphs = list(document.paragraphs)
    assert paragraphs[0].text == "Acme Widgets Ltd"
    with pytest.warns(ewp4.DamagedDocument):
        document.save(tmp_path / "cut.txt", fields="placeholder")
    assert (tmp_path / "cut.txt").read_text() == text_of(document)
    with warnings.catch_warnings():
        warnings.simplefilter("error", ewp4.DamagedDocument)
        assert len(list(document.paragraph_range(1, 2))) == 2  # not to the end: no warning


def test_a_whole_document_does_not_warn():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        document = ewp4.open(SAMPLES / "letter.ewp")
        document.text()
        list(document.paragraphs)
        assert document.damage() is None


def run_python(code: str, **env: str) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=60, env={**os.environ, **env})


def test_the_module_is_found_beside_the_extension_and_by_ewp4_module(tmp_path):
    candidates = ewp4.module_candidates()
    assert len(candidates) == 1 and os.path.dirname(candidates[0]) == os.path.dirname(
        ewp4.__file__)
    missing = tmp_path / "libewp4.so"
    failed = run_python(f"import ewp4; ewp4.open({str(SAMPLES / 'letter.ewp')!r})",
                        EWP4_MODULE=str(missing))
    assert "ewp4.ModuleError" in failed.stderr or "ModuleError" in failed.stderr
    assert str(missing) in failed.stderr and "EWP4_MODULE" in failed.stderr


def test_a_module_without_memory_gives_memory_errors(no_memory_module, tmp_path):
    letter = str(SAMPLES / "letter.ewp")
    ran = run_python(f"""
import ewp4
try:
    ewp4.open({letter!r})
except MemoryError as e:
    print(e)
info = ewp4.info({letter!r})  # as ewp4 info --json tells it
print(info["status"], info["reason"])
""", EWP4_MODULE=str(no_memory_module))
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout.splitlines() == [
        f"{letter}: the module could not get memory for the document", "error out of memory"]
    ok = run_python(f"import ewp4; print(ewp4.info({letter!r})['status'])")
    assert ok.stdout == "document\n", ok.stderr


def test_a_library_that_is_not_the_module_is_refused():
    not_module = ewp4._native.__file__
    with pytest.raises(ewp4.ModuleError, match="does not export"):
        ewp4.load_module(not_module)
    ewp4.load_module()  # the right one again, for the tests after this one
    assert ewp4.open(SAMPLES / "letter.ewp").info["status"] == "document"


def test_help_says_how_the_module_is_found():
    import pydoc

    text = pydoc.render_doc(ewp4, renderer=pydoc.plaintext)
    for needed in ("EWP4_MODULE", "load_module", "NotADocument", "DamagedDocument",
                   "paragraph_range", "python -m ewp4.cluster"):
        assert needed in text
    assert (Path(ewp4.__file__).parent / "py.typed").exists()
