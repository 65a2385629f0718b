# The program as a Wayland client of weston, for the end-to-end tests. The windows are read from
# the client's protocol log (WAYLAND_DEBUG): what the compositor is told, not what it draws.
# Source after sni_lib.sh (and its sni_start_session, whose X display an x11-backed weston uses).

# wl_start_compositor BACKEND [ARGS...]: weston with that back end (headless or x11) on a socket of this run.
wl_start_compositor() {
  weston --backend="$1-backend.so" --socket=wayland-purgo --idle-time=0 "${@:2}" \
    >"${E2E_SCRATCH}/weston.log" 2>&1 &
  WL_COMPOSITOR_PID=$!
  E2E_PIDS+=($WL_COMPOSITOR_PID)
  e2e_wait "the compositor's socket" test -S "${XDG_RUNTIME_DIR}/wayland-purgo"
}

# wl_start_purgo: the program on Qt's wayland platform, without X. Decorations are left out, so
# that a window's geometry is its client area.
wl_start_purgo() {
  WL_LOG="${E2E_SCRATCH}/wayland.log"
  (unset DISPLAY; export WAYLAND_DISPLAY=wayland-purgo QT_QPA_PLATFORM=wayland QT_WAYLAND_DISABLE_WINDOWDECORATION=1 \
     WAYLAND_DEBUG=client; exec "$PURGO" 2>"$WL_LOG" >>"${E2E_SCRATCH}/purgo.log") &
  PURGO_PID=$!
  E2E_PIDS+=($PURGO_PID)
}

# The program's own messages on its error output, without the protocol traffic (lines that start with a time stamp).
wl_program_messages() { grep -v '^\[ *[0-9]*\.[0-9]*\] ' "$WL_LOG" || true; }

# wl_ended NAME PID: says so when the process has ended, with its status.
wl_ended() {
  [ -n "$2" ] && ! kill -0 "$2" 2>/dev/null || return 0
  local status=0
  wait "$2" || status=$?
  echo "--- $1 has ended, status $status"
}

# On a failure: what the program and the compositor said, and which of them has ended.
e2e_fail_details() {
  if [ -n "${WL_LOG:-}" ] && [ -f "$WL_LOG" ]; then
    echo "--- the program's messages"
    wl_program_messages | tail -n 80
  fi
  wl_ended "the program" "${PURGO_PID:-}"
  if [ -f "${E2E_SCRATCH}/weston.log" ]; then
    echo "--- weston.log"
    tail -n 20 "${E2E_SCRATCH}/weston.log"
  fi
  wl_ended "the compositor" "${WL_COMPOSITOR_PID:-}"
}

# The sizes of the program's toplevel windows that exist now, one per line.
wl_windows() {
  awk '
    match($0, /xdg_surface@[0-9]+\.get_toplevel\(new id xdg_toplevel@[0-9]+\)/) {
      split(substr($0, RSTART, RLENGTH), p, /[@.()]/); top[p[2]] = p[5] }
    match($0, /xdg_surface@[0-9]+\.set_window_geometry\(0, 0, [0-9]+, [0-9]+\)/) {
      s = substr($0, RSTART, RLENGTH); split(s, p, /[@.(), ]+/); if (p[2] in top) size[top[p[2]]] = p[6] "x" p[7] }
    match($0, /-> xdg_toplevel@[0-9]+\.destroy\(\)/) {
      split(substr($0, RSTART, RLENGTH), p, /[@.]/); delete size[p[2]] }
    END { for (t in size) print size[t] }' "$WL_LOG"
}

wl_window() { wl_windows | grep -qx "$1"; }
wl_no_window() { ! wl_window "$1"; }
