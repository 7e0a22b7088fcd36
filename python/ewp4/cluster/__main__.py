"""python -m ewp4.cluster convert --format text -o OUT SOURCES..."""

from __future__ import annotations

import argparse
import concurrent.futures
import importlib.util
import logging
import os
import signal
import sys
from typing import Any, Sequence

from ..formats import FORMATS
from . import (CODE_INTERRUPTED, CODE_LOST, CODE_USAGE, PlanError, SchedulerLost, Summary, plan,
               remove_partials, run)

EPILOG = f"""\
SOURCES are folders (every file under them) or manifests (text files of
paths, one a line, relative to the manifest's folder). Each document is
written to OUT at its path relative to its folder, with the format's
extension (two inputs that would meet keep their own: NOTE.WP.txt,
NOTE.WPF.txt; names that still meet stop the run before it starts, all of
them named). The report has one final entry per input, a JSON line each:
file, output, status (converted, damaged, refused, failed, skipped), reason,
damage and code. Running the same command again keeps every entry whose
output is up to date (made from the same input, cleanly: the rule of
`ewp4 -n`, over the same record in OUT) and converts the rest, damaged and
failed inputs included; the report still has one entry per input.

Without --scheduler, a cluster of --workers processes of --threads threads
runs on this machine (on 127.0.0.1), and its dashboard's address is printed
when Dask can serve one (it needs the bokeh package). With --scheduler, the
tasks go to a running cluster started with `dask scheduler` and `dask worker
tcp://HOST:8786` on each machine; the workers need this package, and the
sources and OUT at the same paths.

Exit status, as `ewp4 -r`: 0 when every document was converted or skipped
(files of other kinds are left alone, listed in the report as refused,
unless --strict), else the code of the first input that was not (3
unreadable: also a dangling link, a pipe, a folder that cannot be entered; 4
refused, with --strict; 6 output not written; 8 out of memory; 9 damaged);
2 for a bad command line or colliding outputs; {CODE_LOST} when the scheduler
cannot be reached or goes away (within a minute; the report keeps what
finished, and the same command finishes the run); {CODE_INTERRUPTED} when
interrupted.
"""

# How long the client waits for a scheduler, and for a lost one to return.
SCHEDULER_TIMEOUT = 20


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python -m ewp4.cluster",
        description="Converts collections of Enable Word Processor 4.x documents on a Dask "
                    "cluster, many documents per task.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    convert = commands.add_parser(
        "convert", help="convert every document of SOURCES into OUT",
        description="Converts every document of SOURCES into OUT.", epilog=EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    convert.add_argument("sources", nargs="+", metavar="SOURCES",
                         help="folders of documents, or manifests listing them")
    convert.add_argument("-o", "--output", required=True, metavar="OUT",
                         help="the folder of the outputs")
    convert.add_argument("-f", "--format", default="text", choices=list(FORMATS),
                         help="the output format (default: text)")
    where = convert.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="a running cluster's scheduler, such as tcp://HOST:8786")
    where.add_argument("--workers", type=int, default=None, metavar="N",
                       help="worker processes of a cluster on this machine (default: one "
                            "per core)")
    convert.add_argument("--threads", type=int, default=1, metavar="N",
                         help="threads of each worker of a cluster on this machine (default 1)")
    convert.add_argument("--report", metavar="FILE",
                         help="the JSON-lines report (default: OUT/report.jsonl)")
    convert.add_argument("--fields", choices=("now", "placeholder"), default="now",
                         help="date and time fields: the conversion's date and time "
                              "(SOURCE_DATE_EPOCH when set; the default), or [date] and [time]")
    clobber = convert.add_mutually_exclusive_group()
    clobber.add_argument("-n", "--no-clobber", action="store_true",
                         help="keep outputs that are up to date (the default)")
    clobber.add_argument("--overwrite", action="store_true",
                         help="convert every document again")
    convert.add_argument("--strict", action="store_true",
                         help="files of other kinds count against the run (exit 4)")
    convert.add_argument("-q", "--quiet", action="store_true",
                         help="no progress, no summary, no line for damaged documents; "
                              "only failures")
    return parser


class _Progress:
    def __init__(self, total: int, args: argparse.Namespace) -> None:
        self.total, self.done = total, 0
        self.quiet, self.strict = args.quiet, args.strict
        self.show = not args.quiet and sys.stderr.isatty()

    def __call__(self, entry: dict[str, Any]) -> None:
        self.done += 1
        status = entry["status"]
        if status == "failed" or (not self.quiet and (
                status == "damaged" or (status == "refused" and self.strict))):
            self.line(f"{entry['file']}: {status}: {entry['reason']}")
        if self.show:
            sys.stderr.write(f"\r{self.done}/{self.total}")
            sys.stderr.flush()

    def line(self, text: str) -> None:
        sys.stderr.write(("\n" if self.show and self.done > 1 else "") + "ewp4.cluster: " + text
                         + "\n")


