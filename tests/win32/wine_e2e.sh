#!/usr/bin/env bash
# End-to-end tests of the Windows programs under Wine on a virtual X screen, driven like a
# user with xdotool; Wine's own "Wine System Tray" window holds the icon (no desktop runs).
# purgo64.exe runs with Wine's 64-bit loader; purgo.exe with its 32-bit loader, whose
# process qemu-i386-static runs through binfmt_misc (tools/setup wine32).
#
# Usage: wine_e2e.sh prepare LOADER WORKDIR      creates the Wine prefix shared by the cases
#        wine_e2e.sh CASE EXE LOADER WORKDIR     runs one case (see the case_ functions below)
# LOADER: /usr/lib/wine/wine64 or /usr/lib/wine/wine. Exit status 77: the loader cannot run here.
#
# Every wait polls with a generous limit; nothing is timed. Screenshots of the windows
# are left in WORKDIR/screens for a person to look at.
set -euo pipefail

# Wine's own tools (reg, wineboot) run 64-bit: the prefix has both halves, and HKCU is one view for both.
WINE_TOOLS=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
SKIP=77
SCREEN_W=1024
SCREEN_H=768

die() { echo "FAIL: $*" >&2; exit 1; }

# A 32-bit loader runs only where binfmt_misc hands 32-bit x86 files to qemu: says why not, and skips.
require_loader() {
  [ -x "$WINE" ] || die "no Wine loader $WINE: run tools/setup wine wine32"
  "$WINE" --version >/dev/null 2>&1 && return 0
  [ "$(od -An -tx1 -j4 -N1 "$WINE" | tr -d ' ')" = 01 ] || die "$WINE does not run"
  local reason
  if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    reason="binfmt_misc is not mounted and could not be (not root, or no kernel support)"
  elif [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    reason="no binfmt_misc entry for qemu-i386 (tools/setup wine32 registers it when run as root)"
  else
    die "$WINE does not run although qemu-i386 is registered with binfmt_misc"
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
  # Wine's errors (not its fixme notes) go to each case's log, which a failure prints.
  export WINEDEBUG=fixme-all
  # No Mono or Gecko install prompts when the prefix is made.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  TRASH="$XDG_DATA_HOME/Trash"
}

source "$(dirname "${BASH_SOURCE[0]}")/../desktop/virtual_desktop.sh"
# Wine's own tray window holds the icon: no tray host.
start_display() { vd_start --screen "${SCREEN_W}x${SCREEN_H}" || die "no virtual display"; }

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
      die "$CASE: gave up waiting for: $what (screenshot in $WORKDIR/screens/failure-$CASE.png)"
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
  if [ -n "${PURGO_PID:-}" ] && ! running "$PURGO_PID"; then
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
  [ "$(ls -A "$TRASH/files" | wc -l)" -eq 3 ] || die "$CASE: the trash was not seeded"
}
trash_empty() { [ -z "$(ls -A "$TRASH/files" 2>/dev/null)" ] && [ -z "$(ls -A "$TRASH/info" 2>/dev/null)" ]; }

PURGO_PID=""
start_purgo() {  # prints nothing; sets PURGO_PID (the last one started)
  "$WINE" "$EXE" >>"$WORKDIR/$CASE.wine.log" 2>&1 &
  PURGO_PID=$!
}
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }

expect_size() {  # WINDOW WxH
  local geometry
  geometry=$(window_geometry "$1")
  [ "${geometry%%+*}" = "$2" ] || die "$CASE: client area is ${geometry%%+*}, expected $2"
}

