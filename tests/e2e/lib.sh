# Shared by the end-to-end tests and tools/run: a virtual display with a tray host, a
# scratch user (HOME and the XDG folders), and waits that poll with a limit instead of
# sleeping for a guessed time. Source it from bash; every process it starts is ended by
# e2e_cleanup, which runs on exit.

source "$(dirname "${BASH_SOURCE[0]}")/../support/virtual_desktop.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/window_layouts.sh"

E2E_PIDS=()
E2E_SCRATCH=""
E2E_TIMEOUT=${E2E_TIMEOUT:-90}  # seconds any single wait may take before the test fails: only a hang takes that long

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${E2E_SCRATCH}" ] && [ -f "${E2E_SCRATCH}/purgo.log" ]; then
    echo "--- purgo.log" >&2
    tail -n 60 "${E2E_SCRATCH}/purgo.log" >&2
  fi
  # A script that keeps more of the program's output elsewhere says so here.
  if declare -F e2e_fail_details >/dev/null; then e2e_fail_details >&2 || true; fi
  exit 1
}

e2e_log() { echo "e2e: $*" >&2; }

e2e_cleanup() {
  local pid i
  # Last started first, each gone before the next: the program must not see its display vanish.
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${E2E_PIDS[i]}
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  E2E_PIDS=()
  vd_stop
  if [ -n "${E2E_SCRATCH}" ] && [ -z "${E2E_KEEP_SCRATCH:-}" ]; then rm -rf "${E2E_SCRATCH}"; fi
  if [ -n "${E2E_KEEP_SCRATCH:-}" ]; then echo "e2e: scratch kept in ${E2E_SCRATCH}" >&2; fi
}

# e2e_wait DESCRIPTION COMMAND... : runs COMMAND every 0.1 s until it succeeds; fails after E2E_TIMEOUT seconds.
e2e_wait() {
  local what=$1
  shift
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || e2e_fail "timed out waiting for: $what"
    sleep 0.1
  done
}

# e2e_poll SECONDS COMMAND...: whether COMMAND succeeds within SECONDS (polled; no failure when it does not).
e2e_poll() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# e2e_start_bus: a session bus of this run only; exports DBUS_SESSION_BUS_ADDRESS.
e2e_start_bus() {
  local addressfile="${E2E_SCRATCH}/bus"
  # Services it starts write here too: one that outlives the run (Plasma's waiting helpers) must not hold the
  # test's output open.
  dbus-daemon --session --nofork --print-address=3 3>"$addressfile" >"${E2E_SCRATCH}/dbus.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait "the private session bus" test -s "$addressfile"
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$addressfile")
}

# e2e_start_session [--no-tray]: a scratch user and a virtual display (a free display number), with a tray host unless told not to.
e2e_start_session() {
  vd_scrub_environment  # before the bus, which reads XDG_DATA_DIRS for the services it can start
  E2E_SCRATCH=$(mktemp -d /tmp/purgo-e2e.XXXXXX)
  trap e2e_cleanup EXIT
  trap 'exit 143' TERM INT HUP  # a test stopped from outside (ctest's timeout) cleans up too
  # A step that fails outside e2e_fail ends the script through set -e without a word: name it.
  set -E
  trap 'e2e_log "a step failed (status $?) at ${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND"' ERR
  export HOME="${E2E_SCRATCH}/home"
  export XDG_CONFIG_HOME="${E2E_SCRATCH}/config"
  export XDG_DATA_HOME="${E2E_SCRATCH}/data"
  export XDG_RUNTIME_DIR="${E2E_SCRATCH}/runtime"
  export XDG_CACHE_HOME="${E2E_SCRATCH}/cache" XDG_STATE_HOME="${E2E_SCRATCH}/state"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  e2e_hide_autostart
  # Nothing of the real desktop session may leak in: a session bus of this run only (with no tray watcher
  # on it the tray is XEmbed; without any bus Qt could launch one of its own where dbus-launch is installed),
  # no Wayland, and no display of the caller's for what the bus starts (the test's own comes after the bus).
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY SESSION_MANAGER DISPLAY XAUTHORITY
  # Nor the machine's logind: the program asks the system bus for a shutdown inhibitor. A test that wants one
  # points this at a bus of its own.
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=${E2E_SCRATCH}/no-system-bus"
  export QT_QPA_PLATFORM=xcb
  export NO_AT_BRIDGE=1
  # Qt wants a UTF-8 locale and warns on its error output when it has to pick one itself; the caller may set none.
  export LC_ALL=C.UTF-8
  # In the sanitizer build an abort (a library's assertion, std::terminate) prints the stack that led to it.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_abort=1"
  e2e_start_bus

  local options=(--tray)
  [ "${1:-}" != "--no-tray" ] || options=()
  vd_start "${options[@]}" || e2e_fail "no virtual desktop"
}

