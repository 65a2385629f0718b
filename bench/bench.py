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
    # Each repetition of (c) seeds four million-file cans.
    parser.add_argument("--reps-c", type=int, default=3, help="repetitions of emptying (c)")
    parser.add_argument("--reps-e", type=int, default=3, help="repetitions of emptying (e)")
    # Each run of (f) removes 20,000 files at a fixed delay each: about 25 s.
    parser.add_argument("--reps-f", type=int, default=1, help="repetitions of emptying (f)")
    parser.add_argument("--reps-ext4", type=int, default=3,
                        help="at most this many repetitions of each case on the loop-mounted ext4")
    parser.add_argument("--reps-desktop", type=int, default=1,
                        help="repetitions (the first ones) in which gio and ktrash5 run too")
    parser.add_argument("--volumes", default="root,ext4",
                        help="where the cans live: root (the scratch folder's file system), ext4 (a loop-mounted "
                        "ext4 without discard made for the run)")
    parser.add_argument("--reps-icon", type=int, default=5, help="repetitions of time to icon")
    parser.add_argument("--cases", default="abcdef", help="which cans to empty, e.g. ab")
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
            reps = {"a": args.reps, "b": args.reps, "c": args.reps_c, "d": args.reps, "e": args.reps_e,
                    "f": args.reps_f}
            emptying = run_emptying(args.build, scratch,
                                    {"root": reps, "fuse": reps,
                                     "ext4": {key: min(n, args.reps_ext4) for key, n in reps.items()}},
                                    args.cases, processors, args.volumes.split(","), args.reps_desktop)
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
