# The StatusNotifierItem side of a desktop for the end-to-end tests: a private D-Bus session bus and one real panel
# that hosts the items, configured from the scratch XDG_CONFIG_HOME. SNI_HOST names the panel (set it before
# sourcing; xfce4-panel by default), whose ways are in its profile, hosts/$SNI_HOST.sh, beside the whole desktops'
# (desktop_lib.sh): xfce4-panel, lxqt-panel, plasmashell. A profile sets
#   DESKTOP_RIGHT    what a right click on the icon does: options (they open at once), or menu (the item's menu
#                    opens, whose entry opens them)
#   SNI_TRAY_CLASS   the X class of the windows the status tray opens (tool tips, menus); the panel's by default
#   DESKTOP_LOGS     the logs (in E2E_SCRATCH, without .log) of the programs it starts, shown on a failure
# and defines
#   desktop_prepare        what must run before the panel (settings, services); called once
#   desktop_start_shell    starts the panel (desktop_run_shell) and returns once its status tray hosts items
#   desktop_stop_shell     ends it and returns once its tray is gone; by default the watcher's name with it
# and may replace sni_panel_shot, sni_panel_blank and sni_item_point, which find the icon in the panel.
# Builds on tests/e2e/lib.sh (display, scratch user, waits, clicks). Source it from bash.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

readonly SNI_WATCHER=org.kde.StatusNotifierWatcher
readonly SNI_TIP="Click to EMPTY the Recycle Bin, right-click for OPTIONS"
SNI_HOST=${SNI_HOST:-xfce4-panel}
DESKTOP_HOSTS="$(dirname "${BASH_SOURCE[0]}")/hosts"
[ -f "$DESKTOP_HOSTS/$SNI_HOST.sh" ] || { echo "sni_lib.sh: no profile hosts/$SNI_HOST.sh" >&2; exit 2; }
SNI_TRAY_CLASS=$SNI_HOST
DESKTOP_LOGS=(panel)

# sni_start_session: display without an XEmbed tray, private bus (from e2e_start_session), what the panel needs
# around it, and the panel.
sni_start_session() {
  e2e_start_session --no-tray
  desktop_prepare
  sni_start_panel
}

# On a failure: the last words of the desktop's own programs started here (a script may replace this).
e2e_fail_details() {
  local log
  for log in "${DESKTOP_LOGS[@]}"; do
    [ -s "${E2E_SCRATCH}/$log.log" ] || continue
    echo "--- $log.log"
    grep -v '^$' "${E2E_SCRATCH}/$log.log" | tail -n 25
  done
}

sni_start_panel() {
  desktop_start_shell
  SNI_ITEM_AT=""
  e2e_wait "the panel's window" sni_panel
}

# Stops the panel: its status tray goes, and the watcher with it where the panel owns it.
sni_stop_panel() { desktop_stop_shell; }

# desktop_run_shell COMMAND...: starts the shell or panel in the background, its output in panel.log (DESKTOP_PID).
desktop_run_shell() {
  "$@" >>"${E2E_SCRATCH}/panel.log" 2>&1 &
  DESKTOP_PID=$!
  E2E_PIDS+=($DESKTOP_PID)
}

# desktop_end_shell: ends the shell or panel started by desktop_run_shell.
desktop_end_shell() {
  kill "$DESKTOP_PID" 2>/dev/null || true
  wait "$DESKTOP_PID" 2>/dev/null || true
}

desktop_stop_shell() {
  desktop_end_shell
  e2e_wait "the watcher name to go" sni_lacks_name "$SNI_WATCHER"
}

# desktop_run_service LOG NAME COMMAND...: one of the desktop's services, started here rather than by the bus's
# activation so that it ends with the run, its output in LOG.log; returns once it has NAME on the bus.
desktop_run_service() {
  "${@:3}" >"${E2E_SCRATCH}/$1.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait "$2 on the bus" sni_has_name "$2"
}

# desktop_program PACKAGE PROGRAM: the path of PROGRAM among the files of the Debian package PACKAGE (a service
# kept out of the PATH); fails when it is not installed.
desktop_program() {
  local path
  path=$(dpkg -L "$1" 2>/dev/null | grep "/$2\$" | head -n1)
  [ -x "$path" ] && echo "$path"
}

