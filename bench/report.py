"""The results file: one markdown table per part, from the figures the runs return."""

import os
import statistics

import bench_windows
from emptying import POLL_SECONDS
from emptying import CASES, CONTENDERS, DESKTOP_CAP, EXT4, FUSE, ROOT, VOLUME_NAMES
from harness import run_quiet
from wine import WINE_PROGRAMS


def ratio_cell(ours, reference, goal):
    if ours is None or reference is None:
        return "n/a", "n/a"
    ratio = ours / reference
    if goal is None:
        return f"{ratio:.2f}", ""
    return f"{ratio:.2f}", ("met" if ratio <= goal else "MISSED")


def fmt_s(value):
    return "failed" if value is None else f"{value:.3f} s"


def report(facts, emptying, program, wine, args):
    lines = ["# Purgo benchmark results", "",
             "Written by `tools/bench` (release build); every ratio compares figures measured in this same run.", "",
             "| | |", "|---|---|"]
    for key in ("date", "cores", "memory", "kernel", "scratch", "load", "emptying on"):
        label = {"load": "load average at start", "scratch": "scratch folder"}.get(key, key)
        lines.append(f"| {label} | {facts[key]} |")
    lines += emptying_report(emptying)

    lines += ["", "## 2.–5. The program", ""]
    if "error" in program:
        lines.append(f"Not measured: {program['error']}.")
    else:
        lines += program_report(program, args)
    lines += wine_report(wine)
    return "\n".join(lines) + "\n"


def program_report(program, args):
    lines = [f"Under Xvfb with `trayer` as the tray host and a private D-Bus session bus; the programs run as user "
             f"`{program['user']}` with scratch HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR. The "
             "reference is `bench/tray_minimal.cpp`, a QSystemTrayIcon with a 16x16 icon and nothing else.", ""]
    start = program.get("startup", {})
    rows = ["| figure | purgo | reference | goal | |", "|---|---|---|---|---|"]
    if "error" in start:
        lines.append(f"- Start-up and idle: {start['error']}.")
    elif start:
        idle_run = "n/a (threads came or went)" if start["idle_run"] is None else f"{start['idle_run']:.4f} s"
        rows += [
            f"| CPU in the first 15 s, Splash=0 Tray=1 (utime+stime; schedstat) | {start['startup_cpu']:.2f} s; "
            f"{start['startup_run']:.3f} s | a spinning wait: 14 s | ≤ 0.15 s | "
            f"{'met' if start['startup_cpu'] <= 0.15 else 'MISSED'} |",
            f"| CPU in the next 60 s, resident (utime+stime; schedstat) | {start['idle_cpu']:.2f} s; {idle_run} | "
            f"| ≤ 0.02 s | {'met' if start['idle_cpu'] <= 0.02 else 'MISSED'} |",
            f"| context switches in those 60 s (threads at 15 s, 75 s: {start['threads'][0]}, "
            f"{start['threads'][1]}) | {start['idle_switches']} {start['idle_switch_threads'] or ''} | "
            f"| no periodic wake-ups | {'met' if start['idle_switches'] <= 2 else 'MISSED'} |",
        ]
    resident = program.get("resident", {})
    if "error" in resident:
        lines.append(f"- Memory at rest: {resident['error']}.")
    elif resident:
        rows += memory_rows(resident, "with the icon resident and no window shown yet (Splash=1 Tray=0)",
                            (1.3, 1.15))
    if start and "memory" in start:
        rows += memory_rows(start, "after the splash was shown and the icon hidden (Splash=0 Tray=1, at 85 s)",
                            (None, None))
    icon = program.get("icon")
    if icon:
        times, failures = icon
        ours = statistics.median(times["purgo"]) if times["purgo"] else None
        ref = statistics.median(times["minimal"]) if times["minimal"] else None
        ratio, goal = ratio_cell(ours, ref, 1.2)
        rows.append(f"| time from start to icon embedded in trayer, median of {args.reps_icon} alternating | "
                    f"{fmt_s(ours)} | {fmt_s(ref)} | ≤ 1.2x | {ratio}x {goal} |")
    lines += rows
    for figures, state in ((resident, "icon resident"), (start, "after the splash")):
        if figures and "memory_by_mapping" in figures:
            lines += ["", f"Largest private mappings (kB), {state}: purgo " + ", ".join(
                f"{name} {kb}" for kb, name in figures["memory_by_mapping"]) + "; reference " + ", ".join(
                f"{name} {kb}" for kb, name in figures["minimal_memory_by_mapping"]) + "."]
    if icon:
        lines += ["", "Time to icon, all runs (s): " + "; ".join(
            f"{w}: " + ", ".join(f"{t:.3f}" for t in times[w]) + (f" ({failures[w]} without icon)"
                                                                  if failures[w] else "") for w in times) + "."]
    progress = program.get("progress", {})
    lines += ["", "### 5. Progress while emptying (c) through the program", ""]
    if "error" in progress:
        lines.append(f"Not shown: {progress['error']}.")
    elif progress:
        lines += [f"- Left click on the icon with `xdotool` (Splash=1 Tray=0); can (c) seeded in "
                  f"{progress['seed']:.1f} s; emptied: {'yes' if progress['emptied'] else 'NO'}, "
                  f"{progress['empty_seconds']:.1f} s after the click.",
                  f"- Top-level windows 1.5 s and 3 s after the click: {progress['windows'][0]} / "
                  f"{progress['windows'][1]}.",
                  f"- Pixels that changed between those two screenshots: {progress.get('changed_pixels', 'n/a')} "
                  "(a progress window that keeps painting changes some).",
                  f"- Screenshot at 1.5 s: `{os.path.relpath(progress['saved'], os.path.dirname(args.results))}`."
                  if progress.get("saved") else "- No screenshot."]
    if "windows" in program:
        lines += bench_windows.report_lines(program["windows"], args.reps_icon)
    return lines


