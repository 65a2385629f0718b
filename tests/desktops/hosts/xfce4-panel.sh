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
  xfconfd=$(desktop_program xfconf xfconfd) || e2e_fail "xfconfd not found (tools/setup sni)"
  desktop_run_service xfconfd org.xfce.Xfconf "$xfconfd"
}

desktop_start_shell() {
  desktop_run_shell xfce4-panel --disable-wm-check --sm-client-disable
  e2e_wait "the panel's status tray to host items" sni_host_registered
}
