# The StatusNotifierItem side of a desktop for the end-to-end tests: a private D-Bus session bus
# and one real panel that hosts the items, configured from the scratch XDG_CONFIG_HOME. SNI_HOST
# names the panel (set it before sourcing; xfce4-panel by default):
#   xfce4-panel  its status tray (in a plugin process of its own) owns the watcher and hosts the items;
#                xfconfd on the bus holds its settings
#   lxqt-panel   its statusnotifier plugin, in the panel's process, is watcher and host
#   plasmashell  KDE Plasma's shell in its default layout hosts the items in its panel's system tray;
#                kded5 owns the watcher and kactivitymanagerd, which the shell needs, runs beside it
# Builds on tests/e2e/lib.sh (display, scratch user, waits, clicks). Source it from bash.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

readonly SNI_WATCHER=org.kde.StatusNotifierWatcher
readonly SNI_TIP="Click to EMPTY the Recycle Bin, right-click for OPTIONS"
SNI_HOST=${SNI_HOST:-xfce4-panel}
# A whole desktop (desktop_lib.sh) has a profile of its own in hosts/.
case "$SNI_HOST" in
  xfce4-panel | lxqt-panel | plasmashell) ;;
  *) [ -f "$(dirname "${BASH_SOURCE[0]}")/hosts/$SNI_HOST.sh" ] || { echo "sni_lib.sh: no such panel: $SNI_HOST" >&2; exit 2; } ;;
esac
SNI_CONFIG="$(dirname "${BASH_SOURCE[0]}")"

# KDE's programs as a Plasma session starts them. They draw without OpenGL (Qt Quick's software renderer, no GLX):
# where Mesa's DRI drivers are installed Qt would otherwise render the shell through GLX on Xvfb, into windows of
# another depth, and log X errors for the pictures it cannot make there; a machine without them has no GL at all.
# A command prefix (env execs the program): the process started in the background is the program itself.
readonly SNI_KDE=(env XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 QT_XCB_GL_INTEGRATION=none
  QT_QUICK_BACKEND=software)

# sni_start_session: display without an XEmbed tray, private bus (from e2e_start_session), the panel's
# settings (and settings daemon), and the panel.
sni_start_session() {
  e2e_start_session --no-tray
  command -v "$SNI_HOST" >/dev/null || e2e_fail "$SNI_HOST not found (tools/setup sni lxqt plasma)"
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
    plasmashell)
      # kded5 loads its watcher in a KDE session only; the program is not told it runs in one.
      "${SNI_KDE[@]}" kded5 >"${E2E_SCRATCH}/kded.log" 2>&1 &
      E2E_PIDS+=($!)
      e2e_wait "kded5's watcher on the bus" sni_has_name "$SNI_WATCHER"
      local activities
      activities=$(dpkg -L kactivitymanagerd | grep '/kactivitymanagerd$' | head -n1)
      [ -x "$activities" ] || e2e_fail "kactivitymanagerd not found (tools/setup plasma)"
      # Without it the shell gives up loading; started here rather than by bus activation, to end with the run.
      "$activities" >"${E2E_SCRATCH}/activities.log" 2>&1 &
      E2E_PIDS+=($!)
      e2e_wait "the activity manager on the bus" sni_has_name org.kde.ActivityManager
      ;;
  esac
  sni_start_panel
}

# On a failure: the last words of the desktop's own programs started here (a script may replace this).
e2e_fail_details() {
  local log
  for log in panel xfconfd kded activities; do
    [ -s "${E2E_SCRATCH}/$log.log" ] || continue
    echo "--- $log.log"
    tail -n 20 "${E2E_SCRATCH}/$log.log"
  done
}

sni_start_panel() {
  case "$SNI_HOST" in
    xfce4-panel) xfce4-panel --disable-wm-check --sm-client-disable >>"${E2E_SCRATCH}/panel.log" 2>&1 & ;;
    lxqt-panel) lxqt-panel >>"${E2E_SCRATCH}/panel.log" 2>&1 & ;;
    plasmashell)
      "${SNI_KDE[@]}" plasmashell --no-respawn >>"${E2E_SCRATCH}/panel.log" 2>&1 &
      ;;
  esac
  SNI_PANEL_PID=$!
  E2E_PIDS+=($SNI_PANEL_PID)
  SNI_ITEM_AT=""
  e2e_wait "the panel's status tray to host items" sni_host_registered
  e2e_wait "the panel's window" sni_panel
}

