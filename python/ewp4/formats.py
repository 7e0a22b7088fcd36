"""The formats a document is saved in, as the host library's one table of
formats gives them (the converter's commands have the same names)."""

from __future__ import annotations

import os
from dataclasses import dataclass

from . import _native

__all__ = ["Format", "FORMATS", "format_named", "format_for_path"]


@dataclass(frozen=True)
class Format:
    """One output format: its name (the converter's command), the extension
    of its files, its MIME type, whether its bytes are text, and a line
    that describes it."""

    name: str
    label: str
    extension: str
    mime_type: str
    text: bool
    description: str


_TABLE = [(Format(name, label, extension, mime, not binary, summary), available)
          for name, label, extension, mime, binary, available, summary in _native.formats()]

#: The formats this build can write (DOCX and ODT need a build with libzip and libxml2).
FORMATS: dict[str, Format] = {f.name: f for f, available in _TABLE if available}


def format_named(name: str) -> Format:
    """The format of that name; ValueError naming the known ones otherwise."""
    try:
        return FORMATS[name]
    except KeyError:
        raise ValueError(f"unknown format {name!r}; known: {', '.join(FORMATS)}") from None


def format_for_path(path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> Format:
    """The format whose extension the file name has (case ignored);
    ValueError naming the known extensions otherwise."""
    extension = os.path.splitext(os.fsdecode(path))[1].lower()
    for f in FORMATS.values():
        if f.extension == extension:
            return f
    known = ", ".join(f"{f.extension} ({f.name})" for f in FORMATS.values())
    raise ValueError(f"{os.fsdecode(path)}: no format has the extension {extension or '(none)'!r};"
                     f" give one (known: {known})")
