# The Windows programs' end-to-end cases share this: the Wine prefix and environment, the virtual
# display, waits that poll with a generous limit (nothing is timed), what is on the screen, clicks and
# keys, the registry, the Trash, and the helpers that act on the program from outside.
# Sourced by wine_e2e.sh; the cases are in the files beside it, one per theme.

# Wine's own tools (reg, wineboot) run 64-bit: the prefix has both halves, and HKCU is one view for both.
WINE_TOOLS=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
SKIP=77
SCREEN_W=1024
SCREEN_H=768

e2e_fail() { echo "FAIL: $*" >&2; exit 1; }
# A step that fails outside e2e_fail ends the script through set -e without a word: name it (in the script itself,
# not inside a command substitution, whose caller may well be checking it).
step_failed() {  # STATUS LINE COMMAND
  if [ "$BASH_SUBSHELL" -eq 0 ]; then echo "a step failed (status $1) at ${BASH_SOURCE[1]##*/}:$2: $3" >&2; fi
}
set -E
trap 'step_failed $? "$LINENO" "$BASH_COMMAND"' ERR

# A 32-bit loader runs only where binfmt_misc hands 32-bit x86 files to qemu: says why not, and skips.
require_loader() {
  [ -x "$WINE" ] || e2e_fail "no Wine loader $WINE: run tools/setup wine wine32"
  "$WINE" --version >/dev/null 2>&1 && return 0
  [ "$(od -An -tx1 -j4 -N1 "$WINE" | tr -d ' ')" = 01 ] || e2e_fail "$WINE does not run"
  local reason
  if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    reason="binfmt_misc is not mounted and could not be (not root, or no kernel support)"
  elif [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    reason="no binfmt_misc entry for qemu-i386 (tools/setup wine32 registers it when run as root)"
  else
    e2e_fail "$WINE does not run although qemu-i386 is registered with binfmt_misc"
  fi
  echo "SKIP: this machine cannot run 32-bit x86 programs: $reason"
  exit "$SKIP"
}

setup_environment() {
  WORKDIR=$(realpath -m "$1")
  mkdir -p "$WORKDIR/home" "$WORKDIR/screens"
  export WINEPREFIX="$WORKDIR/prefix"
  export HOME="$WORKDIR/home"
  export XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CONFIG_HOME="$HOME/.config"
  export XDG_CACHE_HOME="$HOME/.cache"
  # Wine maps Unix file names through the locale's character set: without a UTF-8 one a path
  # outside ASCII cannot be opened. A fresh machine or CI runner often sets no locale at all.
  export LC_ALL=C.UTF-8
  # Wine's errors (not its fixme notes) go to each case's log, which a failure prints.
  export WINEDEBUG=fixme-all
  # No Mono or Gecko install prompts when the prefix is made.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  TRASH="$XDG_DATA_HOME/Trash"
}

source "$(dirname "${BASH_SOURCE[0]}")/../../support/virtual_desktop.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../support/window_layouts.sh"
# Wine's own tray window holds the icon: no tray host.
start_display() { vd_start --screen "${SCREEN_W}x${SCREEN_H}" || e2e_fail "no virtual display"; }

# Debian's Wine 8 does not load the faces of its data folder (fonts-wine's /usr/share/wine/fonts): without them a
# prefix has no Tahoma, and fontconfig's stand-in for Tahoma bold (Liberation Sans Bold) comes out in regular
# strokes. Copied into the prefix's Fonts folder, which Wine does read, they draw as Windows' own would.
install_wine_fonts() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" face
  mkdir -p "$fonts"
  for face in tahoma.ttf tahomabd.ttf; do
    [ -f "/usr/share/wine/fonts/$face" ] || e2e_fail "no /usr/share/wine/fonts/$face: run tools/setup wine"
    cp "/usr/share/wine/fonts/$face" "$fonts/"
  done
}

cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  vd_stop
}

