# A whole desktop for the end-to-end tests: its shell or panel started on the test's own display, private
# session bus and scratch home, with what it needs around it (a stand-in system bus, its settings), as
# DESKTOP names it. What differs between desktops is in one profile each, hosts/$DESKTOP.sh, which sets:
#   DESKTOP_TRAY     sni (a StatusNotifierItem host), xembed (an XEmbed tray) or none
#   DESKTOP_LEFT     what a left click on the icon does: empty, or menu (it opens the item's menu, whose
#                    entry DESKTOP_EMPTY_ENTRY empties)
#   DESKTOP_RIGHT    what a right click does: options (they open at once), or menu (its entry
#                    DESKTOP_OPTIONS_ENTRY opens them)
#   DESKTOP_INPUT    pointer (real clicks on the icon found in a screenshot), or bus (no input device: the item's
#                    methods are called as the host calls them)
#   DESKTOP_TIPS     1 where the host shows the icon's tip (GNOME Shell's extension and waybar show none)
#   DESKTOP_LOGS     the logs of the programs it starts (wm, panel and watcher by default), shown on a failure
# and defines, in the words of the panels' profiles beside them (sni_lib.sh):
#   desktop_prepare        what must run before the shell (settings, services); called once
#   desktop_start_shell    starts the shell or panel (desktop_run_shell) and returns once it serves its tray
#   desktop_stop_shell     ends it and returns once its tray is gone; by default the watcher's name with it
#   desktop_icon_region    the screen's area where the tray shows its icons, as WxH+X+Y
# Builds on sni_lib.sh (the item on the bus) and tests/e2e/lib.sh. Source it from bash.
SNI_HOST=${DESKTOP:?set DESKTOP to a profile of hosts/}
source "$(dirname "${BASH_SOURCE[0]}")/sni_lib.sh"
DESKTOP_LOGS=(wm panel watcher)
DESKTOP_EMPTY_ENTRY=""
DESKTOP_OPTIONS_ENTRY=""
DESKTOP_INPUT=pointer
DESKTOP_TIPS=0 # 1: the host shows the item's tip when the pointer rests on the icon
# desktop_screen FILE: a picture of the whole screen (a profile may take it otherwise).
desktop_screen() { import -window root "$1" 2>/dev/null; }
# desktop_notice_shown N: whether the notice has been seen for the Nth emptying (it shows now).
desktop_notice_shown() { e2e_window $E2E_NOTICE; }

# desktop_start_session: the display (no tray of the tests' own), bus and home, then the desktop.
desktop_start_session() {
  e2e_start_session --no-tray
  desktop_prepare
  desktop_start_shell
}

# desktop_system_bus TEMPLATE...: a stand-in system bus of this run with python-dbusmock's templates on it.
desktop_system_bus() {
  dbus-daemon --session --nofork --print-address=3 3>"${E2E_SCRATCH}/system-bus" 2>"${E2E_SCRATCH}/system-dbus.log" &
  E2E_PIDS+=($!)
  e2e_wait "the stand-in system bus" test -s "${E2E_SCRATCH}/system-bus"
  export DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "${E2E_SCRATCH}/system-bus")
  local template name
  for template in "$@"; do
    /usr/bin/python3 -m dbusmock --system --template "$template" >>"${E2E_SCRATCH}/mock.log" 2>&1 &
    E2E_PIDS+=($!)
    case "$template" in
      logind) name=org.freedesktop.login1 ;;
      upower) name=org.freedesktop.UPower ;;
      *) name=$template ;;
    esac
    e2e_wait "the stand-in $template" gdbus call --system -d org.freedesktop.DBus -o /org/freedesktop/DBus \
      -m org.freedesktop.DBus.GetNameOwner "$name"
  done
}

# desktop_shot FILE: what the screen shows where the tray is.
desktop_shot() {
  desktop_screen "${E2E_SCRATCH}/screen-now.png" &&
    convert "${E2E_SCRATCH}/screen-now.png" -crop "$(desktop_icon_region)" +repage "$1" 2>/dev/null
}

# desktop_icon FILE: photographs the tray's area; true once it shows the icon at the same place twice in a row
# (a tray that has just started still lays out its items). DESKTOP_ICON_AT is then its centre on the screen.
DESKTOP_ICON_AT=""
DESKTOP_SEEN_AT=""
desktop_icon() {
  desktop_shot "$1" || return 1
  local at region x y
  at=$(sni_icon_at "$1") || return 1
  region=$(desktop_icon_region)
  x=$(echo "$region" | cut -d+ -f2)
  y=$(echo "$region" | cut -d+ -f3)
  at="$((${at% *} + x)) $((${at#* } + y))"
  [ "$at" = "$DESKTOP_SEEN_AT" ] && { DESKTOP_ICON_AT=$at; return 0; }
  DESKTOP_SEEN_AT=$at
  return 1
}
desktop_no_icon() { desktop_shot "${E2E_SCRATCH}/blank.png" && ! sni_icon_at "${E2E_SCRATCH}/blank.png" >/dev/null; }