expect_centred() {  # WINDOW
  local geometry w h x y
  geometry=$(window_geometry "$1")
  w=${geometry%%x*}; h=${geometry#*x}; h=${h%%+*}
  x=${geometry#*+}; y=${x#*+}; x=${x%%+*}
  # The frame around the client area is a few pixels wider at the top: allow for it.
  [ $((2 * x + w - SCREEN_W)) -le 2 ] && [ $((2 * x + w - SCREEN_W)) -ge -2 ] || die "$CASE: not centred across ($geometry)"
  [ $((2 * y + h - SCREEN_H)) -le 50 ] && [ $((2 * y + h - SCREEN_H)) -ge -50 ] || die "$CASE: not centred down ($geometry)"
}

# Layout points of the options dialog at 96 dpi, in client pixels: inside each check box, the centre of each button.
declare -A POINT=(
  [Check1]="25 40" [Check2]="25 64" [Check3]="25 88" [Check5]="25 112"
  [Command1]="58 192" [Command2]="162 192" [Command3]="266 192"
)
click_control() { click_in "$1" ${POINT[$2]}; }

SPLASH=312x218
NOTICE=327x142
OPTIONS=327x213

open_options() {
  click_tray_icon 3
  wait_for "the options dialog" 30 window_shown $OPTIONS
  shown_window $OPTIONS
}

# ---- cases ----

case_splash_and_tray_icon() {
  start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  local splash
  splash=$(shown_window $SPLASH)
  expect_size "$splash" $SPLASH
  expect_centred "$splash"
  window_screenshot "$splash" splash
  wait_for "the tray icon" 30 tray_icon_shown
  # The tip: a tooltip window of the shell, wide enough for the 55 characters, under the pointer.
  local point before
  point=$(tray_icon_point)
  before=$(shown_shell_windows)
  point_at ${point% *} ${point#* }
  tooltip_shown() {
    local id w
    for id in $(xwininfo -root -tree | awk '/"explorer.exe"/{print $1}'); do
      grep -qx "$id" <<<"$before" && continue
      is_viewable "$id" || continue
      w=$(window_geometry "$id"); w=${w%%x*}
      [ "$w" -ge 200 ] && [ "$w" -le 450 ] && return 0
    done
    return 1
  }
  wait_for "the tray icon's tip" 30 tooltip_shown
  screenshot tray-tip
  wait_for "the splash to hide after its five seconds" 60 window_hidden $SPLASH
  running "$PURGO_PID" || die "$CASE: the program ended after the splash"
  tray_icon_shown || die "$CASE: the icon went away with the splash"
}

case_left_click_empties_the_bin() {
  seed_trash
  start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  # The notice is made at its first showing and may be up for a moment only: the map and unmap events of every
  # top-level window are recorded instead of polled, and the notice's own picked out afterwards.
  xev -root -event substructure >"$WORKDIR/$CASE.xev.log" 2>&1 &
  local xev_pid=$!
  sleep 0.5
  click_tray_icon 1
  wait_for "the bin to be emptied" 60 trash_empty
  notice_made() { [ -n "$(program_windows $NOTICE)" ]; }
  wait_for "the notice window to be made" 30 notice_made
  local notice
  notice=$(program_windows $NOTICE | head -n1)
  # xev prints each event's kind on one line and the window it concerns on the next.
  notice_events() {
    awk -v id="window $notice," '/^[A-Za-z]+ event/ {kind = $1} index($0, id) && kind ~ /^(Map|Unmap)Notify$/ {print kind}' \
      "$WORKDIR/$CASE.xev.log"
  }
  notice_shown_and_hidden() { notice_events | grep -qx MapNotify && notice_events | grep -qx UnmapNotify; }
  wait_for "the notice window to be shown, then hidden" 30 notice_shown_and_hidden
  wait_for "the notice window to stay hidden" 30 window_hidden $NOTICE
  kill "$xev_pid" 2>/dev/null || true
  expect_size "$notice" $NOTICE
  running "$PURGO_PID" || die "$CASE: the program ended"
  [ -z "$(trash-list 2>/dev/null)" ] || die "$CASE: trash-list still lists items"
}

case_options_write_the_registry_at_once() {
  # A value that is not text reads as missing: Check2 starts unticked, so its first click stores 1.
  "$WINE_TOOLS" reg add 'HKCU\Software\Purgo\Preferences' /v Kibbo /t REG_DWORD /d 1 /f >/dev/null 2>&1
  start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  local dialog
  dialog=$(open_options)
  expect_size "$dialog" $OPTIONS
  expect_centred "$dialog"
  window_screenshot "$dialog" options
  local box key
  for box in Check1:Auto Check2:Kibbo Check3:Splash; do
    key=${box#*:}
    click_control "$dialog" "${box%%:*}"
    wait_for "$key stored as 1" 30 registry_is "$key" 1
    click_control "$dialog" "${box%%:*}"
    wait_for "$key stored as 0" 30 registry_is "$key" 0
  done
  window_screenshot "$dialog" options-after-clicks
  # "Hide system tray icon" removes and restores the icon at once.
  click_control "$dialog" Check5
  wait_for "Tray stored as 1" 30 registry_is Tray 1
  wait_for "the icon to go" 30 tray_icon_gone
  click_control "$dialog" Check5
  wait_for "Tray stored as 0" 30 registry_is Tray 0
  wait_for "the icon to come back" 30 tray_icon_shown
  # Enter presses the default button, DONE.
  keys_to "$dialog" Return
  wait_for "DONE (Enter) to hide the dialog" 30 window_hidden $OPTIONS
  dialog=$(open_options)
  click_control "$dialog" Command2
  wait_for "DONE to hide the dialog" 30 window_hidden $OPTIONS
  running "$PURGO_PID" || die "$CASE: the program ended"
}

case_options_keyboard() {
  start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  local dialog
  dialog=$(open_options)
  # The focus starts on DONE; the tab order goes on to "&Unload Purgo", then to the first check box.
  keys_to "$dialog" Tab Tab space
  wait_for "Auto stored as 1 from the keyboard" 30 registry_is Auto 1
  # Esc does nothing: the dialog stays, with the focus where it was.
  xdotool key Escape
  xdotool key space
  wait_for "Auto stored as 0 after Esc" 30 registry_is Auto 0
  window_shown $OPTIONS || die "$CASE: Esc closed the dialog"
  # Enter presses the default button even while a check box has the focus.
  xdotool key Return
  wait_for "Enter to press DONE" 30 window_hidden $OPTIONS
  # Alt+D presses "&DONE".
  dialog=$(open_options)
  keys_to "$dialog" alt+d
  wait_for "Alt+D to press DONE" 30 window_hidden $OPTIONS
  running "$PURGO_PID" || die "$CASE: the program ended"
}

case_second_instance_shows_only_the_dialog() {
  start_purgo
  local first=$PURGO_PID
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  start_purgo
  local second=$PURGO_PID
  wait_for "the second instance's dialog" 60 window_shown $OPTIONS
  local dialog
  dialog=$(shown_window $OPTIONS)
  window_screenshot "$dialog" second-instance
  # "&Unload Purgo" is disabled: a click on it changes nothing, so DONE is still there to end the process.
  # (Were it enabled, its question would be up instead, and the process would not end on DONE.)
  click_control "$dialog" Command3
  sleep 1
  click_control "$dialog" Command2
  wait_for "the second instance to end on DONE" 60 ended "$second"
  running "$first" || die "$CASE: the first instance ended too"
  tray_icon_shown || die "$CASE: the first instance's icon went away"
}

case_unload_with_auto_empties_and_ends() {
  set_preference Auto 1
  seed_trash
  start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  local dialog
  dialog=$(open_options)
  window_screenshot "$dialog" options-auto-ticked
  click_control "$dialog" Command3
  # The question: a window of the program that is none of the three.
  question_window() {
    local id
    for id in $(xwininfo -root -tree | awk -v name="\"$PROGRAM\"" 'index($0, name) {print $1}'); do
      is_viewable "$id" || continue
      case "$(window_geometry "$id")" in $SPLASH+* | $NOTICE+* | $OPTIONS+*) continue ;; esac
      QUESTION=$id
      return 0
    done
    return 1
  }
  wait_for "the unload question" 30 question_window
  window_screenshot "$QUESTION" unload-question
  window_hidden $OPTIONS || die "$CASE: the dialog stays up during the question"
  # No: the dialog comes back and nothing ends.
  keys_to "$QUESTION" n
  wait_for "the dialog back after No" 30 window_shown $OPTIONS
  running "$PURGO_PID" || die "$CASE: No ended the program"
  [ "$(ls -A "$TRASH/files" | wc -l)" -eq 3 ] || die "$CASE: No emptied the bin"
  dialog=$(shown_window $OPTIONS)
  # Yes (the default button, Enter): Goodbye empties the bin, deletes the icon and ends.
  keys_to "$dialog" alt+u
  wait_for "the unload question again" 30 question_window
  keys_to "$QUESTION" Return
  wait_for "the program to end" 60 ended "$PURGO_PID"
  trash_empty || die "$CASE: the bin was not emptied at unload"
  wait_for "the icon to go with the program" 30 tray_icon_gone
}

case_session_end_unloads_the_splash_window() {
  set_preference Auto 1
  seed_trash
  start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  "$WINE_TOOLS" wineboot --end-session --shutdown >/dev/null 2>&1
  wait_for "the program to end with the session" 60 ended "$PURGO_PID"
  trash_empty || die "$CASE: the bin was not emptied at the session's end"
}

# Wine's browser launcher is pointed at a recorder, so the address the shell was asked to open is known.
record_opened_pages() {
  OPENED="$WORKDIR/$CASE.opened"
  rm -f "$OPENED"
  printf '#!/bin/sh\necho "$*" >>"%s"\n' "$OPENED" >"$WORKDIR/record-page"
  chmod +x "$WORKDIR/record-page"
  "$WINE_TOOLS" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$WORKDIR/record-page" /f >/dev/null 2>&1
}
page_opened() { grep -q '/PRG_Index\.htm' "$OPENED" 2>/dev/null; }

case_splash_picture_and_link_open_the_web_page() {
  record_opened_pages
  start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  # The splash picture, away from the icon box that lies over its top-left corner.
  click_in "$(shown_window $SPLASH)" 200 120
  wait_for "the splash to hide at the click" 30 window_hidden $SPLASH
  wait_for "the web page to be opened from the splash" 60 page_opened
  wait_for "the tray icon" 30 tray_icon_shown
  rm -f "$OPENED"
  local dialog
  dialog=$(open_options)
  # The link label, centred under the check boxes.
  click_in "$dialog" 163 144
  wait_for "the dialog to hide at the link" 30 window_hidden $OPTIONS
  wait_for "the web page to be opened from the link" 60 page_opened
  running "$PURGO_PID" || die "$CASE: the program ended"
}

# ---- how Windows, installers and other programs treat the program ----

HELPERS_SOURCE="$(dirname "$(realpath "${BASH_SOURCE[0]}")")/wine_helpers"

# The mingw compiler for the program's processor, read from its file header, so helpers match it.
compiler_for_program() {
  local pe machine
  pe=$(od -An -tu4 -j 60 -N 4 "$EXE" | tr -d ' ')
  machine=$(od -An -tx2 -j $((pe + 4)) -N 2 "$EXE" | tr -d ' ')
  case "$machine" in
    8664) echo x86_64-w64-mingw32-gcc ;;
    014c) echo i686-w64-mingw32-gcc ;;
    *) die "$CASE: unknown processor $machine in $EXE" ;;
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
    "$cc" -O2 -Wall -o "$HELPERS/probe.exe" "$HELPERS_SOURCE/probe.c" -ladvapi32 || die "$CASE: probe.exe not built"
  local name
  for name in version comctl32; do
    [ "$HELPERS/$name.dll" -nt "$HELPERS_SOURCE/planted_dll.c" ] ||
      "$cc" -O2 -Wall -shared -DPLANTED_NAME="\"$name\"" -o "$HELPERS/$name.dll" "$HELPERS_SOURCE/planted_dll.c" ||
      die "$CASE: planted $name.dll not built"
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

trash_count() { ls -A "$TRASH/files" 2>/dev/null | wc -l; }

case_planted_libraries_beside_the_program_are_not_loaded() {
  build_helpers
  program_in_folder Downloads
  local folder markers
  folder=$(dirname "$EXE")
  # comctl32 only: Wine's own user32 imports version.dll (the system's user32 does not), so a planted version.dll
  # taken first would be loaded whatever the program does. That the program does not import it is checked in
  # its file; that it reads its version without it, by the start from a folder named outside the code page.
  cp "$HELPERS/comctl32.dll" "$folder/"
  markers="$WORKDIR/$CASE.markers"
  rm -rf "$markers"
  mkdir -p "$markers"
  export PURGO_MARKER_DIR="Z:${markers//\//\\}"
  # Libraries found beside the program first, the system's own only when there is none there.
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;comctl32=n,b"
  seed_trash
  start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  wait_for "the tray icon" 30 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  # The shell loads its own libraries at the first press: they must not come from the program's folder either.
  click_tray_icon 1
  wait_for "the bin to be emptied" 60 trash_empty
  open_options >/dev/null
  running "$PURGO_PID" || die "$CASE: the program ended"
  [ -z "$(ls -A "$markers")" ] || die "$CASE: planted libraries were loaded: $(ls "$markers")"
}

case_starts_from_a_folder_named_outside_the_code_page() {
  # A user name in Cyrillic on a Western system: the path has no form in the ANSI code page.
  program_in_folder "Пользователь/Рабочий стол"
  start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  window_screenshot "$(shown_window $SPLASH)" splash-from-cyrillic-folder
  wait_for "the tray icon" 30 tray_icon_shown
  running "$PURGO_PID" || die "$CASE: the program ended"
}

case_session_end_question_alone_changes_nothing() {
  build_helpers
  set_preference Auto 1
  seed_trash
  start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  # Windows asks, then another program refuses and the session goes on.
  [ "$(probe send PurgoOwner $WM_QUERYENDSESSION 0 0)" = 1 ] || die "$CASE: the question was not answered yes"
  running "$PURGO_PID" || die "$CASE: the program ended at the question"
  [ "$(probe send PurgoOwner $WM_ENDSESSION 0 0)" != none ] || die "$CASE: no answer to the cancelled end"
  running "$PURGO_PID" || die "$CASE: the program ended although the session goes on"
  [ "$(trash_count)" -eq 3 ] || die "$CASE: the bin was emptied although the session goes on"
  tray_icon_shown || die "$CASE: the icon went away"
  open_options >/dev/null
}

case_restart_manager_close_ends_without_emptying() {
  build_helpers
  set_preference Auto 1
  seed_trash
  start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  # An installer updating the program asks it to close; the session itself goes on.
  [ "$(probe send PurgoOwner $WM_QUERYENDSESSION 0 $ENDSESSION_CLOSEAPP)" = 1 ] ||
    die "$CASE: the question was not answered yes"
  probe send PurgoOwner $WM_ENDSESSION 1 $ENDSESSION_CLOSEAPP >/dev/null
  wait_for "the program to end" 60 ended "$PURGO_PID"
  [ "$(trash_count)" -eq 3 ] || die "$CASE: the bin was emptied for an installer"
  wait_for "the icon to go with the program" 30 tray_icon_gone
}

case_instance_name_taken_by_another_program() {
  build_helpers
  # Created first with the right to wait only, as an elevated instance's would be: this start is a second one.
  "$WINE" "$HELPERS/probe.exe" hold-instance-name >"$WORKDIR/$CASE.held" 2>>"$WORKDIR/$CASE.wine.log" &
  held() { grep -q held "$WORKDIR/$CASE.held"; }
  wait_for "the instance name to be taken" 60 held
  start_purgo
  wait_for "the options dialog of a second instance" 60 window_shown $OPTIONS
  window_hidden $SPLASH || die "$CASE: the splash window is shown"
  click_control "$(shown_window $OPTIONS)" Command2
  wait_for "the program to end on DONE" 60 ended "$PURGO_PID"
}

case_close_request_on_the_options_keeps_them() {
  start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  local dialog
  dialog=$(open_options)
  keys_to "$dialog" alt+F4
  wait_for "Alt+F4 to hide the dialog" 30 window_hidden $OPTIONS
  running "$PURGO_PID" || die "$CASE: the program ended at Alt+F4"
  dialog=$(open_options)
  click_control "$dialog" Command2
  wait_for "DONE to hide the dialog" 30 window_hidden $OPTIONS
  running "$PURGO_PID" || die "$CASE: the program ended"
}

case_close_request_on_the_hidden_owner_changes_nothing() {
  build_helpers
  start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  probe send PurgoOwner $WM_CLOSE 0 0 >/dev/null
  running "$PURGO_PID" || die "$CASE: the program ended"
  local dialog
  dialog=$(open_options)
  click_control "$dialog" Command2
  wait_for "DONE to hide the dialog" 30 window_hidden $OPTIONS
  running "$PURGO_PID" || die "$CASE: the program ended"
}

# Icons in Wine's tray window, counted on the screen: runs of columns holding anything but the background,
# taken from the window's last column (the tray is wider than its icons).
tray_icon_count() {
  import -window root -crop "$(window_geometry "$(tray_window)")" +repage txt:- | awk -F'[,: ]+' '
    NR > 1 { colour[$1] = colour[$1] " " $NF; if ($1 > last) last = $1; pixel[$1 "," $2] = $NF }
    END {
      background = pixel[last ",0"]; runs = 0; inside = 0
      for (x = 0; x <= last; x++) {
        found = 0; n = split(colour[x], c, " ")
        for (i = 1; i <= n; i++) if (c[i] != background) { found = 1; break }
        if (found && !inside) runs++
        inside = found
      }
      print runs
    }'
}
tray_icons_are() { [ "$(tray_icon_count)" -eq "$1" ]; }

case_second_instance_takes_its_icon_along() {
  start_purgo
  local first=$PURGO_PID
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  wait_for "one icon in the tray" 30 tray_icons_are 1
  start_purgo
  local second=$PURGO_PID
  wait_for "the second instance's dialog" 60 window_shown $OPTIONS
  local dialog
  dialog=$(shown_window $OPTIONS)
  # Ticking "Hide system tray icon" there deletes nothing; unticking it adds the second instance's own icon.
  click_control "$dialog" Check5
  wait_for "Tray stored as 1" 30 registry_is Tray 1
  click_control "$dialog" Check5
  wait_for "Tray stored as 0" 30 registry_is Tray 0
  wait_for "the second instance's icon" 30 tray_icons_are 2
  screenshot two-instances-two-icons
  click_control "$dialog" Command2
  wait_for "the second instance to end on DONE" 60 ended "$second"
  wait_for "the second instance's icon to go with it" 30 tray_icons_are 1
  running "$first" || die "$CASE: the first instance ended too"
}

# The screen at a higher scale: windows grow with their twips (twips per pixel 12 at 120 dpi, 10 at 144 dpi),
# the pictures keep their pixels, and the icon's presses still dispatch. (Wine gives every program the real
# scale, aware or not; that the program declares itself system DPI aware is checked in its manifest.)
at_dpi() {  # DPI SPLASH-SIZE OPTIONS-SIZE
  local dpi=$1 splash=$2 options=$3
  "$WINE_TOOLS" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  # The prefix is shared by every case: the scale goes back to the default however this case ends.
  trap '"$WINE_TOOLS" reg delete "HKCU\\Control Panel\\Desktop" /v LogPixels /f >/dev/null 2>&1 || true; cleanup' EXIT
  trap 'exit 1' TERM INT
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  seed_trash
  start_purgo
  wait_for "the splash window at $dpi dpi" 60 window_shown "$splash"
  window_screenshot "$(shown_window "$splash")" "splash-$dpi-dpi"
  wait_for "the tray icon" 30 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden "$splash"
  click_tray_icon 1
  wait_for "the left press to empty the bin" 60 trash_empty
  click_tray_icon 3
  wait_for "the right press to open the options at $dpi dpi" 30 window_shown "$options"
  window_screenshot "$(shown_window "$options")" "options-$dpi-dpi"
  running "$PURGO_PID" || die "$CASE: the program ended"
}

# 4680 x 3270 twips and 4905 x 3195 twips, each rounded to the nearest pixel.
case_at_120_dpi() { at_dpi 120 390x273 409x266; }
case_at_144_dpi() { at_dpi 144 468x327 491x320; }

# A restarted shell, as the program sees it: the tray forgets its icon, then TaskbarCreated arrives. (Wine's
# shell cannot be restarted itself: its process owns the desktop window, whose end cuts every program off.)
case_taskbar_created_brings_the_icon_back() {
  local restart="${WINE_E2E_HELPERS:-}/taskbar_restart.exe"
  [ -f "$restart" ] || die "$CASE: no $restart (WINE_E2E_HELPERS: the build's tests/win32/wine-helpers)"
  start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  "$WINE_TOOLS" "$restart" forget >>"$WORKDIR/$CASE.wine.log" 2>&1 || die "$CASE: the tray could not forget its icons"
  wait_for "the icon to go from the tray" 30 tray_icon_gone
  "$WINE_TOOLS" "$restart" announce >>"$WORKDIR/$CASE.wine.log" 2>&1 || die "$CASE: TaskbarCreated was not sent"
  wait_for "the icon to come back" 60 tray_icon_shown
  screenshot taskbar-created
  # The icon is the program's, and alive: a right press on it opens the options.
  open_options >/dev/null
  running "$PURGO_PID" || die "$CASE: the program ended"
}

case_second_instance_link_opens_the_page_and_ends() {
  record_opened_pages
  start_purgo
  local first=$PURGO_PID
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  start_purgo
  local second=$PURGO_PID
  wait_for "the second instance's dialog" 60 window_shown $OPTIONS
  click_in "$(shown_window $OPTIONS)" 163 144
  wait_for "the web page to be opened from the second instance's link" 60 page_opened
  wait_for "the second instance to end after the link" 60 ended "$second"
  running "$first" || die "$CASE: the first instance ended too"
  tray_icon_shown || die "$CASE: the first instance's icon went away"
}

# A shell function that cannot be found: Wine is told to load no shell32 for the program alone (its own
# shell keeps it), so the first call raises the run-time error; OK on its box ends the program with the number.
case_run_time_error_box_ends_the_program() {
  "$WINE_TOOLS" reg add "HKCU\\Software\\Wine\\AppDefaults\\$PROGRAM\\DllOverrides" /v shell32 /t REG_SZ /d '' /f \
    >/dev/null 2>&1 || die "$CASE: the override was not stored"
  start_purgo
  error_box() {
    local id
    for id in $(xwininfo -root -tree | awk -v name="\"$PROGRAM\"" 'index($0, name) {print $1}'); do
      is_viewable "$id" || continue
      case "$(window_geometry "$id")" in $SPLASH+* | $NOTICE+* | $OPTIONS+* | 1x1+*) continue ;; esac
      BOX=$id
      return 0
    done
    return 1
  }
  wait_for "the run-time error box" 60 error_box
  window_screenshot "$BOX" run-time-error
  tray_icon_gone || die "$CASE: an icon was added without shell32"
  keys_to "$BOX" Return
  wait_for "the program to end at OK" 60 ended "$PURGO_PID"
  local status=0
  wait "$PURGO_PID" || status=$?
  # 53: File not found (shell32.dll).
  [ "$status" -eq 53 ] || die "$CASE: the program ended with status $status, expected 53"
}

