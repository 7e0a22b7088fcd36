"""Documents, paragraphs and runs."""

from __future__ import annotations

import builtins
import copy
import io
import json
import os
import stat
import tempfile
import threading
import time as _time
import warnings
import weakref
from dataclasses import dataclass
from typing import IO, Any, BinaryIO, Iterator, Tuple, Union

from . import _native
from ._errors import DamagedDocument, NotADocument
from ._loader import loaded_module
from ._outcome import Outcome, raise_for
from .formats import format_for_path, format_named

__all__ = ["Document", "Paragraph", "Run", "TabStop", "open", "info", "Fields", "Source",
           "Target"]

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
    """The date and time texts by the host library's rule ("now" honours
    SOURCE_DATE_EPOCH, and refuses an invalid one with ValueError)."""
    if isinstance(fields, str) and fields in ("now", "placeholder"):
        date, time = _native.field_time(fields, os.environ.get("SOURCE_DATE_EPOCH"))
        return date, time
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


#: What ewp4.open reads: a path (str, bytes without a NUL byte, os.PathLike),
#: the document's bytes (bytes holding a NUL byte, bytearray, memoryview or
#: any buffer), or a binary file object (seekable or not).
Source = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", bytearray, memoryview,
               BinaryIO, IO[bytes]]
#: Where Document.save writes: a path or a binary file object.
Target = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", BinaryIO, IO[bytes]]

_SPOOL_CHUNK = 1 << 20


class _Spool:
    """A private copy of a document given as bytes or a stream, for the
    module to read and seek in like any file; removed at close."""

    def __init__(self, chunks: Iterator[bytes]) -> None:
        fd, self.path = tempfile.mkstemp(prefix="ewp4-", suffix=".ewp")
        try:
            with builtins.open(fd, "wb") as f:
                for chunk in chunks:
                    f.write(chunk)
        except BaseException:
            self.remove()
            raise
        self._finalizer = weakref.finalize(self, _remove, self.path)

    def remove(self) -> None:
        _remove(self.path)


def _remove(path: str) -> None:
    try:
        os.remove(path)
    except OSError:
        pass


def _stream_chunks(stream: Any, name: str) -> Iterator[bytes]:
    while True:
        chunk = stream.read(_SPOOL_CHUNK)
        if chunk is None:  # a non-blocking stream with nothing yet
            _time.sleep(0.01)
            continue
        if not isinstance(chunk, (bytes, bytearray, memoryview)):
            raise TypeError(f"{name}: ewp4.open reads binary files; open it with 'rb'")
        if not chunk:
            return
        yield bytes(chunk)


