"""One contender's run with everything it starts: its own cgroup (v2) for the CPU of all its processes, daemons
and helpers included, and its peak memory, sampled per process. (wait4's ru_maxrss cannot serve: it keeps the peak of the process from before its
exec, when it was a copy of this Python process.)"""

import os
import threading
import time

SAMPLE_SECONDS = 0.02


def cgroup2_root():
    """Mount point of the unified cgroup hierarchy, or None."""
    with open("/proc/self/mountinfo") as table:
        for line in table:
            left, right = line.split(" - ", 1)
            if right.split()[0] == "cgroup2":
                return left.split()[4]
    return None


def peak_rss_kb(pid):
    """VmHWM of a live process (the most resident memory it ever had), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class RunGroup:
    """A cgroup made for one run (under the unified hierarchy, when it can be written), which every process started
    with enter() as its preexec_fn joins with all it starts. cpu_seconds() counts all of them, those reparented
    to init included; the sampler keeps each member's peak resident memory (VmHWM, read every 20 ms: what a
    process gains in its last 20 ms is not seen). Without a writable hierarchy it counts only waited-for
    children (getrusage) and no memory."""

    _made = 0

    def __init__(self):
        root = cgroup2_root()
        RunGroup._made += 1
        self.path = None
        if root and os.geteuid() == 0:
            path = os.path.join(root, f"purgo-bench-{os.getpid()}-{RunGroup._made}")
            try:
                os.mkdir(path)
                self.path = path
            except OSError:
                self.path = None
        self.peaks = {}
        self.names = {}
        self._sampling = False
        self._thread = None

    def enter(self):
        """For preexec_fn: moves the new process into the group before it executes the contender."""
        if self.path:
            with open(os.path.join(self.path, "cgroup.procs"), "w") as procs:
                procs.write("0")

    def pids(self):
        if not self.path:
            return []
        with open(os.path.join(self.path, "cgroup.procs")) as procs:
            return [int(line) for line in procs if line.strip()]

    def usage_seconds(self):
        """CPU time (user + system) of every process that ever was in the group; None without a group."""
        if not self.path:
            return None
        with open(os.path.join(self.path, "cpu.stat")) as stat:
            for line in stat:
                key, value = line.split()
                if key == "usage_usec":
                    return int(value) / 1e6
        return None

    def _sample(self):
        while self._sampling:
            self.sample_once()
            time.sleep(SAMPLE_SECONDS)

    def sample_once(self):
        for pid in self.pids():
            kb = peak_rss_kb(pid)
            if kb is not None and kb >= self.peaks.get(pid, 0):
                self.peaks[pid] = kb
                if pid not in self.names:
                    try:
                        with open(f"/proc/{pid}/comm") as comm:
                            self.names[pid] = comm.read().strip()
                    except OSError:
                        pass

    def start_sampling(self):
        self.peaks = {}
        self._sampling = True
        self._thread = threading.Thread(target=self._sample, daemon=True)
        self._thread.start()

    def stop_sampling(self):
        self.sample_once()
        self._sampling = False
        if self._thread:
            self._thread.join()

    def peak_kb(self):
        """The sum of the peak resident memory of every process seen: the most they may have held at once."""
        return sum(self.peaks.values())

    def kill(self):
        """Ends every process left in the group (daemons the contender started) and waits until none is left."""
        if not self.path:
            return
        if self.pids():
            with open(os.path.join(self.path, "cgroup.kill"), "w") as kill:
                kill.write("1")
        deadline = time.monotonic() + 10
        while self.pids() and time.monotonic() < deadline:
            time.sleep(0.02)

    def remove(self):
        self.kill()
        if self.path:
            for _ in range(100):  # killed processes leave the group once they are gone entirely
                try:
                    os.rmdir(self.path)
                    break
                except OSError:
                    time.sleep(0.05)
            self.path = None
