"""Emptying speed: the program's Trash engine against rm -rf and trash-empty on identical scratch cans."""

import os
import resource
import shutil
import statistics
import subprocess
import time

from harness import log, run_quiet
from measurement import mount_of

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
    # On a FUSE passthrough whose every removal waits SLOW_DELAY_US first (root only), like a slow network or
    # USB volume: the emptying must complete, and is timed against rm -rf on the same volume.
    ("e", "one trashed directory of 20,000 files on a volume whose removals are slowed (a FUSE passthrough "
     "that waits 1 ms before each unlink and rmdir)",
     ["--dirs", "1", "--files-per-dir", "20000"]),
]
# "purgo" is the program's own path (a worker process per place); "purgo in-process" the engine called in one
# process, so that the cost of the workers shows beside it.
CONTENDERS = ["purgo", "purgo in-process", "rm -rf", "trash-empty"]
NOBODY = 65534
UNDELETABLE_FILES = 100000
SLOW_DELAY_US = 1000


def processors_for(count):
    """The first count processors this run may use, as taskset takes them; "" for all of them (count 0 or more
    than there are)."""
    usable = sorted(os.sched_getaffinity(0))
    if count <= 0 or count >= len(usable):
        return ""
    return ",".join(str(cpu) for cpu in usable[:count])


class Emptying:
    def __init__(self, build, root, processors):
        """Cans seeded and emptied under root, a folder that must not exist yet or be empty; the contenders run on
        processors (a taskset list; "" for every processor)."""
        self.processors = processors
        self.seed = os.path.join(build, "bench", "purgo_bench_seed")
        self.driver = os.path.join(build, "bench", "purgo_bench_empty")
        self.root = root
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
        if contender == "purgo in-process":
            return [self.driver, self.root, self.home, self.mountinfo, "--in-process"], None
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
        if self.processors:
            # The goals are set for 2 cores: on a larger machine every contender gets the same few.
            args = ["taskset", "-c", self.processors] + args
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


class SlowVolume:
    """A FUSE passthrough to a scratch folder that waits SLOW_DELAY_US before every removal, mounted while in use."""

    def __init__(self, build, scratch):
        self.server = os.path.join(build, "bench", "purgo_bench_slow_fuse")
        self.backing = os.path.join(scratch, "slow-backing")
        self.point = os.path.join(scratch, "slow")

    def __enter__(self):
        os.makedirs(self.backing)
        os.makedirs(self.point)
        # The server returns once the volume is mounted and serves it in the background.
        subprocess.run([self.server, self.backing, self.point, str(SLOW_DELAY_US)], check=True)
        return self

    def __exit__(self, *_):
        subprocess.run(["fusermount3", "-u", self.point], check=True)


def can_run(key, build):
    """Why case key cannot run here, or None."""
    if key == "d" and os.geteuid() != 0:
        return "it needs root (a can of user nobody holding root's files)"
    if key == "e":
        if os.geteuid() != 0:
            return "it needs root (a FUSE volume for user nobody's scratch is not set up)"
        if not os.path.exists(os.path.join(build, "bench", "purgo_bench_slow_fuse")):
            return "purgo_bench_slow_fuse was not built (libfuse3-dev missing)"
        if not os.path.exists("/dev/fuse"):
            return "there is no /dev/fuse"
    return None


def run_emptying(build, scratch, reps, cases, processors):
    results = {}
    for key, description, seed_options in CASES:
        if key not in cases:
            continue
        why_not = can_run(key, build)
        if why_not:
            log(f"emptying ({key}) skipped: {why_not}")
            continue
        if key == "e":
            with SlowVolume(build, scratch) as volume:
                bench = Emptying(build, os.path.join(volume.point, "emptying"), processors)
                results[key] = run_case(bench, key, description, seed_options, reps[key], ["purgo", "rm -rf"])
            continue
        contenders = CONTENDERS
        if key == "d":
            contenders = ["purgo", "purgo in-process", "rm -rf"]
            os.chmod(scratch, 0o755)  # nobody reaches the can through it
        bench = Emptying(build, os.path.join(scratch, "emptying-" + key), processors)
        results[key] = run_case(bench, key, description, seed_options, reps[key], contenders)
        shutil.rmtree(bench.root, ignore_errors=True)
    return results


def run_case(bench, key, description, seed_options, n, contenders):
    """The figures of one case: each contender timed n times, on a freshly seeded can each time."""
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
    return {"description": description, "times": times, "cpus": cpus, "failures": failures,
            "seed": statistics.median(seeds), "reps": n, "contenders": contenders,
            "load": f"{load} → {os.getloadavg()[0]:.1f}"}
