"""Converting a collection of documents on a Dask cluster, many documents
per task.

``python -m ewp4.cluster convert --format text -o OUT SOURCES...`` is the
command; ``plan`` and ``run`` are what it is made of, for scripts:

    from distributed import Client
    from ewp4 import cluster
    plan = cluster.plan(["/archive/letters"], "/archive/text", "text")
    with Client("tcp://scheduler:8786") as client:
        summary = cluster.run(plan, client, "text", "/archive/text/report.jsonl")

Each document is written to the output tree at its path relative to its
source folder, named by the host library's rule (the tree ``ewp4 -r``
writes), complete or not at all. The report holds one final entry per input,
written as soon as its outcome is known; running the same command again
keeps every entry whose output is still up to date (the host library's rule,
shared with ``ewp4 -n``) and converts the rest, so an interrupted run and its
resumes end with the report of an uninterrupted one. Workers read the sources
and write the outputs at the same paths as the client: on several machines, a
shared file system mounted at the same place.

``bag(sources, format)`` gives a Dask bag of the documents' texts instead,
one element per document, for analysis without files.
"""

from __future__ import annotations

import asyncio
import concurrent.futures
import json
import os
import pickle
import time as _time
from dataclasses import dataclass, field
from typing import Any, Callable, Iterable, Iterator, Sequence

from .. import _native
from .._document import Fields, _field_texts
from ..formats import format_named

__all__ = ["Job", "Plan", "Summary", "PlanError", "SchedulerLost", "plan", "convert_batch",
           "batches", "run", "remove_partials", "bag", "PARTIAL_SUFFIX", "CODE_LOST"]

# How the host library's temporary names end (it tells them by their whole form).
PARTIAL_SUFFIX = ".partial"

# Exit codes: the ewp4 converter's, and one of the cluster's own.
CODE_OK, CODE_USAGE, CODE_UNREADABLE, CODE_REFUSED = 0, 2, 3, 4
CODE_WRITE, CODE_MEMORY, CODE_DAMAGED = 6, 8, 9
CODE_LOST = 11  # the scheduler was lost or never reached: the run did not finish
CODE_INTERRUPTED = 130

# What one task carries: at most this many documents, or this many bytes (a
# larger document goes alone), and at least enough tasks to keep every
# worker thread busy while results come back.
BATCH_DOCUMENTS = 400
BATCH_BYTES = 4 << 20
TASKS_PER_THREAD = 4


class PlanError(Exception):
    """The sources cannot be turned into a list of conversions (a missing
    source, a bad manifest, documents that would write one output)."""


class SchedulerLost(Exception):
    """The scheduler went away during the run (or could not be reached)."""


@dataclass(frozen=True)
class Job:
    """One document to convert: its file, the output to write, its size."""

    source: str
    target: str
    size: int = 0


@dataclass
class Plan:
    """The conversions of a run, in order, the entries that cannot be
    converted (dangling links, pipes, devices, folders that cannot be
    entered), reported as failed, and the outputs named with their input's
    extension to keep them apart."""

    jobs: list[Job] = field(default_factory=list)
    problems: list[dict[str, Any]] = field(default_factory=list)
    # (input, output) of inputs that keep their extension to keep apart.
    renamed: list[tuple[str, str]] = field(default_factory=list)

    def __len__(self) -> int:
        return len(self.jobs) + len(self.problems)

    def __iter__(self) -> Iterator[Job]:
        return iter(self.jobs)

    def __getitem__(self, index: int) -> Job:
        return self.jobs[index]


_STATUSES = ("converted", "damaged", "refused", "failed", "skipped")


@dataclass
class Summary:
    """What a run did: final entries by status (kept from an earlier run
    included), the entries kept, those not done (an interrupt, a lost
    scheduler), and the exit code (that of the first input, in plan order,
    that was not converted; refused inputs only with ``strict``)."""

    counts: dict[str, int] = field(default_factory=lambda: dict.fromkeys(_STATUSES, 0))
    kept: int = 0
    not_done: int = 0
    code: int = CODE_OK

    def line(self) -> str:
        text = ", ".join(f"{n} {status}" for status, n in self.counts.items())
        if self.kept:
            text += f" ({self.kept} kept from an earlier run)"
        if self.not_done:
            text += f"; {self.not_done} not done"
        return text


