"""The shared conversion cases (tests/cases/conversion_cases.json), which the
converter runs too, against the Python API and the cluster tool: the same
table, the same outcomes, for every front end.

The Python API is driven in this process (one Document per file for the
whole case, so a second call sees what the first left); a batch (several
inputs, a folder) is the cluster's plan, saved with Document.save from
``jobs`` threads. The cluster tool runs as its command. Steps the front end
has no counterpart for (an index file, info of a tree for Python; single
outputs and explicit file lists for the cluster) are passed over; a case
with no step left is skipped, saying why."""

from __future__ import annotations

import concurrent.futures
import contextlib
import json
import os
import resource
import subprocess
import sys
import warnings
from pathlib import Path
from typing import Any

import pytest

import ewp4
from conftest import ROOT, SAMPLES

sys.path.insert(0, str(ROOT / "tests" / "cases"))
import run_cli_cases  # noqa: E402 - the converter's runner: setup and checks

CASES = json.loads((ROOT / "tests" / "cases" / "conversion_cases.json").read_text())["cases"]


def cases_for(front_end: str) -> list[Any]:
    return [pytest.param(c, id=f"{c.get('defect', '')} {c['name']}") for c in CASES
            if front_end in c.get("front_ends", ["cli", "python", "cluster"])]


class Ran(Exception):
    """What a step gave: the exit code and the front end's report."""


@contextlib.contextmanager
def environment(op: dict[str, Any]):
    saved = {k: os.environ.get(k) for k in op.get("env", {})}
    os.environ.update(op.get("env", {}))
    limit = op.get("file_size_limit")
    old = resource.getrlimit(resource.RLIMIT_FSIZE)
    if limit is not None:
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, old[1]))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, old)
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v


def paragraphs(op: dict[str, Any]) -> tuple[int, int | None]:
    text = op.get("paragraphs")
    if text is None:
        return 1, None
    if "-" not in text:
        return int(text), int(text)
    first, last = text.split("-", 1)
    return int(first), int(last) if last else None


def exit_code(error: BaseException, writing: bool) -> int:
    if isinstance(error, (ewp4.UnsafeOutput, ValueError)):
        return 2
    if isinstance(error, ewp4.NotADocument):
        return 4
    if isinstance(error, IndexError):
        return 7
    if isinstance(error, MemoryError):
        return 8
    if isinstance(error, OSError):
        return 6 if writing else 3
    raise error


class PythonFrontEnd:
    def __init__(self, runner: run_cli_cases.Runner, folder: Path) -> None:
        self.runner, self.folder = runner, folder
        self.documents: dict[str, ewp4.Document] = {}

    def document(self, path: str) -> ewp4.Document:
        if path not in self.documents:
            self.documents[path] = ewp4.open(path)
        return self.documents[path]

    def step(self, step: dict[str, Any]) -> tuple[int, bytes, str] | None:
        if "info" in step:
            op = step["info"]
            if op.get("recursive"):
                return None
            records = [ewp4.info(self.runner.argument(i)) for i in op["inputs"]]
            return 0, "".join(json.dumps(r) + "\n" for r in records).encode(), ""
        op = step["convert"]
        if "index" in op or "stdout" in op or "stdin" in op or "-" in op["inputs"]:
            return None  # the converter's own streams and index files
        with environment(op):
            return self.convert(op)

    def convert(self, op: dict[str, Any]) -> tuple[int, bytes, str]:
        fields = op.get("fields", "now")
        first, last = paragraphs(op)
        inputs = [self.runner.argument(i) for i in op["inputs"]]
        output = op.get("output")
        batch = op.get("recursive") or len(inputs) > 1 or (output or "").endswith("/")
        if not batch:
            try:
                document = self.document(inputs[0])
            except Exception as e:  # noqa: BLE001 - what the front end says of it
                return exit_code(e, False), b"", str(e)
            try:
                if output is None:
                    with warnings.catch_warnings():
                        warnings.simplefilter("ignore", ewp4.DamagedDocument)
                        data, outcome = document.conversion(op.get("format", "text"), first,
                                                            last, fields=fields)
                    if outcome.status in ("refused", "failed"):
                        return outcome.code, b"", outcome.reason or ""
                    return outcome.code, data, ""
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", ewp4.DamagedDocument)
                    outcome = document.save(output, op.get("format", "text"), first=first,
                                            last=last, force=op.get("force", False),
                                            fields=fields)
                return outcome.code, b"", outcome.reason or ""
            except Exception as e:  # noqa: BLE001
                return exit_code(e, True), b"", str(e)
        return self.batch(op, inputs, output or ".", fields)

    def batch(self, op: dict[str, Any], inputs: list[str], output: str,
              fields: str) -> tuple[int, bytes, str]:
        """Several inputs into a folder: the cluster's plan (the core's names),
        each saved by the API from `jobs` threads, -n by the core's record."""
        from ewp4 import _native, cluster

        try:
            if op.get("recursive"):
                plan = cluster.plan(inputs, output, op.get("format", "text"))
            else:
                manifest = self.folder / ".inputs.list"
                manifest.write_text("".join(os.path.abspath(i) + "\n" for i in inputs))
                plan = cluster.plan([str(manifest)], output, op.get("format", "text"))
                named, error = _native.name_outputs(
                    os.fsencode(output), [(os.fsencode(i), os.fsencode(os.path.basename(i)))
                                          for i in inputs],
                    os.fsencode(ewp4.FORMATS[op.get("format", "text")].extension))
                if error is not None:
                    return 2, b"", error
                plan.jobs = [cluster.Job(i, os.fsdecode(p)) for i, (p, _) in zip(inputs, named)]
        except cluster.PlanError as e:
            return 2, b"", str(e)
        record = _native.OutcomeRecord(os.fsencode(output)) if op.get("no_clobber") else None
        lines = [f"{p['file']}: {p['reason']}" for p in plan.problems]
        lines += [f"{s}: written as {t}" for s, t in plan.renamed]

        def one(job: cluster.Job) -> tuple[str, int, str]:
            stamp = _native.stamp_of(os.fsencode(job.source))
            if record is not None and stamp and record.up_to_date(os.fsencode(job.target), stamp):
                return "skipped", 0, ""
            try:
                document = ewp4.open(job.source)
            except Exception as e:  # noqa: BLE001
                return ("refused" if isinstance(e, ewp4.NotADocument) else "failed",
                        exit_code(e, False), str(e))
            try:
                os.makedirs(os.path.dirname(job.target) or ".", exist_ok=True)
                outcome = document.save(job.target, op.get("format", "text"),
                                        force=op.get("force", False), fields=fields)
            except FileExistsError as e:  # a file where the output's folder goes
                return "failed", 6, f"{job.source}: {e}"
            except Exception as e:  # noqa: BLE001
                return "failed", exit_code(e, True), f"{job.source}: {e}"
            if record is not None and stamp:
                record.note(os.fsencode(job.target), stamp, outcome.status == "converted")
            return outcome.status, outcome.code, f"{job.source}: {outcome.reason or ''}"

        # The outcome each save returns tells damage; its warning is for people.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", ewp4.DamagedDocument)
            with concurrent.futures.ThreadPoolExecutor(op.get("jobs", 4)) as pool:
                results = list(pool.map(one, plan.jobs))
        counts = dict.fromkeys(("converted", "damaged", "refused", "failed", "skipped"), 0)
        code = 0
        for status, c, message in results + [("failed", 3, "")] * len(plan.problems):
            counts[status] += 1
            code = code or c
            if message:
                lines.append(message)
        lines.append(", ".join(f"{n} {k}" for k, n in counts.items()))
        return code, b"", "\n".join(lines)


