"""What the benchmarks measure: the machine, and a running process's CPU, wake-ups and memory from /proc."""

import datetime
import os
import platform
import re

CLK_TCK = os.sysconf("SC_CLK_TCK")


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


def proc_memory_kb(pid):
    """Private and resident kB of a process (the whole process: for purgo.exe that is qemu with Wine in it)."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            parts = line.split()
            if parts and parts[0].rstrip(":") in ("Rss", "Private_Clean", "Private_Dirty"):
                values[parts[0].rstrip(":")] = int(parts[1])
    return values["Private_Clean"] + values["Private_Dirty"], values["Rss"]
