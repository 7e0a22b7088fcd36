"""Documents, paragraphs and runs."""

from __future__ import annotations

import copy
import json
import os
import stat
import threading
import time as _time
import warnings
from dataclasses import dataclass
from typing import Any, Iterator, Tuple, Union

from . import _native
from ._errors import DamagedDocument
from ._loader import loaded_module
from .formats import Format, format_named

__all__ = ["Document", "Paragraph", "Run", "TabStop", "open", "info", "Fields"]

# The host library's enumerations, by their order there.
_ALIGNMENTS = ("left", "center", "right", "justify")
_TAB_KINDS = ("left", "right", "center", "decimal")
_RUN_KINDS = ("text", "tab", "field")
_SPECIALS = ("tab", "page break", "page number", "hard hyphen", "date", "time")
_ATTRIBUTES = ("bold", "underline", "italic", "superscript", "subscript", "strike")

#: Date and time fields: "now" (the conversion's date and time, as the
#: converter gives them), "placeholder" ("[date]" and "[time]"), or the two
#: texts to use, such as ("2024-05-01", "09:30").
Fields = Union[str, Tuple[str, str]]

_BATCH = 64  # paragraphs read per step of an iterator


@dataclass(frozen=True)
class TabStop:
    """A tab stop: kind ("left", "right", "center", "decimal"), position in
    twips from the left edge, and for a decimal stop its character."""

    kind: str
    position: int
    align_char: str


@dataclass(frozen=True)
class Run:
    """A stretch of a paragraph with one character format.

    kind is "text", "tab" or "field"; text is its characters (a tab is "\\t",
    a field the text it stands for, with "[date]" and "[time]" for the date
    and time); field names a field ("date", "time", "page number", "hard
    hyphen") or is None; attributes holds "bold", "underline", "italic",
    "superscript", "subscript", "strike"; font is the document's font number
    and size its size in points (None when the document gives none).
    """

    kind: str
    text: str
    field: str | None
    attributes: frozenset[str]
    font: int | None
    size: int | None


@dataclass(frozen=True)
class Paragraph:
    """One paragraph: its number (counted from 1, as ranges count), its
    format (indents and line height in twips; the right indent from the right
    edge of a 10800-twip line) and its runs."""

    number: int
    alignment: str
    left_indent: int
    right_indent: int
    first_line_indent: int
    line_height: int
    tab_stops: tuple[TabStop, ...]
    page_break_before: bool
    runs: tuple[Run, ...]

    @property
    def text(self) -> str:
        """The paragraph's text, as one line of the text format without its
        line end (fields as placeholders)."""
        return "".join(run.text for run in self.runs)


def _attributes(bits: int) -> frozenset[str]:
    return frozenset(name for i, name in enumerate(_ATTRIBUTES) if bits >> i & 1)


def _paragraph(t: tuple[Any, ...]) -> Paragraph:
    number, page_break, alignment, left, right, first, height, tabs, runs = t
    return Paragraph(
        number=number, alignment=_ALIGNMENTS[alignment], left_indent=left, right_indent=right,
        first_line_indent=first, line_height=height,
        tab_stops=tuple(TabStop(_TAB_KINDS[k], pos, chr(c) if c else "") for k, c, pos in tabs),
        page_break_before=page_break,
        runs=tuple(Run(kind=_RUN_KINDS[k], text=text,
                       field=_SPECIALS[field] if field >= 0 else None,
                       attributes=_attributes(bits), font=font if font >= 0 else None,
                       size=size if size > 0 else None)
                   for k, text, field, bits, font, size in runs))


def _field_texts(fields: Fields) -> tuple[str, str]:
    if fields == "now":
        now = _time.localtime()
        return _time.strftime("%Y-%m-%d", now), _time.strftime("%H:%M", now)
    if fields == "placeholder":
        return "", ""
    if (isinstance(fields, tuple) and len(fields) == 2
            and all(isinstance(f, str) and f for f in fields)):
        return fields
    raise ValueError(f"fields must be 'now', 'placeholder' or (date, time), not {fields!r}")