# e2e_hide_autostart: none of the machine's autostart entries runs in this session. A session manager started
# by a test starts every entry of /etc/xdg/autostart that its desktop may show, and what is there depends on
# the desktops installed: network applets, authentication agents, another desktop's tray watcher
# (xapp-sn-watcher, which would turn the tray into a StatusNotifierItem one). Each is hidden by an entry of its
# name in the scratch configuration; a test that wants one removes that entry.
e2e_hide_autostart() {
  local entry
  mkdir -p "$XDG_CONFIG_HOME/autostart"
  for entry in /etc/xdg/autostart/*.desktop; do
    [ -e "$entry" ] || continue
    printf '[Desktop Entry]\nType=Application\nName=%s\nHidden=true\n' "${entry##*/}" \
      >"$XDG_CONFIG_HOME/autostart/${entry##*/}"
  done
}

# Starts a tray host (again) on the session's display; it owns the tray selection on return.
e2e_start_tray() {
  vd_tray_start || e2e_fail "no tray host"
}

# Stops the tray host started by e2e_start_tray.
e2e_stop_tray() { vd_tray_stop; }

# The tray host's panel window.
e2e_tray_panel() {
  xdotool search --classname '^panel$' 2>/dev/null | head -n1 | grep .
}

# The window id of the program's icon docked in the tray host (empty and failing when none).
e2e_tray_icon() {
  local panel
  panel=$(e2e_tray_panel) || return 1
  xwininfo -tree -id "$panel" 2>/dev/null | awk '/\("purgo" "Purgo"\)/ {print $1; found=1; exit} END {exit !found}'
}

e2e_no_tray_icon() { ! e2e_tray_icon; }

# e2e_start_purgo [ARGS...]: starts the program (log in the scratch folder); sets PURGO_PID.
e2e_start_purgo() {
  "${PURGO:?set PURGO to the program}" "$@" >>"${E2E_SCRATCH}/purgo.log" 2>&1 &
  PURGO_PID=$!
  E2E_PIDS+=($PURGO_PID)
}

e2e_running() { kill -0 "$1" 2>/dev/null; }
e2e_ended() { ! kill -0 "$1" 2>/dev/null; }

# e2e_wait_exit PID: waits for a process started here to end; its exit status goes to E2E_STATUS.
e2e_wait_exit() {
  e2e_wait "process $1 to end" e2e_ended "$1"
  E2E_STATUS=0
  wait "$1" 2>/dev/null || E2E_STATUS=$?
}

# e2e_window WxH: the id of the program's top-level window of that client size that is mapped now.
e2e_window() {
  local id
  for id in $(xdotool search --classname '^purgo$' 2>/dev/null); do
    local info
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    local w h parent
    w=$(awk '/^  Width:/ {print $2}' <<<"$info")
    h=$(awk '/^  Height:/ {print $2}' <<<"$info")
    [ "${w}x${h}" = "$1" ] || continue
    e2e_top_level "$id" || continue
    echo "$id"
    return 0
  done
  return 1
}

# e2e_top_level WINDOW: whether it is a top-level window: a child of the root window, or of a window manager's frame
# that is one (e2e_start_window_manager).
e2e_top_level() {
  local root parent
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  parent=$(xwininfo -children -id "$1" 2>/dev/null | awk '/Parent window id:/ {print $4}')
  [ "$parent" = "$root" ] && return 0
  [ -n "${E2E_WM_PID:-}" ] && [ -n "$parent" ] &&
    [ "$(xwininfo -children -id "$parent" 2>/dev/null | awk '/Parent window id:/ {print $4}')" = "$root" ]
}