# wait_for DESCRIPTION SECONDS COMMAND...: polls until COMMAND succeeds; fails with a screenshot when it never does.
wait_for() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      screenshot "failure-$CASE" || true
      wine_processes >&2 || true
      e2e_fail "$CASE: gave up waiting for: $what (screenshot in $WORKDIR/screens/failure-$CASE.png)"
    fi
    sleep 0.2
  done
}

screenshot() { import -window root "$WORKDIR/screens/$1.png"; }

# On a failure: which of this prefix's Wine processes (the program, the server, the emulator under it) are
# there, and what each is doing, to tell a hang of the program from one of Wine or qemu.
wine_processes() {
  local pid status=0
  echo "--- Wine's processes of this prefix (the program started last: ${PURGO_PID:-none})"
  for pid in $(ps -eo pid=,args= | awk '/wine|qemu|\.exe/ {print $1}'); do
    grep -qzx "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null || continue
    ps -o pid=,ppid=,stat=,etime=,wchan:24=,args= -p "$pid"
  done
  if [ -n "${PURGO_PID:-}" ] && ! e2e_running "$PURGO_PID"; then
    wait "$PURGO_PID" 2>/dev/null || status=$?
    echo "--- the program has ended, status $status"
  fi
  echo "--- the end of this case's Wine log"
  tail -n 40 "$WORKDIR/$CASE.wine.log" 2>/dev/null || true
}

# A window Wine has mapped but the program has not drawn yet is one colour (slow under emulation).
painted() { [ "$(import -window root -crop "$(window_geometry "$1")" +repage -format '%k' info:)" -gt 1 ]; }

# Screenshot of one window only, cut from the screen, once the program has drawn it.
window_screenshot() {
  local id=$1 name=$2 geometry
  wait_for "$name to be drawn" 30 painted "$id"
  geometry=$(window_geometry "$id")
  import -window root -crop "$geometry" +repage "$WORKDIR/screens/$name.png"
}

is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# "WxH+X+Y" of a window from xwininfo: the X window of a Wine window is its client area.
window_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print w "x" h "+" x "+" y}'
}

# Ids of the program's X windows of a client size, for every running instance.
program_windows() { xwininfo -root -tree | awk -v size="$1" -v name="\"$PROGRAM\"" 'index($0, name) && index($0, " " size "+") {print $1}'; }

# Prints the id of a shown window of the program with that client size; fails when none is shown.
shown_window() {
  local id
  for id in $(program_windows "$1"); do
    if is_viewable "$id"; then echo "$id"; return 0; fi
  done
  return 1
}
window_shown() { shown_window "$1" >/dev/null; }
window_hidden() { ! shown_window "$1" >/dev/null; }

shown_shell_windows() {
  local id
  for id in $(xwininfo -root -tree | awk '/"explorer.exe"/{print $1}'); do
    if is_viewable "$id"; then echo "$id"; fi
  done
}

tray_window() { xwininfo -root -tree | awk '/"Wine System Tray"/{print $1; exit}'; }
# Wine maps its tray window while it holds at least one icon.
tray_icon_shown() { local id; id=$(tray_window); [ -n "$id" ] && is_viewable "$id"; }
tray_icon_gone() { ! tray_icon_shown; }

