"""Emptying speed: the program's Trash engine against rm -rf, trash-empty and the desktops' own emptying (gio of
GNOME, ktrash5 of KDE) on identical scratch cans, on the root file system and on a journal-bound loop-mounted ext4."""

import os
import resource
import shutil
import statistics
import subprocess
import tempfile
import time

from harness import log, volume_cans_of
from measurement import mount_of
from run_group import RunGroup

ROOT, EXT4, FUSE = "root", "ext4", "fuse"
VOLUME_NAMES = {
    ROOT: "the root file system",
    EXT4: "a loop-mounted ext4 without discard",
    FUSE: "a slowed FUSE volume",
}
CASES = [
    # key, description, seeding options, volumes it runs on
    ("a", "100 trashed directories of 1,000 files + 1,000 trashed files (102,100 files, 1,100 .trashinfo)",
     ["--dirs", "100", "--files-per-dir", "1000", "--loose", "1000"], (ROOT, EXT4)),
    ("b", "one trashed directory 10,000 levels deep (10,000 directories, 1 file, 1 .trashinfo)",
     ["--depth", "10000"], (ROOT, EXT4)),
    ("c", "1,000 trashed directories of 1,000 files (1,000,000 files, 1,000 directories, 1,000 .trashinfo)",
     ["--dirs", "1000", "--files-per-dir", "1000"], (ROOT, EXT4)),
    # The can is nobody's, the trashed directory and its files root's, so every name fails. The work per name
    # must not grow with the names already left behind.
    ("d", "one trashed directory of 100,000 files that the user may not remove (every name stays; rm -rf as the "
     "same user for reference)",
     ["--dirs", "1", "--files-per-dir", "100000", "--can-owner", "65534"], (ROOT,)),
    ("e", "200,000 trashed files directly in files/ (200,000 .trashinfo)", ["--loose", "200000"], (ROOT, EXT4)),
    # On a FUSE passthrough whose every removal waits SLOW_DELAY_US first, like a slow network or USB volume: the
    # emptying must complete, and is timed against rm -rf on the same volume.
    ("f", "one trashed directory of 20,000 files on a volume whose removals are slowed (a FUSE passthrough "
     "that waits 1 ms before each unlink and rmdir)",
     ["--dirs", "1", "--files-per-dir", "20000"], (FUSE,)),
]
# "purgo" is the program's own path (a worker process per place); "purgo in-process" the engine called in one
# process, so that the cost of the workers shows beside it. gio and ktrash5 are what GNOME's and KDE's file
# managers run to empty the Trash.
CONTENDERS = ["purgo", "purgo in-process", "rm -rf", "trash-empty", "gio", "ktrash5"]
# The desktops' tools take minutes on the big cans: they run in the first repetitions only (--reps-desktop), and
# are stopped once they took DESKTOP_CAP times as long as rm -rf did in that repetition.
DESKTOP = ("gio", "ktrash5")
DESKTOP_CAP = 2
NOBODY = 65534
UNDELETABLE_FILES = 100000
SLOW_DELAY_US = 1000
SEED_THREADS = 8  # seeding is not timed; more threads only make the run shorter
POLL_SECONDS = 0.1  # how often gio's emptying is looked at: it goes on in gvfsd-trash after gio has returned


def processors_for(count):
    """The first count processors this run may use, as taskset takes them; "" for all of them (count 0 or more
    than there are)."""
    usable = sorted(os.sched_getaffinity(0))
    if count <= 0 or count >= len(usable):
        return ""
    return ",".join(str(cpu) for cpu in usable[:count])


def folder_is_empty(path):
    """True when path holds no entry (or is gone)."""
    try:
        with os.scandir(path) as entries:
            return next(entries, None) is None
    except FileNotFoundError:
        return True


