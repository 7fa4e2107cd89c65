"""Documents per second of a batch: numconv -j N against
numfilter.dask.convert on a LocalCluster of N workers, over COPIES copies
of one document (made with shared/tools/grow-numbers.py, say).

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/batch_bench.py \
        build/release/numconv/numconv DOC [COPIES] [N ...]
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
import time

import distributed

import numfilter.dask


def main() -> None:
    numconv, document = sys.argv[1], sys.argv[2]
    copies = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    jobs = [int(n) for n in sys.argv[4:]] or [1, 2, 4]
    with tempfile.TemporaryDirectory() as scratch:
        paths = []
        for i in range(copies):
            path = os.path.join(scratch, f"copy-{i}.numbers")
            if os.path.isdir(document):
                shutil.copytree(document, path)
            else:
                os.link(document, path)
            paths.append(path)
        for n in jobs:
            for kind in ["numconv", "dask"]:
                out = os.path.join(scratch, f"out-{kind}-{n}")
                note = ""
                if kind == "numconv":
                    started = time.perf_counter()
                    subprocess.run([numconv, "-q", "-t", "csv", "-j", str(n), "-o", out, *paths], check=True)
                    seconds = time.perf_counter() - started
                else:
                    # The cluster's start is shown apart: a long batch pays it once.
                    started = time.perf_counter()
                    cluster = numfilter.dask.local_cluster(n)
                    client = distributed.Client(cluster)
                    note = f" (cluster start {time.perf_counter() - started:.2f} s apart)"
                    started = time.perf_counter()
                    numfilter.dask.convert(paths, out, to="csv", client=client)
                    seconds = time.perf_counter() - started
                    client.close()
                    cluster.close()
                print(f"{kind:8} N={n}: {copies} documents in {seconds:.2f} s, {copies / seconds:.1f} documents/s{note}",
                      flush=True)
                shutil.rmtree(out)


if __name__ == "__main__":
    main()
