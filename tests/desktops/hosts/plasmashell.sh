# KDE Plasma's shell in its default layout, hosting the items in its panel's system tray; kded5 owns the watcher,
# and kactivitymanagerd, which the shell needs, runs beside it. It calls ContextMenu for an item that offers no menu:
# a right click opens the options at once. Its panel shows more than the tray (clock, task manager, launchers that
# follow what the machine has installed): the icon is looked for in the system tray only, whose place the shell's
# scripting interface gives.
DESKTOP_RIGHT=options
DESKTOP_LOGS=(panel kded activities)

# KDE's programs as a Plasma session starts them. They draw without OpenGL (Qt Quick's software renderer, no GLX):
# where Mesa's DRI drivers are installed Qt would otherwise render the shell through GLX on Xvfb, into windows of
# another depth, and log X errors for the pictures it cannot make there; a machine without them has no GL at all.
# A command prefix (env execs the program): the process started in the background is the program itself.
readonly PLASMA_KDE=(env XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 QT_XCB_GL_INTEGRATION=none
  QT_QUICK_BACKEND=software)

desktop_prepare() {
  command -v plasmashell >/dev/null || e2e_fail "plasmashell not found (tools/setup plasma)"
  # kded5 loads its watcher in a KDE session only; the program is not told it runs in one.
  desktop_run_service kded "$SNI_WATCHER" "${PLASMA_KDE[@]}" kded5
  local activities
  activities=$(desktop_program kactivitymanagerd kactivitymanagerd) || e2e_fail "kactivitymanagerd not found (tools/setup plasma)"
  # Without it the shell gives up loading.
  desktop_run_service activities org.kde.ActivityManager "$activities"
}

desktop_start_shell() {
  desktop_run_shell "${PLASMA_KDE[@]}" plasmashell --no-respawn
  e2e_wait "the panel's status tray to host items" sni_host_registered
}

# kded5 keeps the watcher, which then counts no host.
desktop_stop_shell() {
  desktop_end_shell
  e2e_wait "the host to go" sni_no_host_name
}

# plasma_tray: the place of the system tray in the panel, as "W H X Y" (X Y from the panel's corner), as the shell
# itself lays it out (read through its scripting interface).
plasma_tray() {
  gdbus call --session --dest org.kde.plasmashell --object-path /PlasmaShell \
    --method org.kde.PlasmaShell.evaluateScript 'panels().forEach(function (panel) {
      panel.widgets("org.kde.plasma.systemtray").forEach(function (tray) {
        var g = tray.geometry;
        print([g.width, g.height, g.x, g.y].map(Math.round).join(" ") + ";");
      });
    });' 2>/dev/null | grep -o '[0-9]\+ [0-9]\+ [0-9]\+ [0-9]\+;' | head -n1 | tr -d ';' | grep .
}

# plasma_icon_at PNG: where the program's icon shows in a picture of the panel, as "X Y"; fails when it does not. It
# is looked for in the system tray only: the rest of the default panel follows what the machine has installed (the
# task manager's launchers show its file manager and web browser, a folder can be as blue as the icon).
plasma_icon_at() {
  local tray w h x y at ix iy
  tray=$(plasma_tray) || return 1
  read -r w h x y <<<"$tray"
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage "${1%.png}-tray.png" 2>/dev/null || return 1
  at=$(sni_icon_at "${1%.png}-tray.png") || return 1
  read -r ix iy <<<"$at"
  echo "$((ix + x)) $((iy + y))"
}

# The panel shows more than the icon, whose place is kept in SNI_ITEM_AT for the clicks (a hovered item is drawn
# in other colours).
sni_panel_shot() {
  local panel
  panel=$(sni_panel) || return 1
  xdotool mousemove 0 0  # nothing hovered
  # What the screen shows where the panel is: a restarted shell's own picture of its panel can lag behind.
  local geometry
  geometry=$(xwininfo -id "$panel" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h "+" x "+" y}')
  import -window root -crop "$geometry" +repage "$1" 2>/dev/null || return 1
  # A panel that has just started still lays out its applets, moving the item: seen twice at one place, it stays.
  local at
  at=$(plasma_icon_at "$1") || return 1
  [ "$at" = "$SNI_ITEM_AT" ] && return 0
  SNI_ITEM_AT=$at
  return 1
}

sni_panel_blank() {
  local panel
  panel=$(sni_panel) || return 1
  import -window "$panel" "${E2E_SCRATCH}/blank.png" 2>/dev/null || return 1
  # The tray's place is known once the shell has laid it out.
  plasma_tray >/dev/null && ! plasma_icon_at "${E2E_SCRATCH}/blank.png" >/dev/null
}

sni_item_point() {
  sni_panel_shot "${E2E_SCRATCH}/where.png" || true  # where it is now: the panel may have laid out more
  [ -n "$SNI_ITEM_AT" ] && echo "$SNI_ITEM_AT"
}
