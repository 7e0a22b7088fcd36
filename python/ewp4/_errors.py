"""The package's exceptions and warnings, and the factories the compiled
part calls to raise them."""

from __future__ import annotations

import errno
import os

__all__ = ["Error", "NotADocument", "ModuleError", "DamagedDocument", "UnsafeOutput"]


class Error(Exception):
    """Base of the errors of this package (file errors are OSError)."""


class NotADocument(Error):
    """The file is not an Enable Word Processor 4.x document (refused).

    ``path`` names the file, ``reason`` says why, ``open_result`` is what the
    module answered (11: a file of another format).
    """

    def __init__(self, path: str, reason: str, open_result: int | None = None) -> None:
        super().__init__(f"{path}: {reason}")
        self.path = path
        self.reason = reason
        self.open_result = open_result

    def __reduce__(self) -> tuple[type, tuple[object, ...]]:  # pickled whole, as by Dask
        return type(self), (self.path, self.reason, self.open_result)


class UnsafeOutput(Error, ValueError):
    """A save that would write over the document it reads (through any name
    or link): refused before anything is written, as the converter refuses
    it."""


class ModuleError(Error):
    """The filter module cannot be loaded: missing, not this module, or an
    entry point missing. ``path`` is where it was looked for."""

    def __init__(self, path: str, reason: str) -> None:
        super().__init__(f"cannot load the module: {reason}")
        self.path = path
        self.reason = reason

    def __reduce__(self) -> tuple[type, tuple[object, ...]]:
        return type(self), (self.path, self.reason)


class DamagedDocument(UserWarning):
    """A warning: the document is damaged (its text ends at the end of the
    file without the end marker, or a read of it failed) and was read as far
    as the file goes.

    ``path`` and ``offset`` say where, ``what`` says what is wrong, and
    ``partial`` holds what was read: the output of the call that warned (a
    str for the text formats, bytes for DOCX and ODT; None from save, whose
    file holds it, and from a paragraph iterator, which has handed its
    paragraphs out). Turn it into an error with
    ``warnings.simplefilter("error", ewp4.DamagedDocument)``.
    """

    def __init__(self, path: str, offset: int, what: str, partial: object = None) -> None:
        super().__init__(f"{path}: damaged at byte {offset}: {what}")
        self.path = path
        self.offset = offset
        self.what = what
        self.partial = partial

    def __reduce__(self) -> tuple[type, tuple[object, ...]]:
        return type(self), (self.path, self.offset, self.what, self.partial)


# strerror's text back to its number, for errors the host library gives as text.
_ERRNO_OF = {os.strerror(code): code for code in errno.errorcode}


def _os_error(path: str, reason: str) -> OSError:
    code = _ERRNO_OF.get(reason)
    if code is None and reason == "is a directory":
        code = errno.EISDIR
    if code is not None:
        return OSError(code, os.strerror(code), path)
    return OSError(errno.EINVAL, reason, path)


def open_error(kind: str, path: str, reason: str, open_result: int) -> Exception:
    if kind == "refused":
        return NotADocument(path, reason, open_result)
    return _os_error(path, reason)


def module_error(path: str, reason: str) -> ModuleError:
    return ModuleError(path, reason)


def memory_error(path: str) -> MemoryError:
    return MemoryError(f"{path}: the module could not get memory for the document")