class Document:
    """An Enable Word Processor 4.x document, opened with ewp4.open(source).

    Nothing is read at open but the header: each call reads what it needs,
    a paragraph at a time, so memory does not grow with the document. A file
    changed since (its size or time) is read afresh, its reading points and
    info forgotten. A Document may be used from several threads; reads of
    different Documents run at once. ``close()`` (or ``with``) ends it: a
    copy made of bytes or a stream is removed. It pickles by its path (a
    document opened from bytes or a stream, by its bytes).
    """

    def __init__(self, path: str, name: str, spool: _Spool | None = None) -> None:
        self._lock = threading.Lock()
        self._path = path
        self._name = name
        self._spool = spool
        self._closed = False
        self._forget()

    def _forget(self) -> None:
        self._reader = _native.Reader(loaded_module(), os.fsencode(self._path),
                                      os.fsencode(self._name))
        self._stamp = _stamp(self._path)
        self._info: dict[str, Any] | None = None

    def _current(self) -> _native.Reader:
        """The reader, made anew (reading points, info forgotten) when the
        file has changed since they were gathered."""
        with self._lock:
            if self._closed:
                raise ValueError(f"{self._name}: the document is closed")
            if _stamp(self._path) != self._stamp:
                self._forget()
            return self._reader

    @property
    def path(self) -> str:
        """The document's file, as it was named (for bytes and streams, a
        name in angle brackets or the stream's name)."""
        return self._name

    @property
    def closed(self) -> bool:
        return self._closed

    def close(self) -> None:
        """Ends the document; later calls raise ValueError. Idempotent."""
        with self._lock:
            self._closed = True
            if self._spool is not None:
                self._spool.remove()

    def __enter__(self) -> Document:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<ewp4.Document {self._name!r}{' (closed)' if self._closed else ''}>"

    def __reduce__(self) -> tuple[Any, tuple[Any, ...]]:
        if self._spool is None:
            return open, (self._path,)
        with builtins.open(self._spool.path, "rb") as f:
            return _open_bytes, (f.read(), self._name)

    @property
    def info(self) -> dict[str, Any]:
        """What ``ewp4 info --json`` gives for the file: status ("document" or
        "damaged"), format, open result, text start, font table, records by
        kind, paragraphs, pages, end marker and damage. Read once (the whole
        document), then kept."""
        reader = self._current()
        with self._lock:
            if self._info is None:
                self._info = _info_of(self._name, reader.info())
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
        return self._convert("text", first, last, fields, None).decode("utf-8")

    def html(self, first: int = 1, last: int | None = None, *, fields: Fields = "now",
             title: str | None = None) -> str:
        """One self-contained HTML5 page, as ``ewp4 html`` writes it (titled
        with the file name unless ``title`` is given)."""
        page = self._convert("html", first, last, fields, title)
        # A title taken from a file name that is not UTF-8 keeps its bytes.
        return page.decode("utf-8", "surrogateescape")

    def raw(self, first: int = 1, last: int | None = None) -> str:
        """The module's output calls, one a line, as ``ewp4 raw`` writes them."""
        return self._convert("raw", first, last, "placeholder", None).decode("ascii")

    def convert(self, format: str, first: int = 1, last: int | None = None, *,
                fields: Fields = "now", title: str | None = None) -> bytes:
        """The bytes ``ewp4 FORMAT`` writes, for any name of ewp4.FORMATS
        (text, html, md, docx, odt, raw)."""
        return self._convert(format, first, last, fields, title)

    def conversion(self, format: str, first: int = 1, last: int | None = None, *,
                   fields: Fields = "now", title: str | None = None) -> tuple[bytes, Outcome]:
        """The bytes and the Outcome of the call, which raises and warns for
        nothing the document holds (refused, failed and damaged are in the
        outcome): for code that keeps its own record, in any thread."""
        data, outcome = self._current().convert(self._request(format, first, last, fields,
                                                              title))
        return data, Outcome._of(outcome)

    def _convert(self, format: str, first: int, last: int | None, fields: Fields,
                 title: str | None) -> bytes:
        data, outcome = self.conversion(format, first, last, fields=fields, title=title)
        raise_for(outcome, self._name)
        if outcome.damage is not None:
            partial = data.decode("utf-8", "replace") if format_named(format).text else data
            self._warn(outcome.damage, partial, stacklevel=4)
        return data

    def save(self, target: Target, format: str | None = None, *, first: int = 1,
             last: int | None = None, force: bool = False, fields: Fields = "now",
             title: str | None = None) -> Outcome:
        """Writes the document to ``target`` (a path, or a binary file) as it
        is read, so memory does not grow with the document. The format is
        that of the target's extension unless named (ValueError for an
        extension no format has). A path is written under a temporary name
        beside it, renamed when complete (a failure leaves nothing); it is
        never the document itself (UnsafeOutput), nor a read-only file
        unless ``force`` (PermissionError). Returns the Outcome; a damaged
        document also warns DamagedDocument."""
        is_file = hasattr(target, "write")
        if format is None:
            named = getattr(target, "name", None) if is_file else target
            if not isinstance(named, (str, bytes, os.PathLike)):
                raise ValueError("save to a file object without a name needs its format")
            format = format_for_path(named).name
        request = self._request(format, first, last, fields, title)
        reader = self._current()
        if is_file:
            if isinstance(target, io.TextIOBase):
                raise TypeError("save writes binary files; open the target with 'wb'")
            outcome = Outcome._of(reader.save_to(request, target.write))  # type: ignore[union-attr]
            name = str(getattr(target, "name", "<stream>"))
        else:
            path = os.fsencode(target)  # type: ignore[arg-type]
            outcome = Outcome._of(reader.save(request, path, force))
            name = os.fsdecode(path)
        raise_for(outcome, self._name, name)
        if outcome.damage is not None:
            self._warn(outcome.damage, None)
        return outcome

    def damage(self) -> tuple[int, str] | None:
        """None, or (offset, what happened) when the document is damaged: its
        text ends at the end of the file without the end marker, or a read of
        it failed (from info, so the first call reads the document)."""
        found = self.info["damage"]
        return None if found is None else (found["offset"], found["what"])

    def _request(self, format: str, first: int, last: int | None, fields: Fields,
                 title: str | None) -> _native.Request:
        chosen = format_named(format)
        a, b = _range(first, last)
        date, time = _field_texts(fields)
        if title is None:
            title = os.path.basename(self._name)
        return _native.Request(chosen.name, a, b, date, time, os.fsencode(title))

    def _warn(self, damage: tuple[int, str], partial: object, stacklevel: int = 3) -> None:
        warnings.warn(DamagedDocument(self._name, damage[0], damage[1], partial),
                      stacklevel=stacklevel)


