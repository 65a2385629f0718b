# Cinnamon 5.6 on X11 in its default panel: xapp-sn-watcher (started with the session; here by the case) is the
# watcher and hands the items to the panel's xapp-status applet. A libdbusmenu host: it makes an empty menu of an
# item without one and never calls ContextMenu, and its left click calls Activate. The item's menu holds the
# options. The shell wants logind and UPower on the system bus (python-dbusmock stands in) and GLX (llvmpipe).
DESKTOP_TRAY=sni
DESKTOP_LEFT=empty
DESKTOP_RIGHT=menu
DESKTOP_TIPS=0 # its tip shows (seen), but after the tip the right click at times opens no menu: left out
DESKTOP_OPTIONS_ENTRY="Purgo"

desktop_prepare() {
  command -v cinnamon >/dev/null || e2e_fail "cinnamon not found (tools/setup cinnamon)"
  desktop_system_bus logind upower
  export GSETTINGS_BACKEND=keyfile
  mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
  printf '[org/cinnamon/desktop/interface]\nenable-animations=false\n' >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
}

desktop_start_shell() {
  desktop_run_shell env XDG_CURRENT_DESKTOP=X-Cinnamon LIBGL_ALWAYS_SOFTWARE=1 cinnamon --replace
  # The watcher serves the applet's monitor of XApp status icons: once, after the first shell.
  if [ -z "${CINNAMON_WATCHER_PID:-}" ]; then
    e2e_wait "the applet's status icon monitor" cinnamon_monitor
    XDG_CURRENT_DESKTOP=X-Cinnamon /usr/libexec/xapps/sn-watcher/xapp-sn-watcher >>"${E2E_SCRATCH}/watcher.log" 2>&1 &
    CINNAMON_WATCHER_PID=$!
    E2E_PIDS+=($CINNAMON_WATCHER_PID)
  fi
  e2e_wait "xapp-sn-watcher on the bus" sni_has_name "$SNI_WATCHER"
  e2e_wait "the panel's applet to host items" sni_host_registered
}
cinnamon_monitor() { sni_bus ListNames | grep -q "org\.x\.StatusIconMonitor"; }

# The watcher stays: it counts the applet's host gone.
desktop_stop_shell() {
  desktop_end_shell
  e2e_wait "the host to go" cinnamon_no_host
}
cinnamon_no_host() { ! sni_host_registered; }

# The bottom panel's right end.
desktop_icon_region() { echo "400x40+624+728"; }
