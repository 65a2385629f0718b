# xfce4-panel 4.18 with one small panel holding only its status tray (xfce4-panel.xml beside this file). The tray
# runs in a plugin process of its own (wrapper-2.0, the X class of its tool tips and menus), owns the watcher and
# hosts the items; xfconfd on the bus holds the panel's settings. It never calls ContextMenu: a right click opens
# the item's D-Bus menu, whose one entry opens the options.
DESKTOP_RIGHT=menu
SNI_TRAY_CLASS=wrapper-2.0
DESKTOP_LOGS=(panel xfconfd)

desktop_prepare() {
  command -v xfce4-panel >/dev/null || e2e_fail "xfce4-panel not found (tools/setup sni)"
  local channels="${XDG_CONFIG_HOME}/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$channels"
  cp "$DESKTOP_HOSTS/xfce4-panel.xml" "$channels/"
  local xfconfd
  xfconfd=$(dpkg -L xfconf | grep '/xfconfd$' | head -n1)
  [ -x "$xfconfd" ] || e2e_fail "xfconfd not found (tools/setup sni)"
  # Started here rather than by bus activation, so that it is ended with the run.
  "$xfconfd" >"${E2E_SCRATCH}/xfconfd.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait "xfconfd on the bus" sni_has_name org.xfce.Xfconf
}

desktop_start_shell() {
  desktop_run_shell xfce4-panel --disable-wm-check --sm-client-disable
  e2e_wait "the panel's status tray to host items" sni_host_registered
}
