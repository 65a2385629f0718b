# sway 1.7, headless, with waybar 0.9.17's tray module as the StatusNotifierItem host (watcher and host in
# waybar's process); the program is a native Wayland client. A libdbusmenu host: its left click calls Activate,
# its right click shows the item's menu when it has one (so the options are its entry) and calls ContextMenu
# otherwise. The host shows no tips. Headless sway has no input device: the item is called as waybar's code calls
# it (Activate; the menu's AboutToShow and the entry's "clicked" event), and the focus is read from sway.
DESKTOP_TRAY=sni
DESKTOP_LEFT=empty
DESKTOP_RIGHT=menu
DESKTOP_OPTIONS_ENTRY="Purgo"
DESKTOP_INPUT=bus
DESKTOP_AS_USER=1 # sway will not run as root
source "$(dirname "${BASH_SOURCE[0]}")/../wayland_lib.sh"

desktop_prepare() {
  command -v sway >/dev/null || e2e_fail "sway not found (tools/setup sway)"
  command -v waybar >/dev/null || e2e_fail "waybar not found (tools/setup sway)"
  mkdir -p "$XDG_CONFIG_HOME/sway" "$XDG_CONFIG_HOME/waybar"
  printf '%s\n' 'output HEADLESS-1 resolution 1024x768' 'default_border none' 'xwayland disable' >"$XDG_CONFIG_HOME/sway/config"
  printf '%s\n' '{"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"], "tray": {"icon-size": 21}}' \
    >"$XDG_CONFIG_HOME/waybar/config"
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WAYLAND_DISPLAY= DISPLAY= \
    sway -c "$XDG_CONFIG_HOME/sway/config" >>"${E2E_SCRATCH}/wm.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait "sway's socket" sway_socket
  export WAYLAND_DISPLAY=$(sway_socket)
  export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -n1)
}
sway_socket() { (cd "$XDG_RUNTIME_DIR" && ls wayland-[0-9] 2>/dev/null | head -n1 | grep .); }

desktop_start_shell() {
  desktop_run_shell env -u DISPLAY waybar
  e2e_wait "waybar's tray to host items" sni_host_registered
}

# The program on Wayland alone, with its protocol log for its windows (wayland_lib.sh).
e2e_start_purgo() {
  WL_LOG="${E2E_SCRATCH}/wayland.log"
  (unset DISPLAY; export QT_QPA_PLATFORM=wayland QT_WAYLAND_DISABLE_WINDOWDECORATION=1 WAYLAND_DEBUG=client; exec "$PURGO" "$@" 2>>"$WL_LOG" >>"${E2E_SCRATCH}/purgo.log") &
  PURGO_PID=$!
  E2E_PIDS+=($PURGO_PID)
}
e2e_window() { wl_window "$1" && echo "$1"; }
# The protocol log keeps each showing of the notice, which may come and go between two looks.
desktop_notice_shown() { [ "$(grep -c "set_min_size(${E2E_NOTICE/x/, })" "$WL_LOG")" -ge "$1" ]; }

# A picture of the whole output, as sway composes it.
desktop_screen() { grim "$1" 2>/dev/null; }
desktop_icon_region() { echo "400x30+624+0"; }

# The options dialog has the keyboard: sway says that its window is the focused one.
desktop_focus_in_options() {
  swaymsg -t get_tree | /usr/bin/python3 -c 'import json, sys
def walk(n):
    if n.get("focused") and n.get("name") == "Purgo" and "%dx%d" % (n["window_rect"]["width"], n["window_rect"]["height"]) == sys.argv[1]:
        sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []): walk(c)
walk(json.load(sys.stdin)); sys.exit(1)' "$E2E_OPTIONS"
}
