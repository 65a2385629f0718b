# A private virtual desktop: an X server (Xvfb) on a display number it picks itself, and on
# request a tray host (trayer) that owns the notification area. Used by every test, tool and
# benchmark that needs a display, so that one start-up, with its waits and retries, serves all.
#
# Sourced from bash:
#   source tests/support/virtual_desktop.sh
#   vd_start [--tray] [--screen WxH] [--open]
#       Starts Xvfb (WxH at 24 bits, 96 dpi; 1024x768 by default; --open: any local user may
#       connect) and exports DISPLAY once the server has announced its display, after vd_scrub_environment.
#       With --tray it then starts the tray host as vd_tray_start does. Returns 0 when ready; otherwise
#       prints what failed with the server's or host's own log on standard error and returns 1.
#   vd_scrub_environment
#       Unsets what the caller's desktop session says about itself: its name, its data and configuration
#       folders (XDG_DATA_DIRS, XDG_CONFIG_DIRS: the XDG defaults apply), its menus, themes, scaling and input
#       methods. A caller that starts its own D-Bus bus calls it first, as the bus reads them too.
#   vd_tray_start
#       Starts trayer and returns once it owns the tray selection (its MANAGER announcement seen
#       on the root window). A host that exits or never announces itself is started again, up
#       to VD_TRAY_ATTEMPTS times (3); then its log is printed and 1 returned.
#   vd_tray_stop    ends the tray host (no-op when none runs).
#   vd_watch_root [MASK...] / vd_watch_for PATTERN [PID] / vd_watch_line / vd_watch_end
#       Listen to the root window's events (xev), e.g. to act the moment a window is mapped.
#   vd_stop         ends the tray host, then the X server, and removes VD_DIR. Safe to call twice.
#   VD_DIR          scratch folder of this desktop (logs: xvfb.log, trayer.log).
#   VD_TRAY_PID     process id of the running tray host.
#   VD_TIMEOUT      seconds one readiness wait may take before it counts as a hang (default 120).
#
# Run as a program (from any language):
#   virtual_desktop.sh serve [vd_start options]
#       Prints "DISPLAY=:N" on standard output once ready, keeps the desktop until its standard
#       input closes or it receives TERM/INT, then stops it. Exit status 1 when it could not start.
#
# Readiness is taken from events (the server writing its display number, the host's broadcast),
# never from a guessed delay; the limits only catch hangs.

VD_DIR=""
VD_XVFB_PID=""
VD_TRAY_PID=""
VD_TIMEOUT=${VD_TIMEOUT:-120}
VD_TRAY_ATTEMPTS=${VD_TRAY_ATTEMPTS:-3}

vd_log() { echo "virtual_desktop: $*" >&2; }

# vd_show_log FILE: a log on standard error, for a failure report.
vd_show_log() {
  echo "--- $1" >&2
  tail -n 40 "$1" >&2 2>/dev/null || true
  echo "---" >&2
}

# vd_end PID: TERM, then KILL if it is still there after a while; reaps it.
vd_end() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  local _
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

vd_start() {
  local tray=0 screen=1024x768 open=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --tray) tray=1 ;;
      --screen) screen=$2; shift ;;
      --open) open=(-ac) ;;
      *) vd_log "unknown option $1"; return 2 ;;
    esac
    shift
  done
  command -v Xvfb >/dev/null || { vd_log "Xvfb is not installed (tools/setup e2e)"; return 1; }
  vd_scrub_environment
  VD_DIR=$(mktemp -d /tmp/purgo-desktop.XXXXXX)
  local fifo="$VD_DIR/display"
  mkfifo "$fifo"
  # -displayfd: the server takes a free display number and writes it once it accepts clients.
  # -noreset: by default the server resets when its last client leaves, and refuses a client that
  # connects meanwhile (Wine's desktop process starting just after another one ended, under load).
  Xvfb -displayfd 3 -nolisten tcp -noreset "${open[@]}" -screen 0 "${screen}x24" -dpi 96 3>"$fifo" >"$VD_DIR/xvfb.log" 2>&1 &
  VD_XVFB_PID=$!
  local number=""
  # The read ends with the number, or at end of file when the server exits first.
  read -r -t "$VD_TIMEOUT" number <"$fifo" || true
  if [ -z "$number" ]; then
    vd_log "Xvfb did not announce a display (exit status or hang)"
    vd_show_log "$VD_DIR/xvfb.log"
    return 1
  fi
  export DISPLAY=":$number"
  [ "$tray" -eq 0 ] || vd_tray_start
}

# This desktop is nobody's session: what the caller's says about itself stays behind. Its desktop name and Qt
# theme (with KDE's, Qt's menus behave as in KDE whatever panel runs here); its data and configuration folders
# (a session's own, e.g. /usr/share/gnome or /etc/xdg/xdg-cinnamon, bring that desktop's menus, defaults and
# D-Bus services); its menu prefix; GTK and Qt themes, scaling and dpi (sizes are checked to the pixel); input
# methods (an IBus or Fcitx daemon of the caller's would be reached, or started).
vd_scrub_environment() {
  unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION KDE_SESSION_UID \
    GNOME_DESKTOP_SESSION_ID GNOME_SHELL_SESSION_MODE MATE_DESKTOP_SESSION_ID GDMSESSION \
    XDG_SESSION_TYPE XDG_SESSION_CLASS XDG_SESSION_ID XDG_SEAT XDG_VTNR DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN \
    XDG_DATA_DIRS XDG_CONFIG_DIRS XDG_MENU_PREFIX \
    QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR \
    QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI QT_QUICK_CONTROLS_STYLE \
    GTK_THEME GTK_MODULES GTK2_RC_FILES GTK_RC_FILES GDK_SCALE GDK_DPI_SCALE GDK_BACKEND \
    GTK_IM_MODULE QT_IM_MODULE XMODIFIERS CLUTTER_IM_MODULE SDL_IM_MODULE \
    QT_LOGGING_RULES QT_LOGGING_CONF QT_MESSAGE_PATTERN
}

