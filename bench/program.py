"""The program on a virtual desktop: start-up and idle cost, memory beside the bare tray program, time to
icon, and progress while it empties a large can."""

import os
import pwd
import re
import subprocess
import time

import bench_windows
from emptying import CASES
from harness import Desktop, log, run_quiet
from measurement import private_by_mapping, proc_cpu_seconds, proc_private_kb, proc_run_ns, proc_switches


def start_up_and_idle(desktop):
    """CPU in the first 15 s and the next 60 s, wake-ups while resident, then memory beside the minimal program."""
    home, env = desktop.fresh_home({"Splash": 0, "Tray": 1, "Auto": 0, "Kibbo": 0})
    started = time.monotonic()
    process = desktop.spawn([desktop.purgo], as_user=True, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    result = {}
    try:
        time.sleep(max(0.0, started + 15 - time.monotonic()))
        if process.poll() is not None:
            return {"error": f"purgo ended after start (exit {process.returncode})"}
        result["startup_cpu"] = proc_cpu_seconds(process.pid)
        run_15 = proc_run_ns(process.pid)
        switches_15 = proc_switches(process.pid)
        time.sleep(max(0.0, started + 75 - time.monotonic()))
        if process.poll() is not None:
            return {"error": f"purgo ended during the idle minute (exit {process.returncode})", **result}
        result["idle_cpu"] = proc_cpu_seconds(process.pid) - result["startup_cpu"]
        run_75 = proc_run_ns(process.pid)
        switches_75 = proc_switches(process.pid)
        # Live threads only: when the set changed, the finer figure would miss the threads that ended.
        result["startup_run"] = run_15 / 1e9
        result["idle_run"] = (run_75 - run_15) / 1e9 if switches_75.keys() == switches_15.keys() else None
        per_thread = {t: n - switches_15.get(t, 0) for t, n in switches_75.items()}
        result["idle_switches"] = sum(per_thread.values())
        result["idle_switch_threads"] = {t: n for t, n in per_thread.items() if n}
        result["threads"] = (len(switches_15), len(switches_75))
        result.update(memory_beside_reference(desktop, process))
    finally:
        desktop.end(process)
    return result


def memory_beside_reference(desktop, process):
    """Private memory of process and of the bare tray program started beside it, with the largest mappings."""
    # Both programs alive at the same moment, so the library pages they both use count as shared for both.
    # Measured apart, such pages count as private to whichever runs (or not, when some other program of the
    # machine happens to map them), which makes Private_Clean a matter of chance.
    _, minimal_env = desktop.fresh_home({})
    minimal, _, _ = desktop.launch_and_wait_for_icon(desktop.minimal, minimal_env)
    try:
        time.sleep(10)
        return {"memory": proc_private_kb(process.pid), "minimal_memory": proc_private_kb(minimal.pid),
                "memory_by_mapping": private_by_mapping(process.pid),
                "minimal_memory_by_mapping": private_by_mapping(minimal.pid)}
    finally:
        desktop.end(minimal)


def resident_memory(desktop):
    """Memory with the icon in the tray and no window ever shown (Splash=1 Tray=0), the state the program
    spends its day in and the reference's own, beside the bare tray program."""
    _, env = desktop.fresh_home({"Splash": 1, "Tray": 0, "Auto": 0, "Kibbo": 0})
    process, seconds, _ = desktop.launch_and_wait_for_icon(desktop.purgo, env)
    try:
        if seconds is None:
            return {"error": "the program's icon never appeared"}
        return memory_beside_reference(desktop, process)
    finally:
        desktop.end(process)


def time_to_icon(desktop, reps):
    times = {"purgo": [], "minimal": []}
    failures = {"purgo": 0, "minimal": 0}
    for rep in range(reps):
        order = ["purgo", "minimal"] if rep % 2 == 0 else ["minimal", "purgo"]
        for who in order:
            home, env = desktop.fresh_home({"Splash": 0, "Tray": 1, "Auto": 0, "Kibbo": 0})
            program = desktop.purgo if who == "purgo" else desktop.minimal
            process, seconds, _ = desktop.launch_and_wait_for_icon(program, env)
            desktop.end(process)
            log(f"  rep {rep + 1} {who:8s} " + (f"{seconds:7.3f} s" if seconds is not None else "no icon"))
            if seconds is None:
                failures[who] += 1
            else:
                times[who].append(seconds)
            time.sleep(0.5)  # let the tray host settle after the icon went away
    return times, failures


def top_level_windows(desktop):
    tree = run_quiet(["xwininfo", "-root", "-children"], env=desktop.xenv).stdout
    names = []
    for match in re.finditer(r"^\s*(0x[0-9a-f]+) \"([^\"]*)\": .*?(\d+)x(\d+)\+", tree, re.M):
        window, name, width, height = match.groups()
        state = run_quiet(["xwininfo", "-id", window], env=desktop.xenv).stdout
        if "IsViewable" in state and int(width) > 10 and int(height) > 10:
            names.append(f"{name} ({width}x{height})")
    return names


def progress_while_emptying(desktop, build, shots_dir):
    """Left-clicks the icon while can (c) is in the scratch home; screenshots while it empties."""
    home, env = desktop.fresh_home({"Splash": 1, "Tray": 0, "Auto": 0, "Kibbo": 0})
    can = os.path.join(home, ".local", "share", "Trash")
    cans = desktop.volume_cans_of_user()
    if cans:
        return {"error": "not clicked: a volume can of the program's user exists (" + ", ".join(cans) + ")"}
    seed = [os.path.join(build, "bench", "purgo_bench_seed"), can] + CASES[2][2]
    started = time.perf_counter()
    as_user = dict(user=desktop.user.pw_uid, group=desktop.user.pw_gid, extra_groups=[]) if desktop.user else {}
    subprocess.run(seed, check=True, **as_user)
    result = {"seed": time.perf_counter() - started}
    os.sync()
    process, seconds, icon = desktop.launch_and_wait_for_icon(desktop.purgo, env)
    try:
        if icon is None:
            return {"error": "the program's icon never appeared", **result}
        time.sleep(1.0)
        run_quiet(["xdotool", "mousemove", "--window", icon, "8", "8", "click", "1"], env=desktop.xenv)
        clicked = time.perf_counter()
        shots = []
        windows = []
        for delay in (1.5, 3.0):
            time.sleep(max(0.0, clicked + delay - time.perf_counter()))
            shot = os.path.join(shots_dir, f"shot{len(shots)}.png")
            run_quiet(["import", "-display", desktop.display, "-window", "root", shot])
            shots.append(shot)
            windows.append(top_level_windows(desktop))
        result["windows"] = windows
        if len(shots) == 2 and all(os.path.exists(s) for s in shots):
            diff = run_quiet(["compare", "-metric", "AE", shots[0], shots[1], "null:"]).stdout.strip()
            result["changed_pixels"] = diff
        # Wait for the can to be empty; give up once nothing has gone for a while (nothing is emptying it).
        files = os.path.join(can, "files")
        last_change, last_left = time.perf_counter(), None
        while True:
            left = len(os.listdir(files)) if os.path.isdir(files) else 0
            if left != last_left:
                last_change, last_left = time.perf_counter(), left
            if left == 0 or time.perf_counter() - last_change > 20:
                break
            time.sleep(0.2)
        result["emptied"] = left == 0
        result["empty_seconds"] = time.perf_counter() - clicked
        result["shots"] = shots
    finally:
        desktop.end(process)
    return result


def run_program(build, scratch, reps, shot_path, purgo=None, windows_build=None):
    purgo = purgo or os.path.join(build, "purgo")
    minimal = os.path.join(build, "bench", "purgo_bench_tray_minimal")
    watcher = os.path.join(build, "bench", "purgo_bench_embed_watch")
    if not os.path.exists(purgo):
        return {"error": f"no program at {purgo}: this build has no Linux back end yet"}
    root = os.path.join(scratch, "program")
    os.makedirs(root)
    os.chmod(scratch, 0o755)
    os.chmod(root, 0o755)
    desktop = Desktop(root, purgo, minimal, watcher)
    result = {"user": desktop.user.pw_name if desktop.user else pwd.getpwuid(os.getuid()).pw_name}
    try:
        try:
            desktop.start()
        except RuntimeError as error:
            return {"error": str(error)}
        log("start-up (15 s) and idle (60 s) of purgo, Splash=0 Tray=1")
        result["startup"] = start_up_and_idle(desktop)
        log("  " + ", ".join(f"{k}: {v}" for k, v in result["startup"].items() if "by_mapping" not in k))
        log("memory at rest with the icon resident, Splash=1 Tray=0, beside the bare tray program")
        result["resident"] = resident_memory(desktop)
        log("  " + ", ".join(f"{k}: {v}" for k, v in result["resident"].items() if "by_mapping" not in k))
        log(f"time to icon, {reps} repetitions each")
        result["icon"] = time_to_icon(desktop, reps)
        log("progress while emptying (c) through the program")
        shots = os.path.join(root, "shots")
        os.makedirs(shots)
        os.chown(shots, desktop.uid, -1)
        progress = progress_while_emptying(desktop, build, shots)
        if progress.get("shots"):
            # Shrink the first shot to a small palette picture; that keeps the committed file small.
            run_quiet(["convert", progress["shots"][0], "-colors", "64", shot_path])
            progress["saved"] = shot_path
        result["progress"] = progress
        log(f"  {progress}")
        if windows_build:
            log(f"the Windows program under Wine, beside the bare Win32 tray program; time to icon {reps} each")
            result["windows"] = bench_windows.run(
                desktop, os.path.join(windows_build, "purgo64.exe"),
                os.path.join(windows_build, "bench", "purgo_bench_tray_minimal.exe"), reps, proc_cpu_seconds,
                proc_private_kb)
            log("  " + ", ".join(f"{k}: {v}" for k, v in result["windows"].items()))
    finally:
        desktop.stop()
    return result
