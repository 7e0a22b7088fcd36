"""ewp4.cluster: a collection converted on a local Dask cluster of two
worker processes gives the converter's outputs, loses nothing when a worker
dies, and finishes an interrupted run when run again."""

from __future__ import annotations

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

import pytest

import ewp4
from conftest import SAMPLES, cut, run_cli

pytest.importorskip("distributed")
from ewp4 import cluster  # noqa: E402


def files_under(root: Path) -> list[Path]:
    return sorted(p for p in root.rglob("*") if p.is_file())


def converter_tree(cli: Path, source: Path, out: Path, format: str) -> None:
    """What `ewp4 FORMAT -r` writes for the documents under `source`."""
    result = run_cli(cli, format, "-r", "-q", "--fields", "placeholder", "-o", out, source)
    assert result.returncode in (0, 9), result.stderr  # 9: some are damaged


def tree(root: Path, without: tuple[str, ...] = ("report.jsonl", ".ewp4-outcomes")
         ) -> dict[str, bytes]:
    return {str(p.relative_to(root)): p.read_bytes() for p in files_under(root)
            if p.name not in without}


def report_of(path: Path) -> list[dict]:
    return [json.loads(line) for line in path.read_text().splitlines()]


def statuses(report: Path, source: Path, out: Path) -> dict[str, tuple]:
    """Each input's final entry, by relative paths, for comparing runs."""
    entries = report_of(report)
    files = [e["file"] for e in entries]
    assert len(files) == len(set(files)), "one entry per input"
    return {str(Path(e["file"]).relative_to(source)):
            (e["status"], e["output"] and str(Path(e["output"]).relative_to(out)),
             e["damage"], e["code"]) for e in entries}


def convert(client, source: Path, out: Path, format: str = "text", **kwargs):
    jobs = cluster.plan([str(source)], str(out), format)
    return jobs, cluster.run(jobs, client, format, str(out / "report.jsonl"),
                             fields="placeholder", out_dir=str(out), **kwargs)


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
            assert entry["code"] == cluster.CODE_REFUSED
        if relative.startswith("damaged"):
            assert entry["status"] == "damaged" and entry["code"] == 9
            assert entry["damage"]["offset"] == (collection / relative).stat().st_size
            assert entry["reason"].startswith(f"damaged at byte {entry['damage']['offset']}")
        if entry["status"] != "refused":
            assert entry["reason"] is None or entry["status"] == "damaged"
            assert Path(entry["output"]).exists()
    assert mine["misc/notes.txt"]["status"] == "refused"
    assert mine["long.ewp"]["status"] == mine["letters/letter.ewp"]["status"] == "converted"
    assert summary.counts["converted"] + summary.counts["damaged"] == len(tree(tmp_path / "out"))
    assert summary.code == 9  # damaged; the refused files are left alone
    assert not any(p.name.endswith(cluster.PARTIAL_SUFFIX) for p in files_under(tmp_path))


def test_a_second_run_keeps_what_is_up_to_date_and_redoes_the_rest(dask_client, collection,
                                                                   tmp_path):
    out = tmp_path / "out"
    jobs, first = convert(dask_client, collection, out)
    report = out / "report.jsonl"
    before = statuses(report, collection, out)
    times = {p: p.stat().st_mtime_ns for p in files_under(out) if p.suffix == ".txt"}
    _, second = convert(dask_client, collection, out)
    # One entry per input still, the same; damaged documents are converted
    # (and reported) again, never trusted.
    assert statuses(report, collection, out) == before
    assert second.counts == first.counts and second.code == first.code == 9
    assert second.kept == first.counts["converted"]
    converted = {Path(e["output"]) for e in report_of(report) if e["status"] == "converted"}
    kept = {p: t for p, t in times.items() if p in converted}
    assert {p: p.stat().st_mtime_ns for p in kept} == kept

    changed = collection / "table.ewp"
    shutil.copy2(SAMPLES / "table.ewp", changed)  # an older copy, times kept: cp -p
    _, third = convert(dask_client, collection, out)
    assert third.kept == first.counts["converted"] - 1
    assert statuses(report, collection, out) == before
    _, again = convert(dask_client, collection, out, overwrite=True)
    assert again.kept == 0 and statuses(report, collection, out) == before

    (out / "report.jsonl").unlink()  # outputs the report does not vouch for are made again
    _, fresh = convert(dask_client, collection, out)
    assert fresh.kept == 0 and statuses(report, collection, out) == before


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