class Emptying:
    def __init__(self, build, root, processors, seed_as_user=True):
        """Cans seeded and emptied under root, a folder that must not exist yet; every contender runs as user nobody
        on processors (a taskset list; "" for every processor). Without seed_as_user (a volume whose server
        makes every new file its own) the can is seeded as root and given to nobody after."""
        self.processors = processors
        self.seed_as_user = seed_as_user
        self.seed = os.path.join(build, "bench", "purgo_bench_seed")
        self.driver = os.path.join(build, "bench", "purgo_bench_empty")
        self.root = root
        self.home = os.path.join(self.root, "home")
        self.data = os.path.join(self.home, ".local", "share")
        self.can = os.path.join(self.data, "Trash")
        self.runtime = os.path.join(self.root, "runtime")
        self.mountinfo = os.path.join(self.root, "mountinfo")
        os.makedirs(self.data)
        os.makedirs(self.runtime)
        os.chmod(self.root, 0o755)
        for path in (self.runtime, self.home, os.path.join(self.home, ".local"), self.data):
            os.chown(path, NOBODY, NOBODY)
        os.chmod(self.runtime, 0o700)
        # The driver's only volume is the scratch folder itself (it holds no .Trash-$uid), so it walks the
        # program's volume code without ever reaching a real can.
        status = os.stat(self.root)
        with open(self.mountinfo, "w") as table:
            table.write("36 28 %d:%d / %s rw,relatime - %s scratch rw\n" % (
                os.major(status.st_dev), os.minor(status.st_dev), self.root, mount_of(self.root)[1]))
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_DATA_HOME": self.data,
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache"), "XDG_RUNTIME_DIR": self.runtime,
                    "LANG": "C.UTF-8"}

    def clear(self):
        if os.path.lexists(self.can):
            subprocess.run(["rm", "-rf", "--one-file-system", self.can], check=True)
        for cache in ("directorysizes",):
            if os.path.lexists(os.path.join(self.home, ".cache", cache)):
                os.unlink(os.path.join(self.home, ".cache", cache))

    def prepare(self, seed_options):
        self.clear()
        started = time.perf_counter()
        seeder = [self.seed, self.can] + seed_options + ["--threads", str(SEED_THREADS)]
        owned = "--can-owner" not in seed_options
        if owned and self.seed_as_user:
            seeder = self.as_user(seeder)  # everything the user's own, as trashed files are
        subprocess.run(seeder, check=True)
        if owned and not self.seed_as_user:
            subprocess.run(["chown", "-R", f"{NOBODY}:{NOBODY}", self.can], check=True)
        seeded = time.perf_counter() - started
        os.sync()
        return seeded

    @staticmethod
    def as_user(args):
        return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + args

    def prefix(self):
        """What every process of a contender runs under: the same processors, the same raised priority."""
        args = []
        if os.geteuid() == 0:
            # The machine is shared: a raised priority, the same for every contender, keeps its other work
            # from deciding the result.
            args += ["nice", "-n", "-10"]
        if self.processors:
            # The goals are set for 2 cores: on a larger machine every contender gets the same few.
            args += ["taskset", "-c", self.processors]
        return args

    def command(self, contender):
        if contender == "purgo":
            return [self.driver, self.root, self.home, self.mountinfo]
        if contender == "purgo in-process":
            return [self.driver, self.root, self.home, self.mountinfo, "--in-process"]
        if contender == "rm -rf":
            return ["rm", "-rf", os.path.join(self.can, "files"), os.path.join(self.can, "info")]
        if contender == "trash-empty":
            return ["trash-empty", "--trash-dir=" + self.can]
        if contender == "gio":
            return ["gio", "trash", "--empty"]
        return ["ktrash5", "--empty"]

    def left_over(self):
        count = 0
        for folder in ("files", "info", "expunged"):
            path = os.path.join(self.can, folder)
            if os.path.isdir(path):
                count += len(os.listdir(path))
        return count

    def emptied(self):
        return all(folder_is_empty(os.path.join(self.can, f)) for f in ("files", "info", "expunged"))

    def start_bus(self, group, env):
        """A session bus of the user's own in the run's group, as a desktop session has; its address."""
        bus = subprocess.Popen(self.prefix() + self.as_user(["dbus-daemon", "--session", "--nofork",
                                                             "--print-address=1"]),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True,
                               preexec_fn=group.enter)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("the session bus did not start")
        return bus, address

    def time_once(self, contender, key, cap=None):
        """{elapsed, cpu, peak_kb, ok, why}: wall seconds, CPU seconds of every process the contender ran,
        the sum of their peak resident memory; cap (seconds) stops a desktop tool that takes longer."""
        group = RunGroup()
        env = dict(self.env)
        bus = None
        log_file = tempfile.TemporaryFile(mode="w+")
        try:
            if contender in DESKTOP:
                bus, env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus(group, env)
                if contender == "gio":
                    # In a desktop session gvfsd and its trash back end already run and know the can.
                    subprocess.run(self.prefix() + self.as_user(["gio", "info", "trash:///"]), env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=group.enter)
            args = self.prefix() + self.as_user(self.command(contender))
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu_before = group.usage_seconds()
            group.start_sampling()
            started = time.perf_counter()
            process = subprocess.Popen(args, env=env, stdout=log_file, stderr=subprocess.STDOUT,
                                       preexec_fn=group.enter)
            stopped = False
            if cap is None:
                _, status, usage = os.wait4(process.pid, 0)
            else:
                status, usage = None, None
                while status is None:
                    pid, wait_status, wait_usage = os.wait4(process.pid, os.WNOHANG)
                    if pid:
                        status, usage = wait_status, wait_usage
                    elif time.perf_counter() - started > cap:
                        group.kill()
                        stopped = True
                    else:
                        time.sleep(0.01)
            process.returncode = os.waitstatus_to_exitcode(status)
            if contender == "gio" and process.returncode == 0 and not stopped:
                # gio returns once gvfsd-trash has moved each item into expunged/; the removal goes on there.
                while not self.emptied() and not stopped:
                    if cap is not None and time.perf_counter() - started > cap:
                        stopped = True
                        break
                    time.sleep(POLL_SECONDS)
            elapsed = time.perf_counter() - started
            group.stop_sampling()
            cpu_after = group.usage_seconds()
            if cpu_before is None:
                after = resource.getrusage(resource.RUSAGE_CHILDREN)
                cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
            else:
                cpu = cpu_after - cpu_before
            peak = group.peak_kb()
            names = sorted(set(group.names.values()))
        finally:
            group.remove()
            if bus is not None:
                bus.wait()
        left = self.left_over()
        ok = process.returncode == 0 and left == 0 and not stopped
        if key == "d":
            # Success is failing on every name, saying so, and keeping every file.
            stuck = os.path.join(self.can, "files", "dir0000000")
            left = len(os.listdir(stuck)) if os.path.isdir(stuck) else 0
            ok = process.returncode != 0 and left == UNDELETABLE_FILES
        why = ""
        if stopped:
            why = f"stopped after {cap:.0f} s ({DESKTOP_CAP}x rm -rf), {left} items left"
        elif not ok:
            log_file.seek(0)
            last = (log_file.read().strip().splitlines() or [""])[-1][:100]
            why = f"exit {process.returncode}, {left} items left: {last}"
        log_file.close()
        return {"elapsed": elapsed, "cpu": cpu, "peak_kb": peak, "ok": ok, "why": why, "stopped": stopped,
                "processes": names}


