# Budgie 10.7's panel in its default layout, under its window manager budgie-wm: its System Tray applet is an
# XEmbed tray, so the icon is a window docked in it and the clicks reach the program as such (the right click
# opens the options at once; no menu). Its applets want logind and UPower on the system bus (python-dbusmock
# stands in); the window manager draws with GLX (llvmpipe).
DESKTOP_TRAY=xembed
DESKTOP_LEFT=empty
DESKTOP_RIGHT=options
DESKTOP_TIPS=1

desktop_prepare() {
  command -v budgie-panel >/dev/null || e2e_fail "budgie-panel not found (tools/setup budgie)"
  desktop_system_bus logind upower
  export GSETTINGS_BACKEND=keyfile XDG_CURRENT_DESKTOP=Budgie:GNOME
  mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
  desktop_activation_env DISPLAY GSETTINGS_BACKEND XDG_CURRENT_DESKTOP
  XDG_SESSION_TYPE=x11 LIBGL_ALWAYS_SOFTWARE=1 budgie-wm --x11 --replace >>"${E2E_SCRATCH}/wm.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait "the window manager" budgie_wm
}
budgie_wm() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

desktop_start_shell() {
  desktop_run_shell budgie-panel --replace
  e2e_wait "the panel's system tray" budgie_tray_owned
}
# Whether an XEmbed tray owns the screen's tray selection (xdotool cannot ask: the panel's tray window says so).
budgie_tray_owned() { xwininfo -root -tree 2>/dev/null | grep -q 'budgie-panel'; }

desktop_stop_shell() { desktop_end_shell; }

# The bottom panel's right end.
desktop_icon_region() { echo "400x40+624+728"; }