def run_tool(*args: str | os.PathLike[str], env: dict[str, str] | None = None
             ) -> subprocess.Popen:
    """The command, in a process group of its own (with its local cluster)."""
    return subprocess.Popen([sys.executable, "-m", "ewp4.cluster", *map(str, args)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            start_new_session=True, env={**os.environ, **(env or {})})


def wait_for_entries(process: subprocess.Popen, report: Path, count: int) -> None:
    deadline = time.monotonic() + 120
    while not (report.exists() and len(report.read_text().splitlines()) >= count):
        assert process.poll() is None, process.communicate()
        assert time.monotonic() < deadline, "the run did not start"
        time.sleep(0.02)


def stop(process: subprocess.Popen, sig: int) -> tuple[int, str]:
    try:
        os.killpg(process.pid, sig)  # as Ctrl-C does: the whole group
        _, err = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    return process.returncode, err


@pytest.fixture
def mixed(tmp_path, collection, long_sample) -> Path:
    """Long documents (a run of seconds) among damaged, foreign and sound ones."""
    root = tmp_path / "mixed"
    shutil.copytree(collection, root)
    long_copies(root / "many", long_sample, 40)
    return root


def test_an_interrupted_run_resumed_twice_gives_the_uninterrupted_report(tmp_path, mixed):
    whole = tmp_path / "whole"
    done = run_tool("convert", "--workers", "2", "--fields", "placeholder", "-o", whole, mixed)
    _, err = done.communicate(timeout=300)
    assert done.returncode == 9, err
    expected = statuses(whole / "report.jsonl", mixed, whole)
    assert len(expected) == len(files_under(mixed))

    out = tmp_path / "out"
    report = out / "report.jsonl"
    command = ("convert", "--workers", "2", "--fields", "placeholder", "-o", out, mixed)
    first = run_tool(*command)
    wait_for_entries(first, report, 3)
    code, err = stop(first, signal.SIGINT)
    assert code == 130, err
    assert "interrupted; the same command converts the rest" in err
    assert "not done" in err  # the summary of what was done
    assert not any(p.name.endswith(cluster.PARTIAL_SUFFIX) for p in files_under(out))
    interrupted = statuses(report, mixed, out)
    assert 3 <= len(interrupted) < len(expected)
    assert all(expected[f] == e for f, e in interrupted.items())

    second = run_tool(*command)  # killed outright this time, cluster and all
    wait_for_entries(second, report, len(interrupted) + 2)
    stop(second, signal.SIGKILL)
    assert all(expected[f] == e for f, e in statuses(report, mixed, out).items())

    third = run_tool(*command)
    _, err = third.communicate(timeout=300)
    assert third.returncode == 9, err
    assert statuses(report, mixed, out) == expected
    assert tree(out) == tree(whole)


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

    # Foreign files are left alone (reported, not counted) unless --strict.
    foreign = tmp_path / "foreign"
    foreign.mkdir()
    for name in ("notes.txt", "noise.bin", "empty"):
        shutil.copy(collection / "misc" / name, foreign / name)
    left = run_tool("convert", "--workers", "1", "-q", "-o", tmp_path / "left", foreign)
    _, err = left.communicate(timeout=300)
    assert left.returncode == 0 and err == ""
    assert {e["status"] for e in report_of(tmp_path / "left" / "report.jsonl")} == {"refused"}
    strict = run_tool("convert", "--workers", "1", "--strict", "-o", tmp_path / "strict",
                      foreign)
    _, err = strict.communicate(timeout=300)
    assert strict.returncode == cluster.CODE_REFUSED
    assert "notes.txt: refused: not an Enable Word Processor 4.x document" in err
    assert "no dashboard" in err or "dashboard: http" in err

    for bad, env in ((["-o", out, tmp_path / "nothing here"], {}),
                     (["--format", "pdf", "-o", out, collection], {}),
                     (["--workers", "0", "-o", out, collection], {}),
                     (["-o", out, collection], {"SOURCE_DATE_EPOCH": "1e9"})):
        usage = run_tool("convert", *bad, env=env)
        _, err = usage.communicate(timeout=60)
        assert usage.returncode == 2, err
        assert "Traceback" not in err


def test_source_date_epoch_sets_the_fields(dask_client, tmp_path):
    jobs = cluster.plan([str(SAMPLES)], str(tmp_path / "out"), "text")
    os.environ["SOURCE_DATE_EPOCH"] = "1700000000"
    try:
        cluster.run(jobs, dask_client, "text", str(tmp_path / "out" / "report.jsonl"),
                    out_dir=str(tmp_path / "out"))
    finally:
        del os.environ["SOURCE_DATE_EPOCH"]
    assert "Date: 2023-11-14" in (tmp_path / "out" / "letter.txt").read_text()


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_a_scheduler_that_cannot_be_reached_ends_the_run(collection, tmp_path):
    began = time.monotonic()
    done = run_tool("convert", "--scheduler", f"tcp://127.0.0.1:{free_port()}", "-o",
                    tmp_path / "out", collection / "letters")
    _, err = done.communicate(timeout=120)
    assert done.returncode == cluster.CODE_LOST, err
    assert time.monotonic() - began < 60
    assert "cannot reach the scheduler" in err and "Traceback" not in err
    assert "3 not done" in err


def test_a_workers_threads_each_know_their_own_outcomes(tmp_path, collection):
    """880 damaged documents among sound ones, on one worker of eight threads."""
    distributed = pytest.importorskip("distributed")
    import logging

    root = tmp_path / "src"
    letter = SAMPLES / "letter.ewp"
    for i in range(880):
        cut(letter, root / "damaged" / f"d{i:03}.ewp", 300 + i % 140)  # the letter is 451 bytes
        (root / "sound").mkdir(parents=True, exist_ok=True)
        shutil.copy(letter, root / "sound" / f"s{i:03}.ewp")
    cluster_ = distributed.LocalCluster(n_workers=1, threads_per_worker=8, processes=True,
                                        host="127.0.0.1", scheduler_port=0,
                                        dashboard_address="127.0.0.1:0",
                                        silence_logs=logging.ERROR)
    try:
        with distributed.Client(cluster_, timeout=60) as client:
            jobs = cluster.plan([str(root)], str(tmp_path / "out"), "text")
            summary = cluster.run(jobs, client, "text", str(tmp_path / "out" / "r.jsonl"),
                                  fields="placeholder", out_dir=str(tmp_path / "out"))
    finally:
        cluster_.close()
    entries = report_of(tmp_path / "out" / "r.jsonl")
    assert len(entries) == 1760
    for e in entries:
        want = "damaged" if "/damaged/" in e["file"] else "converted"
        assert e["status"] == want, e
        if want == "damaged":
            assert e["damage"]["offset"] == Path(e["file"]).stat().st_size
    assert summary.counts["damaged"] == summary.counts["converted"] == 880


def test_plan_reports_what_cannot_be_read(tmp_path):
    source = tmp_path / "src"
    (source / "deep").mkdir(parents=True)
    shutil.copy(SAMPLES / "letter.ewp", source / "deep" / "a.ewp")
    os.symlink(source / "gone.ewp", source / "dangling.ewp")
    os.mkfifo(source / "pipe.ewp")
    (source / "locked").mkdir()
    (source / "locked" / "b.ewp").write_bytes(b"x")
    (source / "locked").chmod(0)
    try:
        plan = cluster.plan([str(source)], str(tmp_path / "out"), "text")
    finally:
        (source / "locked").chmod(0o755)
    assert [j.source for j in plan.jobs] == [str(source / "deep" / "a.ewp")] + (
        [str(source / "locked" / "b.ewp")] if os.geteuid() == 0 else [])
    problems = {Path(p["file"]).name: p for p in plan.problems}
    assert problems["dangling.ewp"]["reason"] == "a link to nothing (dangling)"
    assert problems["pipe.ewp"]["reason"] == "not a regular file: a named pipe (FIFO)"
    if os.geteuid() != 0:  # root enters any folder
        assert problems["locked"]["reason"].startswith("cannot be entered")
    assert all(p["status"] == "failed" and p["code"] == 3 for p in plan.problems)


def test_bag_gives_each_documents_text_and_outcome(dask_client, collection):
    elements = {Path(e["file"]).name: e for e in cluster.bag([str(collection)]).compute()}
    assert len(elements) == len(files_under(collection))
    letter = elements["letter.ewp"]
    assert letter["status"] == "converted"
    assert letter["text"] == ewp4.open(SAMPLES / "letter.ewp").text(fields="placeholder")
    assert elements["notes.txt"]["status"] == "refused" and elements["notes.txt"]["text"] is None
    damaged = elements["letter-300.ewp"]
    assert damaged["status"] == "damaged" and damaged["damage"]["offset"] == 300
    assert damaged["text"]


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


def test_plan_keeps_extensions_apart_and_names_every_clash_left(tmp_path):
    source = tmp_path / "src"
    source.mkdir()
    for name in ("NOTE.WP", "NOTE.WPF", "a", "b.ewp"):
        (source / name).write_bytes(b"x")
    targets = sorted(Path(j.target).name for j in cluster.plan([str(source)], str(tmp_path / "o"),
                                                               "text"))
    assert targets == ["NOTE.WP.txt", "NOTE.WPF.txt", "a.txt", "b.txt"]
    listed = tmp_path / "list.txt"
    listed.write_text("src/a\nsrc/a\nsrc/b.ewp\n./src/b.ewp\n")
    with pytest.raises(cluster.PlanError) as clash:
        cluster.plan([str(listed)], str(tmp_path / "out"), "text")
    message = str(clash.value)
    assert message.startswith("2 outputs would be written by more than one input")
    assert f"would both write {tmp_path / 'out' / 'src' / 'a.txt'}" in message
    assert "b.ewp.txt" in message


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
        yield address, processes[0]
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
    done = run_tool("convert", "--scheduler", running_cluster[0], "--fields", "placeholder",
                    "-o", tmp_path / "out", collection / "letters")
    _, err = done.communicate(timeout=300)
    assert done.returncode == 0, err
    assert tree(tmp_path / "out") == tree(tmp_path / "expected")


def test_a_scheduler_killed_mid_run_ends_the_client_with_an_exact_report(running_cluster,
                                                                         mixed, tmp_path):
    address, scheduler = running_cluster
    out = tmp_path / "out"
    report = out / "report.jsonl"
    run = run_tool("convert", "--scheduler", address, "--fields", "placeholder", "-o", out, mixed)
    wait_for_entries(run, report, 3)
    os.killpg(scheduler.pid, signal.SIGKILL)
    killed = time.monotonic()
    _, err = run.communicate(timeout=120)
    assert run.returncode == cluster.CODE_LOST, err
    assert time.monotonic() - killed < 60
    assert "the scheduler went away" in err and "Traceback" not in err
    assert "not done" in err.splitlines()[-1]
    entries = report_of(report)
    assert len({e["file"] for e in entries}) == len(entries) < len(files_under(mixed))
    assert not any("Cancelled" in (e["reason"] or "") for e in entries)
    for e in entries:  # what is reported was done
        assert e["status"] in ("converted", "damaged", "refused"), e
        assert e["output"] is None or Path(e["output"]).exists()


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
    assert failed["reason"].startswith(f"cannot make the folder {out / '2019'}: ")
    assert entries["letter.ewp"]["status"] == "converted"
    assert summary.counts["failed"] == 1 and summary.code == cluster.CODE_WRITE


def test_only_the_temporaries_of_the_jobs_outputs_are_removed(tmp_path):
    names = ["a.txt.123-456.partial", "a.txt.partial", "a.txt.1-x.partial",
             "b.txt.7-8.partial", "a.txt"]
    for name in names:
        (tmp_path / name).write_text("x")
    cluster.remove_partials([cluster.Job(source="a.ewp", target=str(tmp_path / "a.txt"))])
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(names[1:])