# EXE here is the run time's own test program (tests/win32/runtime): it checks what is made when, and says.
case_windows_are_made_at_their_first_show() {
  local status=0
  "$WINE" "$EXE" >"$WORKDIR/$CASE.out" 2>>"$WORKDIR/$CASE.wine.log" || status=$?
  tr -d '\r' <"$WORKDIR/$CASE.out"
  [ "$status" -eq 0 ] || die "$CASE: the run time's checks failed (status $status)"
  grep -q '^all checks passed' "$WORKDIR/$CASE.out" || die "$CASE: the checks did not run to their end"
}

# ---- a drag that starts on the icon picture ----

# A press on the splash's icon picture (its left edge, 24 pixels into the client area) held while the pointer
# goes DISTANCE pixels to the right: the box's window sees a move to 513 or 516 pixels with the button down.
drag_from_icon_picture() {  # DISTANCE
  local geometry x y
  geometry=$(window_geometry "$(shown_window $SPLASH)")
  x=${geometry#*+}; y=${x#*+}; x=${x%%+*}
  point_at $((x + 24)) $((y + 30))
  xdotool mousedown 1 mousemove --sync $((x + 24 + $1)) $((y + 30)) mouseup 1
}
options_or_empty() { window_shown $OPTIONS || trash_empty; }

# Only the tray's messages count: after each drag a click on the icon, handled after the drag, shows
# that the drag itself neither emptied the bin (513) nor opened the options (516).
case_drag_from_the_icon_picture_is_no_click() {
  seed_trash
  start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  drag_from_icon_picture 513
  wait_for "the tray icon" 30 tray_icon_shown
  click_tray_icon 3
  wait_for "the options dialog" 30 options_or_empty
  trash_empty && die "$CASE: a drag of 513 pixels emptied the bin"
  window_shown $OPTIONS || die "$CASE: no options dialog"
  # The splash shows at start only: a second drag needs a second start.
  "$WINESERVER" -k >/dev/null 2>&1 || true
  wait_for "the program to end" 30 ended "$PURGO_PID"
  start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  drag_from_icon_picture 516
  wait_for "the tray icon" 30 tray_icon_shown
  click_tray_icon 1
  wait_for "the bin to be emptied" 60 options_or_empty
  wait_for "the bin to be emptied" 60 trash_empty
  window_hidden $OPTIONS || die "$CASE: a drag of 516 pixels opened the options"
  running "$PURGO_PID" || die "$CASE: the program ended"
}

# ---- main ----

command=${1:-}
case "$command" in
  prepare)
    [ $# -eq 3 ] || die "usage: $0 prepare LOADER WORKDIR"
    WINE=$2
    require_loader
    setup_environment "$3"
    CASE=prepare
    trap cleanup EXIT
    rm -rf "$WINEPREFIX"
    start_display
    "$WINE_TOOLS" wineboot -i >"$WORKDIR/prepare.wine.log" 2>&1
    # Serif text in a serif face, so screenshots look as on Windows (Wine would take a sans face).
    "$WINE_TOOLS" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /t REG_SZ /d 'Liberation Serif' /f \
      >>"$WORKDIR/prepare.wine.log" 2>&1
    "$WINESERVER" -w
    echo "Wine prefix ready in $WINEPREFIX"
    ;;
  "" | -h | --help)
    echo "usage: $0 prepare LOADER WORKDIR | $0 CASE EXE LOADER WORKDIR" >&2
    exit 2
    ;;
  *)
    [ $# -eq 4 ] || die "usage: $0 CASE EXE LOADER WORKDIR"
    declare -F "case_$command" >/dev/null || die "no case $command"
    EXE=$(realpath "$2")
    PROGRAM=$(basename "$EXE")
    WINE=$3
    require_loader
    setup_environment "$4"
    CASE=$command
    [ -d "$WINEPREFIX" ] || die "no Wine prefix in $WINEPREFIX: run '$0 prepare $WORKDIR' first"
    trap cleanup EXIT
    "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$TRASH" "$WORKDIR/$CASE.wine.log"
    start_display
    "$WINE_TOOLS" reg delete 'HKCU\Software\Purgo' /f >/dev/null 2>&1 || true
    "$WINE_TOOLS" reg delete "HKCU\\Software\\Wine\\AppDefaults\\$PROGRAM" /f >/dev/null 2>&1 || true
    "case_$command"
    echo "PASS: $CASE"
    ;;
esac
