# lxqt-panel 1.2 with one panel holding only its statusnotifier plugin (lxqt-panel.conf beside this file), which, in
# the panel's process, is watcher and host. It asks an item's menu to show at each right click and never calls
# ContextMenu: the item's empty menu opens the options at once.
DESKTOP_RIGHT=options

desktop_prepare() {
  command -v lxqt-panel >/dev/null || e2e_fail "lxqt-panel not found (tools/setup lxqt)"
  mkdir -p "${XDG_CONFIG_HOME}/lxqt"
  cp "$DESKTOP_HOSTS/lxqt-panel.conf" "${XDG_CONFIG_HOME}/lxqt/panel.conf"
}

desktop_start_shell() {
  desktop_run_shell lxqt-panel
  e2e_wait "the panel's status tray to host items" sni_host_registered
}
