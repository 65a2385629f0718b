"""What the benchmarks run in: a virtual desktop with a tray host and a session bus, scratch homes for
the programs under test (as user nobody when we are root), and starting, waiting for and ending programs."""

import os
import pwd
import re
import subprocess
import time


def log(text):
    print(text, flush=True)


def run_quiet(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


DESKTOP_HELPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support",
                              "virtual_desktop.sh")


class VirtualDesktop:
    """The virtual desktop the tests use too (tests/support/virtual_desktop.sh serve): Xvfb on a display it picks
    itself and, with --tray, trayer owning the tray. Up from construction (RuntimeError when it cannot start)
    until stop()."""

    def __init__(self, *options):
        self.process = subprocess.Popen(["bash", DESKTOP_HELPER, "serve", *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("DISPLAY="):
            self.stop()
            raise RuntimeError("the virtual desktop did not come up")
        self.display = line.split("=", 1)[1]

    def stop(self):
        """Closes the helper's standard input, on which it stops its tray host and server and exits."""
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                self.process.terminate()
                self.process.wait()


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
        self.virtual = None
        self.display = None
        self.host = None

    def spawn(self, args, as_user=False, **kwargs):
        if as_user and self.user:
            kwargs.update(user=self.user.pw_uid, group=self.user.pw_gid, extra_groups=[])
        process = subprocess.Popen(args, **kwargs)
        self.processes.append(process)
        return process

    def start(self):
        # --open: the programs run as another user connect too.
        self.virtual = VirtualDesktop("--tray", "--screen", "800x600", "--open")
        self.display = self.virtual.display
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
        for process in reversed(list(self.processes)):
            self.end(process)
        self.processes = []
        if self.virtual:
            self.virtual.stop()
            self.virtual = None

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
        return volume_cans_of(self.uid)


def volume_cans_of(uid):
    """The volume cans (.Trash-UID, .Trash/UID) of a user at any mount point this process sees."""
    found = []
    with open("/proc/self/mountinfo") as table:
        for line in table:
            point = line.split()[4].replace("\\040", " ")
            for can in (f"{point.rstrip('/')}/.Trash-{uid}", f"{point.rstrip('/')}/.Trash/{uid}"):
                if os.path.lexists(can):
                    found.append(can)
    return found
