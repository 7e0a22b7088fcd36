"""The formats a document is saved in: one table, which ``Document.save``,
``Document.convert``, ``ewp4.cluster`` and the output file names all go
through. Its names are the ``ewp4`` converter's commands."""

from __future__ import annotations

from dataclasses import dataclass

from . import _native

__all__ = ["Format", "FORMATS", "format_named"]


@dataclass(frozen=True)
class Format:
    """One output format: its name, the extension of its files, the host
    library's writer that produces it, and whether its bytes are text."""

    name: str
    extension: str
    writer: _native.Writer
    text: bool
    description: str


_ALL = (
    Format("text", ".txt", _native.Writer.TEXT, True, "UTF-8 text, one line per paragraph"),
    Format("html", ".html", _native.Writer.HTML, True, "one self-contained HTML5 page"),
    Format("md", ".md", _native.Writer.MARKDOWN, True, "Markdown (CommonMark)"),
    Format("docx", ".docx", _native.Writer.DOCX, False, "a Word document (Office Open XML)"),
    Format("odt", ".odt", _native.Writer.ODT, False, "an OpenDocument text document"),
    Format("raw", ".trace", _native.Writer.RAW, True, "the module's output calls, one a line"),
)

#: The formats of this build (DOCX and ODT need a build with libzip and libxml2).
FORMATS: dict[str, Format] = {f.name: f for f in _ALL if _native.available(f.writer)}


def format_named(name: str) -> Format:
    """The format of that name; ValueError naming the known ones otherwise."""
    try:
        return FORMATS[name]
    except KeyError:
        raise ValueError(f"unknown format {name!r}; known: {', '.join(FORMATS)}") from None
