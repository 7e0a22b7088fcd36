"""Shared fixtures: the ewp4 converter to compare with, the samples, a small
collection of documents, and a local Dask cluster of two worker processes."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "samples"


def _found(variable: str, *candidates: Path) -> Path | None:
    named = os.environ.get(variable)
    if named:
        path = Path(named)
        if not path.exists():
            pytest.exit(f"{variable}={named}: no such file", returncode=2)
        return path
    return next((c for c in candidates if c.exists()), None)


@pytest.fixture(scope="session")
def cli() -> Path:
    """The ewp4 converter: $EWP4_CLI, else one of the repository's builds."""
    path = _found("EWP4_CLI", ROOT / "build/linux/ewp4", ROOT / "build/run/ewp4")
    if path is None:
        pytest.skip("no ewp4 converter: build it, or name it with EWP4_CLI")
    return path


@pytest.fixture(scope="session")
def no_memory_module() -> Path:
    """The module built with a heap that has nothing to give."""
    path = _found("EWP4_NO_MEMORY_MODULE",
                  ROOT / "build/python-package/python/no-memory/libewp4.so")
    if path is None:
        pytest.skip("no module without memory: pip install the package from this tree")
    return path


@pytest.fixture(scope="session")
def long_sample() -> Path:
    """The long sample the build writes: $EWP4_LONG_SAMPLE, else a build's."""
    path = _found("EWP4_LONG_SAMPLE", ROOT / "build/linux/samples/long.ewp",
                  ROOT / "build/run/samples/long.ewp")
    if path is None:
        pytest.skip("no long sample: build the project, or name it with EWP4_LONG_SAMPLE")
    return path


def run_cli(cli: Path, *args: str | os.PathLike[str]) -> subprocess.CompletedProcess[bytes]:
    return subprocess.run([str(cli), *map(str, args)], capture_output=True, timeout=120)


def cut(source: Path, target: Path, size: int) -> Path:
    """The first `size` bytes of a document: records that end without the end marker."""
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(source.read_bytes()[:size])
    return target


@pytest.fixture(scope="session")
def collection(tmp_path_factory: pytest.TempPathFactory, long_sample: Path) -> Path:
    """A tree of samples and generated files: documents, damaged documents
    and files that are not documents, in nested folders."""
    root = tmp_path_factory.mktemp("collection")
    (root / "letters" / "2019").mkdir(parents=True)
    (root / "misc").mkdir()
    shutil.copy(SAMPLES / "letter.ewp", root / "letters" / "letter.ewp")
    shutil.copy(SAMPLES / "letter.ewp", root / "letters" / "2019" / "copy of letter.EWP")
    shutil.copy(SAMPLES / "table.ewp", root / "table.ewp")
    # A legacy name that is not UTF-8 (code page 437's e grave).
    shutil.copy(SAMPLES / "letter.ewp", root / "letters" / os.fsdecode(b"Lef\x8avre.ewp"))
    shutil.copy(long_sample, root / "long.ewp")
    letter = SAMPLES / "letter.ewp"
    for size in (40, 120, 300, letter.stat().st_size - 3):
        cut(letter, root / "damaged" / f"letter-{size}.ewp", size)
    cut(long_sample, root / "damaged" / "long-half.ewp", long_sample.stat().st_size // 2)
    (root / "misc" / "notes.txt").write_text("not a document\n")
    (root / "misc" / "empty").write_bytes(b"")
    (root / "misc" / "noise.bin").write_bytes(bytes(range(256)) * 8)
    (root / "misc" / "header only.ewp").write_bytes(letter.read_bytes()[:16])
    return root


@pytest.fixture(scope="module")
def dask_client():
    """A client of a local cluster: two worker processes on 127.0.0.1, random ports."""
    distributed = pytest.importorskip("distributed")
    import logging

    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", scheduler_port=0,
                                       dashboard_address="127.0.0.1:0", silence_logs=logging.ERROR,
                                       scheduler_kwargs={"dashboard": False})
    client = distributed.Client(cluster, timeout=60)
    try:
        client.wait_for_workers(2, timeout=60)
        yield client
    finally:
        client.close(timeout=30)
        cluster.close(timeout=30)
