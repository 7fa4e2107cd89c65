"""python -m numfilter.dask: numfilter.dask.convert from the shell.

    python -m numfilter.dask -o out -t json ~/Archive
    python -m numfilter.dask -o out --scheduler tcp://10.0.0.5:8786 docs/

Prints the summary table; exit status 0 when every document converted,
1 when one did not, 2 for a command line that cannot be followed.
"""

from __future__ import annotations

import argparse
import sys

from . import FORMATS, convert


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python -m numfilter.dask",
        description="Converts Numbers '08 and '09 documents on a Dask cluster, one task per document.",
    )
    parser.add_argument("inputs", nargs="+", metavar="DOCUMENT", help="documents, or folders to search for them")
    parser.add_argument("-o", "--output", required=True, metavar="DIR", help="the folder for the outputs")
    parser.add_argument("-t", "--to", choices=FORMATS, default="csv", help="output type (default csv)")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a running scheduler (tcp://HOST:PORT)")
    parser.add_argument("-j", "--workers", type=int, metavar="N", help="worker processes of the local cluster")
    parser.add_argument("--summary", metavar="FILE", help="also write the summary as CSV to FILE")
    args = parser.parse_args(argv)
    if args.workers is not None and args.workers < 1:
        parser.error("-j needs a number of workers")

    client = None
    if args.scheduler:
        import distributed

        client = distributed.Client(args.scheduler)
    try:
        summary = convert(args.inputs, args.output, to=args.to, client=client, workers=args.workers)
    finally:
        if client is not None:
            client.close()
    if args.summary:
        summary.to_csv(args.summary, index=False)
    with_errors = summary[summary["status"] != "converted"]
    print(summary.drop(columns=["output"]).to_string(index=False))
    print(f"{len(summary)} documents, {len(summary) - len(with_errors)} converted, {len(with_errors)} failed")
    return 0 if with_errors.empty else 1


if __name__ == "__main__":
    sys.exit(main())
