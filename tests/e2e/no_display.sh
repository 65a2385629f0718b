#!/usr/bin/env bash
# Started where there is no graphical session (an ssh login, a cron job): one line that says so and which variable
# was missing, status 1, no abort; "--version" and "--help" print and end with status 0 all the same.
set -euo pipefail
PURGO=$(realpath "$1")
scratch=$(mktemp -d /tmp/purgo-no-display.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; echo "--- output" >&2; cat "$scratch/out" "$scratch/err" >&2; exit 1; }

# A user of its own, so that nothing the program might write lands outside the scratch folder.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" LC_ALL=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS

version=$(sed -n 's/^project(purgo VERSION \([0-9.]*\).*/\1/Ip' "$(dirname "$0")/../../CMakeLists.txt")

#      platform   arguments        status  standard output    standard error: the one line, or nothing
cases=("-          -                1       -                  ^Purgo needs a graphical session.*neither DISPLAY nor WAYLAND_DISPLAY is set$"
       "xcb        -                1       -                  ^Purgo needs a graphical session.*: DISPLAY is not set$"
       "wayland    -                1       -                  ^Purgo needs a graphical session.*: WAYLAND_DISPLAY is not set$"
       "-          --sync           1       -                  ^Purgo needs a graphical session.*neither DISPLAY nor WAYLAND_DISPLAY is set$"
       "-          --version        0       ^purgo_$version\$   -"
       "xcb        --help           0       ^Usage:_purgo       -"
       "-          --bogus,--help   0       ^Usage:_purgo       -")
for c in "${cases[@]}"; do
  read -r platform arguments status out err <<<"$c"
  args=()
  [ "$arguments" = - ] || IFS=, read -r -a args <<<"$arguments"
  env=()
  [ "$platform" = - ] || env=(QT_QPA_PLATFORM="$platform")
  got=0
  env "${env[@]}" timeout 60 "$PURGO" "${args[@]}" >"$scratch/out" 2>"$scratch/err" </dev/null || got=$?
  what="platform $platform, arguments $arguments"
  [ "$got" -eq "$status" ] || fail "$what: exit status $got, not $status"
  if [ "$out" = - ]; then
    [ ! -s "$scratch/out" ] || fail "$what: something on standard output"
  else
    head -n1 "$scratch/out" | grep -qE "${out//_/ }" || fail "$what: standard output does not start with ${out//_/ }"
  fi
  if [ "$err" = - ]; then
    [ ! -s "$scratch/err" ] || fail "$what: something on standard error"
  else
    [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "$what: not one line on standard error"
    grep -qE "$err" "$scratch/err" || fail "$what: standard error is not the one line expected"
  fi
  echo "no display, $what: ok" >&2
done
# Nothing of the program's was made: no settings, no lock.
[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "the runtime folder holds $(ls -A "$XDG_RUNTIME_DIR")"
[ ! -e "$XDG_CONFIG_HOME" ] || fail "a settings folder was made"
echo PASS
