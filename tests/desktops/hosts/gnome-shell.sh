# GNOME Shell 43 on X11 with the AppIndicator extension, as Ubuntu sets it up: the extension in the shell's
# process is watcher and host. It never calls ContextMenu and opens the item's menu on a right click and, after
# the double-click time, on a left one (a double click calls Activate): the item's menu holds both jobs.
# Its top bar shows no tips. The shell aborts without logind and UPower on the system bus (python-dbusmock
# stands in) and draws with GLX (Mesa's llvmpipe on Xvfb). GNOME_EXTENSION=0 starts it without the extension:
# then there is no tray at all (hosts/gnome-shell-bare.sh).
DESKTOP_TRAY=sni
DESKTOP_LEFT=menu
DESKTOP_RIGHT=menu
DESKTOP_EMPTY_ENTRY="Empty the Recycle Bin"
DESKTOP_OPTIONS_ENTRY="Purgo"
GNOME_EXTENSION_UUID=ubuntu-appindicators@ubuntu.com
GNOME_EXTENSION=${GNOME_EXTENSION:-1}

desktop_prepare() {
  command -v gnome-shell >/dev/null || e2e_fail "gnome-shell not found (tools/setup gnome)"
  desktop_system_bus logind upower
  # Its settings in a key file of the scratch home rather than in dconf; read again when the file changes.
  export GSETTINGS_BACKEND=keyfile
  mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
  gnome_extension_enabled "$GNOME_EXTENSION"
}

# gnome_extension_enabled 0|1: the extension off or on in the shell's settings (a running shell follows).
gnome_extension_enabled() {
  local list="[]"
  [ "$1" = 0 ] || list="['$GNOME_EXTENSION_UUID']"
  printf '[org/gnome/shell]\nenabled-extensions=%s\n[org/gnome/desktop/interface]\nenable-animations=false\n' \
    "$list" >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
}

desktop_start_shell() {
  desktop_run_shell env XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11 LIBGL_ALWAYS_SOFTWARE=1 \
    gnome-shell --x11 --replace --sm-disable
  e2e_wait "GNOME Shell on the bus" sni_has_name org.gnome.Shell
  if [ "$GNOME_EXTENSION" = 1 ]; then e2e_wait "the extension's tray to host items" sni_host_registered; fi
  # Out of the overview it starts in, once it is there: the top bar alone.
  e2e_wait "the shell's overview at its start" gnome_overview true
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' >/dev/null
  e2e_wait "the shell out of its overview" gnome_overview false
}

gnome_overview() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive | grep -q "$1"
}

# The top bar's right half, where the extension puts the items.
desktop_icon_region() { echo "512x30+512+1"; }