def _entry(file: str, output: str | None, status: str, reason: str | None = None,
           damage: dict[str, Any] | None = None, code: int = CODE_OK) -> dict[str, Any]:
    return {"file": file, "output": output, "status": status, "reason": reason,
            "damage": damage, "code": code}


def _walk(folder: str, skip: set[str], found: list[tuple[str, str, int]],
          problems: list[dict[str, Any]]) -> None:
    """Every regular file under `folder` as (path, relative path, size), in
    name order, by the host library's walk (documents and foreign files
    alike: the workers tell them apart); every entry it names as unreadable
    (a link to nothing, a pipe, a folder that cannot be entered), as a
    failed entry."""
    from .._loader import loaded_module

    files = _native.files_under(loaded_module(), os.fsencode(folder),
                                [os.fsencode(p) for p in skip])
    for path, relative, size, unreadable in files:
        if unreadable is None:
            found.append((os.fsdecode(path), os.fsdecode(relative), size))
        else:
            problems.append(_entry(os.fsdecode(path), None, "failed", unreadable,
                                   code=CODE_UNREADABLE))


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


def _size(path: str) -> int:
    try:
        return os.stat(path).st_size
    except OSError:
        return 0  # the conversion says why


def plan(sources: Sequence[str], out_dir: str, format: str, report: str | None = None) -> Plan:
    """The conversions for SOURCES: every regular file under each folder (the
    output folder and the report excepted), and every path listed in each
    manifest (any other file: one path a line, relative to the manifest's
    folder; empty lines and lines starting with '#' are passed over). Output
    names follow the host library's rule (two inputs that would meet keep
    their extensions: NOTE.WP.txt, NOTE.WPF.txt). Raises PlanError naming
    every clash that remains, and ValueError for an unknown format."""
    extension = format_named(format).extension
    skip = {os.path.abspath(out_dir)}
    if report is not None:
        skip.add(os.path.abspath(report))
    found: list[tuple[str, str, int]] = []
    problems: list[dict[str, Any]] = []
    for source in sources:
        if os.path.isdir(source):
            inside = os.path.relpath(os.path.abspath(source), os.path.abspath(out_dir))
            if not inside.startswith(os.pardir):
                raise PlanError(f"{source}: the folder is inside the output folder {out_dir}")
            _walk(source, skip, found, problems)
        elif os.path.exists(source):
            found.extend((p, r, _size(p)) for p, r in _manifest(source))
        else:
            raise PlanError(f"{source}: no such folder or manifest")
    paths, error = _native.name_outputs(
        os.fsencode(out_dir), [(os.fsencode(p), os.fsencode(r)) for p, r, _ in found],
        os.fsencode(extension))
    targets = [os.fsdecode(p) for p, _ in paths]
    if error is not None:
        raise PlanError(_clashes(found, targets) or error)
    renamed = [(p, t) for (p, _, _), t, (_, kept) in zip(found, targets, paths) if kept]
    return Plan([Job(p, t, size) for (p, _, size), t in zip(found, targets)], problems, renamed)


def _clashes(found: list[tuple[str, str, int]], targets: list[str]) -> str:
    """Every output that several inputs would still write, with them."""
    by_target: dict[str, list[str]] = {}
    for (path, _, _), target in zip(found, targets):
        by_target.setdefault(os.path.normcase(target), []).append(path)
    lines = [f"{' and '.join(users)} would all write {target}" if len(users) > 2 else
             f"{users[0]} and {users[1]} would both write {target}"
             for target, users in by_target.items() if len(users) > 1]
    if not lines:
        return ""
    return (f"{len(lines)} outputs would be written by more than one input; nothing was "
            "converted:\n  " + "\n  ".join(lines))


def _outcome_entry(source: str, target: str, outcome: Any) -> dict[str, Any]:
    damage = None
    if outcome.damage is not None:
        damage = {"offset": outcome.damage[0], "what": outcome.damage[1]}
    return _entry(source, target if outcome.delivered else None, outcome.status, outcome.reason,
                  damage, outcome.code)


_records: dict[str, Any] = {}


def _record_of(folder: str) -> Any:
    """This process's handle on the up-to-date record of an output folder."""
    if folder not in _records:
        _records[folder] = _native.OutcomeRecord(os.fsencode(folder))
    return _records[folder]


