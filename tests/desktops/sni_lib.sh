# The StatusNotifierItem side of a desktop for the end-to-end tests: a private D-Bus
# session bus, xfconfd on it, and xfce4-panel with only its status tray (which owns
# org.kde.StatusNotifierWatcher and hosts the items), configured from the scratch
# XDG_CONFIG_HOME. Builds on tests/e2e/lib.sh (display, scratch user, waits, clicks).
# Source it from bash.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

readonly SNI_WATCHER=org.kde.StatusNotifierWatcher
readonly SNI_TIP="Click to EMPTY the Recycle Bin, right-click for OPTIONS"

# sni_start_session: display without an XEmbed tray, private bus (from e2e_start_session), xfconfd, and the panel.
sni_start_session() {
  e2e_start_session --no-tray
  local channels="${XDG_CONFIG_HOME}/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$channels"
  cp "$(dirname "${BASH_SOURCE[0]}")/xfce4-panel.xml" "$channels/"
  local xfconfd
  xfconfd=$(dpkg -L xfconf | grep '/xfconfd$' | head -n1)
  [ -x "$xfconfd" ] || e2e_fail "xfconfd not found (tools/setup sni)"
  # Started here rather than by bus activation, so that it is ended with the run.
  "$xfconfd" >"${E2E_SCRATCH}/xfconfd.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait "xfconfd on the bus" sni_has_name org.xfce.Xfconf
  sni_start_panel
}

sni_start_panel() {
  xfce4-panel --disable-wm-check --sm-client-disable >>"${E2E_SCRATCH}/panel.log" 2>&1 &
  SNI_PANEL_PID=$!
  E2E_PIDS+=($SNI_PANEL_PID)
  e2e_wait "the panel's status tray to host items" sni_host_registered
}

# Stops the panel (its status tray, which runs in a plugin process of its own, goes with it).
sni_stop_panel() {
  kill "$SNI_PANEL_PID" 2>/dev/null || true
  wait "$SNI_PANEL_PID" 2>/dev/null || true
  e2e_wait "the watcher name to go" sni_lacks_name "$SNI_WATCHER"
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
  for id in $(xdotool search --onlyvisible --classname '^xfce4-panel$' 2>/dev/null); do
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

# The popup menu the panel's status tray opens for an item (it runs in the plugin's own process).
sni_menu_window() {
  local id
  for id in $(xdotool search --onlyvisible --classname '^wrapper-2.0$' 2>/dev/null); do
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