def _stamp(path: str) -> tuple[int, int, int] | None:
    try:
        st = os.stat(path)
    except OSError:
        return None  # the next read says why
    return st.st_size, st.st_mtime_ns, st.st_ctime_ns


def _regular_file(path: str) -> None:
    # Only a regular file has an end the module can seek in; a pipe could
    # block the open itself.
    mode = os.stat(path).st_mode
    if stat.S_ISDIR(mode):
        raise IsADirectoryError(21, "is a directory", path)
    if not stat.S_ISREG(mode):
        raise OSError(22, "not a regular file (open it and pass the file object)", path)


def _opened(path: str, name: str, spool: _Spool | None = None) -> Document:
    document = Document(path, name, spool)
    outcome = Outcome._of(document._reader.check())
    if outcome.status == "refused":
        document.close()
        raise NotADocument(name, outcome.reason or "not a document", document._reader.open_result)
    if not outcome.ok:
        document.close()
        raise_for(outcome, name)
    return document


def _open_bytes(data: Any, name: str = "<bytes>") -> Document:
    view = memoryview(data).cast("B")
    return _from_spool(_Spool(iter((view,))), name)


def _from_spool(spool: _Spool, name: str) -> Document:
    try:
        return _opened(spool.path, name, spool)
    except BaseException:
        spool.remove()
        raise


def _is_path(source: object) -> bool:
    if isinstance(source, bytes):
        return b"\0" not in source  # no path holds a NUL byte; a document does
    return isinstance(source, (str, os.PathLike))


def open(source: Source) -> Document:  # noqa: A001 - the package's verb
    """Opens an Enable Word Processor 4.x document: a path (str, os.PathLike,
    or bytes as os.fsencode gives it), the document's bytes (bytes holding
    a NUL byte, as every document does; bytearray, memoryview or any
    buffer), or a binary file object, seekable or not, read from where it
    stands.

    Raises NotADocument for a file of another kind, OSError (with errno and
    the file name) when the file cannot be read, MemoryError naming the file
    when the module could not get memory, ModuleError when the module cannot
    be loaded, and TypeError for any other kind of source.
    """
    if _is_path(source):
        name = os.fsdecode(os.fspath(source))  # type: ignore[arg-type]
        _regular_file(name)
        return _opened(name, name)
    if hasattr(source, "read"):
        label = getattr(source, "name", None)
        name = os.fsdecode(label) if isinstance(label, (str, bytes)) else "<stream>"
        if isinstance(source, io.TextIOBase):
            raise TypeError(f"{name}: ewp4.open reads binary files; open it with 'rb'")
        return _from_spool(_Spool(_stream_chunks(source, name)), name)
    try:
        memoryview(source)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError("ewp4.open takes a path, the document's bytes or a binary file, not "
                        f"{type(source).__name__}") from None
    return _open_bytes(source)


def _info_of(name: str, text: str) -> dict[str, Any]:
    found: dict[str, Any] = json.loads(text)
    found["file"] = name  # as the caller named it
    return found


def info(path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> dict[str, Any]:
    """What ``ewp4 info --json`` gives for one file, whatever it is: status
    "document", "damaged", "refused" or "error" with the reason. Raises only
    ModuleError."""
    name = os.fsdecode(os.fspath(path))
    return _info_of(name, _native.file_info(loaded_module(), os.fsencode(name)))
