# The StatusNotifierItem side of a desktop for the end-to-end tests: a private D-Bus session bus
# and one real panel that hosts the items, configured from the scratch XDG_CONFIG_HOME. SNI_HOST
# names the panel (set it before sourcing; xfce4-panel by default):
#   xfce4-panel  its status tray (in a plugin process of its own) owns the watcher and hosts the items;
#                xfconfd on the bus holds its settings
#   lxqt-panel   its statusnotifier plugin, in the panel's process, is watcher and host
# Builds on tests/e2e/lib.sh (display, scratch user, waits, clicks). Source it from bash.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

readonly SNI_WATCHER=org.kde.StatusNotifierWatcher
readonly SNI_TIP="Click to EMPTY the Recycle Bin, right-click for OPTIONS"
SNI_HOST=${SNI_HOST:-xfce4-panel}
case "$SNI_HOST" in
  xfce4-panel | lxqt-panel) ;;
  *) echo "sni_lib.sh: no such panel: $SNI_HOST" >&2; exit 2 ;;
esac
SNI_CONFIG="$(dirname "${BASH_SOURCE[0]}")"

# sni_start_session: display without an XEmbed tray, private bus (from e2e_start_session), the panel's
# settings (and settings daemon), and the panel.
sni_start_session() {
  e2e_start_session --no-tray
  command -v "$SNI_HOST" >/dev/null || e2e_fail "$SNI_HOST not found (tools/setup sni lxqt)"
  case "$SNI_HOST" in
    xfce4-panel)
      local channels="${XDG_CONFIG_HOME}/xfce4/xfconf/xfce-perchannel-xml"
      mkdir -p "$channels"
      cp "$SNI_CONFIG/xfce4-panel.xml" "$channels/"
      local xfconfd
      xfconfd=$(dpkg -L xfconf | grep '/xfconfd$' | head -n1)
      [ -x "$xfconfd" ] || e2e_fail "xfconfd not found (tools/setup sni)"
      # Started here rather than by bus activation, so that it is ended with the run.
      "$xfconfd" >"${E2E_SCRATCH}/xfconfd.log" 2>&1 &
      E2E_PIDS+=($!)
      e2e_wait "xfconfd on the bus" sni_has_name org.xfce.Xfconf
      ;;
    lxqt-panel)
      mkdir -p "${XDG_CONFIG_HOME}/lxqt"
      cp "$SNI_CONFIG/lxqt-panel.conf" "${XDG_CONFIG_HOME}/lxqt/panel.conf"
      ;;
  esac
  sni_start_panel
}

sni_start_panel() {
  case "$SNI_HOST" in
    xfce4-panel) xfce4-panel --disable-wm-check --sm-client-disable >>"${E2E_SCRATCH}/panel.log" 2>&1 & ;;
    lxqt-panel) lxqt-panel >>"${E2E_SCRATCH}/panel.log" 2>&1 & ;;
  esac
  SNI_PANEL_PID=$!
  E2E_PIDS+=($SNI_PANEL_PID)
  e2e_wait "the panel's status tray to host items" sni_host_registered
}

# Stops the panel (its status tray, and with it the watcher, goes too).
sni_stop_panel() {
  kill "$SNI_PANEL_PID" 2>/dev/null || true
  wait "$SNI_PANEL_PID" 2>/dev/null || true
  e2e_wait "the watcher name to go" sni_lacks_name "$SNI_WATCHER"
}

# Whether a right click on an item opens the item's D-Bus menu rather than calling its ContextMenu.
sni_host_opens_item_menus() { [ "$SNI_HOST" = xfce4-panel ]; }

# The X class of the windows the status tray opens (tool tips, menus): xfce4-panel's plugin process has its own.
sni_tray_class() {
  case "$SNI_HOST" in
    xfce4-panel) echo wrapper-2.0 ;;
    *) echo "$SNI_HOST" ;;
  esac
}

sni_bus() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method "org.freedesktop.DBus.$1" "${@:2}"
}

sni_has_name() { sni_bus NameHasOwner "$1" | grep -q true; }
sni_lacks_name() { sni_bus NameHasOwner "$1" | grep -q false; }

sni_host_registered() {
  gdbus call --session --dest $SNI_WATCHER --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get $SNI_WATCHER IsStatusNotifierHostRegistered | grep -q true
}

# The bus name of the program's item among those the watcher lists (fails when none is the program's).
sni_item() {
  local entry name pid
  for entry in $(gdbus call --session --dest $SNI_WATCHER --object-path /StatusNotifierWatcher \
      --method org.freedesktop.DBus.Properties.Get $SNI_WATCHER RegisteredStatusNotifierItems |
      grep -o "'[^']*'" | tr -d "'"); do
    name=${entry%%/*}
    pid=$(sni_bus GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -n1) || continue
    [ "$pid" = "${PURGO_PID:?}" ] || continue
    echo "$name"
    return 0
  done
  return 1
}

sni_no_item() { ! sni_item; }

# sni_get PROPERTY: a property of the program's item, as gdbus prints it.
sni_get() {
  gdbus call --session --dest "$(sni_item)" --object-path /StatusNotifierItem \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}

# sni_call METHOD ARGS...: calls a method of the program's item, as a host does.
sni_call() {
  gdbus call --session --dest "$(sni_item)" --object-path /StatusNotifierItem \
    --method "org.kde.StatusNotifierItem.$1" "${@:2}" >/dev/null
}

# The panel's top-level window.
sni_panel() {
  local id
  for id in $(xdotool search --onlyvisible --classname "^$SNI_HOST\$" 2>/dev/null); do
    xwininfo -id "$id" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {exit !(w >= 1 && h > 20)}' || continue
    echo "$id"
    return 0
  done
  return 1
}

# sni_panel_shot FILE: photographs the panel; true when it shows a picture (more than its plain
# background and frame), which is how an item's icon is seen there.
sni_panel_shot() {
  local panel
  panel=$(sni_panel) || return 1
  import -window "$panel" "$1" 2>/dev/null || return 1
  [ "$(e2e_colours "$1")" -gt 20 ]
}

sni_panel_blank() {
  local panel
  panel=$(sni_panel) || return 1
  import -window "$panel" "${E2E_SCRATCH}/blank.png" 2>/dev/null || return 1
  [ "$(e2e_colours "${E2E_SCRATCH}/blank.png")" -le 20 ]
}

# The popup menu the panel's status tray opens for an item.
sni_menu_window() {
  local id
  for id in $(xdotool search --onlyvisible --classname "^$(sni_tray_class)\$" 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU || continue
    echo "$id"
    return 0
  done
  return 1
}

# The labels of the entries of the program's item's D-Bus menu, one a line, as the panel reads them.
sni_menu_labels() {
  local path
  path=$(sni_get Menu | grep -o "objectpath '[^']*'" | cut -d"'" -f2)
  gdbus call --session --dest "$(sni_item)" --object-path "$path" \
    --method com.canonical.dbusmenu.GetLayout 0 'int32 -1' "['label']" | grep -o "'label': <'[^']*'>" | cut -d"'" -f4
}

# sni_tooltip FILE: photographs the panel's tool tip (a wide, low window of the status tray's) once shown.
sni_tooltip() {
  local id
  for id in $(xdotool search --onlyvisible --classname "^$(sni_tray_class)\$" 2>/dev/null); do
    [ "$id" = "$(sni_panel)" ] && continue
    xwininfo -id "$id" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {exit !(w > 200 && h < 60)}' || continue
    import -window "$id" "$1" && return 0
  done
  return 1
}
