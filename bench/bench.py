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
import datetime
import os
import platform
import pwd
import re
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import bench_windows

CLK_TCK = os.sysconf("SC_CLK_TCK")

CASES = [
    # key, description, seeding options, repetitions option
    ("a", "100 trashed directories of 1,000 files + 1,000 trashed files (102,100 files, 1,100 .trashinfo)",
     ["--dirs", "100", "--files-per-dir", "1000", "--loose", "1000"]),
    ("b", "one trashed directory 10,000 levels deep (10,000 directories, 1 file, 1 .trashinfo)",
     ["--depth", "10000"]),
    ("c", "1,000 trashed directories of 1,000 files (1,000,000 files, 1,000 directories, 1,000 .trashinfo)",
     ["--dirs", "1000", "--files-per-dir", "1000"]),
    # Run as user nobody (root only): the can is nobody's, the trashed directory and its files root's, so
    # every name fails. The work per name must not grow with the names already left behind.
    ("d", "one trashed directory of 100,000 files that the user may not remove (every name stays; as user "
     "nobody, with rm -rf as nobody for reference)",
     ["--dirs", "1", "--files-per-dir", "100000", "--can-owner", "65534"]),
]
CONTENDERS = ["purgo", "rm -rf", "trash-empty"]
NOBODY = 65534
UNDELETABLE_FILES = 100000


def log(text):
    print(text, flush=True)


def run_quiet(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


# ---------------------------------------------------------------------------------------------- the machine

def mount_of(path):
    """(mount point, fs type, options) of the mount holding path, from our mountinfo."""
    real = os.path.realpath(path)
    best = None
    with open("/proc/self/mountinfo") as table:
        for line in table:
            left, right = line.split(" - ", 1)
            fields = left.split()
            point = fields[4].replace("\\040", " ")
            if real == point or real.startswith(point.rstrip("/") + "/"):
                if best is None or len(point) >= len(best[0]):
                    rest = right.split()
                    best = (point, rest[0], fields[5] + ";" + (rest[2] if len(rest) > 2 else ""))
    return best


def machine_facts(scratch):
    model = ""
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as info:
        mem_kb = int(info.readline().split()[1])
    point, fs_type, options = mount_of(scratch)
    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "cores": f"{os.cpu_count()} ({model})",
        "memory": f"{mem_kb / 1048576:.1f} GiB",
        "kernel": platform.release(),
        "scratch": f"{scratch}: {fs_type} on {point} ({options})",
        "load": "%.2f %.2f %.2f" % os.getloadavg(),
    }


# ---------------------------------------------------------------------------------------------- emptying

class Emptying:
    def __init__(self, build, scratch):
        self.seed = os.path.join(build, "bench", "purgo_bench_seed")
        self.driver = os.path.join(build, "bench", "purgo_bench_empty")
        self.root = os.path.join(scratch, "emptying")
        self.home = os.path.join(self.root, "home")
        self.data = os.path.join(self.home, ".local", "share")
        self.can = os.path.join(self.data, "Trash")
        self.mountinfo = os.path.join(self.root, "mountinfo")
        os.makedirs(self.data)
        # The driver's only volume is the scratch folder itself (it holds no .Trash-$uid), so it walks the
        # program's volume code without ever reaching a real can.
        status = os.stat(self.root)
        with open(self.mountinfo, "w") as table:
            table.write("36 28 %d:%d / %s rw,relatime - %s scratch rw\n" % (
                os.major(status.st_dev), os.minor(status.st_dev), self.root, mount_of(self.root)[1]))

    def clear(self):
        if os.path.lexists(self.can):
            subprocess.run(["rm", "-rf", "--one-file-system", self.can], check=True)

    def prepare(self, seed_options):
        self.clear()
        started = time.perf_counter()
        subprocess.run([self.seed, self.can] + seed_options, check=True)
        seeded = time.perf_counter() - started
        os.sync()
        return seeded

    def command(self, contender):
        if contender == "purgo":
            return [self.driver, self.root, self.home, self.mountinfo], None
        if contender == "rm -rf":
            return ["rm", "-rf", os.path.join(self.can, "files"), os.path.join(self.can, "info")], None
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.data)
        return ["trash-empty", "--trash-dir=" + self.can], env

    def left_over(self):
        count = 0
        for folder in ("files", "info"):
            path = os.path.join(self.can, folder)
            if os.path.isdir(path):
                count += len(os.listdir(path))
        return count

    def time_once(self, contender, key):
        """(wall seconds, CPU seconds user+system, success, why not)."""
        args, env = self.command(contender)
        if key == "d":
            args = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + args
        if os.geteuid() == 0:
            # The machine is shared: a raised priority, the same for every contender, keeps its other work
            # from deciding the result.
            args = ["nice", "-n", "-10"] + args
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        started = time.perf_counter()
        result = run_quiet(args, env=env)
        elapsed = time.perf_counter() - started
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
        left = self.left_over()
        ok = result.returncode == 0 and left == 0
        if key == "d":
            # Success is failing on every name, saying so, and keeping every file.
            stuck = os.path.join(self.can, "files", "dir0000000")
            left = len(os.listdir(stuck)) if os.path.isdir(stuck) else 0
            ok = result.returncode != 0 and left == UNDELETABLE_FILES
        why = ""
        if not ok:
            last = (result.stdout.strip().splitlines() or [""])[-1][:100]
            why = f"exit {result.returncode}, {left} items left: {last}"
        return elapsed, cpu, ok, why


