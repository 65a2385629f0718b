#!/usr/bin/env python3
"""Purgo's benchmarks: every figure is a ratio against a reference measured in the same run on this machine.

Run through tools/bench, which builds the release tools first. Prints one table and writes the same figures
to the results file, with the date and the machine.

Safety: every tree that is emptied lives in a scratch folder made for this run. Our emptying driver gets a
mount table that lists only the scratch folder and refuses any can outside it; trash-empty is pointed at the
scratch can alone (--trash-dir) with HOME and XDG_DATA_HOME in the scratch; the program itself runs as the
unprivileged user "nobody" when we are root, so the only cans it can find or empty are the scratch ones, and it
is never clicked while any volume can of its user exists.
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

from emptying import processors_for, run_emptying
from harness import log
from measurement import machine_facts
from program import run_program
from report import report
from wine import run_wine


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="release build folder with the bench tools")
    parser.add_argument("--results", required=True, help="markdown file to write")
    parser.add_argument("--scratch-parent", default="/tmp", help="where the scratch folder goes")
    parser.add_argument("--reps", type=int, default=5, help="repetitions of emptying (a), (b) and (d)")
    # Each repetition of (c) seeds three million-file cans; three keep the whole run near 20 minutes.
    parser.add_argument("--reps-c", type=int, default=3, help="repetitions of emptying (c)")
    # Each run of (e) removes 20,000 files at a fixed delay each: about a minute for rm -rf.
    parser.add_argument("--reps-e", type=int, default=3, help="repetitions of emptying (e)")
    parser.add_argument("--reps-icon", type=int, default=5, help="repetitions of time to icon")
    parser.add_argument("--cases", default="abcde", help="which cans to empty, e.g. ab")
    parser.add_argument("--emptying-cpus", type=int, default=2,
                        help="processors the emptying contenders run on (the first of those this run may use; "
                        "0 for all)")
    parser.add_argument("--purgo", help="the program to measure (default: BUILD/purgo)")
    parser.add_argument("--reps-wine", type=int, default=3, help="starts of each Windows program under Wine")
    parser.add_argument("--only", choices=["emptying", "program", "wine"], help="run one part only")
    parser.add_argument("--windows-build", help="the 64-bit Windows build with purgo64.exe and its bench reference "
                        "(default: none, the Windows program is not measured beside its reference)")
    args = parser.parse_args()

    # A terminated run still removes its scratch trees and the display it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    scratch = tempfile.mkdtemp(prefix="purgo-bench.", dir=args.scratch_parent)
    began = time.monotonic()
    try:
        facts = machine_facts(scratch)
        processors = processors_for(args.emptying_cpus)
        facts["emptying on"] = f"processors {processors} (taskset)" if processors else "every processor"
        log(f"scratch {facts['scratch']}; load {facts['load']}")
        emptying = {}
        program = {"error": f"skipped (--only {args.only})"}
        wine = {"error": f"skipped (--only {args.only})"}
        if args.only in (None, "emptying"):
            emptying = run_emptying(args.build, scratch, {"a": args.reps, "b": args.reps, "c": args.reps_c, "d": args.reps,
                                                               "e": args.reps_e},
                                    args.cases, processors)
        if args.only in (None, "program"):
            shot = os.path.join(os.path.dirname(os.path.abspath(args.results)), "progress.png")
            program = run_program(args.build, scratch, args.reps_icon, shot, args.purgo, args.windows_build)
        if args.only in (None, "wine"):
            log(f"the Windows programs under Wine, {args.reps_wine} starts each")
            wine = run_wine(scratch, args.reps_wine)
        text = report(facts, emptying, program, wine, args)
        text += f"\nThe whole run took {(time.monotonic() - began) / 60:.1f} minutes.\n"
        with open(args.results, "w") as out:
            out.write(text)
        print()
        print(text)
    finally:
        subprocess.run(["rm", "-rf", "--one-file-system", scratch])


if __name__ == "__main__":
    sys.exit(main())