# Whether a right click on an item opens the item's D-Bus menu rather than calling its ContextMenu.
sni_host_opens_item_menus() { [ "$DESKTOP_RIGHT" = menu ]; }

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
# No host's own name (org.kde.StatusNotifierHost-...) is on the bus.
sni_no_host_name() { ! sni_bus ListNames | grep -q "'org\.kde\.StatusNotifierHost-"; }

# The bus name of the program's item among those the watcher lists (fails when none is the program's).
sni_item() {
  local entry name pid
  for entry in $(gdbus call --session --dest $SNI_WATCHER --object-path /StatusNotifierWatcher \
      --method org.freedesktop.DBus.Properties.Get $SNI_WATCHER RegisteredStatusNotifierItems |
      grep -o "'[^']*'" | tr -d "'"); do
    name=${entry%%[/@]*}  # "NAME/PATH", or "NAME@/PATH" as GNOME Shell's extension lists them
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
    # Plasma's shell also has a desktop window, as high as the screen.
    xwininfo -id "$id" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {exit !(w >= 1 && h > 20 && h < 100)}' || continue
    echo "$id"
    return 0
  done
  return 1
}

# sni_icon_at PNG: where the program's icon (its blue can) shows in a picture, as "X Y"; fails when it does not.
# Its blue is darker than the light blue a hovered item is framed with (and a hovered icon is drawn lighter).
# Text drawn with subpixel smoothing (Plasma's clock, once the shell has restarted) has blue fringes too,
# scattered over its letters: the icon is the largest run of neighbouring columns with that blue, and it
# is a solid shape of at least 60 such pixels.
sni_icon_at() {
  convert "$1" txt:- | awk -F'[ ,:()]+' 'NR > 1 && $5 > 130 && $3 < 90 && $4 < 140 && $5 - $3 > 80 {
      n[$1]++; ys[$1] += $2; if ($1 > last) last = $1
    }
    END {
      best = 0
      for (x = 0; x <= last + 3; x++) {
        if (x in n) {
          if (count == 0) {count = 0; sx = 0; sy = 0}
          count += n[x]; sx += x * n[x]; sy += ys[x]; gap = 0
        } else if (count > 0 && ++gap > 2) {
          if (count > best) {best = count; bx = sx / count; by = sy / count}
          count = 0
        }
      }
      if (best < 60) exit 1
      print int(bx), int(by)
    }'
}

# sni_panel_shot FILE: photographs the panel; true when it shows the icon. A panel of only a status tray shows
# nothing but its plain background and frame without an item. SNI_ITEM_AT: where a profile found the icon, for the
# clicks ("" where the panel holds the item alone).
SNI_ITEM_AT=""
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

# sni_item_point: where the program's item sits in the panel, as "X Y" from its corner (nothing: the
# panel's centre, for a panel that holds the item alone); fails when the panel does not show it.
sni_item_point() { return 0; }

# sni_click_item BUTTON: clicks the program's item in the panel.
sni_click_item() {
  local at
  at=$(sni_item_point) || e2e_fail "the panel does not show the icon"
  e2e_click "$(sni_panel)" "$1" $at
}

# The popup menu the panel's status tray opens for an item.
sni_menu_window() {
  local id
  for id in $(xdotool search --onlyvisible --classname "^$SNI_TRAY_CLASS\$" 2>/dev/null); do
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
  for id in $(xdotool search --onlyvisible --classname "^$SNI_TRAY_CLASS\$" 2>/dev/null); do
    [ "$id" = "$(sni_panel)" ] && continue
    # Plasma's tip shows the item's title over its tip text: higher, and narrower than the screen.
    xwininfo -id "$id" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {exit !(w > 200 && w < 1000 && h < 120)}' || continue
    import -window "$id" "$1" && return 0
  done
  return 1
}

# The panel's own ways, which may replace any of the above. A whole desktop's case (desktop_lib.sh, which sets
# DESKTOP) loads its profile itself, after ways of its own.
[ -n "${DESKTOP:-}" ] || source "$DESKTOP_HOSTS/$SNI_HOST.sh"
