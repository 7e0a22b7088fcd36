"""Finding and loading the filter module, once per process."""

from __future__ import annotations

import os
import threading

from . import _native
from ._errors import ModuleError

_lock = threading.Lock()
_loaded: _native.Module | None = None


def module_candidates(path: str | os.PathLike[str] | None = None) -> list[str]:
    """Where the module is looked for, in order: ``path`` when given, else
    ``$EWP4_MODULE``, else beside the package's compiled extension (where
    pip and the CMake build put it). Relative paths are taken from the
    working directory."""
    if path is not None:
        return [os.path.abspath(os.fspath(path))]
    named = os.environ.get("EWP4_MODULE")
    if named:
        return [os.path.abspath(named)]
    return [os.path.join(os.path.dirname(os.path.abspath(_native.__file__)),
                         _native.MODULE_FILE_NAME)]


def load_module(path: str | os.PathLike[str] | None = None) -> str:
    """Loads the module (see module_candidates) in place of any loaded
    before, and returns its path. Raises ModuleError."""
    global _loaded
    candidates = module_candidates(path)
    found = next((c for c in candidates if os.path.exists(c)), None)
    if found is None:
        raise ModuleError(candidates[0],
                          f"{_native.MODULE_FILE_NAME} not found (looked at "
                          f"{', '.join(candidates)}); name it with ewp4.load_module(path) "
                          "or EWP4_MODULE")
    module = _native.Module(os.fsencode(found))
    with _lock:
        _loaded = module
    return module.path


def loaded_module() -> _native.Module:
    """The loaded module, loading it on first use."""
    with _lock:
        module = _loaded
    if module is None:
        load_module()
        with _lock:
            module = _loaded
    assert module is not None
    return module