# vd_watch_root [MASK...]: starts listening to the root window's events (xev masks: structure,
# substructure, ...) and returns once the listener is known to receive them. Lines come in
# through vd_watch_for; vd_watch_end stops listening. One watch at a time. Returns 1 on a hang.
VD_WATCH_PID=""
vd_watch_root() {
  local events="$VD_DIR/root-events" masks=() mask line deadline=$((SECONDS + VD_TIMEOUT))
  for mask in "$@" property; do masks+=(-event "$mask"); done
  rm -f "$events"
  mkfifo "$events"
  xev -root "${masks[@]}" >"$events" 2>&1 &
  VD_WATCH_PID=$!
  exec {VD_WATCH_FD}<"$events"
  rm -f "$events"
  # A property change of our own shows when xev is listening: it is echoed within the read's
  # second unless the probe came before xev had selected the events; then the next probe counts.
  while :; do
    xprop -root -f _PURGO_VD_PROBE 32c -set _PURGO_VD_PROBE "$SECONDS" 2>/dev/null || true
    while read -r -t 1 -u "$VD_WATCH_FD" line; do
      case "$line" in *"(_PURGO_VD_PROBE)"*) return 0 ;; esac
    done
    if ! kill -0 "$VD_WATCH_PID" 2>/dev/null || [ $SECONDS -ge "$deadline" ]; then
      vd_log "could not listen to the root window's events"
      vd_watch_end
      return 1
    fi
  done
}

# vd_watch_for PATTERN [PID]: waits for an event line matching the glob PATTERN; returns 0 on it,
# 1 when PID (if given) has exited first, 2 after VD_TIMEOUT seconds.
vd_watch_for() {
  local pattern=$1 pid=${2:-} line deadline=$((SECONDS + VD_TIMEOUT))
  while :; do
    if read -r -t 1 -u "$VD_WATCH_FD" line; then
      # shellcheck disable=SC2254  # the pattern is a glob on purpose
      case "$line" in $pattern) return 0 ;; esac
      continue
    fi
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    [ $SECONDS -lt "$deadline" ] || return 2
  done
}

# vd_watch_line: reads the next event line (an event's details follow its first line) into VD_WATCH_LINE.
vd_watch_line() { VD_WATCH_LINE=""; read -r -t "$VD_TIMEOUT" -u "$VD_WATCH_FD" VD_WATCH_LINE; }

vd_watch_end() {
  [ -n "$VD_WATCH_PID" ] || return 0
  exec {VD_WATCH_FD}<&-
  vd_end "$VD_WATCH_PID"
  VD_WATCH_PID=""
}

# vd_tray_once: one attempt; 0 once the host announced itself, 1 when it exited or hung.
vd_tray_once() {
  vd_watch_root structure || return 1
  trayer --edge top --align right --widthtype request --height 24 --SetDockType false --SetPartialStrut false \
    >>"$VD_DIR/trayer.log" 2>&1 &
  VD_TRAY_PID=$!
  # The host broadcasts a MANAGER client message on the root window once it owns the tray selection.
  local status=0
  vd_watch_for "*(MANAGER)*" "$VD_TRAY_PID" || status=$?
  vd_watch_end
  case $status in
    0) return 0 ;;
    1)
      wait "$VD_TRAY_PID" 2>/dev/null
      vd_log "the tray host exited (status $?) before owning the tray selection"
      VD_TRAY_PID="" ;;
    *)
      vd_log "the tray host did not own the tray selection within ${VD_TIMEOUT} s"
      vd_tray_stop ;;
  esac
  return 1
}

vd_tray_start() {
  local attempt
  for ((attempt = 1; attempt <= VD_TRAY_ATTEMPTS; attempt++)); do
    echo "--- attempt $attempt" >>"$VD_DIR/trayer.log"
    vd_tray_once && return 0
  done
  vd_log "no tray host after $VD_TRAY_ATTEMPTS attempts"
  vd_show_log "$VD_DIR/trayer.log"
  return 1
}

vd_tray_stop() {
  vd_end "$VD_TRAY_PID"
  VD_TRAY_PID=""
}

vd_stop() {
  vd_watch_end
  vd_tray_stop
  vd_end "$VD_XVFB_PID"
  VD_XVFB_PID=""
  if [ -n "$VD_DIR" ]; then rm -rf "$VD_DIR"; fi
  VD_DIR=""
}

if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = serve ]; then
  shift
  trap 'vd_stop; exit 0' TERM INT HUP
  vd_start "$@" || { vd_stop; exit 1; }
  echo "DISPLAY=$DISPLAY"
  while read -r _; do :; done
  vd_stop
fi