# e2e_start_window_manager: openbox on the session's display, with its default configuration; returns once it
# manages the screen (it has set _NET_SUPPORTING_WM_CHECK on the root window). Sets E2E_WM_PID.
e2e_start_window_manager() {
  command -v openbox >/dev/null || e2e_fail "openbox is not installed (tools/setup a11y)"
  openbox --sm-disable >"${E2E_SCRATCH}/openbox.log" 2>&1 &
  E2E_WM_PID=$!
  E2E_PIDS+=($E2E_WM_PID)
  e2e_wait "the window manager" e2e_window_manager_runs
}
e2e_window_manager_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

e2e_no_window() { ! e2e_window "$1"; }

# The client sizes of the program's three windows at 96 dpi, which tell them apart (all three are titled Purgo),
# and of the Trash's progress window.
E2E_SPLASH=$(window_size Form1) E2E_NOTICE=$(window_size Form2) E2E_OPTIONS=$(window_size Form3)
readonly E2E_SPLASH E2E_NOTICE E2E_OPTIONS E2E_PROGRESS=380x126

# e2e_start_two_instances: the program, its splash gone, then a second instance with its options dialog shown;
# E2E_FIRST and E2E_SECOND are their processes.
e2e_start_two_instances() {
  e2e_start_purgo
  E2E_FIRST=$PURGO_PID
  e2e_wait "the tray icon" e2e_tray_icon
  e2e_wait "the splash window to go" e2e_no_window $E2E_SPLASH
  e2e_start_purgo
  E2E_SECOND=$PURGO_PID
  e2e_wait "the second instance's options" e2e_window $E2E_OPTIONS
}

# Whether a window of the program's other than its three and the progress window is up: the emptying's message box.
e2e_failure_box_up() {
  local id
  id=$(e2e_other_window) || return 1
  [ "$(xwininfo -id "$id" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}')" != $E2E_PROGRESS ]
}

# e2e_other_window: a mapped top-level window of the program of none of the three window sizes (a message box).
e2e_other_window() {
  local id
  for id in $(xdotool search --onlyvisible --classname '^purgo$' 2>/dev/null); do
    e2e_top_level "$id" || continue
    xwininfo -id "$id" | awk -v splash=$E2E_SPLASH -v notice=$E2E_NOTICE -v options=$E2E_OPTIONS '
      /^  Height:/ {h=$2} /^  Width:/ {w=$2}
      END {s = w "x" h; exit (h < 40 || s == splash || s == notice || s == options)}' || continue
    echo "$id"
    return 0
  done
  return 1
}

# e2e_position WINDOW: its top-left corner on the screen, as "X,Y".
e2e_position() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x "," y}'
}

e2e_position_is() { [ "$(e2e_position "$1")" = "$2" ]; }

# e2e_colours PNG: how many different colours a picture holds.
e2e_colours() { convert "$1" -format %k info:; }

# e2e_point_at WINDOW [X Y]: moves the pointer into a window (its centre by default), in screen coordinates.
e2e_point_at() {
  local id=$1 info x y w h
  info=$(xwininfo -id "$id")
  x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  w=$(awk '/^  Width:/ {print $2}' <<<"$info")
  h=$(awk '/^  Height:/ {print $2}' <<<"$info")
  xdotool mousemove --sync $((x + ${2:-$((w / 2))})) $((y + ${3:-$((h / 2))}))
}

# e2e_click WINDOW BUTTON [X Y]: clicks inside a window (its centre by default).
e2e_click() {
  e2e_point_at "$1" "${@:3}"
  xdotool click "$2"
}

# e2e_click_control WINDOW CONTROL [BUTTON]: clicks a control of the options dialog by its name (Check1, Command2),
# where its layout puts it at 96 dpi.
e2e_click_control() {
  local point
  point=$(control_point "Form3.$2") || e2e_fail "no control $2 in the options dialog"
  e2e_click "$1" "${3:-1}" $point
}

# e2e_click_splash BUTTON X Y: clicks the splash while the program is held still, so that the click is
# queued for the splash while it shows even on a busy machine; fails when the splash had already gone.
e2e_click_splash() {
  local splash status=0
  kill -STOP "$PURGO_PID"
  if splash=$(e2e_window $E2E_SPLASH); then e2e_click "$splash" "$@" || status=1; else status=1; fi
  kill -CONT "$PURGO_PID"
  return $status
}

# e2e_screenshot WINDOW FILE
e2e_screenshot() { import -window "$1" "$2"; }