# The first icon's centre in the tray window.
tray_icon_point() {
  local geometry x y
  geometry=$(window_geometry "$(tray_window)")
  x=${geometry#*+}; y=${x#*+}; x=${x%%+*}
  echo "$((x + 10)) $((y + 10))"
}

# Moves the pointer and waits until it is there (xdotool's --sync would wait for a move that never comes).
point_at() {  # X Y
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  [ "$X" = "$1" ] && [ "$Y" = "$2" ] && return 0
  xdotool mousemove --sync "$1" "$2"
  sleep 0.2
}

click_at() {  # X Y [BUTTON]
  point_at "$1" "$2"
  xdotool click "${3:-1}"
}

# Clicks a point given in pixels from the window's client-area corner.
click_in() {  # WINDOW X Y
  local geometry x y
  geometry=$(window_geometry "$1")
  x=${geometry#*+}; y=${x#*+}; x=${x%%+*}
  click_at $((x + $2)) $((y + $3))
}

click_tray_icon() { local point; point=$(tray_icon_point); click_at ${point% *} ${point#* } "$1"; }

# Keys go where the pointer is (no window manager gives out the focus): point at the window, then type.
keys_to() {  # WINDOW KEY...
  local window=$1
  shift
  local geometry x y
  geometry=$(window_geometry "$window")
  x=${geometry#*+}; y=${x#*+}; x=${x%%+*}
  point_at $((x + 5)) $((y + 5))
  xdotool key "$@"
}

registry_value() {  # KEY -> the stored text, or nothing
  "$WINE_TOOLS" reg query 'HKCU\Software\Purgo\Preferences' /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v key="$1" '$1 == key && $2 == "REG_SZ" {print $3}'
}
registry_is() { [ "$(registry_value "$1")" = "$2" ]; }
set_preference() { "$WINE_TOOLS" reg add 'HKCU\Software\Purgo\Preferences' /v "$1" /t REG_SZ /d "$2" /f >/dev/null 2>&1; }

# Files only: Wine's shell leaves trashed folders in place when it empties the bin.
seed_trash() {
  local scratch="$WORKDIR/scratch"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo one >"$scratch/first.txt"
  echo two >"$scratch/second.txt"
  echo three >"$scratch/third file.txt"
  trash-put "$scratch/first.txt" "$scratch/second.txt" "$scratch/third file.txt"
  [ "$(ls -A "$TRASH/files" | wc -l)" -eq 3 ] || e2e_fail "$CASE: the trash was not seeded"
}
e2e_trash_empty() { [ -z "$(ls -A "$TRASH/files" 2>/dev/null)" ] && [ -z "$(ls -A "$TRASH/info" 2>/dev/null)" ]; }

PURGO_PID=""
e2e_start_purgo() {  # prints nothing; sets PURGO_PID (the last one started)
  "$WINE" "$EXE" >>"$WORKDIR/$CASE.wine.log" 2>&1 &
  PURGO_PID=$!
}
e2e_running() { kill -0 "$1" 2>/dev/null; }
e2e_ended() { ! e2e_running "$1"; }

expect_size() {  # WINDOW WxH
  local geometry
  geometry=$(window_geometry "$1")
  [ "${geometry%%+*}" = "$2" ] || e2e_fail "$CASE: client area is ${geometry%%+*}, expected $2"
}

expect_centred() {  # WINDOW
  local geometry w h x y
  geometry=$(window_geometry "$1")
  w=${geometry%%x*}; h=${geometry#*x}; h=${h%%+*}
  x=${geometry#*+}; y=${x#*+}; x=${x%%+*}
  # The frame around the client area is a few pixels wider at the top: allow for it.
  [ $((2 * x + w - SCREEN_W)) -le 2 ] && [ $((2 * x + w - SCREEN_W)) -ge -2 ] || e2e_fail "$CASE: not centred across ($geometry)"
  [ $((2 * y + h - SCREEN_H)) -le 50 ] && [ $((2 * y + h - SCREEN_H)) -ge -50 ] || e2e_fail "$CASE: not centred down ($geometry)"
}

# Clicks a control of the options dialog by its name (Check1, Command2), where its layout puts it at 96 dpi.
e2e_click_control() {  # DIALOG CONTROL
  local point
  point=$(control_point "Form3.$2") || e2e_fail "$CASE: no control $2 in the options dialog"
  click_in "$1" $point
}

# The client sizes of the three windows at 96 dpi, which tell them apart (all three are titled Purgo).
SPLASH=$(window_size Form1)
NOTICE=$(window_size Form2)
OPTIONS=$(window_size Form3)

# Starts the program, lets its splash go, then starts it again: FIRST and SECOND are their processes, and the
# second instance's options dialog is shown on return.
e2e_start_two_instances() {
  e2e_start_purgo
  FIRST=$PURGO_PID
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  e2e_start_purgo
  SECOND=$PURGO_PID
  wait_for "the second instance's dialog" 60 window_shown $OPTIONS
}

open_options() {
  click_tray_icon 3
  wait_for "the options dialog" 30 window_shown $OPTIONS
  shown_window $OPTIONS
}

# ---- helpers that act on the program as Windows, installers and other programs do ----

HELPERS_SOURCE="$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../wine_helpers"

# The mingw compiler for the program's processor, read from its file header, so helpers match it.
compiler_for_program() {
  local pe machine
  pe=$(od -An -tu4 -j 60 -N 4 "$EXE" | tr -d ' ')
  machine=$(od -An -tx2 -j $((pe + 4)) -N 2 "$EXE" | tr -d ' ')
  case "$machine" in
    8664) echo x86_64-w64-mingw32-gcc ;;
    014c) echo i686-w64-mingw32-gcc ;;
    *) e2e_fail "$CASE: unknown processor $machine in $EXE" ;;
  esac
}

# Builds the helpers of tests/win32/wine_helpers into WORKDIR/helpers-<compiler> once per compiler and source.
HELPERS=""
build_helpers() {
  local cc
  cc=$(compiler_for_program)
  HELPERS="$WORKDIR/helpers-${cc%%-*}"
  mkdir -p "$HELPERS"
  [ "$HELPERS/probe.exe" -nt "$HELPERS_SOURCE/probe.c" ] ||
    "$cc" -O2 -Wall -o "$HELPERS/probe.exe" "$HELPERS_SOURCE/probe.c" -ladvapi32 || e2e_fail "$CASE: probe.exe not built"
  [ "$HELPERS/stand-in/shell32.dll" -nt "$HELPERS_SOURCE/stand_in_shell.c" ] || {
    mkdir -p "$HELPERS/stand-in" "$HELPERS/stand-in-without-emptying"
    "$cc" -O2 -Wall -shared -Wl,--kill-at -o "$HELPERS/stand-in-without-emptying/shell32.dll" -DWITHOUT_EMPTYING \
      "$HELPERS_SOURCE/stand_in_shell.c" &&
      "$cc" -O2 -Wall -shared -Wl,--kill-at -o "$HELPERS/stand-in/shell32.dll" "$HELPERS_SOURCE/stand_in_shell.c"
  } || e2e_fail "$CASE: the stand-in shell32.dll not built"
  local name
  for name in version comctl32; do
    [ "$HELPERS/$name.dll" -nt "$HELPERS_SOURCE/planted_dll.c" ] ||
      "$cc" -O2 -Wall -shared -DPLANTED_NAME="\"$name\"" -o "$HELPERS/$name.dll" "$HELPERS_SOURCE/planted_dll.c" ||
      e2e_fail "$CASE: planted $name.dll not built"
  done
}

# probe send CLASS MESSAGE WPARAM LPARAM: prints the window's answer, or "none".
probe() { "$WINE" "$HELPERS/probe.exe" "$@" 2>>"$WORKDIR/$CASE.wine.log" | tr -d '\r'; }

WM_CLOSE=0x0010
WM_QUERYENDSESSION=0x0011
WM_ENDSESSION=0x0016
ENDSESSION_CLOSEAPP=0x1

# A copy of the program in a folder of its own (named by the argument), where a test can put things beside it.
program_in_folder() {  # FOLDER-NAME
  local folder="$WORKDIR/$CASE.folders/$1"
  rm -rf "$WORKDIR/$CASE.folders"
  mkdir -p "$folder"
  cp "$EXE" "$folder/"
  EXE="$folder/$(basename "$EXE")"
}

e2e_trash_count() { ls -A "$TRASH/files" 2>/dev/null | wc -l; }
