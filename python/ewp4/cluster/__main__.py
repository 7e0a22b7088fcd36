"""python -m ewp4.cluster convert --format text -o OUT SOURCES..."""

from __future__ import annotations

import argparse
import logging
import os
import signal
import sys
from typing import Any, Sequence

from ..formats import FORMATS
from . import PlanError, plan, remove_partials, run

EPILOG = """\
SOURCES are folders (every file under them) or manifests (text files of
paths, one a line, relative to the manifest's folder). Each document is
written to OUT at its path relative to its folder, with the format's
extension; a document whose output is newer than it is skipped, so running
the same command again after a stop converts only what is missing. The
report has one JSON line per document: file, output, status (converted,
damaged, refused, failed, skipped), reason and damage; it is appended to.

Without --scheduler, a cluster of --workers processes runs on this machine
(on 127.0.0.1). With it, the tasks go to a running cluster started with
`dask scheduler` and `dask worker tcp://HOST:8786` on each machine; the
workers need this package, and the sources and OUT at the same paths.

Exit status: 0 when every document was converted or skipped, else the code
the ewp4 converter gives for the first document that was not (3 unreadable,
4 refused, 6 output not written, 8 out of memory, 9 damaged); 2 for a bad
command line, 130 when interrupted.
"""


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python -m ewp4.cluster",
        description="Converts collections of Enable Word Processor 4.x documents on a Dask "
                    "cluster, one task per document.")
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
    where.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                       help="worker processes of a cluster on this machine (default: one "
                            "per core)")
    convert.add_argument("--report", metavar="FILE",
                         help="the JSON-lines report (default: OUT/report.jsonl)")
    convert.add_argument("--fields", choices=("now", "placeholder"), default="now",
                         help="date and time fields: the conversion's date and time (the "
                              "default), or [date] and [time]")
    clobber = convert.add_mutually_exclusive_group()
    clobber.add_argument("-n", "--no-clobber", action="store_true",
                         help="skip documents whose output is newer than them (the default)")
    clobber.add_argument("--overwrite", action="store_true",
                         help="convert every document again")
    convert.add_argument("-q", "--quiet", action="store_true",
                         help="no progress and no summary")
    return parser


class _Progress:
    def __init__(self, total: int, show: bool) -> None:
        self.total, self.show, self.done = total, show, 0

    def __call__(self, entry: dict[str, Any]) -> None:
        self.done += 1
        if entry["status"] in ("damaged", "refused", "failed"):
            self._line(f"{entry['file']}: {entry['status']}: {entry['reason']}")
        if self.show:
            sys.stderr.write(f"\r{self.done}/{self.total}")
            sys.stderr.flush()

    def _line(self, text: str) -> None:
        sys.stderr.write(("\n" if self.show and self.done > 1 else "") + "ewp4.cluster: " + text
                         + "\n")


def _client(args: argparse.Namespace) -> Any:
    from distributed import Client, LocalCluster

    if args.scheduler:
        return Client(args.scheduler), None
    # Loopback only, on free ports, with no dashboard. The worker processes
    # start with Ctrl-C ignored: this process stops them when interrupted.
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", scheduler_port=0,
                               dashboard_address="127.0.0.1:0",
                               scheduler_kwargs={"dashboard": False},
                               silence_logs=logging.ERROR)
    finally:
        signal.signal(signal.SIGINT, previous)
    return Client(cluster), cluster


def main(argv: Sequence[str] | None = None) -> int:
    args = _parser().parse_args(argv)
    if args.workers is not None and args.workers < 1:
        print("ewp4.cluster: --workers takes a number from 1", file=sys.stderr)
        return 2
    report = args.report or os.path.join(args.output, "report.jsonl")
    try:
        jobs = plan(args.sources, args.output, args.format, report)
    except PlanError as e:
        print(f"ewp4.cluster: {e}", file=sys.stderr)
        return 2
    fields = "placeholder" if args.fields == "placeholder" else "now"
    progress = _Progress(len(jobs), not args.quiet and sys.stderr.isatty())
    client, cluster = _client(args)
    try:
        summary = run(jobs, client, args.format, report, fields=fields,
                      overwrite=args.overwrite, on_entry=progress)
    except KeyboardInterrupt:
        client.close()
        if cluster is not None:
            cluster.close()
        remove_partials(jobs)
        print("\newp4.cluster: interrupted; the same command converts the rest", file=sys.stderr)
        return 130
    client.close()
    if cluster is not None:
        cluster.close()
    if progress.show:
        sys.stderr.write("\n")
    if not args.quiet:
        print(f"ewp4.cluster: {summary.line()}; report: {report}", file=sys.stderr)
    return summary.code


if __name__ == "__main__":
    sys.exit(main())