# desktop_icon_count: how many of the program's icons (blue cans) the tray's area shows.
desktop_icon_count() {
  desktop_shot "${E2E_SCRATCH}/count.png" || { echo 0; return; }
  convert "${E2E_SCRATCH}/count.png" txt:- | awk -F'[ ,:()]+' 'NR > 1 && $5 > 130 && $3 < 90 && $4 < 140 && $5 - $3 > 80 {
      n[$1]++; if ($1 > last) last = $1 }
    END { for (x = 0; x <= last + 3; x++) { if (x in n) { c += n[x]; gap = 0 }
            else if (c > 0 && ++gap > 2) { if (c >= 60) icons++; c = 0 } }
          print icons + 0 }'
}

# desktop_click BUTTON: a real click on the icon where it was last seen.
desktop_click() {
  [ -n "$DESKTOP_ICON_AT" ] || e2e_fail "the icon has not been seen"
  xdotool mousemove --sync $DESKTOP_ICON_AT click "$1"
}

# desktop_menu_opened BEFORE.png: whether the screen around the icon differs from BEFORE (the item's menu is shown).
desktop_around_icon() {
  local x=${DESKTOP_ICON_AT% *} y=${DESKTOP_ICON_AT#* }
  local left=$((x - 300)) top=$((y - 300))
  [ $left -ge 0 ] || left=0
  [ $top -ge 0 ] || top=0
  import -window root -crop "600x600+$left+$top" +repage "$1" 2>/dev/null
}
desktop_menu_opened() {
  desktop_around_icon "${E2E_SCRATCH}/around.png" || return 1
  [ "$(compare -metric AE "$1" "${E2E_SCRATCH}/around.png" null: 2>&1 | cut -d' ' -f1)" -gt 2000 ]
}
desktop_menu_closed() {
  desktop_around_icon "${E2E_SCRATCH}/around.png" || return 1
  [ "$(compare -metric AE "$1" "${E2E_SCRATCH}/around.png" null: 2>&1 | cut -d' ' -f1)" -lt 2000 ]
}

# desktop_menu_entry BUTTON N SHOT: opens the item's menu with a click of BUTTON and clicks its Nth entry, found in
# a picture of the menu; keeps a picture of the open menu.
desktop_menu_entry() {
  xdotool mousemove --sync 1 1 # nothing hovered
  desktop_around_icon "${E2E_SCRATCH}/closed.png"
  desktop_click "$1"
  # A host may let a click go by while it is busy (Cinnamon's applet did, once in a whole suite run on a loaded
  # machine): as a person would, the click is made again once the screen has shown nothing of it for a while.
  if ! e2e_poll 15 desktop_menu_opened "${E2E_SCRATCH}/closed.png"; then
    e2e_log "no menu 15 s after the click: clicking again"
    desktop_click "$1"
  fi
  e2e_wait "the item's menu" desktop_menu_opened "${E2E_SCRATCH}/closed.png"
  import -window root "$3"
  # Once it has settled: the same picture twice.
  cp "${E2E_SCRATCH}/around.png" "${E2E_SCRATCH}/menu.png"
  e2e_wait "the menu to settle" desktop_menu_settled
  desktop_menu_line_point "$2" || e2e_fail "no entry $2 in the menu's picture"
  # On it, then a click once the menu shows it chosen (a menu takes a click only for the entry it has chosen).
  e2e_wait "the menu's entry $2 to be chosen" desktop_menu_entry_chosen
  xdotool click 1
}
# Pointing at the entry (again, a pixel apart: a menu that has just opened may wait for a motion of the pointer)
# until the menu, and nothing else on the screen, looks otherwise than it did.
desktop_menu_entry_chosen() {
  local x=${DESKTOP_MENU_POINT% *} y=${DESKTOP_MENU_POINT#* }
  xdotool mousemove --sync $((x + 1)) "$y"
  xdotool mousemove --sync "$x" "$y"
  desktop_around_icon "${E2E_SCRATCH}/around.png" || return 1
  ! cmp -s <(convert "${E2E_SCRATCH}/menu.png" -crop "$DESKTOP_MENU_BOX" rgb:-) \
    <(convert "${E2E_SCRATCH}/around.png" -crop "$DESKTOP_MENU_BOX" rgb:-)
}
desktop_menu_settled() {
  desktop_around_icon "${E2E_SCRATCH}/around.png" || return 1
  cmp -s <(convert "${E2E_SCRATCH}/menu.png" rgb:-) <(convert "${E2E_SCRATCH}/around.png" rgb:-) && return 0
  cp "${E2E_SCRATCH}/around.png" "${E2E_SCRATCH}/menu.png"
  return 1
}

# desktop_entry_index CAPTION: the place (1, 2, ...) of the entry with that caption in the item's D-Bus menu.
desktop_entry_index() {
  sni_menu_labels | grep -nxF "$1" | cut -d: -f1 | grep .
}

# desktop_left_click SHOT: a left click, as a person makes it on this desktop to empty: on the icon, or, where the
# click opens the item's menu, on it and then on the emptying entry.
desktop_left_click() {
  if [ "$DESKTOP_INPUT" = bus ]; then
    sni_call Activate 0 0
  elif [ "$DESKTOP_LEFT" = menu ]; then
    local n
    n=$(desktop_entry_index "$DESKTOP_EMPTY_ENTRY") || e2e_fail "no entry '$DESKTOP_EMPTY_ENTRY' in the menu: $(sni_menu_labels)"
    desktop_menu_entry 1 "$n" "$1"
  else
    desktop_click 1
  fi
}

# desktop_right_click SHOT: a right click to the options: on the icon, and on the menu's entry where there is one.
desktop_right_click() {
  if [ "$DESKTOP_INPUT" = bus ] && [ "$DESKTOP_RIGHT" = menu ]; then
    desktop_bus_menu_entry "$DESKTOP_OPTIONS_ENTRY"
  elif [ "$DESKTOP_INPUT" = bus ]; then
    sni_call ContextMenu 0 0
  elif [ "$DESKTOP_RIGHT" = menu ]; then
    local n
    n=$(desktop_entry_index "$DESKTOP_OPTIONS_ENTRY") || e2e_fail "no entry '$DESKTOP_OPTIONS_ENTRY' in the menu: $(sni_menu_labels)"
    desktop_menu_entry 3 "$n" "$1"
  else
    desktop_click 3
  fi
}

# desktop_our_items: how many items of the program the watcher lists.
desktop_our_items() {
  local entry name pid count=0
  for entry in $(gdbus call --session --dest $SNI_WATCHER --object-path /StatusNotifierWatcher \
      --method org.freedesktop.DBus.Properties.Get $SNI_WATCHER RegisteredStatusNotifierItems 2>/dev/null |
      grep -o "'[^']*'" | tr -d "'"); do
    name=${entry%%[/@]*}
    pid=$(sni_bus GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -n1) || continue
    [ "$pid" = "${PURGO_PID:?}" ] && count=$((count + 1))
  done
  echo $count
}

# desktop_artifact FILE NAME: keeps a picture with the run's artifacts (E2E_ARTIFACTS), named for the desktop.
desktop_artifact() {
  [ -n "${E2E_ARTIFACTS:-}" ] || return 0
  cp "$1" "$E2E_ARTIFACTS/${DESKTOP}_$2"
}

# Whether the keyboard goes to the options dialog (the X input focus is in it).
desktop_focus_in_options() {
  local dialog focus
  dialog=$(e2e_window $E2E_OPTIONS) || return 1
  focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
  [ "$focus" = "$dialog" ] || xwininfo -children -id "$dialog" 2>/dev/null | grep -q "^ *$(printf '0x%x' "$focus") "
}

# e2e_window WxH as in tests/e2e/lib.sh, where a window manager may have put the window in a frame of its own:
# a top-level window is a child of the root window or of such a frame.
e2e_window() {
  local id root info parent w h
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for id in $(xdotool search --classname '^purgo$' 2>/dev/null); do
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    w=$(awk '/^  Width:/ {print $2}' <<<"$info")
    h=$(awk '/^  Height:/ {print $2}' <<<"$info")
    [ "${w}x${h}" = "$1" ] || continue
    parent=$(xwininfo -children -id "$id" 2>/dev/null | awk '/Parent window id:/ {print $4}')
    [ "$parent" = "$root" ] || xwininfo -children -id "$parent" 2>/dev/null | grep -q "Parent window id: $root " ||
      continue
    echo "$id"
    return 0
  done
  return 1
}

# desktop_menu_line_point N: DESKTOP_MENU_POINT, the screen point of the Nth line of text in the item's menu as it
# shows now, and DESKTOP_MENU_BOX, the menu's place in the pictures
# (around.png against closed.png, see desktop_menu_opened): the menu is what changed, its lines the rows in it
# that hold text.
desktop_menu_line_point() {
  local box x0 y0 line cx cy hide bw bh bx by
  x0=$((${DESKTOP_ICON_AT% *} - 300)); [ $x0 -ge 0 ] || x0=0
  y0=$((${DESKTOP_ICON_AT#* } - 300)); [ $y0 -ge 0 ] || y0=0
  # The icon's own button, drawn otherwise while its menu is open, is no part of the menu.
  cx=$((${DESKTOP_ICON_AT% *} - x0)) cy=$((${DESKTOP_ICON_AT#* } - y0))
  hide=(-fill black -draw "rectangle $((cx - 24)),$((cy - 16)) $((cx + 24)),$((cy + 16))")
  box=$(convert \( "${E2E_SCRATCH}/closed.png" "${hide[@]}" \) \( "${E2E_SCRATCH}/around.png" "${hide[@]}" \) \
    -compose difference -composite -colorspace gray -threshold 8% -trim -format '%w %h %X %Y' info: 2>/dev/null) ||
    return 1
  read -r bw bh bx by <<<"$box"
  DESKTOP_MENU_BOX="${bw}x${bh}${bx}${by}"
  line=$(convert "${E2E_SCRATCH}/around.png" -crop "${bw}x${bh}${bx}${by}" +repage -colorspace gray txt:- |
    awk -F'[ ,:()]+' -v n="$1" -v w="$bw" '
      # The frame of the menu (its outer columns) is no text.
      NR > 1 && $1 >= 4 && $1 < w - 4 {v = $3; g[$2] = g[$2] " " v; if ($2 > last) last = $2}
      END {
        for (y = 0; y <= last; y++) {
          split(g[y], px, " "); m = 0; c = 0
          for (i in px) m += px[i]; m /= length(px)
          for (i in px) if ((px[i] - m) > 60 || (m - px[i]) > 60) c++
          text[y] = (c >= 2)
        }
        k = 0
        for (y = 0; y <= last + 1; y++) {
          if (text[y] && !inl) {inl = 1; s = y}
          else if (!text[y] && inl) {inl = 0; if (y - s >= 5 && y - s <= 30 && ++k == n) {print int((s + y) / 2); exit}}
        }
        exit 1
      }') || return 1
  DESKTOP_MENU_POINT="$((x0 ${bx} + bw / 2)) $((y0 ${by} + line))"
}

# desktop_activation_env NAME...: the programs the bus starts (a panel's applets) get these variables too; the bus
# was started before the display.
desktop_activation_env() {
  local name entries=()
  for name in "$@"; do entries+=("'$name': '${!name}'"); done
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.UpdateActivationEnvironment "{$(IFS=,; echo "${entries[*]}")}" >/dev/null
}

# desktop_bus_menu_entry CAPTION: the item's menu opened and its entry chosen as a host does it over the bus: the
# menu's AboutToShow, its layout, and the entry's "clicked" event.
desktop_bus_menu_entry() {
  local path id
  path=$(sni_get Menu | grep -o "objectpath '[^']*'" | cut -d"'" -f2)
  gdbus call --session --dest "$(sni_item)" --object-path "$path" --method com.canonical.dbusmenu.AboutToShow 0 >/dev/null
  local layout
  layout=$(gdbus call --session --dest "$(sni_item)" --object-path "$path" \
    --method com.canonical.dbusmenu.GetLayout 0 'int32 -1' "['label']")
  id=$(grep -o "<([0-9]*, {[^}]*'label': <'[^']*'>" <<<"$layout" | grep -F "<'$1'>" | grep -o '^<([0-9]*' |
    tr -d '<(' | head -n1 | grep .) ||
    e2e_fail "no entry '$1' in the item's menu: $layout"
  gdbus call --session --dest "$(sni_item)" --object-path "$path" --method com.canonical.dbusmenu.Event \
    "$id" clicked '<int32 0>' 0 >/dev/null
}

# The desktop's own ways, which may replace any of the above.
source "$DESKTOP_HOSTS/$DESKTOP.sh"

# A desktop that refuses to run as root (DESKTOP_AS_USER=1: sway) is tried by an ordinary user, nobody: the case
# runs again as that user, everything it starts with it, and its pictures are brought back.
if [ "${DESKTOP_AS_USER:-0}" = 1 ] && [ "$(id -u)" -eq 0 ]; then
  desktop_pictures=$(mktemp -d /tmp/purgo-desktop-pictures.XXXXXX)
  chown nobody:nogroup "$desktop_pictures"
  desktop_status=0
  E2E_ARTIFACTS=$desktop_pictures setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
    env PATH="$PATH" E2E_ARTIFACTS="$desktop_pictures" ${E2E_TIMEOUT:+E2E_TIMEOUT=$E2E_TIMEOUT} \
    ${E2E_KEEP_SCRATCH:+E2E_KEEP_SCRATCH=1} bash "$0" "$@" || desktop_status=$?
  if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "$desktop_pictures"/* "$E2E_ARTIFACTS/" 2>/dev/null || true; fi
  rm -rf "$desktop_pictures"
  exit $desktop_status
fi