class ClusterFrontEnd:
    def __init__(self, runner: run_cli_cases.Runner, folder: Path) -> None:
        self.runner, self.folder = runner, folder

    def step(self, step: dict[str, Any]) -> tuple[int, bytes, str] | None:
        op = step.get("convert")
        if op is None or not op.get("recursive") or "index" in op:
            return None  # the cluster converts trees into a folder
        command = [sys.executable, "-m", "ewp4.cluster", "convert", "--workers", "1",
                   "--threads", str(op.get("jobs", 2)), "-f", op.get("format", "text"),
                   "--fields", op.get("fields", "now"), "-o", op["output"]]
        if not op.get("no_clobber"):
            command.append("--overwrite")
        command += [self.runner.argument(i) for i in op["inputs"]]
        ran = subprocess.run(command, cwd=self.folder, capture_output=True, text=True,
                             timeout=300, env={**os.environ, **op.get("env", {})})
        return ran.returncode, ran.stdout.encode(), ran.stderr


def run_case(case: dict[str, Any], front_end: type, tmp_path: Path, long_sample: Path) -> None:
    if "ordinary_user" in case.get("needs", []) and os.geteuid() == 0:
        pytest.skip("needs an ordinary user: root reads every file")
    runner = run_cli_cases.Runner("ewp4", str(SAMPLES), str(Path(long_sample).resolve()),
                                   str(tmp_path))
    folder = tmp_path / "case"
    folder.mkdir()
    problems: list[str] = []
    ran_any = False
    cwd = os.getcwd()
    os.chdir(folder)  # every path of a case is relative to its folder
    try:
        end = front_end(runner, folder)
        for number, step in enumerate(case["steps"], 1):
            if "setup" in step:
                runner.setup(str(folder), step["setup"])
                continue
            if "cli" in step:
                continue
            before = run_cli_cases.snapshot(str(folder))
            result = end.step(step)
            if result is None:
                continue
            ran_any = True
            code, out, err = result
            for problem in runner.check(str(folder), step["expect"], code, out, err, before):
                problems.append(f"step {number}: {problem}\n      report: {err.strip()[:400]}")
    finally:
        os.chdir(cwd)
    if not ran_any:
        pytest.skip("no step of this case has a counterpart in this front end")
    assert not problems, "\n".join(problems)


@pytest.mark.parametrize("case", cases_for("python"))
def test_python_api(case, tmp_path, long_sample):
    run_case(case, PythonFrontEnd, tmp_path, long_sample)


@pytest.mark.parametrize("case", cases_for("cluster"))
def test_cluster_tool(case, tmp_path, long_sample):
    pytest.importorskip("distributed")
    run_case(case, ClusterFrontEnd, tmp_path, long_sample)
