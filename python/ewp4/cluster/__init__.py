"""Converting a collection of documents on a Dask cluster, one task per
document.

``python -m ewp4.cluster convert --format text -o OUT SOURCES...`` is the
command; ``plan`` and ``run`` are what it is made of, for scripts:

    from distributed import Client
    from ewp4 import cluster
    jobs = cluster.plan(["/archive/letters"], "/archive/text", "text")
    with Client("tcp://scheduler:8786") as client:
        summary = cluster.run(jobs, client, "text", "/archive/text/report.jsonl")

Each document is written to the output tree at its path relative to its
source folder, with the format's extension in place of its own (the tree
``ewp4 -r`` writes), under a temporary name beside the target that is renamed
when complete. A document whose output exists and is newer than it is
skipped, so a run that was stopped is finished by running it again. Workers
read the sources and write the outputs at the same paths as the client: on
several machines, a shared file system mounted at the same place.
"""

from __future__ import annotations

import json
import os
import re
import time as _time
import warnings
from dataclasses import dataclass, field
from itertools import islice
from typing import Any, Callable, Iterable, Iterator, Sequence

from .._document import Fields
from ..formats import format_named

__all__ = ["Job", "Summary", "PlanError", "plan", "convert_one", "run", "remove_partials",
           "failure_entry", "PARTIAL_SUFFIX"]

# The temporary name an output is written under (the host library's choice):
# TARGET.PID-N.partial.
PARTIAL_SUFFIX = ".partial"
_PARTIAL_MARK = re.compile(r"\.\d+-\d+$")

# Exit codes, as the ewp4 converter gives them.
CODE_OK, CODE_UNREADABLE, CODE_REFUSED, CODE_WRITE, CODE_MEMORY, CODE_DAMAGED = 0, 3, 4, 6, 8, 9


class PlanError(Exception):
    """The sources cannot be turned into a list of conversions (a missing
    source, a bad manifest, two documents that would write one output)."""


@dataclass(frozen=True)
class Job:
    """One document to convert: its file and the output to write."""

    source: str
    target: str


@dataclass
class Summary:
    """What a run did: counts by status, and the exit code (that of the
    first document, in plan order, that was not converted)."""

    counts: dict[str, int] = field(default_factory=lambda: dict.fromkeys(
        ("converted", "damaged", "refused", "failed", "skipped"), 0))
    code: int = CODE_OK

    def line(self) -> str:
        return ", ".join(f"{n} {status}" for status, n in self.counts.items())


def _documents_under(folder: str, skip: set[str]) -> Iterator[str]:
    for top, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if os.path.abspath(os.path.join(top, d)) not in skip)
        for name in sorted(files):
            path = os.path.join(top, name)
            if os.path.abspath(path) not in skip and os.path.isfile(path):
                yield path