# Stops the panel: its status tray goes, and the watcher with it where the panel owns it (kded5 keeps
# Plasma's, which then counts no host).
sni_stop_panel() {
  kill "$SNI_PANEL_PID" 2>/dev/null || true
  wait "$SNI_PANEL_PID" 2>/dev/null || true
  if [ "$SNI_HOST" = plasmashell ]; then
    e2e_wait "the host to go" sni_no_host_name
  else
    e2e_wait "the watcher name to go" sni_lacks_name "$SNI_WATCHER"
  fi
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

# sni_plasma_tray: the place of Plasma's system tray in its panel, as "W H X Y" (X Y from the panel's corner), as
# the shell itself lays it out (read through its scripting interface).
sni_plasma_tray() {
  gdbus call --session --dest org.kde.plasmashell --object-path /PlasmaShell \
    --method org.kde.PlasmaShell.evaluateScript 'panels().forEach(function (panel) {
      panel.widgets("org.kde.plasma.systemtray").forEach(function (tray) {
        var g = tray.geometry;
        print([g.width, g.height, g.x, g.y].map(Math.round).join(" ") + ";");
      });
    });' 2>/dev/null | grep -o '[0-9]\+ [0-9]\+ [0-9]\+ [0-9]\+;' | head -n1 | tr -d ';' | grep .
}

# sni_plasma_icon_at PNG: where the program's icon shows in a picture of Plasma's panel, as "X Y"; fails when it does
# not. It is looked for in the system tray only: the rest of the default panel follows what the machine has
# installed (the task manager's launchers show its file manager and web browser, a folder can be as blue as the icon).
sni_plasma_icon_at() {
  local tray w h x y at ix iy
  tray=$(sni_plasma_tray) || return 1
  read -r w h x y <<<"$tray"
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage "${1%.png}-tray.png" 2>/dev/null || return 1
  at=$(sni_icon_at "${1%.png}-tray.png") || return 1
  read -r ix iy <<<"$at"
  echo "$((ix + x)) $((iy + y))"
}

# sni_panel_shot FILE: photographs the panel; true when it shows the icon. A panel of only a status tray
# shows nothing but its plain background and frame without an item; Plasma's shows more, but not the icon,
# whose place is kept in SNI_ITEM_AT for the clicks (a hovered item is drawn in other colours).
SNI_ITEM_AT=""
sni_panel_shot() {
  local panel
  panel=$(sni_panel) || return 1
  if [ "$SNI_HOST" != plasmashell ]; then
    import -window "$panel" "$1" 2>/dev/null || return 1
    [ "$(e2e_colours "$1")" -gt 20 ]
    return
  fi
  xdotool mousemove 0 0  # nothing hovered
  # What the screen shows where the panel is: a restarted shell's own picture of its panel can lag behind.
  local geometry
  geometry=$(xwininfo -id "$panel" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h "+" x "+" y}')
  import -window root -crop "$geometry" +repage "$1" 2>/dev/null || return 1
  # A panel that has just started still lays out its applets, moving the item: seen twice at one place, it stays.
  local at
  at=$(sni_plasma_icon_at "$1") || return 1
  [ "$at" = "$SNI_ITEM_AT" ] && return 0
  SNI_ITEM_AT=$at
  return 1
}

sni_panel_blank() {
  local panel
  panel=$(sni_panel) || return 1
  import -window "$panel" "${E2E_SCRATCH}/blank.png" 2>/dev/null || return 1
  if [ "$SNI_HOST" = plasmashell ]; then
    # The tray's place is known once the shell has laid it out.
    sni_plasma_tray >/dev/null && ! sni_plasma_icon_at "${E2E_SCRATCH}/blank.png" >/dev/null
  else
    [ "$(e2e_colours "${E2E_SCRATCH}/blank.png")" -le 20 ]
  fi
}

# sni_item_point: where the program's item sits in the panel, as "X Y" from its corner (nothing: the
# panel's centre, for a panel that holds the item alone); fails when the panel does not show it.
sni_item_point() {
  [ "$SNI_HOST" = plasmashell ] || return 0
  sni_panel_shot "${E2E_SCRATCH}/where.png" || true  # where it is now: the panel may have laid out more
  [ -n "$SNI_ITEM_AT" ] && echo "$SNI_ITEM_AT"
}

# sni_click_item BUTTON: clicks the program's item in the panel.
sni_click_item() {
  local at
  at=$(sni_item_point) || e2e_fail "the panel does not show the icon"
  e2e_click "$(sni_panel)" "$1" $at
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
    # Plasma's tip shows the item's title over its tip text: higher, and narrower than the screen.
    xwininfo -id "$id" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {exit !(w > 200 && w < 1000 && h < 120)}' || continue
    import -window "$id" "$1" && return 0
  done
  return 1
}
