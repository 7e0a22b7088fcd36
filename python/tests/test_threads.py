"""Documents read in several threads at once give what one thread gives."""

from __future__ import annotations

import shutil
import threading
import time
import warnings
from concurrent.futures import ThreadPoolExecutor

import pytest

import ewp4
from conftest import SAMPLES, cut


@pytest.fixture
def eight_documents(tmp_path, long_sample):
    paths = [SAMPLES / "letter.ewp", SAMPLES / "table.ewp", long_sample,
             cut(SAMPLES / "letter.ewp", tmp_path / "cut.ewp", 300),
             cut(long_sample, tmp_path / "long-part.ewp", long_sample.stat().st_size // 3)]
    for i in range(3):
        paths.append(shutil.copy(long_sample, tmp_path / f"long-{i}.ewp"))
    return paths


def everything(path) -> tuple:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ewp4.DamagedDocument)
        document = ewp4.open(path)
        return (document.text(fields="placeholder"), document.html(fields="placeholder"),
                document.raw(), [(p.number, p.text, p.runs) for p in document.paragraphs],
                list(document.paragraph_range(3, 5)), document.info)


def test_eight_threads_reading_different_documents(eight_documents):
    alone = [everything(p) for p in eight_documents]
    start = threading.Barrier(8)

    def together(path):
        start.wait(timeout=30)
        return everything(path)

    with ThreadPoolExecutor(8) as pool:
        at_once = list(pool.map(together, eight_documents, timeout=300))
    assert at_once == alone


def test_threads_sharing_one_document(long_sample):
    document = ewp4.open(long_sample)
    want = document.text(fields="placeholder")
    ranges = [(1 + 5000 * i, 5000 * (i + 1)) for i in range(8)]
    want_ranges = ["".join(line + "\n" for line in want.split("\n")[a - 1:b])
                   for a, b in ranges]

    def read(i):
        a, b = ranges[i]
        return document.text(a, b, fields="placeholder"), document.text(fields="placeholder")

    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(read, range(8), timeout=300))
    assert [r[0] for r in results] == want_ranges
    assert all(r[1] == want for r in results)


def test_one_paragraph_iterator_shared_by_threads_loses_and_repeats_nothing(long_sample):
    paragraphs = ewp4.open(long_sample).paragraphs
    seen: list[list[int]] = [[] for _ in range(4)]

    def drain(i):
        for p in paragraphs:
            seen[i].append(p.number)

    threads = [threading.Thread(target=drain, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=300)
    assert sorted(n for s in seen for n in s) == list(range(1, 41601))


def longest_pause_of_another_thread(work) -> tuple[float, float]:
    """(longest gap between a spinning thread's steps during work(), how long
    work() took): a read that held the GIL would stop the spinner for all of it."""
    steps: list[float] = []
    stop = threading.Event()

    def spin():
        while not stop.is_set():
            steps.append(time.perf_counter())

    spinner = threading.Thread(target=spin)
    spinner.start()
    try:
        time.sleep(0.01)
        start = time.perf_counter()
        work()
        end = time.perf_counter()
    finally:
        stop.set()
        spinner.join(timeout=30)
    during = [start] + [t for t in steps if start <= t <= end] + [end]
    return max(b - a for a, b in zip(during, during[1:])), end - start


def test_reading_lets_other_threads_run(long_sample):
    document = ewp4.open(long_sample)
    reads = {"text": lambda: document.text(fields="placeholder"),
             "info": lambda: ewp4.info(long_sample),
             "paragraph range": lambda: list(ewp4.open(long_sample).paragraph_range(40000, 40001))}
    document.text(fields="placeholder")  # warm the file cache
    for name, work in reads.items():
        # The best of three, so a stall of the machine is no failure.
        pauses = [longest_pause_of_another_thread(work) for _ in range(3)]
        assert any(pause < took / 2 for pause, took in pauses), (name, pauses)