def convert_batch(batch: bytes, format: str, fields: tuple[str, str],
                  folder: str) -> list[dict[str, Any]]:
    """Converts documents (on a worker; any number of these at once in its
    threads): a report entry per (source, target) of the pickled batch, with
    status converted, damaged, refused or failed, its reason, damage and
    exit code. Each output delivered is noted in the folder's up-to-date
    record, bound to the input as it was before it was read. (The batch
    comes pickled so that Dask does not look into every path for a task.)"""
    from .._loader import loaded_module
    from .._outcome import Outcome

    module = loaded_module()
    record = _record_of(folder)
    made: set[str] = set()
    entries = []
    for source, target in pickle.loads(batch):
        stamp = _native.stamp_of(os.fsencode(source))
        directory = os.path.dirname(target)
        try:
            if directory and directory not in made:
                os.makedirs(directory, exist_ok=True)
                made.add(directory)
        except OSError as e:
            entries.append(_entry(source, None, "failed",
                                  f"cannot make the folder {directory}: {e.strerror}", code=CODE_WRITE))
            continue
        reader = _native.Reader(module, os.fsencode(source), os.fsencode(source))
        request = _native.Request(format, 1, 0, fields[0], fields[1],
                                  os.fsencode(os.path.basename(source)))
        outcome = Outcome._of(reader.save(request, os.fsencode(target), False))
        if outcome.delivered and stamp is not None:
            try:
                record.note(os.fsencode(target), stamp, outcome.status == "converted")
            except ValueError:
                pass  # the output is gone already: the next run converts it again
        entries.append(_outcome_entry(source, target, outcome))
    return entries