# Goals on purgo / rm -rf (wall clock, medians), by can and volume.
SPEED_GOALS = {("a", ROOT): 0.52, ("c", ROOT): 0.52, ("e", ROOT): 0.7, ("d", ROOT): 2.0,
               ("a", EXT4): 0.55, ("c", EXT4): 0.65, ("e", EXT4): 0.7}
CPU_GOAL = 1.05  # purgo's CPU seconds / rm -rf's, every can
MEMORY_GOAL_MIB = 16  # peak memory of the program and its workers, every can
OTHER_TOOLS = ("trash-empty", "gio", "ktrash5")


def median_or_none(values):
    return statistics.median(values) if values else None


def emptying_report(emptying):
    lines = ["", "## 1. Emptying speed", "",
             "Wall-clock time of each whole process, median of the repetitions; the contenders alternate "
             "(their order rotates each repetition), every run gets a freshly seeded identical can, and `sync` "
             "runs before each timing. Every contender runs as user `nobody` on a can of its own (HOME, "
             "XDG_DATA_HOME, XDG_RUNTIME_DIR in the scratch folder), at `nice -n -10` and on the processors named "
             "above (`--emptying-cpus`): the goals are set for 2 cores. "
             "`purgo` is `bench/empty_can.cpp` on the program's own path, `trash::EmptyAllCans` with its "
             "`purgo-trash-worker` processes; `purgo in-process` is the same engine in one process "
             "(`trash::FindCans` + `trash::EmptyCans`), which shows what the workers cost. `rm -rf` removes the "
             f"can's `files` and `info`; `trash-empty` (trash-cli {trash_cli_version()}) runs as "
             "`trash-empty --trash-dir=CAN`; `gio trash --empty` (GNOME's emptying, done by gvfsd-trash) runs on a "
             "session bus of the user's own started for the run, with gvfsd and its trash back end started and "
             "shown the can before the timing (as in a desktop session), and is timed until `files/`, `info/` and "
             f"`expunged/` are empty (looked at every {POLL_SECONDS} s); `ktrash5 --empty` (KDE's, through KIO and "
             "its worker process) on such a bus too. gio and ktrash5 run in the first repetition(s) only, after the "
             f"others, and are stopped once they took {DESKTOP_CAP}x as long as `rm -rf` in that repetition "
             "(at least 10 s).", "",
             "CPU is user + system seconds of every process a contender ran (its own cgroup: workers, "
             "kioslave5, dbus-daemon, gvfsd and gvfsd-trash included); peak memory the sum of the peak resident "
             "memory (VmHWM, sampled every 20 ms) of each of those "
             "processes, shared library pages included. The trashed files are empty (0 bytes): the root file "
             "system here is mounted with `discard`, so freeing data blocks would time the virtual disk's TRIM "
             "rather than the emptying. The loop-mounted ext4 (an image in the scratch folder, `mkfs.ext4` with "
             "its tables written at once, mounted without `discard`) is journal-bound, as a slower disk is.", ""]
    for volume in (ROOT, EXT4, FUSE):
        keys = [key for key, _, _, _ in CASES if (key, volume) in emptying]
        if not keys:
            continue
        where = emptying[(keys[0], volume)]["volume"]
        lines += [f"### On {VOLUME_NAMES[volume]}: {where}", ""]
        if volume == FUSE:
            lines += ["`bench/slow_fuse.cpp`, a FUSE passthrough that waits a fixed delay before every removal; "
                      "there only `purgo` and `rm -rf` run, and what counts first is that the emptying completes.",
                      ""]
        lines += ["| can | reps | seeding | purgo | purgo in-process | rm -rf | trash-empty | gio | ktrash5 "
                  "| purgo / rm -rf (goal) | per repetition (min / median) | CPU purgo / rm -rf (goal ≤ 1.05) "
                  f"| peak memory of purgo (goal < {MEMORY_GOAL_MIB} MiB) | ahead of the other tools |",
                  "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
        notes = []
        for key in keys:
            case = emptying[(key, volume)]
            row, case_notes = case_row(key, volume, case)
            lines.append(row)
            notes += case_notes
        lines += [""] + notes + [""]
    return lines


def case_row(key, volume, case):
    ran = case["contenders"]
    med = {c: median_or_none(case["times"][c]) for c in CONTENDERS}
    cpu = {c: median_or_none(case["cpus"][c]) for c in CONTENDERS}
    peak = {c: median_or_none(case["peaks"][c]) for c in CONTENDERS}

    def cell(c):
        if c not in ran:
            return "not run"
        if c in case["skipped"]:
            return "skipped"
        if med[c] is None and not case["failures"][c]:
            return "not run"
        if med[c] is None:
            stopped = [w for w in case["failures"][c] if w.startswith("stopped")]
            return "stopped (> " + stopped[0].split()[2] + " s)" if stopped else "failed"
        return f"{med[c]:.3f} s"

    goal = SPEED_GOALS.get((key, volume))
    ratio, verdict = ratio_cell(med["purgo"], med["rm -rf"], goal)
    goal_text = f"{ratio} (≤ {goal}) {verdict}" if goal else ratio
    per_rep = (f"{min(case['ratios']):.2f} / {statistics.median(case['ratios']):.2f}" if case["ratios"] else "n/a")
    cpu_ratio, cpu_verdict = ratio_cell(cpu["purgo"], cpu["rm -rf"], CPU_GOAL)
    if key == "d":
        cpu_verdict = ""  # every name fails: not the work of an emptying
    memory = "n/a" if peak["purgo"] is None else (
        f"{peak['purgo'] / 1024:.1f} MiB " + ("met" if peak["purgo"] / 1024 < MEMORY_GOAL_MIB else "MISSED"))
    behind = [c for c in OTHER_TOOLS if c in ran and c not in case["skipped"] and med[c] is not None and
              med["purgo"] is not None and med[c] <= med["purgo"]]
    others = [c for c in OTHER_TOOLS if c in ran]
    if not others:
        ahead = ""
    elif med["purgo"] is None:
        ahead = "NO (purgo failed)"
    else:
        ahead = "yes" if not behind else "NO (" + ", ".join(behind) + " faster)"
    purgo_cell = cell("purgo")
    if key in ("b", "f"):
        purgo_cell += " (empties: " + ("yes" if med["purgo"] is not None and not case["failures"]["purgo"]
                                      else "NO") + ")"
    row = (f"| ({key}) | {case['reps']} | {case['seed']:.1f} s | {purgo_cell} | {cell('purgo in-process')} | "
           f"{cell('rm -rf')} | {cell('trash-empty')} | {cell('gio')} | {cell('ktrash5')} | {goal_text} | "
           f"{per_rep} | {cpu_ratio} {cpu_verdict} | {memory} | {ahead} |")
    timed = [c for c in ran if case["times"][c]]
    notes = [f"- ({key}) {case['description']}. Load average {case['load']}. All times (s): " + "; ".join(
        f"{c}: " + ", ".join(f"{t:.2f}" for t in case["times"][c]) for c in timed) +
        ". Median CPU seconds, user + system: " + "; ".join(f"{c}: {cpu[c]:.2f}" for c in timed) +
        ". Median peak memory (MiB): " + "; ".join(f"{c}: {peak[c] / 1024:.1f}" for c in timed) + "."]
    for c in CONTENDERS:
        for why in sorted(set(case["failures"][c])):
            notes.append(f"  - {c} failed {case['failures'][c].count(why)}x: {why}")
        if c in case["skipped"]:
            notes.append(f"  - {c} skipped: {case['skipped'][c]}")
    return row, notes


def memory_rows(figures, state, goals):
    """Private memory and its dirty part beside the reference, both alive at once; goals (total, dirty) or None."""
    mem, ref_mem = figures["memory"], figures["minimal_memory"]
    ours = mem["Private_Clean"] + mem["Private_Dirty"]
    ref = ref_mem["Private_Clean"] + ref_mem["Private_Dirty"]
    rows = []
    for label, a, b, goal in ((f"private memory (Private_Clean + Private_Dirty) {state}, side by side", ours, ref,
                               goals[0]),
                              ("of which Private_Dirty", mem["Private_Dirty"], ref_mem["Private_Dirty"], goals[1])):
        verdict = "" if goal is None else (" met" if a / b <= goal else " MISSED")
        rows.append(f"| {label} | {a / 1024:.1f} MiB | {b / 1024:.1f} MiB | {'' if goal is None else f'≤ {goal}x'} | "
                    f"{a / b:.2f}x{verdict} |")
    return rows


def trash_cli_version():
    out = run_quiet(["dpkg-query", "-W", "-f=${Version}", "trash-cli"]).stdout.strip()
    return out or "unknown version"


def wine_report(wine):
    lines = ["", "## 6. The Windows programs under Wine", ""]
    if "error" in wine:
        return lines + [f"Not measured: {wine['error']}."]
    lines += ["Wine 8 on Xvfb (no tray host: Wine's own tray window holds the icon), one prefix with both halves "
              f"(made in {wine['prefix_seconds']:.0f} s), Splash=1 Tray=0, a fresh wineserver for every start, the two "
              "programs alternating. `purgo.exe` runs through Wine's 32-bit loader, which qemu-i386 emulates; "
              "`purgo64.exe` natively. Figures only: the emulation sets them, so they carry no goal. Memory is "
              f"the program's whole process {wine['rest_seconds']} s after the icon appeared (for `purgo.exe`: qemu with Wine and the "
              "program in it).", "",
              "| figure | purgo.exe (32-bit, qemu) | purgo64.exe | ratio |", "|---|---|---|---|"]
    ours, other = wine["purgo.exe"], wine["purgo64.exe"]

    def median(values):
        return statistics.median(values) if values else None

    def row(label, key, unit, scale=1.0):
        a, b = median(ours[key]), median(other[key])
        cell = lambda v: "n/a" if v is None else f"{v * scale:.1f} {unit}"
        ratio = f"{a / b:.2f}x" if a is not None and b else "n/a"
        return f"| {label} | {cell(a)} | {cell(b)} | {ratio} |"

    lines += [row("start to tray icon shown, median", "startup", "s"),
              row("private memory at rest (Private_Clean + Private_Dirty), median", "private", "MiB", 1 / 1024),
              row("resident memory at rest (Rss), median", "rss", "MiB", 1 / 1024)]
    lines += ["", "All starts (s): " + "; ".join(
        f"{name}: " + ", ".join(f"{t:.2f}" for t in wine[name]["startup"]) +
        (f" ({wine[name]['failures']} failed)" if wine[name]["failures"] else "") for name, _, _ in WINE_PROGRAMS) + "."]
    return lines
