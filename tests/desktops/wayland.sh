#!/usr/bin/env bash
# Under a Wayland compositor (weston, headless) the program runs on Qt's wayland platform: its
# windows show with their client sizes, as the compositor sees them (the window geometry each
# surface sets; window decorations left out so the geometry is the client area), and its tray icon
# is a StatusNotifierItem on the session bus (the watcher: xfce4-panel on its own X display).
# A window cannot place itself on Wayland: the program's centring is ignored and the compositor
# places the windows; nothing fails for it.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/sni_lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
sni_start_session
e2e_seed_trash 3
e2e_seed_big_trash 40000

# The screenshooter needs --debug and the pixman renderer.
wl_start_compositor headless --use-pixman --debug --width=1024 --height=768
wl_start_purgo

e2e_wait "the splash window" wl_window $E2E_SPLASH
e2e_wait "the program's item on the bus" sni_item
sni_call ContextMenu 5 5
e2e_wait "the options dialog" wl_window $E2E_OPTIONS
sni_call Activate 5 5
e2e_wait "the notice window" wl_window $E2E_NOTICE
# A picture of what the compositor shows now.
(cd "${E2E_SCRATCH}" && WAYLAND_DISPLAY=wayland-purgo weston-screenshooter >/dev/null 2>&1) || true
if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "${E2E_SCRATCH}"/wayland-screenshot-*.png "$E2E_ARTIFACTS/wayland.png" 2>/dev/null || true; fi
e2e_wait "the trash to be emptied" e2e_trash_empty
e2e_wait "the notice to go" wl_no_window $E2E_NOTICE
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
! grep -q 'wl_display@1\.error' "$WL_LOG" || e2e_fail "the compositor reported a protocol error: $(grep -m1 'wl_display@1.error' "$WL_LOG")"
! wl_program_messages | grep 'xcb' >/dev/null || e2e_fail "the program used X: $(wl_program_messages | grep -m1 xcb)"
echo PASS
