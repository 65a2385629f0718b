"""The results file: one markdown table per part, from the figures the runs return."""

import os
import statistics

import bench_windows
from emptying import CASES, CONTENDERS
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
    lines += ["", "## 1. Emptying speed", "",
              "Wall-clock time of each whole process, median of the repetitions; the contenders alternate "
              "(their order rotates each repetition), every run gets a freshly seeded identical can, and `sync` "
              "runs before each timing. `purgo` is `bench/empty_can.cpp` on the program's own path, "
              "`trash::EmptyAllCans` with its `purgo-trash-worker` processes; `purgo in-process` is the same "
              "engine in one process (`trash::FindCans` + `trash::EmptyCans`), which shows what the workers "
              "cost. `rm -rf` removes the can's `files` and `info`; `trash-empty` "
              f"(trash-cli {trash_cli_version()}) runs as `trash-empty --trash-dir=CAN`. "
              "The trashed files are empty (0 bytes): the scratch file system is mounted with `discard`, so "
              "freeing data blocks would time the virtual disk's TRIM rather than the emptying. "
              "The machine is shared: every contender runs at `nice -n -10` (when run as root), and the CPU "
              "times in the notes (unaffected by other load) show the work each contender does. The goals are "
              "set for 2 cores: on a larger machine every contender runs on the same processors, two by default "
              "(`emptying on` above; `--emptying-cpus`).", "",
              "Can (e) lives on `bench/slow_fuse.cpp`, a FUSE passthrough that waits a fixed delay before every "
              "removal; there only `purgo` and `rm -rf` run, and what counts first is that the emptying completes.", "",
              "| can | reps | seeding | purgo | purgo in-process | rm -rf | trash-empty | purgo / rm -rf (goal ≤ 0.55 on a, c; ≤ 2.0 on d) "
              "| purgo / trash-empty (goal ≤ 0.8) |",
              "|---|---|---|---|---|---|---|---|---|"]
    notes = []
    for key, description, _ in CASES:
        if key not in emptying:
            continue
        case = emptying[key]
        med = {c: (statistics.median(case["times"][c]) if case["times"][c] else None) for c in CONTENDERS}
        rm_ratio, rm_goal = ratio_cell(med["purgo"], med["rm -rf"], {"a": 0.55, "c": 0.55, "d": 2.0}.get(key))
        te_ratio, te_goal = ratio_cell(med["purgo"], med["trash-empty"], 0.8)
        if med["trash-empty"] is None and med["purgo"] is not None:
            te_goal = "met (trash-empty fails)"
        ran = case.get("contenders", CONTENDERS)
        if "trash-empty" not in ran:
            te_ratio, te_goal = "n/a", ""
        cell = {c: fmt_s(med[c]) if c in ran else "not run" for c in CONTENDERS}
        purgo_cell = cell["purgo"]
        if key in ("b", "e"):
            purgo_cell += " (empties: " + ("yes" if med["purgo"] is not None and not case["failures"]["purgo"]
                                          else "NO") + ")"
        lines.append(f"| ({key}) | {case['reps']} | {case['seed']:.1f} s | {purgo_cell} | {cell['purgo in-process']} "
                     f"| {cell['rm -rf']} "
                     f"| {cell['trash-empty']} | {rm_ratio} {rm_goal} | {te_ratio} {te_goal} |")
        notes.append(f"- ({key}) {description}. Load average {case['load']}. All times (s): " + "; ".join(
            f"{c}: " + ", ".join(f"{t:.2f}" for t in case["times"][c]) for c in ran) +
            ". Median CPU time, user + system (s): " + "; ".join(
            f"{c}: {statistics.median(case['cpus'][c]):.2f}" for c in CONTENDERS if case["cpus"][c]) + ".")
        for c in CONTENDERS:
            for why in sorted(set(case["failures"][c])):
                notes.append(f"  - {c} failed {case['failures'][c].count(why)}x: {why}")
    lines += [""] + notes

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