def run_emptying(build, scratch, reps, cases):
    bench = Emptying(build, scratch)
    results = {}
    for key, description, seed_options in CASES:
        if key not in cases:
            continue
        contenders = CONTENDERS
        if key == "d":
            if os.geteuid() != 0:
                log("emptying (d) skipped: it needs root (a can of user nobody holding root's files)")
                continue
            contenders = ["purgo", "rm -rf"]
            os.chmod(scratch, 0o755)  # nobody reaches the can through it
        n = reps[key]
        times = {c: [] for c in CONTENDERS}
        cpus = {c: [] for c in CONTENDERS}
        failures = {c: [] for c in CONTENDERS}
        seeds = []
        load = "%.1f" % os.getloadavg()[0]
        log(f"emptying ({key}): {description}, {n} repetitions, load {load}")
        for rep in range(n):
            order = contenders[rep % len(contenders):] + contenders[:rep % len(contenders)]
            for contender in order:
                seeds.append(bench.prepare(seed_options))
                elapsed, cpu, ok, why = bench.time_once(contender, key)
                log(f"  rep {rep + 1} {contender:12s} {elapsed:8.3f} s  cpu {cpu:7.3f} s"
                    f"{'' if ok else '  FAILED: ' + why}")
                if ok:
                    times[contender].append(elapsed)
                    cpus[contender].append(cpu)
                else:
                    failures[contender].append(why)
        bench.clear()
        results[key] = {"description": description, "times": times, "cpus": cpus, "failures": failures,
                        "seed": statistics.median(seeds), "reps": n,
                        "load": f"{load} → {os.getloadavg()[0]:.1f}"}
    shutil.rmtree(bench.root, ignore_errors=True)
    return results


# ---------------------------------------------------------------------------------------------- the program

def proc_cpu_seconds(pid):
    """utime + stime of the whole process (all threads, and waited-for children), in seconds."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    utime, stime, cutime, cstime = (int(x) for x in fields[11:15])
    return (utime + stime + cutime + cstime) / CLK_TCK


def proc_run_ns(pid):
    """Run time of the process's live threads in nanoseconds (schedstat; finer than clock ticks)."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except OSError:
            pass
    return total


def proc_switches(pid):
    """{thread name/tid: voluntary + involuntary context switches} of the process's live threads."""
    counts = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as status:
                text = status.read()
        except OSError:
            continue
        name = re.search(r"^Name:\s*(.*)$", text, re.M).group(1)
        switches = sum(int(x) for x in re.findall(r"^(?:non)?voluntary_ctxt_switches:\s*(\d+)$", text, re.M))
        counts[f"{name}/{tid}"] = switches
    return counts


