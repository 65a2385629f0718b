# MATE 1.27's panel in its default layout, under its window manager marco: the notification-area applet (a process
# of its own, started by the panel over the bus) is watcher and host, for StatusNotifierItems and XEmbed icons
# alike. A libdbusmenu host: it makes an empty menu of an item without one and never calls ContextMenu, and its
# left click calls Activate. The item's menu holds the options.
DESKTOP_TRAY=sni
DESKTOP_LEFT=empty
DESKTOP_RIGHT=menu
DESKTOP_TIPS=1
DESKTOP_OPTIONS_ENTRY="Purgo"

desktop_prepare() {
  command -v mate-panel >/dev/null || e2e_fail "mate-panel not found (tools/setup mate)"
  export GSETTINGS_BACKEND=keyfile
  mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
  export XDG_CURRENT_DESKTOP=MATE
  desktop_activation_env DISPLAY GSETTINGS_BACKEND XDG_CURRENT_DESKTOP
  marco --no-composite --sm-disable >>"${E2E_SCRATCH}/wm.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait "the window manager" mate_wm
}
mate_wm() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

desktop_start_shell() {
  desktop_run_shell mate-panel --sm-disable
  e2e_wait "the notification area to host items" sni_host_registered
}

# The top panel's right end.
desktop_icon_region() { echo "400x30+624+0"; }