# e2e_setting KEY: the value stored in the program's settings file (empty when none).
e2e_setting() {
  awk -F= -v key="$1" '/^\[/ {s = ($0 == "[Preferences]")} s && $1 == key {print $2}' \
    "${XDG_CONFIG_HOME}/Purgo/Purgo.conf" 2>/dev/null
}

e2e_setting_is() { [ "$(e2e_setting "$1")" = "$2" ]; }

# e2e_write_settings KEY=VALUE...: the settings file holding exactly these preferences.
e2e_write_settings() {
  mkdir -p "${XDG_CONFIG_HOME}/Purgo"
  { echo "[Preferences]"; printf '%s\n' "$@"; } >"${XDG_CONFIG_HOME}/Purgo/Purgo.conf"
}

# e2e_seed_trash N: puts N files (and one folder) into the home trash with trash-put.
e2e_seed_trash() {
  local dir="${E2E_SCRATCH}/seed" i
  mkdir -p "$dir/folder/inner"
  echo x >"$dir/folder/inner/file"
  for ((i = 1; i <= $1; i++)); do echo "$i" >"$dir/file$i.txt"; done
  trash-put "$dir"/file*.txt "$dir/folder"
}

# e2e_seed_big_trash N: one trashed folder of N files, so that emptying takes a while.
e2e_seed_big_trash() {
  local files="${XDG_DATA_HOME}/Trash/files" info="${XDG_DATA_HOME}/Trash/info"
  mkdir -p "$files/big" "$info"
  (cd "$files/big" && seq "$1" | xargs touch)
  printf '[Trash Info]\nPath=%s\nDeletionDate=2026-01-01T00:00:00\n' "${E2E_SCRATCH}/big" >"$info/big.trashinfo"
}

# e2e_seed_folders COUNT FILES: the home trash holds COUNT folders folder1... of FILES files each, with their
# .trashinfo; what an earlier emptying left of them is filled up again.
e2e_seed_folders() {
  local files="${XDG_DATA_HOME}/Trash/files" info="${XDG_DATA_HOME}/Trash/info" i
  mkdir -p "$files" "$info"
  for ((i = 1; i <= $1; i++)); do
    mkdir -p "$files/folder$i"
    (cd "$files/folder$i" && seq "$2" | xargs touch)
    printf '[Trash Info]\nPath=%s\nDeletionDate=2026-01-01T00:00:00\n' "${E2E_SCRATCH}/folder$i" >"$info/folder$i.trashinfo"
  done
}
e2e_folders_left() { find "${XDG_DATA_HOME}/Trash/files" -mindepth 1 -maxdepth 1 -name 'folder*' | wc -l; }

# e2e_home_worker: the pid of the program's own worker emptying the home trash (its command line starts
# "purgo-trash-worker home"), never another program's on the same machine; read with shell builtins only, so that
# it is found before it gets far.
e2e_home_worker() {
  local process args stat
  for process in /proc/[0-9]*; do
    { mapfile -d '' -t -n 2 args <"$process/cmdline"; } 2>/dev/null || continue
    [ "${args[0]:-}" = purgo-trash-worker ] && [ "${args[1]:-}" = home ] || continue
    { read -r stat <"$process/stat"; } 2>/dev/null || continue
    stat=${stat##*) }  # the fields after the command's name: state, then the parent's pid
    stat=${stat#* }
    [ "${stat%% *}" = "$PURGO_PID" ] || continue
    echo "${process#/proc/}"
    return 0
  done
  return 1
}
e2e_no_home_worker() { ! e2e_home_worker >/dev/null; }

# e2e_stop_home_worker: for e2e_wait right after the click that starts an emptying of a big trash (see
# e2e_seed_big_trash): holds that worker still (SIGSTOP) as soon as it is there, and puts its pid in E2E_HOME_WORKER.
# Caught later, on a fast file system (tmpfs) it may already be done.
e2e_stop_home_worker() {
  E2E_HOME_WORKER=$(e2e_home_worker) && kill -STOP "$E2E_HOME_WORKER"
}

e2e_trash_count() {
  find "${XDG_DATA_HOME}/Trash/files" "${XDG_DATA_HOME}/Trash/info" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l
}

e2e_trash_empty() {
  [ "$(e2e_trash_count)" -eq 0 ] && [ -z "$(trash-list 2>/dev/null)" ]
}