def _range(first: int, last: int | None) -> tuple[int, int]:
    if first < 1:
        raise ValueError(f"paragraphs are counted from 1, not {first}")
    if last is not None and last < first:
        raise ValueError(f"the range {first}-{last} ends before it starts")
    return first, 0 if last is None else last


class _Paragraphs(Iterator[Paragraph]):
    """Paragraphs read a few at a time; warns DamagedDocument at the end of a
    damaged document."""

    def __init__(self, document: Document, cursor: _native.Cursor) -> None:
        self._document = document
        self._cursor = cursor
        self._batch: list[Paragraph] = []
        self._done = False
        self._lock = threading.Lock()  # threads may share one iterator

    def __iter__(self) -> _Paragraphs:
        return self

    def __next__(self) -> Paragraph:
        with self._lock:
            if not self._batch and not self._done:
                self._batch = [_paragraph(t) for t in reversed(self._cursor.next(_BATCH))]
                self._done = not self._batch
                damage = self._cursor.damage if self._done and self._cursor.ended else None
            else:
                damage = None
            if self._batch:
                return self._batch.pop()
        if damage is not None:
            self._document._warn(damage, None, stacklevel=3)
        raise StopIteration


class Document:
    """An Enable Word Processor 4.x document, opened with ewp4.open(path).

    Nothing is read at open but the header: each call reads what it needs,
    from the nearest reading point (one is kept every 32 paragraphs as the
    document is read). A file changed since (its size or time) is read
    afresh, its reading points and info forgotten. A Document may be used from several threads; reads of
    one Document take turns, reads of different ones run at once.
    """

    def __init__(self, reader: _native.Reader) -> None:
        self._lock = threading.Lock()
        self._forget(reader)

    def _forget(self, reader: _native.Reader) -> None:
        self._reader = reader
        self._stamp = _stamp(reader.path)
        self._info: dict[str, Any] | None = None

    def _current(self) -> _native.Reader:
        """The reader, made anew (reading points, info and damage forgotten)
        when the file has changed since they were gathered."""
        with self._lock:
            stamp = _stamp(self._reader.path)
            if stamp != self._stamp:
                self._forget(_native.Reader(loaded_module(), os.fsencode(self._reader.path)))
            return self._reader

    @property
    def path(self) -> str:
        """The document's file, as it was named."""
        return self._reader.path

    def __repr__(self) -> str:
        return f"<ewp4.Document {self.path!r}>"

    def __enter__(self) -> Document:
        return self

    def __exit__(self, *exc: object) -> None:
        pass

    @property
    def info(self) -> dict[str, Any]:
        """What ``ewp4 info --json`` gives for the file: status ("document" or
        "damaged"), format, open result, text start, font table, records by
        kind, paragraphs, pages, end marker and damage. Read once (the whole
        document), then kept."""
        reader = self._current()
        with self._lock:
            if self._info is None:
                self._info = _info_of(self.path, reader.info())
            return copy.deepcopy(self._info)

    @property
    def paragraphs(self) -> Iterator[Paragraph]:
        """An iterator over the paragraphs, read lazily, a few at a time."""
        return _Paragraphs(self, self._current().paragraphs(1, 0))

    def paragraph_range(self, first: int, last: int | None = None) -> Iterator[Paragraph]:
        """An iterator over paragraphs first to last (counted from 1; last None:
        to the end), read from the nearest reading point. IndexError when the
        document ends before ``first``."""
        a, b = _range(first, last)
        return _Paragraphs(self, self._current().paragraphs(a, b))

    def text(self, first: int = 1, last: int | None = None, *, fields: Fields = "now") -> str:
        """The text, as ``ewp4 text`` writes it: one line per paragraph, tabs
        as tabs, a form feed before a paragraph that starts a page."""
        return self._convert("text", first, last, fields, None, 4).decode("utf-8")

    def html(self, first: int = 1, last: int | None = None, *, fields: Fields = "now",
             title: str | None = None) -> str:
        """One self-contained HTML5 page, as ``ewp4 html`` writes it (titled
        with the file name unless ``title`` is given)."""
        page = self._convert("html", first, last, fields, title, 4)
        # A title taken from a file name that is not UTF-8 keeps its bytes.
        return page.decode("utf-8", "surrogateescape")

    def raw(self, first: int = 1, last: int | None = None) -> str:
        """The module's output calls, one a line, as ``ewp4 raw`` writes them."""
        return self._convert("raw", first, last, "placeholder", None, 4).decode("ascii")

    def convert(self, format: str, first: int = 1, last: int | None = None, *,
                fields: Fields = "now", title: str | None = None) -> bytes:
        """The bytes ``ewp4 FORMAT`` writes, for any name of ewp4.FORMATS
        (text, html, md, docx, odt, raw)."""
        return self._convert(format, first, last, fields, title, 4)

    def _convert(self, format: str, first: int, last: int | None, fields: Fields,
                 title: str | None, stacklevel: int) -> bytes:
        chosen, args = self._arguments(format, first, last, fields, title)
        data, damage = self._current().convert(chosen.writer, *args)
        if damage is not None:
            self._warn(damage, data.decode("utf-8", "replace") if chosen.text else data,
                       stacklevel=stacklevel)
        return data

    def save(self, path: str | os.PathLike[str], format: str = "text", first: int = 1,
             last: int | None = None, *, fields: Fields = "now",
             title: str | None = None) -> None:
        """Writes the document in ``format`` (a name of ewp4.FORMATS) to
        ``path`` as it is read, so memory does not grow with the document,
        under a temporary name beside it that is renamed when complete: a
        failure leaves no partial file."""
        chosen, (a, b, date, time, page_title) = self._arguments(format, first, last, fields,
                                                                 title)
        damage = self._current().save(chosen.writer, os.fsencode(path), a, b, date, time,
                                      page_title)
        if damage is not None:
            self._warn(damage, None)
    def damage(self) -> tuple[int, str] | None:
        """None, or (offset, what happened) when the document is damaged: its
        text ends at the end of the file without the end marker, or a read of
        it failed (from info, so the first call reads the document)."""
        found = self.info["damage"]
        return None if found is None else (found["offset"], found["what"])

    def _arguments(self, format: str, first: int, last: int | None, fields: Fields,
                   title: str | None) -> tuple[Format, tuple[int, int, str, str, bytes]]:
        chosen = format_named(format)
        a, b = _range(first, last)
        date, time = _field_texts(fields)
        if title is None:
            title = os.path.basename(self.path)
        return chosen, (a, b, date, time, os.fsencode(title))

    def _warn(self, damage: tuple[int, str], partial: object, stacklevel: int = 3) -> None:
        warnings.warn(DamagedDocument(self.path, damage[0], damage[1], partial),
                      stacklevel=stacklevel)


