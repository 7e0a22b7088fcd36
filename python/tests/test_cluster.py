"""ewp4.cluster: a collection converted on a local Dask cluster of two
worker processes gives the converter's outputs, loses nothing when a worker
dies, and finishes an interrupted run when run again."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

import ewp4
from conftest import SAMPLES, run_cli

pytest.importorskip("distributed")
from ewp4 import cluster  # noqa: E402


def files_under(root: Path) -> list[Path]:
    return sorted(p for p in root.rglob("*") if p.is_file())


def converter_tree(cli: Path, source: Path, out: Path, format: str) -> None:
    """What `ewp4 FORMAT -r` writes for the documents under `source`."""
    result = run_cli(cli, format, "-r", "-q", "--fields", "placeholder", "-o", out, source)
    assert result.returncode in (0, 9), result.stderr  # 9: some are damaged


def tree(root: Path, without: tuple[str, ...] = ("report.jsonl",)) -> dict[str, bytes]:
    return {str(p.relative_to(root)): p.read_bytes() for p in files_under(root)
            if p.name not in without}


def report_of(path: Path) -> list[dict]:
    return [json.loads(line) for line in path.read_text().splitlines()]


def convert(client, source: Path, out: Path, format: str = "text", **kwargs):
    jobs = cluster.plan([str(source)], str(out), format)
    return jobs, cluster.run(jobs, client, format, str(out / "report.jsonl"),
                             fields="placeholder", **kwargs)


@pytest.mark.parametrize("format", sorted(ewp4.FORMATS))
def test_outputs_are_the_converters(dask_client, cli, collection, tmp_path, format):
    converter_tree(cli, collection, tmp_path / "expected", format)
    jobs, summary = convert(dask_client, collection, tmp_path / "out", format)
    assert tree(tmp_path / "out") == tree(tmp_path / "expected")
    report = report_of(tmp_path / "out" / "report.jsonl")
    assert len(report) == len(jobs) == len(files_under(collection))
    mine = {str(Path(e["file"]).relative_to(collection)): e for e in report}
    written = {str(Path(p).with_suffix("")) for p in tree(tmp_path / "expected")}
    for relative, entry in mine.items():
        assert entry["status"] in ("converted", "damaged", "refused"), entry
        if str(Path(relative).with_suffix("")) not in written:  # not a document
            assert entry["status"] == "refused" and entry["output"] is None
        if relative.startswith("damaged"):
            assert entry["status"] == "damaged"
            assert entry["damage"]["offset"] == (collection / relative).stat().st_size
            assert entry["reason"].startswith(f"damaged at byte {entry['damage']['offset']}")
        if entry["status"] != "refused":
            assert entry["reason"] is None or entry["status"] == "damaged"
            assert Path(entry["output"]).exists()
    assert mine["misc/notes.txt"]["status"] == "refused"
    assert mine["long.ewp"]["status"] == mine["letters/letter.ewp"]["status"] == "converted"
    assert summary.counts["converted"] + summary.counts["damaged"] == len(tree(tmp_path / "out"))
    assert summary.code in (cluster.CODE_REFUSED, cluster.CODE_DAMAGED)
    assert not any(p.name.endswith(cluster.PARTIAL_SUFFIX) for p in files_under(tmp_path))


def test_a_second_run_skips_what_is_newer_and_converts_what_changed(dask_client, collection,
                                                                    tmp_path):
    out = tmp_path / "out"
    jobs, first = convert(dask_client, collection, out)
    times = {p: p.stat().st_mtime_ns for p in files_under(out) if p.suffix == ".txt"}
    lines = len(report_of(out / "report.jsonl"))
    _, second = convert(dask_client, collection, out)
    assert second.counts["skipped"] == len(times)
    assert second.counts["converted"] == second.counts["damaged"] == 0
    assert second.counts["refused"] == first.counts["refused"]  # they have no output to keep
    assert {p: p.stat().st_mtime_ns for p in times} == times
    # Skipped documents already reported add no line.
    assert len(report_of(out / "report.jsonl")) == lines + first.counts["refused"]

    changed = collection / "table.ewp"
    later = (out / "table.txt").stat().st_mtime_ns + 10**9
    os.utime(changed, ns=(later, later))
    _, third = convert(dask_client, collection, out)
    assert third.counts["converted"] == 1
    assert report_of(out / "report.jsonl")[-1]["file"] == str(changed) or any(
        e["file"] == str(changed) and e["status"] == "converted"
        for e in report_of(out / "report.jsonl")[-third.counts["refused"] - 1:])
    _, again = convert(dask_client, collection, out, overwrite=True)
    assert again.counts["skipped"] == 0
    assert again.counts["converted"] + again.counts["damaged"] == len(times)


def long_copies(root: Path, long_sample: Path, count: int) -> Path:
    """Copies of the long document (hard links where it can), for runs that
    last a few seconds."""
    root.mkdir()
    for i in range(count):
        target = root / f"long-{i:02}.ewp"
        try:
            os.link(long_sample, target)
        except OSError:
            target.write_bytes(long_sample.read_bytes())
    return root


@pytest.fixture
def many_long(tmp_path, long_sample) -> Path:
    return long_copies(tmp_path / "many", long_sample, 24)


def test_a_worker_killed_during_a_run_loses_nothing(dask_client, many_long, tmp_path,
                                                    long_sample):
    pids = dask_client.run(os.getpid)
    killed = []

    def kill_one_worker(entry):
        if not killed:
            victim = sorted(pids.values())[0]
            os.kill(victim, signal.SIGKILL)
            killed.append(victim)

    out = tmp_path / "out"
    jobs, summary = convert(dask_client, many_long, out, on_entry=kill_one_worker)
    assert killed
    assert summary.counts["converted"] == len(jobs) == 24 and summary.code == 0
    want = ewp4.open(long_sample).text(fields="placeholder").encode()
    assert all(data == want for data in tree(out).values()) and len(tree(out)) == 24
    report = report_of(out / "report.jsonl")
    assert sorted(e["file"] for e in report) == sorted(j.source for j in jobs)
    assert not any(p.name.endswith(cluster.PARTIAL_SUFFIX) for p in files_under(out))
    dask_client.wait_for_workers(2, timeout=60)  # the nanny started another


def run_tool(*args: str | os.PathLike[str]) -> subprocess.Popen:
    """The command, in a process group of its own (with its local cluster)."""
    return subprocess.Popen([sys.executable, "-m", "ewp4.cluster", *map(str, args)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            start_new_session=True)


def test_an_interrupted_run_is_finished_by_the_next(tmp_path, long_sample):
    # Long enough that the interrupt comes well before the end.
    many_long = long_copies(tmp_path / "many", long_sample, 48)
    out = tmp_path / "out"
    report = out / "report.jsonl"
    command = ("convert", "--workers", "2", "--fields", "placeholder", "-o", out, many_long)
    first = run_tool(*command)
    try:
        deadline = time.monotonic() + 120
        while not (report.exists() and len(report.read_text().splitlines()) >= 3):
            assert first.poll() is None, first.communicate()
            assert time.monotonic() < deadline, "the run did not start"
            time.sleep(0.05)
        os.killpg(first.pid, signal.SIGINT)  # as Ctrl-C does: the whole group
        _, err = first.communicate(timeout=120)
    finally:
        if first.poll() is None:
            os.killpg(first.pid, signal.SIGKILL)
            first.wait()
    assert first.returncode == 130, err
    assert err.strip().splitlines() == [
        "ewp4.cluster: interrupted; the same command converts the rest"]
    done = len(report_of(report))
    assert 3 <= done < 48
    assert not any(p.name.endswith(cluster.PARTIAL_SUFFIX) for p in files_under(out))

    second = run_tool(*command)
    _, err = second.communicate(timeout=300)
    assert second.returncode == 0, err
    # Tasks that finished on the workers before they stopped, unreported,
    # left complete outputs: those are skipped (and reported) now.
    counts = dict((status, int(n)) for n, status in
                  (part.split() for part in err.split(";")[0].split(": ")[-1].split(", ")))
    assert counts["converted"] + counts["skipped"] == 48 and counts["skipped"] >= done
    want = ewp4.open(long_sample).text(fields="placeholder").encode()
    outputs = tree(out)
    assert len(outputs) == 48 and all(data == want for data in outputs.values())
    entries = report_of(report)
    assert sorted(e["file"] for e in entries) == sorted(str(p) for p in files_under(many_long))


def test_the_command_exit_codes_and_report_option(collection, tmp_path):
    out = tmp_path / "out"
    elsewhere = tmp_path / "reports" / "run.jsonl"
    done = run_tool("convert", "--workers", "2", "-f", "raw", "--report", elsewhere, "-q",
                    "-o", out, collection / "letters")
    _, err = done.communicate(timeout=300)
    assert done.returncode == 0 and err == ""
    assert sorted(tree(out)) == sorted(["2019/copy of letter.trace", "letter.trace",
                                        os.fsdecode(b"Lef\x8avre.trace")])
    assert [e["status"] for e in report_of(elsewhere)] == ["converted"] * 3

    refused = run_tool("convert", "--workers", "2", "-o", out, collection / "misc")
    _, err = refused.communicate(timeout=300)
    assert refused.returncode == cluster.CODE_REFUSED
    assert "notes.txt: refused: not an Enable Word Processor 4.x document" in err

    for bad in (["convert", "-o", out, tmp_path / "nothing here"],
                ["convert", "--format", "pdf", "-o", out, collection],
                ["convert", "--workers", "0", "-o", out, collection]):
        usage = run_tool(*bad)
        _, err = usage.communicate(timeout=60)
        assert usage.returncode == 2, err


def test_plan_keeps_relative_paths_and_replaces_extensions(collection, tmp_path):
    jobs = cluster.plan([str(collection)], str(tmp_path / "out"), "html")
    targets = {Path(j.target).relative_to(tmp_path / "out") for j in jobs}
    assert Path("letters/2019/copy of letter.html") in targets
    assert Path("misc/empty.html") in targets and Path("misc/header only.html") in targets
    assert len(jobs) == len(files_under(collection))


def test_plan_passes_over_the_output_folder_inside_a_source(tmp_path):
    source = tmp_path / "src"
    (source / "out").mkdir(parents=True)
    (source / "a.ewp").write_bytes((SAMPLES / "letter.ewp").read_bytes())
    (source / "out" / "a.txt").write_text("an earlier output")
    jobs = cluster.plan([str(source)], str(source / "out"), "text")
    assert [j.source for j in jobs] == [str(source / "a.ewp")]


def test_plan_refuses_a_source_inside_the_output_folder(tmp_path):
    (tmp_path / "out" / "src").mkdir(parents=True)
    for source in (tmp_path / "out", tmp_path / "out" / "src"):
        with pytest.raises(cluster.PlanError, match="inside the output folder"):
            cluster.plan([str(source)], str(tmp_path / "out"), "text")


def test_plan_refuses_two_documents_writing_one_output(tmp_path):
    source = tmp_path / "src"
    source.mkdir()
    (source / "a.ewp").write_bytes(b"x")
    (source / "a.doc").write_bytes(b"x")
    with pytest.raises(cluster.PlanError, match="would both write"):
        cluster.plan([str(source)], str(tmp_path / "out"), "text")


def test_plan_reads_manifests(tmp_path, collection):
    listed = tmp_path / "lists" / "manifest.txt"
    listed.parent.mkdir()
    (tmp_path / "lists" / "here.ewp").write_bytes(b"x")
    listed.write_text(f"# two documents\nhere.ewp\n\n{collection / 'table.ewp'}\n")
    jobs = cluster.plan([str(listed)], str(tmp_path / "out"), "text")
    assert [j.source for j in jobs] == [str(tmp_path / "lists" / "here.ewp"),
                                        str(collection / "table.ewp")]
    assert jobs[0].target == str(tmp_path / "out" / "here.txt")
    assert jobs[1].target == str(tmp_path / "out" / str(collection / "table.txt").lstrip("/"))
    with pytest.raises(cluster.PlanError, match="not a manifest"):
        cluster.plan([str(SAMPLES / "letter.ewp")], str(tmp_path / "out"), "text")


@pytest.fixture
def running_cluster(tmp_path):
    """A scheduler and two workers started as the README shows, on loopback."""
    address_file = tmp_path / "scheduler.json"
    common = {"start_new_session": True, "stdout": subprocess.DEVNULL,
              "stderr": subprocess.DEVNULL}
    processes = [subprocess.Popen(
        [sys.executable, "-m", "dask", "scheduler", "--host", "127.0.0.1", "--port", "0",
         "--no-dashboard", "--scheduler-file", str(address_file)], **common)]
    try:
        deadline = time.monotonic() + 60
        while not (address_file.exists() and address_file.stat().st_size):
            assert processes[0].poll() is None and time.monotonic() < deadline
            time.sleep(0.1)
        address = json.loads(address_file.read_text())["address"]
        for _ in range(2):
            processes.append(subprocess.Popen(
                [sys.executable, "-m", "dask", "worker", address, "--host", "127.0.0.1",
                 "--nworkers", "1", "--nthreads", "1", "--no-dashboard"], **common))
        from distributed import Client

        with Client(address, timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
        yield address
    finally:
        for p in reversed(processes):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
        for p in reversed(processes):
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


def test_a_running_cluster_named_by_its_scheduler(running_cluster, cli, collection, tmp_path):
    converter_tree(cli, collection / "letters", tmp_path / "expected", "text")
    done = run_tool("convert", "--scheduler", running_cluster, "--fields", "placeholder",
                    "-o", tmp_path / "out", collection / "letters")
    _, err = done.communicate(timeout=300)
    assert done.returncode == 0, err
    assert tree(tmp_path / "out") == tree(tmp_path / "expected")


def test_a_task_that_did_not_finish_is_reported_as_failed_with_why():
    from distributed.scheduler import KilledWorker

    job = cluster.Job("/archive/a.ewp", "/out/a.txt")
    killed = cluster.failure_entry(job, KilledWorker("convert_one-1", None, 3))
    raised = cluster.failure_entry(job, ValueError("no such format"))
    assert killed["status"] == raised["status"] == "failed"
    assert killed["file"] == "/archive/a.ewp" and killed["output"] is None
    assert "workers converting it died" in killed["reason"]
    assert raised["reason"] == "ValueError: no such format"


def test_an_output_that_cannot_be_written_is_reported_failed(dask_client, collection, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (out / "2019").write_text("a file where a folder should be")
    jobs, summary = convert(dask_client, collection / "letters", out)
    entries = {Path(e["file"]).name: e for e in report_of(out / "report.jsonl")}
    failed = entries["copy of letter.EWP"]
    assert failed["status"] == "failed" and failed["output"] is None
    assert failed["reason"].startswith(f"cannot write {out / '2019'}")
    assert entries["letter.ewp"]["status"] == "converted"
    assert summary.counts["failed"] == 1 and summary.code == cluster.CODE_WRITE
