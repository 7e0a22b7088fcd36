"""What became of one conversion, as the host library's core returns it:
one value per call, never shared state, so conversions in any number of
threads each know their own."""

from __future__ import annotations

import errno
import os
from dataclasses import dataclass
from typing import Any

from ._errors import NotADocument, UnsafeOutput, _os_error, memory_error

__all__ = ["Outcome"]


@dataclass(frozen=True)
class Outcome:
    """status is "converted", "damaged" (converted as far as the document
    goes; ``damage`` is (offset, what)), "refused" (not a document),
    "failed" or "skipped"; ``reason`` says why for the last three and what
    for damage; ``code`` is the ewp4 converter's exit code for it;
    ``delivered`` whether the output holds the conversion."""

    status: str
    reason: str | None = None
    damage: tuple[int, str] | None = None
    code: int = 0
    failure: str | None = None
    delivered: bool = False

    @classmethod
    def _of(cls, t: tuple[Any, ...]) -> Outcome:
        status, failure, reason, damage, delivered, code = t
        return cls(status, os.fsdecode(reason) or None, (int(damage[0]), str(damage[1])) if damage is not None else None, code,
                   failure or None, delivered)

    @property
    def ok(self) -> bool:
        """Converted or skipped: nothing to look at."""
        return self.status in ("converted", "skipped")


def raise_for(outcome: Outcome, name: str, target: str | None = None) -> None:
    """Raises the exception for a refused or failed outcome."""
    reason = outcome.reason or outcome.status
    if outcome.status == "refused":
        raise NotADocument(name, reason)
    if outcome.status != "failed":
        return
    if outcome.failure == "no memory":
        raise memory_error(name)
    if outcome.failure == "out of range":
        raise IndexError(reason)
    if outcome.failure == "unsafe input":
        raise UnsafeOutput(reason)
    if outcome.failure == "unreadable":
        raise _os_error(name, reason)
    if outcome.failure == "write failed" and target is not None:
        cause = reason.removeprefix(f"cannot write {target}: ")
        if "read-only" in cause:
            raise PermissionError(errno.EACCES,
                                  "the file is read-only (save with force=True replaces it)",
                                  target)
        raise _os_error(target, cause)
    raise OSError(errno.EIO, reason, target or name)