def _client(args: argparse.Namespace) -> tuple[Any, Any]:
    import dask
    from distributed import Client, LocalCluster

    # Dask's own account of a lost scheduler is tracebacks; this command says it.
    for name in ["tornado", "asyncio", *logging.root.manager.loggerDict]:
        if name.split(".")[0] in ("distributed", "tornado", "asyncio"):
            logging.getLogger(name).setLevel(logging.CRITICAL + 1)
    # A lost scheduler closes the client after this long; its comms give up too.
    dask.config.set({"distributed.comm.timeouts.connect": f"{SCHEDULER_TIMEOUT}s",
                     # The workers' sampling profiler costs a fifth of a large
                     # conversion's time; the dashboard's profile goes without it.
                     "distributed.worker.profile.enabled": False})
    # Dask sets glibc's trim threshold in its workers, which also stops
    # malloc from adapting its mmap threshold: every large buffer of a
    # writer is then mapped and unmapped anew, a tenth of a DOCX's time.
    environ = dict(dask.config.get("distributed.nanny.pre-spawn-environ", {}))
    environ.pop("MALLOC_TRIM_THRESHOLD_", None)
    dask.config.set({"distributed.nanny.pre-spawn-environ": environ})
    if args.scheduler:
        return Client(args.scheduler, timeout=SCHEDULER_TIMEOUT), None
    # Loopback only, on free ports. The worker processes start with Ctrl-C
    # ignored: this process stops them when interrupted.
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        cluster = LocalCluster(n_workers=args.workers or os.cpu_count() or 1,
                               threads_per_worker=args.threads, processes=True,
                               host="127.0.0.1", scheduler_port=0,
                               dashboard_address="127.0.0.1:0", silence_logs=logging.ERROR)
    finally:
        signal.signal(signal.SIGINT, previous)
    return Client(cluster, timeout=SCHEDULER_TIMEOUT), cluster


def _dashboard(client: Any) -> str:
    if importlib.util.find_spec("bokeh") is None:  # what Dask serves its dashboard with
        return "no dashboard (Dask serves one when the bokeh package is installed)"
    return f"dashboard: {client.dashboard_link}"


def _close(client: Any, cluster: Any) -> None:
    # Closing a client whose scheduler is gone must not hang the exit.
    for thing in (client, cluster):
        if thing is None:
            continue
        try:
            thing.close(timeout=5)
        except Exception:
            pass


def main(argv: Sequence[str] | None = None) -> int:
    args = _parser().parse_args(argv)
    for option in ("workers", "threads"):
        value = getattr(args, option)
        if value is not None and value < 1:
            print(f"ewp4.cluster: --{option} takes a number from 1", file=sys.stderr)
            return CODE_USAGE
    report = args.report or os.path.join(args.output, "report.jsonl")
    try:
        from .._document import _field_texts
        _field_texts(args.fields)  # SOURCE_DATE_EPOCH checked before anything starts
    except ValueError as e:
        print(f"ewp4.cluster: {e}", file=sys.stderr)
        return CODE_USAGE
    # The tree is walked while the cluster starts; nothing is converted
    # before the plan is complete.
    planning = concurrent.futures.ThreadPoolExecutor(1).submit(
        plan, args.sources, args.output, args.format, report)
    summary = Summary()
    code = None
    client = cluster = None
    jobs = None
    try:
        if not args.scheduler:
            try:
                planning.result(timeout=0.05)  # a bad source: no cluster started
            except concurrent.futures.TimeoutError:
                pass
            except PlanError as e:
                print(f"ewp4.cluster: {e}", file=sys.stderr)
                return CODE_USAGE
        client, cluster = _client(args)
        try:
            jobs = planning.result()
        except PlanError as e:
            print(f"ewp4.cluster: {e}", file=sys.stderr)
            return CODE_USAGE
        progress = _Progress(len(jobs), args)
        if not args.quiet:
            for source, target in jobs.renamed:
                progress.line(f"{source}: written as {target}, keeping its extension "
                              "(another input has the same name)")
        if not args.quiet and cluster is not None:
            print(f"ewp4.cluster: {_dashboard(client)}", file=sys.stderr)
        summary = run(jobs, client, args.format, report, fields=args.fields,
                      overwrite=args.overwrite, strict=args.strict, on_entry=progress,
                      out_dir=args.output)
    except KeyboardInterrupt:
        if jobs is None:
            return CODE_INTERRUPTED
        progress.line("interrupted; the same command converts the rest")
        code = CODE_INTERRUPTED
    except SchedulerLost as e:
        progress.line(f"{e}; the report keeps what finished, and the same command converts "
                      "the rest")
        code = CODE_LOST
    except OSError as e:
        if client is not None:
            raise
        jobs = planning.result()
        progress = _Progress(len(jobs), args)
        progress.line(f"cannot reach the scheduler {args.scheduler}: {e}")
        code = CODE_LOST
    finally:
        _close(client, cluster)
    if code is not None and jobs is not None:
        remove_partials(jobs)
        summary = _after_the_fact(jobs, report, args.strict, summary)
    if progress.show:
        sys.stderr.write("\n")
    if not args.quiet or code is not None:
        print(f"ewp4.cluster: {summary.line()}; report: {report}", file=sys.stderr)
    return code if code is not None else summary.code


def _after_the_fact(jobs: Any, report: str, strict: bool, summary: Summary) -> Summary:
    """The summary of a run that stopped early, from its report."""
    from . import _read_report, _summarize

    if summary.counts != Summary().counts or summary.not_done:
        return summary
    final = _read_report(report)
    done = Summary()
    _summarize(jobs, final, done, strict)
    return done


if __name__ == "__main__":
    sys.exit(main())