def _manifest(path: str) -> Iterator[tuple[str, str]]:
    """(file, path relative to the output folder) for each line of a manifest."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise PlanError(f"{path}: cannot read the manifest: {e.strerror}") from None
    try:
        text = data.decode("utf-8")
        if "\0" in text:
            raise UnicodeError
    except UnicodeError:
        raise PlanError(f"{path}: not a manifest (a text file of paths, one a line); "
                        "give documents in folders, or list them in a manifest") from None
    base = os.path.dirname(os.path.abspath(path))
    for line in text.splitlines():
        entry = line.strip()
        if not entry or entry.startswith("#"):
            continue
        full = os.path.normpath(os.path.join(base, entry))
        relative = os.path.relpath(full, base)
        if relative.startswith(os.pardir):
            # Outside the manifest's folder: its whole path, under the output.
            relative = os.path.splitdrive(full)[1].lstrip(os.sep)
        yield full, relative


def plan(sources: Sequence[str], out_dir: str, format: str,
         report: str | None = None) -> list[Job]:
    """The conversions for SOURCES: every file under each folder (the output
    folder and the report excepted), and every path listed in each manifest
    (any other file: one path a line, relative to the manifest's folder;
    empty lines and lines starting with '#' are passed over). Raises
    PlanError, and ValueError for an unknown format."""
    extension = format_named(format).extension
    skip = {os.path.abspath(out_dir)}
    if report is not None:
        skip.add(os.path.abspath(report))
    by_target: dict[str, str] = {}
    jobs: list[Job] = []
    for source in sources:
        if os.path.isdir(source):
            inside = os.path.relpath(os.path.abspath(source), os.path.abspath(out_dir))
            if not inside.startswith(os.pardir):
                raise PlanError(f"{source}: the folder is inside the output folder {out_dir}")
            pairs: Iterable[tuple[str, str]] = (
                (p, os.path.relpath(p, source)) for p in _documents_under(source, skip))
        elif os.path.exists(source):
            pairs = _manifest(source)
        else:
            raise PlanError(f"{source}: no such folder or manifest")
        for path, relative in pairs:
            stem, _ = os.path.splitext(relative)
            if not os.path.basename(stem):  # a name that is all extension
                stem = relative
            target = os.path.join(out_dir, stem + extension)
            key = os.path.normcase(os.path.abspath(target))
            if key in by_target:
                raise PlanError(f"{by_target[key]} and {path} would both write {target}")
            by_target[key] = path
            jobs.append(Job(path, target))
    return jobs


def _newer(target: str, source: str) -> bool:
    try:
        return os.stat(target).st_mtime_ns > os.stat(source).st_mtime_ns
    except OSError:
        return False


def convert_one(source: str, target: str, format: str, fields: Fields) -> dict[str, Any]:
    """Converts one document (on a worker): a report entry with status
    converted, damaged, refused or failed, the reason, and the damage."""
    import ewp4  # on the worker

    entry: dict[str, Any] = {"file": source, "output": None, "status": "converted",
                             "reason": None, "damage": None, "code": CODE_OK}
    try:
        document = ewp4.open(source)
        directory = os.path.dirname(target)
        if directory:
            os.makedirs(directory, exist_ok=True)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", ewp4.DamagedDocument)
            document.save(target, format, fields=fields)
        entry["output"] = target
        for w in caught:
            if isinstance(w.message, ewp4.DamagedDocument):
                d = w.message
                entry.update(status="damaged", reason=f"damaged at byte {d.offset}: {d.what}",
                             damage={"offset": d.offset, "what": d.what}, code=CODE_DAMAGED)
    except ewp4.NotADocument as e:
        entry.update(status="refused", reason=e.reason, code=CODE_REFUSED)
    except MemoryError:
        entry.update(status="failed", reason="out of memory", code=CODE_MEMORY)
    except OSError as e:
        writing = e.filename is not None and os.path.abspath(e.filename) != os.path.abspath(source)
        what = f"cannot write {e.filename}: " if writing else ""
        entry.update(status="failed", reason=what + (e.strerror or str(e)),
                     code=CODE_WRITE if writing else CODE_UNREADABLE)
    return entry


def _read_reported(report: str) -> set[str]:
    reported: set[str] = set()
    try:
        with open(report, encoding="utf-8") as f:
            for line in f:
                try:
                    reported.add(json.loads(line)["file"])
                except (ValueError, KeyError, TypeError):
                    pass  # a line cut short by an interrupted run
    except FileNotFoundError:
        pass
    return reported


def remove_partials(jobs: Iterable[Job]) -> None:
    """Removes what interrupted writes left beside the jobs' outputs (a worker
    stopped while writing: TARGET.PID-N.partial, the host library's temporary
    names); run it once no worker writes any more. One listing per folder."""
    by_folder: dict[str, set[str]] = {}
    for job in jobs:
        folder, name = os.path.split(job.target)
        by_folder.setdefault(folder or ".", set()).add(name)
    for folder, names in by_folder.items():
        try:
            entries = os.listdir(folder)
        except OSError:
            continue
        for entry in entries:
            if not entry.endswith(PARTIAL_SUFFIX):
                continue
            stem = entry[:-len(PARTIAL_SUFFIX)]
            target = stem.rsplit(".", 1)[0] if _PARTIAL_MARK.search(stem) else stem
            if target in names:
                try:
                    os.remove(os.path.join(folder, entry))
                except OSError:
                    pass


def run(jobs: Sequence[Job], client: Any, format: str, report: str, *,
        fields: Fields = "now", overwrite: bool = False,
        on_entry: Callable[[dict[str, Any]], None] | None = None,
        window: int | None = None) -> Summary:
    """Converts the jobs on the cluster of ``client`` (a distributed.Client),
    one task per document, and appends one JSON line per document to the
    report as each finishes. Documents whose output is newer than them are
    skipped unless ``overwrite``. ``on_entry`` sees each report entry. At
    most ``window`` tasks wait on the cluster at once (by default four per
    worker thread, at least 64), so a collection of millions is fed
    gradually. The temporary files of writes that died with their worker
    are removed at the end; on an interrupt the tasks still waiting are
    cancelled and their temporary files removed; the report keeps what
    finished."""
    format_named(format)
    if fields == "now":
        now = _time.localtime()
        fields = (_time.strftime("%Y-%m-%d", now), _time.strftime("%H:%M", now))
    summary = Summary()
    codes: dict[str, int] = {}
    reported = _read_reported(report)
    todo: list[Job] = []
    os.makedirs(os.path.dirname(os.path.abspath(report)), exist_ok=True)
    with open(report, "a", encoding="utf-8") as out:
        def record(entry: dict[str, Any]) -> None:
            code = entry.pop("code", CODE_OK)
            codes[entry["file"]] = code
            summary.counts[entry["status"]] += 1
            out.write(json.dumps(entry) + "\n")
            out.flush()
            if on_entry is not None:
                on_entry(entry)

        for job in jobs:
            if not overwrite and _newer(job.target, job.source):
                if job.source in reported:
                    summary.counts["skipped"] += 1
                else:
                    record({"file": job.source, "output": job.target, "status": "skipped",
                            "reason": "the output is newer than the document", "damage": None})
            else:
                todo.append(job)
        _convert(todo, client, format, fields, record, window)
    for job in jobs:
        code = codes.get(job.source, CODE_OK)
        if code != CODE_OK:
            summary.code = code
            break
    return summary


def failure_entry(job: Job, error: BaseException) -> dict[str, Any]:
    """The report entry of a task that did not finish: it raised, or the
    workers running it died (Dask's KilledWorker) as many times as the
    scheduler allows."""
    if type(error).__name__ == "KilledWorker":
        reason = ("the workers converting it died each time it was tried (the document may "
                  "end the process that reads it)")
    else:
        reason = f"{type(error).__name__}: {error}"
    return {"file": job.source, "output": None, "status": "failed", "reason": reason,
            "damage": None, "code": CODE_UNREADABLE}


def _convert(jobs: Sequence[Job], client: Any, format: str, fields: Fields,
             record: Callable[[dict[str, Any]], None], window: int | None) -> None:
    from distributed import as_completed

    if not jobs:
        return
    if window is None:
        threads = sum(client.nthreads().values()) or 1
        window = max(64, 4 * threads)
    waiting = iter(jobs)
    of: dict[Any, Job] = {}

    # Results come in batches and the next tasks go in one call per batch:
    # a round trip to the scheduler per document would cost more than a
    # small document's conversion.
    def submit(batch: list[Job]) -> list[Any]:
        if not batch:
            return []
        futures = client.map(convert_one, [j.source for j in batch], [j.target for j in batch],
                             format=format, fields=fields, pure=False)
        of.update(zip(futures, batch))
        return list(futures)

    completed = as_completed(submit(list(islice(waiting, window))), with_results=True,
                             raise_errors=False)
    try:
        for finished in completed.batches():
            for future, result in finished:
                job = of.pop(future)
                if future.status == "finished":
                    entry = result
                else:
                    entry = failure_entry(job, result[1] if isinstance(result, tuple) else result)
                record(entry)
            completed.update(submit(list(islice(waiting, len(finished)))))
    except BaseException:
        client.cancel(list(of))
        remove_partials(of.values())
        raise
    # A worker that died while writing left its temporary file; the task ran
    # again elsewhere under another name.
    remove_partials(jobs)
