"""Documents per second converted by ewp4.cluster on a local Dask cluster of
1, 2 and 4 worker processes, and what one document costs without a cluster.

    build/python-venv/bin/python bench/cluster_bench.py --long build/linux/samples/long.ewp

(the environment of ./test.sh, or any with the ewp4 package installed). Two
collections are made in a scratch folder, of hard links to the samples: many
small documents (the letter and the table, about 1 KB each) and a few large
ones (the long sample, 6 MB and 41,600 paragraphs). Each run converts a whole
collection to text into an empty folder; the cluster is started before the
clock and warmed with one run. Prints a Markdown table.
"""

from __future__ import annotations

import argparse
import logging
import os
import shutil
import statistics
import sys
import tempfile
import time
from pathlib import Path

import ewp4
from ewp4 import cluster

ROOT = Path(__file__).resolve().parent.parent


def collection(root: Path, sources: list[Path], count: int) -> Path:
    root.mkdir(parents=True)
    for i in range(count):
        source = sources[i % len(sources)]
        target = root / f"{i // 100:03}" / f"{source.stem}-{i:06}.ewp"
        target.parent.mkdir(exist_ok=True)
        try:
            os.link(source, target)
        except OSError:
            shutil.copy(source, target)
    return root


def one_run(client, source: Path, scratch: Path) -> float:
    out = scratch / "out"
    shutil.rmtree(out, ignore_errors=True)
    jobs = cluster.plan([str(source)], str(out), "text")
    start = time.perf_counter()
    summary = cluster.run(jobs, client, "text", str(out / "report.jsonl"), fields="placeholder")
    elapsed = time.perf_counter() - start
    assert summary.counts["converted"] == len(jobs), summary.line()
    return len(jobs) / elapsed


def in_process(path: Path, scratch: Path, repeat: int) -> float:
    """Seconds to open one document and save it as text, in this process."""
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        ewp4.open(path).save(scratch / "one.txt", "text", fields="placeholder")
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--long", type=Path, required=True, help="the long sample (long.ewp)")
    parser.add_argument("--small", type=int, default=4000, help="small documents (4000)")
    parser.add_argument("--large", type=int, default=48, help="large documents (48)")
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4])
    parser.add_argument("--repeat", type=int, default=3, help="runs per figure; the median")
    args = parser.parse_args()
    from distributed import Client, LocalCluster

    with tempfile.TemporaryDirectory(prefix="ewp4-cluster-bench-") as name:
        scratch = Path(name)
        small = collection(scratch / "small", [ROOT / "samples/letter.ewp",
                                               ROOT / "samples/table.ewp"], args.small)
        large = collection(scratch / "large", [args.long], args.large)
        print(f"one document in this process, opened and saved as text: letter "
              f"{in_process(ROOT / 'samples/letter.ewp', scratch, 200) * 1e3:.2f} ms, "
              f"long {in_process(args.long, scratch, 5) * 1e3:.0f} ms", file=sys.stderr)
        rows = []
        for workers in args.workers:
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                              host="127.0.0.1", scheduler_port=0,
                              dashboard_address="127.0.0.1:0",
                              scheduler_kwargs={"dashboard": False},
                              silence_logs=logging.ERROR) as local, Client(local) as client:
                one_run(client, small, scratch)  # warm: imports, module loaded
                figures = [statistics.median(one_run(client, c, scratch)
                                             for _ in range(args.repeat))
                           for c in (small, large)]
            rows.append((workers, *figures))
            print(f"{workers} workers: {figures[0]:.0f} small/s, {figures[1]:.1f} large/s",
                  file=sys.stderr)
    print(f"| workers | small documents per second ({args.small}, ~1 KB) "
          f"| large documents per second ({args.large}, 6 MB) |")
    print("|---|---|---|")
    for workers, small_rate, large_rate in rows:
        print(f"| {workers} | {small_rate:.0f} | {large_rate:.1f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
