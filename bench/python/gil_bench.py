"""Does numfilter.open release the interpreter lock? Reads the same
document N times one after the other, then in two threads, and prints both
times. Run with the package on PYTHONPATH:

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/gil_bench.py DOC [N]
"""

from __future__ import annotations

import sys
import threading
import time

import numfilter


def read(path: str, times: int) -> None:
    for _ in range(times):
        numfilter.open(path)


def main() -> None:
    path = sys.argv[1]
    times = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    read(path, 1)  # warm the file cache
    started = time.perf_counter()
    read(path, 2 * times)
    sequential = time.perf_counter() - started

    threads = [threading.Thread(target=read, args=(path, times)) for _ in range(2)]
    started = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    parallel = time.perf_counter() - started
    print(f"{2 * times} reads: one after the other {sequential:.2f} s, two threads {parallel:.2f} s, "
          f"speed-up {sequential / parallel:.2f}")


if __name__ == "__main__":
    main()
