#!/usr/bin/env bash
# The package in a minimal Debian 12 that has nothing else (debootstrap --variant=minbase):
# `apt-get install ./purgo_….deb` brings what it needs; purgo then starts there on Xvfb and docks
# its icon in trayer, writing nothing outside the user's folders; `apt-get purge` then removes every
# file the package installed and nothing else.
# Needs root (debootstrap, chroot, mounts) and the Debian mirror.
# Usage: package_chroot.sh PACKAGE.deb [BASE.tar.gz]  (the base system, built once into the tarball)
set -euo pipefail
deb=$(realpath "$1")
tarball=${2:-}
mirror=${PURGO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root"

root=$(mktemp -d /tmp/purgo-chroot.XXXXXX)
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# Building the base takes minutes; a copy of it is kept in the tarball and unpacked on later runs.
if [ -n "$tarball" ] && [ -s "$tarball" ]; then
  tar -xzf "$tarball" -C "$root" --numeric-owner || fail "unpacking $tarball"
else
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || { tail "$root.log"; fail "debootstrap"; }
  if [ -n "$tarball" ]; then
    tar -czf "$tarball.part" -C "$root" --numeric-owner . && mv "$tarball.part" "$tarball"
  fi
fi
rm -f "$root.log"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind /dev "$root/dev" && mounted+=("$root/dev")

inside() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
# Every file of the system, but for apt's and dpkg's own state, caches, logs and scratch space
# (the icon themes' caches too, which the themes' triggers rebuild or drop as icons come and go).
snapshot() {
  inside find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run -o -path /root \
    -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/cache -o -path /var/log \
    -o -path '/usr/share/icons/*/icon-theme.cache' \) -prune -o -print | sort
}

inside apt-get update -qq
cp "$deb" "$root/tmp/"
inside apt-get install -y -qq "/tmp/$(basename "$deb")" >/dev/null || fail "apt-get install ./$(basename "$deb")"
inside dpkg -L purgo | sort >"$root/tmp/files"
[ -x "$root/usr/bin/purgo" ] || fail "no /usr/bin/purgo after installing"
# The test's own tools, after the package: the package alone must have brought what it needs.
inside apt-get install -y -qq --no-install-recommends xvfb xauth trayer xdotool x11-utils >/dev/null
snapshot >"$root/tmp/installed"

# The display and tray host come from the helper every test uses, run inside the chroot.
cp "$(dirname "$0")/../support/virtual_desktop.sh" "$root/tmp/"
cat >"$root/tmp/run.sh" <<'RUN'
set -eu
export HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/runtime QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
until_ok() { i=0; until eval "$1" >/dev/null 2>&1; do i=$((i + 1)); [ $i -lt 600 ] || { echo "timed out: $1"; return 1; }; sleep 0.1; done; }
source /tmp/virtual_desktop.sh
trap vd_stop EXIT
vd_start --tray --screen 640x480
purgo >/tmp/purgo.log 2>&1 &
purgo_pid=$!
trap 'kill $purgo_pid 2>/dev/null || true; vd_stop' EXIT
panel=$(xdotool search --classname '^panel$' | head -n1)
until_ok "xwininfo -tree -id $panel | grep -q '(\"purgo\" \"Purgo\")'" || { cat /tmp/purgo.log; exit 1; }
echo "$DISPLAY" >/tmp/docked
# Held until the screenshot has been taken from outside (the display's abstract socket is shared).
until_ok 'test -e /tmp/shot-taken'
RUN
inside bash /tmp/run.sh &
runner=$!
for _ in $(seq 600); do [ -s "$root/tmp/docked" ] || ! kill -0 $runner 2>/dev/null && break; sleep 0.1; done
[ -s "$root/tmp/docked" ] || { wait $runner || true; fail "the icon did not dock in the chroot"; }
if [ -n "${E2E_ARTIFACTS:-}" ]; then
  import -display "$(cat "$root/tmp/docked")" -window root "$E2E_ARTIFACTS/chroot_tray.png" 2>/dev/null || true
fi
touch "$root/tmp/shot-taken"
wait $runner || fail "the run in the chroot failed"

snapshot >"$root/tmp/ran"
diff "$root/tmp/installed" "$root/tmp/ran" >&2 || fail "running the program changed the system outside the user's folders"

inside apt-get purge -y -qq purgo >/dev/null || fail "apt-get purge purgo"
snapshot >"$root/tmp/after"
while read -r f; do
  [ -d "$root$f" ] && continue
  [ ! -e "$root$f" ] && [ ! -L "$root$f" ] || fail "$f is left after the purge"
done <"$root/tmp/files"
added=$(comm -13 "$root/tmp/installed" "$root/tmp/after")
[ -z "$added" ] || fail "the purge added: $(head -5 <<<"$added")"
removed_elsewhere=$(comm -23 "$root/tmp/installed" "$root/tmp/after" | comm -23 - "$root/tmp/files")
[ -z "$removed_elsewhere" ] || fail "the purge removed files of others: $(head -5 <<<"$removed_elsewhere")"
echo PASS