class RootVolume:
    """The scratch folder itself, on whatever holds it."""

    def __init__(self, scratch):
        self.point = scratch

    def __enter__(self):
        return self

    def __exit__(self, *_):
        pass


class LoopExt4:
    """An ext4 made for the run in an image file, on a loop device of its own, mounted without discard: every
    metadata change goes through its journal, as on a slower disk; freeing blocks trims nothing."""

    SIZE = "8G"
    INODES = "1500000"

    def __init__(self, scratch):
        self.image = os.path.join(scratch, "ext4.img")
        self.point = os.path.join(scratch, "ext4")
        self.device = None

    def __enter__(self):
        subprocess.run(["truncate", "-s", self.SIZE, self.image], check=True)
        # Inode tables and journal written now: a lazy initialisation would go on writing in the background
        # while the contenders are timed.
        subprocess.run(["mkfs.ext4", "-q", "-F", "-N", self.INODES,
                        "-E", "nodiscard,lazy_itable_init=0,lazy_journal_init=0", self.image], check=True)
        self.device = subprocess.run(["losetup", "-f", "--show", self.image], check=True, capture_output=True,
                                     text=True).stdout.strip()
        try:
            os.makedirs(self.point)
            subprocess.run(["mount", "-t", "ext4", "-o", "nodiscard", self.device, self.point], check=True)
        except (OSError, subprocess.CalledProcessError):
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        # The processes of the last run (a killed daemon) may take a moment to let go of the volume.
        for _ in range(100):
            if not os.path.ismount(self.point) or subprocess.run(["umount", self.point]).returncode == 0:
                break
            time.sleep(0.1)
        else:
            subprocess.run(["umount", "--lazy", self.point], check=True)
        if self.device:
            subprocess.run(["losetup", "-d", self.device], check=True)  # only the device made above
            self.device = None
        if os.path.exists(self.image):
            os.unlink(self.image)


class SlowVolume:
    """A FUSE passthrough to a scratch folder that waits SLOW_DELAY_US before every removal, mounted while in use."""

    def __init__(self, build, scratch):
        self.server = os.path.join(build, "bench", "purgo_bench_slow_fuse")
        self.backing = os.path.join(scratch, "slow-backing")
        self.point = os.path.join(scratch, "slow")

    def __enter__(self):
        os.makedirs(self.backing)
        os.makedirs(self.point)
        # The server returns once the volume is mounted and serves it in the background; others may enter it.
        subprocess.run([self.server, self.backing, self.point, str(SLOW_DELAY_US)], check=True)
        return self

    def __exit__(self, *_):
        subprocess.run(["fusermount3", "-u", self.point], check=True)


def can_run(key, volume, build):
    """Why case key cannot run on volume here, or None."""
    if os.geteuid() != 0:
        return "it needs root (to run the contenders as user nobody)"
    if volume == EXT4 and not shutil.which("losetup"):
        return "losetup is missing"
    if volume == FUSE:
        if not os.path.exists(os.path.join(build, "bench", "purgo_bench_slow_fuse")):
            return "purgo_bench_slow_fuse was not built (libfuse3-dev missing)"
        if not os.path.exists("/dev/fuse"):
            return "there is no /dev/fuse"
    return None


