"""The formats a document is saved in: one table, which ``Document.save``,
``ewp4.cluster`` and the output file names all go through."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Callable

from . import _native

__all__ = ["Format", "FORMATS", "format_named"]


@dataclass(frozen=True)
class Format:
    """One output format: its name, the extension of its files, and how to
    produce it from a reader: ``produce(reader, first, last, date, time,
    title)`` gives the bytes of paragraphs first to last (0: to the end); the
    title (HTML's) is bytes, as a file name is."""

    name: str
    extension: str
    produce: Callable[[_native.Reader, int, int, str, str, bytes], bytes]
    description: str


def _rendering(kind: _native.Rendering) -> Callable[..., bytes]:
    def produce(reader: _native.Reader, first: int, last: int, date: str, time: str,
                title: bytes) -> bytes:
        return reader.render(kind, first, last, date, time, title)
    return produce


FORMATS: dict[str, Format] = {f.name: f for f in (
    Format("text", ".txt", _rendering(_native.Rendering.TEXT),
           "UTF-8 text, one line per paragraph"),
    Format("html", ".html", _rendering(_native.Rendering.HTML),
           "one self-contained HTML5 page"),
    Format("raw", ".trace", _rendering(_native.Rendering.RAW),
           "the module's output calls, one a line"),
)}


def format_named(name: str) -> Format:
    """The format of that name; ValueError naming the known ones otherwise."""
    try:
        return FORMATS[name]
    except KeyError:
        raise ValueError(f"unknown format {name!r}; known: {', '.join(FORMATS)}") from None