def batches(jobs: Sequence[Job], threads: int) -> list[list[Job]]:
    """The jobs in tasks of at most BATCH_DOCUMENTS documents and BATCH_BYTES
    bytes (a larger document alone), small enough that every thread gets
    several."""
    per_task = max(1, min(BATCH_DOCUMENTS, -(-len(jobs) // (TASKS_PER_THREAD * threads))))
    out: list[list[Job]] = []
    batch: list[Job] = []
    size = 0
    for job in jobs:
        if batch and (len(batch) >= per_task or size + job.size > BATCH_BYTES):
            out.append(batch)
            batch, size = [], 0
        batch.append(job)
        size += job.size
    if batch:
        out.append(batch)
    return out


def _read_report(report: str) -> dict[str, dict[str, Any]]:
    """The last entry of each input in the report (a line cut short by an
    interrupted run is passed over)."""
    entries: dict[str, dict[str, Any]] = {}
    try:
        with open(report, encoding="utf-8") as f:
            for line in f:
                try:
                    entry = json.loads(line)
                    entries[entry["file"]] = entry
                except (ValueError, KeyError, TypeError):
                    pass
    except FileNotFoundError:
        pass
    return entries


def _rewrite(report: str, entries: Iterable[dict[str, Any]]) -> None:
    """The report holding these entries alone, put in place whole."""
    temporary = f"{report}.{os.getpid()}.rewrite"
    with open(temporary, "w", encoding="utf-8") as f:
        for entry in entries:
            f.write(json.dumps(entry) + "\n")
    os.replace(temporary, report)


def remove_partials(jobs: Iterable[Job]) -> None:
    """Removes what interrupted writes left beside the jobs' outputs (a worker
    stopped while writing: the host library's temporaries, which it knows by
    name); run it once no worker writes any more."""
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
            target = _native.target_of_temporary(os.fsencode(entry))
            if target is not None and os.fsdecode(target) in names:
                try:
                    os.remove(os.path.join(folder, entry))
                except OSError:
                    pass


def run(jobs: Plan | Sequence[Job], client: Any, format: str, report: str, *,
        fields: Fields = "now", overwrite: bool = False, strict: bool = False,
        on_entry: Callable[[dict[str, Any]], None] | None = None,
        window: int | None = None, out_dir: str | None = None) -> Summary:
    """Converts the plan on the cluster of ``client`` (a distributed.Client)
    in tasks of many documents, and writes one final entry per input to the
    report as each outcome comes back. An input whose entry and output are
    up to date (the host library's rule, over OUT's record) is kept as it
    is, unless ``overwrite``; every other input gets its entry anew, so the
    report has one entry per input. ``on_entry`` sees each new entry. At most
    ``window`` tasks wait on the cluster at once (by default two per worker
    thread). Raises SchedulerLost when the scheduler goes away (the report
    keeps what finished; nothing that never ran is marked), and
    KeyboardInterrupt as it came (the same)."""
    plan_ = jobs if isinstance(jobs, Plan) else Plan(list(jobs))
    format_named(format)
    texts = _field_texts(fields)
    folder = out_dir if out_dir is not None else _common_folder(plan_.jobs, report)
    os.makedirs(folder, exist_ok=True)
    record = _native.OutcomeRecord(os.fsencode(os.path.abspath(folder)))  # as it is now
    summary = Summary()
    final: dict[str, dict[str, Any]] = {}
    previous = {} if overwrite else _read_report(report)
    todo: list[Job] = []
    kept: list[dict[str, Any]] = []
    for job in plan_.jobs:
        # Kept: reported cleanly, and still up to date by the host library's
        # rule. An output without its entry (the run stopped before it was
        # reported) is converted and reported again.
        entry = previous.get(job.source)
        stamp = None if entry is None else _native.stamp_of(os.fsencode(job.source))
        if entry is not None and stamp is not None and entry.get("status") in (
                "converted", "skipped") and entry.get("output") == job.target and \
                record.up_to_date(os.fsencode(job.target), stamp):
            kept.append(entry)
        else:
            todo.append(job)
    planned = {j.source for j in plan_.jobs} | {p["file"] for p in plan_.problems}
    others = [e for f, e in previous.items() if f not in planned]
    os.makedirs(os.path.dirname(os.path.abspath(report)), exist_ok=True)
    _rewrite(report, others + kept + plan_.problems)
    for entry in kept + plan_.problems:
        final[entry["file"]] = entry
    summary.kept = len(kept)
    for entry in plan_.problems:
        if on_entry is not None:
            on_entry(entry)

    with open(report, "a", encoding="utf-8") as out:
        def record_batch(entries: list[dict[str, Any]]) -> None:
            for entry in entries:
                final[entry["file"]] = entry
                out.write(json.dumps(entry) + "\n")
            out.flush()  # each outcome in the report as soon as it is known
            if on_entry is not None:
                for entry in entries:
                    on_entry(entry)

        try:
            _convert(todo, client, format, texts, os.path.abspath(folder), record_batch, window)
        finally:
            _summarize(plan_, final, summary, strict)
    return summary


def _common_folder(jobs: Sequence[Job], report: str) -> str:
    if not jobs:
        return os.path.dirname(os.path.abspath(report))
    return os.path.commonpath([os.path.dirname(os.path.abspath(j.target)) for j in jobs])


def _summarize(plan_: Plan, final: dict[str, dict[str, Any]], summary: Summary,
               strict: bool) -> None:
    order = [j.source for j in plan_.jobs] + [p["file"] for p in plan_.problems]
    for file in order:
        entry = final.get(file)
        if entry is None:
            summary.not_done += 1
            continue
        summary.counts[entry["status"]] = summary.counts.get(entry["status"], 0) + 1
        code = entry.get("code", CODE_OK) or CODE_OK
        if entry["status"] == "refused" and not strict:
            code = CODE_OK  # foreign files are left alone, as by ewp4 -r
        if summary.code == CODE_OK and code != CODE_OK:
            summary.code = code


def failure_entry(job: Job, error: BaseException) -> dict[str, Any]:
    """The report entry of a document whose task did not finish: it raised,
    or the workers running it died (Dask's KilledWorker) as many times as
    the scheduler allows."""
    if type(error).__name__ == "KilledWorker":
        reason = ("the workers converting it died each time it was tried (the document may "
                  "end the process that reads it)")
    else:
        reason = f"{type(error).__name__}: {error}"
    return _entry(job.source, None, "failed", reason, code=CODE_UNREADABLE)


def _convert(jobs: Sequence[Job], client: Any, format: str, fields: tuple[str, str],
             folder: str, record: Callable[[list[dict[str, Any]]], None],
             window: int | None) -> None:
    from distributed import wait

    if not jobs:
        return
    threads = sum(client.nthreads().values()) or 1
    tasks = batches(jobs, threads)
    if window is None:
        window = max(8, 2 * threads)
    waiting = iter(tasks)
    of: dict[Any, list[Job]] = {}

    def submit(count: int) -> None:
        for batch in (b for _, b in zip(range(count), waiting)):
            future = client.submit(convert_batch,
                                   pickle.dumps([(j.source, j.target) for j in batch]),
                                   format, fields, folder, pure=False)
            of[future] = batch

    submit(window)
    try:
        while of:
            try:
                wait(list(of), timeout=2, return_when="FIRST_COMPLETED")
            except (TimeoutError, asyncio.CancelledError, concurrent.futures.CancelledError):
                pass  # a lost scheduler cancels every future: looked at below
            except OSError as e:  # the connection to the scheduler closed (CommClosedError)
                raise SchedulerLost("the scheduler went away") from e
            finished = [f for f in of if f.done()]
            # Only a lost scheduler cancels what this loop did not: those
            # batches never ran (or their results are lost) and stay
            # unrecorded, for the next run.
            lost = client.status != "running" or any(f.cancelled() for f in finished)
            for future in finished:
                entries: list[dict[str, Any]] = []
                try:
                    if future.status == "finished":
                        entries = future.result()
                    elif future.status == "error":
                        error = future.exception()
                        entries = [failure_entry(job, error) for job in of[future]]
                except OSError as e:  # the scheduler went away while handing the result over
                    raise SchedulerLost("the scheduler went away") from e
                if entries:
                    record(entries)
                if not future.cancelled():
                    del of[future]
            if lost:
                raise SchedulerLost("the scheduler went away")
            submit(len(finished))
    except BaseException:
        try:
            client.cancel(list(of))
        except Exception:
            pass  # the scheduler may be gone
        remove_partials(j for batch in of.values() for j in batch)
        raise
    # A worker that died while writing left its temporary file; the task ran
    # again elsewhere under another name.
    remove_partials(jobs)


def _bag_element(source: str, format: str, fields: tuple[str, str]) -> dict[str, Any]:
    from .._loader import loaded_module
    from .._outcome import Outcome

    reader = _native.Reader(loaded_module(), os.fsencode(source), os.fsencode(source))
    request = _native.Request(format, 1, 0, fields[0], fields[1],
                              os.fsencode(os.path.basename(source)))
    data, outcome = reader.convert(request)
    o = Outcome._of(outcome)
    text: str | bytes | None = None
    if o.delivered:
        text = data.decode("utf-8", "replace") if format_named(format).text else data
    return {"file": source, "status": o.status, "reason": o.reason,
            "damage": None if o.damage is None else {"offset": o.damage[0],
                                                      "what": o.damage[1]},
            "text": text}


def bag(sources: Sequence[str], format: str = "text", *, fields: Fields = "placeholder",
        partition_size: int = 200) -> Any:
    """A dask.bag of the documents under SOURCES (folders and manifests, as
    for ``plan``, or single files): one dict per document with its file,
    status, reason, damage and text (str for the text formats, bytes for
    DOCX and ODT; None when nothing was converted). Entries that cannot be
    read at all (dangling links, pipes) are in it as failed.

        import dask.dataframe  # or: bag.compute()
        frame = ewp4.cluster.bag(["/archive"]).to_dataframe()
    """
    from dask import bag as dask_bag

    from_sequence: Any = getattr(dask_bag, "from_sequence")  # no type hints in dask

    format_named(format)
    texts = _field_texts(fields)
    files: list[str] = []
    problems: list[dict[str, Any]] = []
    for source in sources:
        if os.path.isfile(source) and not _is_manifest(source):
            files.append(source)
            continue
        found: list[tuple[str, str, int]] = []
        if os.path.isdir(source):
            _walk(source, set(), found, problems)
        elif os.path.exists(source):
            found = [(p, r, 0) for p, r in _manifest(source)]
        else:
            raise PlanError(f"{source}: no such file, folder or manifest")
        files.extend(p for p, _, _ in found)
    elements = from_sequence(files, partition_size=partition_size).map(_bag_element, format,
                                                                       texts)
    if problems:
        failed = [{"file": p["file"], "status": "failed", "reason": p["reason"],
                   "damage": None, "text": None} for p in problems]
        elements = getattr(dask_bag, "concat")([elements, from_sequence(failed)])
    return elements


def _is_manifest(path: str) -> bool:
    # A manifest is text; a document (or any binary file) holds a NUL byte.
    try:
        with open(path, "rb") as f:
            head = f.read(4096)
    except OSError:
        return False
    return b"\0" not in head