def contenders_for(key, volume):
    if key == "d":
        return ["purgo", "purgo in-process", "rm -rf"]
    if volume == FUSE:
        return ["purgo", "rm -rf"]
    if volume == EXT4 or key == "e":
        # What the workers cost shows on the smaller cans of the root file system; the run stays within 25 minutes.
        return [c for c in CONTENDERS if c != "purgo in-process"]
    return CONTENDERS


def desktop_why_not(contender, scratch):
    """Why a desktop tool may not run now, or None: it empties every can of its user on every mount."""
    if not shutil.which(contender):
        return f"{contender} is not installed (tools/setup bench)"
    foreign = [can for can in volume_cans_of(NOBODY) if not can.startswith(scratch + "/")]
    if foreign:
        return f"user nobody has a can outside the scratch folder ({foreign[0]}), which it would empty"
    return None


def run_emptying(build, scratch, reps, cases, processors, volumes, reps_desktop):
    """{(key, volume): figures} of every case asked for on every volume asked for."""
    results = {}
    os.chmod(scratch, 0o755)  # user nobody reaches the cans through it
    for volume in (ROOT, EXT4, FUSE):
        keys = [key for key, _, _, on in CASES if key in cases and volume in on and
                (volume == FUSE or volume in volumes)]
        if not keys:
            continue
        why_not = [why for why in (can_run(key, volume, build) for key in keys) if why]
        if why_not:
            log(f"emptying on {VOLUME_NAMES[volume]} skipped: {why_not[0]}")
            continue
        place = {ROOT: lambda: RootVolume(scratch), EXT4: lambda: LoopExt4(scratch),
                 FUSE: lambda: SlowVolume(build, scratch)}[volume]()
        with place:
            facts = mount_of(place.point)
            for key, description, seed_options, _ in CASES:
                if key not in keys:
                    continue
                bench = Emptying(build, os.path.join(place.point, "emptying-" + key), processors,
                                 seed_as_user=volume != FUSE)
                figures = run_case(bench, key, volume, description, seed_options, reps[volume][key],
                                   contenders_for(key, volume), reps_desktop, scratch)
                figures["volume"] = f"{facts[1]} on {facts[0]} ({facts[2]})"
                results[(key, volume)] = figures
                shutil.rmtree(bench.root, ignore_errors=True)
    return results


def run_case(bench, key, volume, description, seed_options, n, contenders, reps_desktop, scratch):
    """The figures of one case: each contender timed n times (the desktops' tools reps_desktop times, after the
    others), on a freshly seeded can each time."""
    fields = ("times", "cpus", "peaks", "failures")
    figures = {field: {c: [] for c in CONTENDERS} for field in fields}
    ratios = []  # purgo / rm -rf within each repetition
    skipped = {}
    seeds = []
    load = "%.1f" % os.getloadavg()[0]
    log(f"emptying ({key}) on {VOLUME_NAMES[volume]}: {description}, {n} repetitions, load {load}")
    fast = [c for c in contenders if c not in DESKTOP]
    for rep in range(n):
        order = fast[rep % len(fast):] + fast[:rep % len(fast)]
        if rep < reps_desktop:
            order += [c for c in contenders if c in DESKTOP]
        this_rep = {}
        for contender in order:
            cap = None
            if contender in DESKTOP:
                why = desktop_why_not(contender, scratch)
                if why:
                    skipped[contender] = why
                    continue
                rm = this_rep.get("rm -rf")
                cap = max(10.0, DESKTOP_CAP * rm) if rm else 600.0
            seeds.append(bench.prepare(seed_options))
            run = bench.time_once(contender, key, cap)
            log(f"  rep {rep + 1} {contender:16s} {run['elapsed']:8.3f} s  cpu {run['cpu']:7.3f} s  "
                f"peak {run['peak_kb'] / 1024:6.1f} MiB" + ("" if run["ok"] else "  FAILED: " + run["why"]))
            if run["ok"]:
                this_rep[contender] = run["elapsed"]
                figures["times"][contender].append(run["elapsed"])
                figures["cpus"][contender].append(run["cpu"])
                figures["peaks"][contender].append(run["peak_kb"])
            else:
                figures["failures"][contender].append(run["why"])
        if "purgo" in this_rep and "rm -rf" in this_rep:
            ratios.append(this_rep["purgo"] / this_rep["rm -rf"])
    bench.clear()
    figures.update({"description": description, "seed": statistics.median(seeds), "reps": n,
                    "contenders": contenders, "ratios": ratios, "skipped": skipped,
                    "load": f"{load} → {os.getloadavg()[0]:.1f}"})
    return figures
