"""The Windows program under Wine, beside a bare Win32 tray program (bench/tray_minimal_win32.cpp).

Both run in one Wine prefix made for the run, on the same Xvfb and tray host as the Linux programs; Wine
docks their icons into the tray host through XEmbed, so the same embed watcher times them. The prefix's
wineserver is kept running (`wineserver -p`) and a first, untimed start of the reference brings up Wine's
own helper processes, so neither program pays for them. Figures are of the program's own process: Wine's
server and helpers serve both alike.
"""

import os
import statistics
import subprocess
import time

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


class WinePrograms:
    def __init__(self, desktop, exe, reference):
        self.desktop = desktop
        self.exe = exe
        self.reference = reference
        home, env = desktop.fresh_home({})
        self.env = dict(env, WINEPREFIX=os.path.join(home, "wine"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")  # no Mono or Gecko install prompts
        self.server = None

    def start(self):
        boot = self.desktop.spawn([WINE, "wineboot", "--init"], as_user=True, env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        boot.wait(600)
        self.server = self.desktop.spawn([WINESERVER, "-p", "-f"], as_user=True, env=self.env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        process, seconds = self.launch(self.reference)
        self.desktop.end(process)
        if seconds is None:
            raise RuntimeError("the reference's icon never docked under Wine")

    def stop(self):
        subprocess.run([WINESERVER, "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.server:
            self.desktop.end(self.server)

    def launch(self, program, timeout=60):
        """Starts program under Wine; returns (process, seconds from start to embedded icon or None)."""
        watch = subprocess.Popen([self.desktop.watcher, self.desktop.host, str(timeout)], env=self.desktop.xenv,
                                 stdout=subprocess.PIPE, text=True)
        if watch.stdout.readline().strip() != "ready":
            raise RuntimeError("the embed watcher did not start")
        started = time.monotonic()
        process = self.desktop.spawn([WINE, program], as_user=True, env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        line = watch.stdout.readline().split()
        watch.wait()
        if len(line) == 3 and line[0] == "embedded":
            return process, float(line[2]) - started
        return process, None

    def end(self, process):
        self.desktop.end(process)
        time.sleep(1.0)  # the icon leaves the tray host and Wine's helpers settle


def run(desktop, exe, reference, reps, proc_cpu_seconds, proc_private_kb):
    if not os.path.exists(exe):
        return {"error": f"no Windows program at {exe} (tools/build-windows builds it)"}
    if not os.path.exists(reference):
        return {"error": f"no reference at {reference}"}
    if not os.path.exists(WINE):
        return {"error": "Wine is not installed (tools/setup wine)"}
    wine = WinePrograms(desktop, exe, reference)
    result = {"exe": os.path.basename(exe)}
    try:
        wine.start()
        # Side by side: both start together, both are sampled at 15 s, at 75 s and for memory.
        started = time.monotonic()
        ours, _ = wine.launch(exe)
        ref, _ = wine.launch(reference)
        time.sleep(max(0.0, started + 15 - time.monotonic()))
        cpu15 = {"purgo": proc_cpu_seconds(ours.pid), "reference": proc_cpu_seconds(ref.pid)}
        time.sleep(max(0.0, started + 75 - time.monotonic()))
        if ours.poll() is not None:
            return {"error": f"the Windows program ended after start (exit {ours.returncode})", **result}
        cpu75 = {"purgo": proc_cpu_seconds(ours.pid), "reference": proc_cpu_seconds(ref.pid)}
        result["startup_cpu"] = cpu15
        result["idle_cpu"] = {who: cpu75[who] - cpu15[who] for who in cpu15}
        result["memory"] = {"purgo": proc_private_kb(ours.pid), "reference": proc_private_kb(ref.pid)}
        wine.end(ours)
        wine.end(ref)

        times = {"purgo": [], "reference": []}
        failures = {"purgo": 0, "reference": 0}
        for rep in range(reps):
            for who in (["purgo", "reference"] if rep % 2 == 0 else ["reference", "purgo"]):
                process, seconds = wine.launch(exe if who == "purgo" else reference)
                wine.end(process)
                print(f"  wine rep {rep + 1} {who:9s} " + (f"{seconds:7.3f} s" if seconds is not None else "no icon"),
                      flush=True)
                if seconds is None:
                    failures[who] += 1
                else:
                    times[who].append(seconds)
        result["icon"] = (times, failures)
    except (RuntimeError, subprocess.TimeoutExpired) as error:
        result["error"] = str(error)
    finally:
        wine.stop()
    return result


def report_lines(result, reps):
    lines = ["", "### The Windows program under Wine", ""]
    if "error" in result:
        return lines + [f"Not measured: {result['error']}."]
    lines += [f"`{result['exe']}` (the 64-bit build; Debian's `wine64` runs it) under Wine 8 on the same Xvfb and "
              "`trayer`, beside `bench/tray_minimal_win32.cpp` (a window class, one `Shell_NotifyIconA(NIM_ADD)`, "
              "a message loop) built the same way. Default settings: the splash shows for 5 s, the icon stays. "
              "Figures are of each program's own process; Wine's server and helper processes serve both.", "",
              "| figure | purgo | reference | goal | |", "|---|---|---|---|---|"]
    cpu, idle = result["startup_cpu"], result["idle_cpu"]
    lines.append(f"| CPU in the first 15 s (utime+stime) | {cpu['purgo']:.2f} s | {cpu['reference']:.2f} s | | |")
    lines.append(f"| CPU in the next 60 s, resident | {idle['purgo']:.2f} s | {idle['reference']:.2f} s | 0 s | "
                 f"{'met' if idle['purgo'] <= 0.01 else 'MISSED'} |")
    mem = result["memory"]
    ours = mem["purgo"]["Private_Clean"] + mem["purgo"]["Private_Dirty"]
    ref = mem["reference"]["Private_Clean"] + mem["reference"]["Private_Dirty"]
    lines.append(f"| private memory (Private_Clean + Private_Dirty), side by side | {ours / 1024:.1f} MiB | "
                 f"{ref / 1024:.1f} MiB | ≤ 1.3x | {ours / ref:.2f}x {'met' if ours / ref <= 1.3 else 'MISSED'} |")
    lines.append(f"| of which Private_Dirty | {mem['purgo']['Private_Dirty'] / 1024:.1f} MiB | "
                 f"{mem['reference']['Private_Dirty'] / 1024:.1f} MiB | | "
                 f"{mem['purgo']['Private_Dirty'] / mem['reference']['Private_Dirty']:.2f}x |")
    times, failures = result["icon"]
    med = {w: statistics.median(times[w]) if times[w] else None for w in times}
    if med["purgo"] is not None and med["reference"] is not None:
        ratio = med["purgo"] / med["reference"]
        verdict = f"{ratio:.2f}x {'met' if ratio <= 1.3 else 'MISSED'}"
    else:
        verdict = "n/a"
    cell = {w: "failed" if med[w] is None else f"{med[w]:.3f} s" for w in med}
    lines.append(f"| time from start to icon embedded in trayer, median of {reps} alternating | {cell['purgo']} | "
                 f"{cell['reference']} | ≤ 1.3x | {verdict} |")
    lines += ["", "Time to icon under Wine, all runs (s): " + "; ".join(
        f"{w}: " + ", ".join(f"{t:.3f}" for t in times[w]) + (f" ({failures[w]} without icon)" if failures[w] else "")
        for w in times) + "."]
    return lines