def proc_private_kb(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            parts = line.split()
            if parts[0] in ("Private_Clean:", "Private_Dirty:", "Rss:", "Pss:"):
                values[parts[0][:-1]] = int(parts[1])
    return values


class Desktop:
    """Xvfb with trayer as the tray host, and fresh scratch homes for the programs under test."""

    def __init__(self, scratch, purgo, minimal, watcher):
        self.scratch = scratch
        self.purgo = purgo
        self.minimal = minimal
        self.watcher = watcher
        self.processes = []
        self.homes = 0
        self.user = None
        if os.geteuid() == 0:
            self.user = pwd.getpwnam("nobody")
        self.uid = self.user.pw_uid if self.user else os.getuid()
        self.display = None
        self.host = None

    def spawn(self, args, as_user=False, **kwargs):
        if as_user and self.user:
            kwargs.update(user=self.user.pw_uid, group=self.user.pw_gid, extra_groups=[])
        process = subprocess.Popen(args, **kwargs)
        self.processes.append(process)
        return process

    def start(self):
        # The shared virtual desktop: Xvfb on a display it picks itself and trayer owning the tray; it stays
        # up while its standard input is open. --open: the programs run as another user connect too.
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "desktop", "virtual_desktop.sh")
        desktop = self.spawn(["bash", helper, "serve", "--tray", "--screen", "800x600", "--open"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = desktop.stdout.readline().strip()
        if not line.startswith("DISPLAY="):
            raise RuntimeError("the virtual desktop did not come up")
        self.display = line.split("=", 1)[1]
        self.xenv = dict(os.environ, DISPLAY=self.display)
        # A session bus of our own, as a desktop has: without one each Qt program would autolaunch a bus
        # (dbus-launch) on its first start, a cost no desktop session pays.
        bus_dir = os.path.join(self.scratch, "bus")
        os.makedirs(bus_dir)
        if self.user:
            os.chown(bus_dir, self.user.pw_uid, self.user.pw_gid)
        bus = os.path.join(bus_dir, "socket")
        self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus],
                   as_user=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for(lambda: os.path.exists(bus), 10, "dbus-daemon")
        self.bus = "unix:path=" + bus
        if not self.find_host():
            raise RuntimeError("no tray host window")

    def find_host(self):
        tree = run_quiet(["xwininfo", "-root", "-tree"], env=self.xenv).stdout
        match = re.search(r"^\s*(0x[0-9a-f]+) .*\(\"panel\" \"trayer\"\)", tree, re.M)
        self.host = match.group(1) if match else None
        return self.host is not None

    @staticmethod
    def wait_for(test, seconds, what):
        deadline = time.monotonic() + seconds
        while not test():
            if time.monotonic() > deadline:
                raise RuntimeError(f"{what} did not come up")
            time.sleep(0.05)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes = []

    def fresh_home(self, preferences):
        """A new home with its own config, data and runtime folders, owned by the user the programs run as."""
        self.homes += 1
        home = os.path.join(self.scratch, f"home{self.homes}")
        folders = {"HOME": home, "XDG_CONFIG_HOME": f"{home}/.config", "XDG_DATA_HOME": f"{home}/.local/share",
                   "XDG_CACHE_HOME": f"{home}/.cache", "XDG_RUNTIME_DIR": f"{home}/runtime"}
        for path in folders.values():
            os.makedirs(path, mode=0o700, exist_ok=True)
        os.makedirs(f"{home}/.config/Purgo")
        with open(f"{home}/.config/Purgo/Purgo.conf", "w") as conf:
            conf.write("[Preferences]\n" + "".join(f"{k}={v}\n" for k, v in preferences.items()))
        if self.user:
            for path, dirs, files in os.walk(home):
                for name in [path] + [os.path.join(path, f) for f in dirs + files]:
                    os.chown(name, self.user.pw_uid, self.user.pw_gid)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "XDG_", "QT_"))}
        env.update(folders, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8",
                   DBUS_SESSION_BUS_ADDRESS=self.bus)
        if self.user:
            env["USER"] = env["LOGNAME"] = self.user.pw_name
        return home, env

    def launch_and_wait_for_icon(self, program, env, timeout=30):
        """Starts program; returns (process, seconds from start to embedded icon or None, icon window)."""
        watch = subprocess.Popen([self.watcher, self.host, str(timeout)], env=self.xenv, stdout=subprocess.PIPE,
                                 text=True)
        if watch.stdout.readline().strip() != "ready":
            raise RuntimeError("the embed watcher did not start")
        started = time.monotonic()
        process = self.spawn([program], as_user=True, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        line = watch.stdout.readline().split()
        watch.wait()
        if len(line) == 3 and line[0] == "embedded":
            return process, float(line[2]) - started, line[1]
        return process, None, None

    def end(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if process in self.processes:
            self.processes.remove(process)

    def volume_cans_of_user(self):
        """Volume cans of the user the program runs as, on any mount: the program would empty these."""
        found = []
        with open("/proc/self/mountinfo") as table:
            for line in table:
                point = line.split()[4].replace("\\040", " ")
                for can in (f"{point.rstrip('/')}/.Trash-{self.uid}", f"{point.rstrip('/')}/.Trash/{self.uid}"):
                    if os.path.lexists(can):
                        found.append(can)
        return found


def start_up_and_idle(desktop):
    """CPU in the first 15 s and the next 60 s, wake-ups while resident, then memory beside the minimal program."""
    home, env = desktop.fresh_home({"Splash": 0, "Tray": 1, "Auto": 0, "Kibbo": 0})
    started = time.monotonic()
    process = desktop.spawn([desktop.purgo], as_user=True, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    result = {}
    minimal = None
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

        # Memory: both programs alive at the same moment, so the library pages they both use count as shared
        # for both. Measured apart, such pages count as private to whichever runs (or not, when some other
        # program of the machine happens to map them), which makes Private_Clean a matter of chance.
        _, minimal_env = desktop.fresh_home({})
        minimal, _, _ = desktop.launch_and_wait_for_icon(desktop.minimal, minimal_env)
        time.sleep(10)
        result["memory"] = proc_private_kb(process.pid)
        result["minimal_memory"] = proc_private_kb(minimal.pid)
        result["memory_by_mapping"] = private_by_mapping(process.pid)
        result["minimal_memory_by_mapping"] = private_by_mapping(minimal.pid)
    finally:
        desktop.end(process)
        if minimal:
            desktop.end(minimal)
    return result


def private_by_mapping(pid, top=8):
    """The mappings holding most private memory: [(kB, name)]."""
    totals = {}
    name = "[anon]"
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            fields = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                name = fields[5] if len(fields) > 5 else "[anon]"
            elif fields[0] in ("Private_Clean:", "Private_Dirty:"):
                totals[name] = totals.get(name, 0) + int(fields[1])
    return sorted(((kb, os.path.basename(n)) for n, kb in totals.items()), reverse=True)[:top]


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


# ---------------------------------------------------------------------------------------------- Wine

# Each Windows program with the Wine loader that runs it; the 32-bit one runs under qemu-i386 (tools/setup wine32).
WINE_PROGRAMS = [("purgo.exe", "build-win32/purgo.exe", "/usr/lib/wine/wine"),
                 ("purgo64.exe", "build-win64/purgo64.exe", "/usr/lib/wine/wine64")]
WINE_TOOLS = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


def start_xvfb(processes):
    """Starts Xvfb on a display it picks itself; returns the display name."""
    read_end, write_end = os.pipe()
    processes.append(subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                       "-nolisten", "tcp"], pass_fds=[write_end],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    os.close(write_end)
    number = b""
    while select.select([read_end], [], [], 30)[0]:
        chunk = os.read(read_end, 16)
        number += chunk
        if not chunk or number.endswith(b"\n"):
            break
    os.close(read_end)
    if not number.strip():
        raise RuntimeError("Xvfb did not come up")
    return ":" + number.decode().strip()


def wine_tray_shown(env):
    """Wine maps its "Wine System Tray" window while it holds an icon."""
    tree = run_quiet(["xwininfo", "-root", "-tree"], env=env).stdout
    match = re.search(r"^\s*(0x[0-9a-f]+) \"Wine System Tray\"", tree, re.M)
    if not match:
        return False
    return "IsViewable" in run_quiet(["xwininfo", "-id", match.group(1)], env=env).stdout


def proc_memory_kb(pid):
    """Private and resident kB of a process (the whole process: for purgo.exe that is qemu with Wine in it)."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            parts = line.split()
            if parts and parts[0].rstrip(":") in ("Rss", "Private_Clean", "Private_Dirty"):
                values[parts[0].rstrip(":")] = int(parts[1])
    return values["Private_Clean"] + values["Private_Dirty"], values["Rss"]


def run_wine(scratch, reps, rest_seconds=15):
    """Start-up to the tray icon and resting memory of both Windows programs under Wine 8 on Xvfb, with a
    fresh wineserver for every start. Splash=1 (no five-second splash), Tray=0 (the icon stays)."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    programs = [(name, os.path.join(top, path), loader) for name, path, loader in WINE_PROGRAMS]
    if not all(os.path.exists(path) and os.path.exists(loader) for _, path, loader in programs):
        return {"error": "the Windows programs (tools/build-windows) or Wine's two loaders "
                         "(tools/setup wine wine32) are missing"}
    if run_quiet(["/usr/lib/wine/wine", "--version"]).returncode != 0:
        return {"error": "32-bit programs do not run here (no binfmt_misc entry for qemu-i386)"}
    root = os.path.join(scratch, "wine")
    os.makedirs(os.path.join(root, "home"))
    processes = []
    result = {name: {"startup": [], "private": [], "rss": [], "failures": 0} for name, _, _ in WINE_PROGRAMS}
    try:
        env = dict(os.environ, DISPLAY=start_xvfb(processes), WINEPREFIX=os.path.join(root, "prefix"),
                   HOME=os.path.join(root, "home"), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        began = time.monotonic()
        run_quiet([WINE_TOOLS, "wineboot", "-i"], env=env)
        for key, value in (("Splash", "1"), ("Tray", "0"), ("Auto", "0"), ("Kibbo", "0")):
            run_quiet([WINE_TOOLS, "reg", "add", "HKCU\\Software\\Purgo\\Preferences", "/v", key, "/t", "REG_SZ",
                       "/d", value, "/f"], env=env)
        run_quiet([WINESERVER, "-w"], env=env)
        result["prefix_seconds"] = time.monotonic() - began
        for rep in range(reps):
            # The two alternate, their order turning each repetition.
            for name, path, loader in (programs if rep % 2 == 0 else programs[::-1]):
                figures = result[name]
                started = time.monotonic()
                program = subprocess.Popen([loader, path], env=env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                try:
                    Desktop.wait_for(lambda: wine_tray_shown(env), 120, f"the icon of {name}")
                    figures["startup"].append(time.monotonic() - started)
                    time.sleep(rest_seconds)
                    private, rss = proc_memory_kb(program.pid)
                    figures["private"].append(private)
                    figures["rss"].append(rss)
                except (RuntimeError, OSError, KeyError):
                    figures["failures"] += 1
                finally:
                    run_quiet([WINESERVER, "-k"], env=env)
                    run_quiet([WINESERVER, "-w"], env=env)
                    program.wait()
                log(f"  {name}: {figures}")
    except RuntimeError as error:
        return {"error": str(error)}
    finally:
        for process in processes:
            process.terminate()
            process.wait()
    result["rest_seconds"] = rest_seconds
    return result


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


# ---------------------------------------------------------------------------------------------- report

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
    for key in ("date", "cores", "memory", "kernel", "scratch", "load"):
        label = {"load": "load average at start", "scratch": "scratch folder"}.get(key, key)
        lines.append(f"| {label} | {facts[key]} |")
    lines += ["", "## 1. Emptying speed", "",
              "Wall-clock time of each whole process, median of the repetitions; the contenders alternate "
              "(their order rotates each repetition), every run gets a freshly seeded identical can, and `sync` "
              "runs before each timing. `purgo` is `bench/empty_can.cpp`: the program's own `trash::FindCans` "
              "+ `trash::EmptyCans`. `rm -rf` removes the can's `files` and `info`; `trash-empty` "
              f"(trash-cli {trash_cli_version()}) runs as `trash-empty --trash-dir=CAN`. "
              "The trashed files are empty (0 bytes): the scratch file system is mounted with `discard`, so "
              "freeing data blocks would time the virtual disk's TRIM rather than the emptying. "
              "The machine is shared: every contender runs at `nice -n -10` (when run as root), and the CPU "
              "times in the notes (unaffected by other load) show the work each contender does.", "",
              "| can | reps | seeding | purgo | rm -rf | trash-empty | purgo / rm -rf (goal ≤ 1.0 on a, c; ≤ 2.0 on d) "
              "| purgo / trash-empty (goal ≤ 0.8) |",
              "|---|---|---|---|---|---|---|---|"]
    notes = []
    for key, description, _ in CASES:
        if key not in emptying:
            continue
        case = emptying[key]
        med = {c: (statistics.median(case["times"][c]) if case["times"][c] else None) for c in CONTENDERS}
        rm_ratio, rm_goal = ratio_cell(med["purgo"], med["rm -rf"], {"a": 1.0, "c": 1.0, "d": 2.0}.get(key))
        te_ratio, te_goal = ratio_cell(med["purgo"], med["trash-empty"], 0.8)
        if med["trash-empty"] is None and med["purgo"] is not None:
            te_goal = "met (trash-empty fails)"
        if key == "d":
            te_ratio, te_goal = "n/a", ""
        purgo_cell = fmt_s(med["purgo"])
        if key == "b":
            purgo_cell += " (empties: " + ("yes" if med["purgo"] is not None and not case["failures"]["purgo"]
                                          else "NO") + ")"
        te_cell = "not run" if key == "d" else fmt_s(med["trash-empty"])
        lines.append(f"| ({key}) | {case['reps']} | {case['seed']:.1f} s | {purgo_cell} | {fmt_s(med['rm -rf'])} "
                     f"| {te_cell} | {rm_ratio} {rm_goal} | {te_ratio} {te_goal} |")
        notes.append(f"- ({key}) {description}. Load average {case['load']}. All times (s): " + "; ".join(
            f"{c}: " + ", ".join(f"{t:.2f}" for t in case["times"][c]) for c in CONTENDERS) +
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
        mem, ref_mem = start["memory"], start["minimal_memory"]
        ours = mem["Private_Clean"] + mem["Private_Dirty"]
        ref = ref_mem["Private_Clean"] + ref_mem["Private_Dirty"]
        dirty = mem["Private_Dirty"] / ref_mem["Private_Dirty"]
        rows += [
            f"| private memory (Private_Clean + Private_Dirty), both resident side by side | {ours / 1024:.1f} MiB | "
            f"{ref / 1024:.1f} MiB | ≤ 1.3x | {ours / ref:.2f}x {'met' if ours / ref <= 1.3 else 'MISSED'} |",
            f"| of which Private_Dirty | {mem['Private_Dirty'] / 1024:.1f} MiB | "
            f"{ref_mem['Private_Dirty'] / 1024:.1f} MiB | ≤ 1.15x | {dirty:.2f}x {'met' if dirty <= 1.15 else 'MISSED'} |",
        ]
    icon = program.get("icon")
    if icon:
        times, failures = icon
        ours = statistics.median(times["purgo"]) if times["purgo"] else None
        ref = statistics.median(times["minimal"]) if times["minimal"] else None
        ratio, goal = ratio_cell(ours, ref, 1.2)
        rows.append(f"| time from start to icon embedded in trayer, median of {args.reps_icon} alternating | "
                    f"{fmt_s(ours)} | {fmt_s(ref)} | ≤ 1.2x | {ratio}x {goal} |")
    lines += rows
    if start and "memory_by_mapping" in start:
        lines += ["", "Largest private mappings (kB): purgo " + ", ".join(
            f"{name} {kb}" for kb, name in start["memory_by_mapping"]) + "; reference " + ", ".join(
            f"{name} {kb}" for kb, name in start["minimal_memory_by_mapping"]) + "."]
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


def trash_cli_version():
    out = run_quiet(["dpkg-query", "-W", "-f=${Version}", "trash-cli"]).stdout.strip()
    return out or "unknown version"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="release build folder with the bench tools")
    parser.add_argument("--results", required=True, help="markdown file to write")
    parser.add_argument("--scratch-parent", default="/tmp", help="where the scratch folder goes")
    parser.add_argument("--reps", type=int, default=5, help="repetitions of emptying (a), (b) and (d)")
    # Each repetition of (c) seeds three million-file cans; three keep the whole run near 20 minutes.
    parser.add_argument("--reps-c", type=int, default=3, help="repetitions of emptying (c)")
    parser.add_argument("--reps-icon", type=int, default=5, help="repetitions of time to icon")
    parser.add_argument("--cases", default="abcd", help="which cans to empty, e.g. ab")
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
        log(f"scratch {facts['scratch']}; load {facts['load']}")
        emptying = {}
        program = {"error": f"skipped (--only {args.only})"}
        wine = {"error": f"skipped (--only {args.only})"}
        if args.only in (None, "emptying"):
            emptying = run_emptying(args.build, scratch, {"a": args.reps, "b": args.reps, "c": args.reps_c, "d": args.reps},
                                    args.cases)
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
