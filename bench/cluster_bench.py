"""The cluster tool against `ewp4 -r -j N` on the same trees, and the memory
of Document.save as the document grows.

    build/python-venv/bin/python bench/cluster_bench.py --build build/linux

(the environment of ./test.sh, or any with the ewp4 package installed).
Two trees are made in a scratch folder, of hard links: 40,000 small documents
(the letter and the table samples, about 1 KB) and 1,800 large ones (a
generated document of 1 MiB and 26,390 paragraphs). Each figure is one run
of the whole command into an empty folder, the cluster's start included:

    ewp4 FORMAT -r -j N -q --fields placeholder -o OUT TREE
    python -m ewp4.cluster convert --workers N -q --fields placeholder -f FORMAT -o OUT TREE

Then the peak memory (maximum resident set) of a process that opens a
document and saves it as text, and one that iterates its paragraphs, for
10,000 and 1,200,000 paragraphs. Prints Markdown.
"""

from __future__ import annotations

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def tree(root: Path, sources: list[Path], count: int) -> Path:
    for i in range(count):
        source = sources[i % len(sources)]
        target = root / f"{i // 100:03}" / f"{source.stem}-{i:06}.ewp"
        target.parent.mkdir(parents=True, exist_ok=True)
        try:
            os.link(source, target)
        except OSError:
            shutil.copy(source, target)
    return root


def timed(command: list[str], out: Path) -> float:
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)}: exit {done.returncode}\n{done.stderr}")
    return elapsed


def rates(cli: Path, source: Path, count: int, format: str, workers: list[int],
          scratch: Path) -> dict[str, float]:
    out = scratch / "out"
    found: dict[str, float] = {}
    for n in workers:
        seconds = timed([str(cli), format, "-r", "-j", str(n), "-q", "--fields", "placeholder",
                         "-o", str(out), str(source)], out)
        found[f"ewp4 -r -j {n}"] = count / seconds
        seconds = timed([sys.executable, "-m", "ewp4.cluster", "convert", "--workers", str(n),
                         "-q", "--fields", "placeholder", "-f", format, "-o", str(out),
                         str(source)], out)
        found[f"cluster, {n} workers"] = count / seconds
    return found


PEAK = """
import resource, sys, warnings
import ewp4
warnings.simplefilter("ignore", ewp4.DamagedDocument)
document = ewp4.open(sys.argv[1])
if sys.argv[2] == "save":
    document.save(sys.argv[3], "text", fields="placeholder")
elif sys.argv[2] == "paragraphs":
    for paragraph in document.paragraphs:
        pass
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def peak_kib(document: Path, what: str, scratch: Path) -> int:
    done = subprocess.run([sys.executable, "-c", PEAK, str(document), what,
                           str(scratch / "peak.txt")], capture_output=True, text=True, check=True)
    return int(done.stdout)


def paragraphs_of(cli: Path, document: Path) -> int:
    import json

    shown = subprocess.run([str(cli), "info", "--json", str(document)], capture_output=True,
                           text=True)
    return int(json.loads(shown.stdout)["paragraphs"])


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build/linux",
                        help="the build with ewp4 and bench/ewp4_bench_write_document")
    parser.add_argument("--small", type=int, default=40000)
    parser.add_argument("--large", type=int, default=1800)
    parser.add_argument("--skip-trees", action="store_true", help="memory only")
    args = parser.parse_args()
    cli = args.build / "ewp4"
    writer = args.build / "bench" / "ewp4_bench_write_document"
    print(f"machine: {os.cpu_count()} cores, load average "
          f"{' '.join(f'{x:.1f}' for x in os.getloadavg())} at the start")

    with tempfile.TemporaryDirectory(prefix="ewp4-cluster-bench-") as name:
        scratch = Path(name)
        large_document = scratch / "large.ewp"
        subprocess.run([str(writer), "paragraphs", "1", str(large_document)], check=True)
        if not args.skip_trees:
            small = tree(scratch / "small", [ROOT / "samples/letter.ewp",
                                             ROOT / "samples/table.ewp"], args.small)
            large = tree(scratch / "large", [large_document], args.large)
            print(f"\n{args.small} small documents to text (documents per second)\n")
            small_rates = rates(cli, small, args.small, "text", [4], scratch)
            table(small_rates)
            ratio = small_rates["cluster, 4 workers"] / small_rates["ewp4 -r -j 4"]
            print(f"\ncluster / ewp4 at 4: {ratio:.2f} (goal 0.7)")
            print(f"\n{args.large} large documents "
                  f"({paragraphs_of(cli, large_document)} paragraphs) to DOCX "
                  "(documents per second)\n")
            large_rates = rates(cli, large, args.large, "docx", [4, 8], scratch)
            table(large_rates)
            print(f"\ncluster / ewp4 at 4: "
                  f"{large_rates['cluster, 4 workers'] / large_rates['ewp4 -r -j 4']:.2f} "
                  "(goal 0.9)")
            print(f"cluster 8 / cluster 4: "
                  f"{large_rates['cluster, 8 workers'] / large_rates['cluster, 4 workers']:.2f}"
                  " (goal 1.6)")

        # 10,000 paragraphs: the generated document's first part (it ends
        # without its end marker there, and is read the same way); 1.2
        # million: a generated document of 46 MiB.
        data = large_document.read_bytes()
        ten_k = scratch / "10k.ewp"
        ten_k.write_bytes(data[:len(data) * 10000 // paragraphs_of(cli, large_document)])
        million = scratch / "1.2M.ewp"
        subprocess.run([str(writer), "paragraphs", "46", str(million)], check=True)
        print("\nPeak memory (maximum resident set, MiB) of a Python process\n")
        print("| document | paragraphs | open only | save as text | iterate paragraphs |")
        print("|---|---|---|---|---|")
        for document in (ten_k, million):
            count = paragraphs_of(cli, document)
            peaks = [peak_kib(document, what, scratch) / 1024
                     for what in ("open", "save", "paragraphs")]
            print(f"| {document.name} | {count} | " + " | ".join(f"{p:.1f}" for p in peaks)
                  + " |")
    return 0


def table(found: dict[str, float]) -> None:
    print("| run | documents per second |")
    print("|---|---|")
    for name, rate in found.items():
        print(f"| {name} | {rate:.0f} |")


if __name__ == "__main__":
    sys.exit(main())