def _stamp(path: str) -> tuple[int, int] | None:
    try:
        st = os.stat(path)
    except OSError:
        return None  # the next read says why
    return st.st_size, st.st_mtime_ns


def _regular_file(path: str) -> None:
    # Only a regular file has an end the module can seek in; a pipe could
    # block the open itself.
    mode = os.stat(path).st_mode
    if stat.S_ISDIR(mode):
        raise IsADirectoryError(21, "is a directory", path)
    if not stat.S_ISREG(mode):
        raise OSError(22, "not a regular file", path)


def open(path: str | os.PathLike[str]) -> Document:  # noqa: A001 - the package's verb
    """Opens an Enable Word Processor 4.x document.

    Raises NotADocument for a file of another kind, OSError (with errno and
    the file name) when the file cannot be read, MemoryError when the module
    could not get memory, and ModuleError when the module cannot be loaded.
    """
    name = os.fspath(path)
    _regular_file(name)
    reader = _native.Reader(loaded_module(), os.fsencode(name))
    reader.check()
    return Document(reader)


def _info_of(name: str, text: str) -> dict[str, Any]:
    found: dict[str, Any] = json.loads(text)
    found["file"] = name  # as the caller named it
    return found


def info(path: str | os.PathLike[str]) -> dict[str, Any]:
    """What ``ewp4 info --json`` gives for one file, whatever it is: status
    "document", "damaged", "refused" or "error" with the reason. Raises only
    ModuleError."""
    name = os.fspath(path)
    return _info_of(name, _native.file_info(loaded_module(), os.fsencode(name)))
