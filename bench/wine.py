"""The two Windows programs under Wine on a virtual desktop of their own: start to icon and memory at rest."""

import os
import re
import subprocess
import time

from harness import Desktop, VirtualDesktop, log, run_quiet
from measurement import proc_memory_kb

# Each Windows program with the Wine loader that runs it; the 32-bit one runs under qemu-i386 (tools/setup wine32).
WINE_PROGRAMS = [("purgo.exe", "build-win32/purgo.exe", "/usr/lib/wine/wine"),
                 ("purgo64.exe", "build-win64/purgo64.exe", "/usr/lib/wine/wine64")]
WINE_TOOLS = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


def wine_tray_shown(env):
    """Wine maps its "Wine System Tray" window while it holds an icon."""
    tree = run_quiet(["xwininfo", "-root", "-tree"], env=env).stdout
    match = re.search(r"^\s*(0x[0-9a-f]+) \"Wine System Tray\"", tree, re.M)
    if not match:
        return False
    return "IsViewable" in run_quiet(["xwininfo", "-id", match.group(1)], env=env).stdout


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
    desktop = None
    result = {name: {"startup": [], "private": [], "rss": [], "failures": 0} for name, _, _ in WINE_PROGRAMS}
    try:
        desktop = VirtualDesktop()
        env = dict(os.environ, DISPLAY=desktop.display, WINEPREFIX=os.path.join(root, "prefix"),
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
        if desktop:
            desktop.stop()
    result["rest_seconds"] = rest_seconds
    return result
