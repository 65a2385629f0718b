# Cases of wine_e2e.sh: start, splash, tray icon and the left press, at every scale.

case_splash_and_tray_icon() {
  e2e_start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  local splash
  splash=$(shown_window $SPLASH)
  expect_size "$splash" $SPLASH
  expect_centred "$splash"
  window_screenshot "$splash" splash
  wait_for "the tray icon" 30 tray_icon_shown
  # The tip: a tooltip window of the shell, wide enough for the 55 characters, under the pointer.
  local point before
  point=$(tray_icon_point)
  before=$(shown_shell_windows)
  point_at ${point% *} ${point#* }
  tooltip_shown() {
    local id w
    for id in $(xwininfo -root -tree | awk '/"explorer.exe"/{print $1}'); do
      grep -qx "$id" <<<"$before" && continue
      is_viewable "$id" || continue
      w=$(window_geometry "$id"); w=${w%%x*}
      [ "$w" -ge 200 ] && [ "$w" -le 450 ] && return 0
    done
    return 1
  }
  wait_for "the tray icon's tip" 30 tooltip_shown
  screenshot tray-tip
  wait_for "the splash to hide after its five seconds" 60 window_hidden $SPLASH
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended after the splash"
  tray_icon_shown || e2e_fail "$CASE: the icon went away with the splash"
}

case_left_click_empties_the_bin() {
  seed_trash
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  # The notice is made at its first showing and may be up for a moment only: the map and unmap events of every
  # top-level window are recorded instead of polled, and the notice's own picked out afterwards.
  xev -root -event substructure >"$WORKDIR/$CASE.xev.log" 2>&1 &
  local xev_pid=$!
  sleep 0.5
  click_tray_icon 1
  wait_for "the bin to be emptied" 60 e2e_trash_empty
  notice_made() { [ -n "$(program_windows $NOTICE)" ]; }
  wait_for "the notice window to be made" 30 notice_made
  local notice
  notice=$(program_windows $NOTICE | head -n1)
  # xev prints each event's kind on one line and the window it concerns on the next.
  notice_events() {
    awk -v id="window $notice," '/^[A-Za-z]+ event/ {kind = $1} index($0, id) && kind ~ /^(Map|Unmap)Notify$/ {print kind}' \
      "$WORKDIR/$CASE.xev.log"
  }
  notice_shown_and_hidden() { notice_events | grep -qx MapNotify && notice_events | grep -qx UnmapNotify; }
  wait_for "the notice window to be shown, then hidden" 30 notice_shown_and_hidden
  wait_for "the notice window to stay hidden" 30 window_hidden $NOTICE
  kill "$xev_pid" 2>/dev/null || true
  expect_size "$notice" $NOTICE
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
  [ -z "$(trash-list 2>/dev/null)" ] || e2e_fail "$CASE: trash-list still lists items"
}

# The screen at another scale: windows grow with their twips (twips per pixel 15 at 96 dpi, 12 at 120, 10 at 144,
# 7.5 at 192), the pictures with their boxes, and the icon's presses still dispatch. (Wine gives every program the
# real scale, aware or not; that the program declares itself system DPI aware is checked in its manifest.)
at_dpi() {  # DPI
  local dpi=$1 splash options
  splash=$(window_size Form1 "$dpi") options=$(window_size Form3 "$dpi")
  "$WINE_TOOLS" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  # The prefix is shared by every case: the scale goes back to the default however this case ends.
  trap '"$WINE_TOOLS" reg delete "HKCU\\Control Panel\\Desktop" /v LogPixels /f >/dev/null 2>&1 || true; cleanup' EXIT
  trap 'exit 1' TERM INT
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  seed_trash
  e2e_start_purgo
  wait_for "the splash window at $dpi dpi" 60 window_shown "$splash"
  local window
  window=$(shown_window "$splash")
  # Drawn piece by piece, slowly under emulation: polled until the picture is all there.
  wait_for "the splash picture to fill its box at $dpi dpi as at 96 dpi (last difference in $WORKDIR/$CASE.difference)" \
    30 splash_picture_scaled "$dpi" "$window"
  echo "splash picture at $dpi dpi, brought back to 96 dpi: $(cat "$WORKDIR/$CASE.difference") of the full scale from the asset"
  window_screenshot "$window" "splash-$dpi-dpi"
  wait_for "the tray icon" 30 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden "$splash"
  click_tray_icon 1
  wait_for "the left press to empty the bin" 60 e2e_trash_empty
  click_tray_icon 3
  wait_for "the right press to open the options at $dpi dpi" 30 window_shown "$options"
  window_screenshot "$(shown_window "$options")" "options-$dpi-dpi"
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}

# The splash picture, cut from the window where its box lies at this scale (Picture2's place in twips; the
# picture's pixels at 96 dpi, scaled) and brought back to 96 dpi, is the picture itself: below its top 60 rows, on
# which Picture1 lies, it differs from the asset by no more than scaling does. A picture drawn at its own pixels
# leaves white beside and below it, far more. The difference is left in WORKDIR/CASE.difference.
splash_picture_scaled() {  # DPI WINDOW
  local dpi=$1 left top x y w h difference
  read -r left top _ _ <<<"$(layout_value Form1.Picture2 place)"
  read -r _ _ w h <<<"$(control_place Form1.Picture2)"
  x=$(((left * dpi + 720) / 1440)) y=$(((top * dpi + 720) / 1440)) w=$(((w * dpi + 48) / 96)) h=$(((h * dpi + 48) / 96))
  import -window root -crop "$(window_geometry "$2")" +repage "$WORKDIR/$CASE.window.png" || return 1
  convert "$WORKDIR/$CASE.window.png" -crop "${w}x$h+$x+$y" +repage -resize '286x186!' -crop 286x126+0+60 +repage \
    "$WORKDIR/$CASE.picture.png"
  convert "$(dirname "${BASH_SOURCE[0]}")/../../../assets/splash.bmp" -crop 286x126+0+60 +repage "$WORKDIR/$CASE.asset.png"
  # compare prints the root-mean-square difference, then the same as a fraction of the full scale in parentheses
  # (on its error output, ending with status 1 when the two differ at all).
  difference=$(compare -metric RMSE "$WORKDIR/$CASE.picture.png" "$WORKDIR/$CASE.asset.png" null: 2>&1 || true)
  difference=$(sed -n 's/.*(\(.*\)).*/\1/p' <<<"$difference")
  echo "${difference:-unknown}" >"$WORKDIR/$CASE.difference"
  awk -v d="$difference" 'BEGIN {exit !(d != "" && d < 0.06)}'
}

# The splash and the options dialog each as large as their twips, rounded to the nearest pixel.
case_at_96_dpi() { at_dpi 96; }

case_at_120_dpi() { at_dpi 120; }

case_at_144_dpi() { at_dpi 144; }

case_at_192_dpi() { at_dpi 192; }

# EXE here is the run time's own test program (tests/win32/runtime): it checks what is made when, and says.
case_windows_are_made_at_their_first_show() {
  local status=0
  "$WINE" "$EXE" >"$WORKDIR/$CASE.out" 2>>"$WORKDIR/$CASE.wine.log" || status=$?
  tr -d '\r' <"$WORKDIR/$CASE.out"
  [ "$status" -eq 0 ] || e2e_fail "$CASE: the run time's checks failed (status $status)"
  grep -q '^all checks passed' "$WORKDIR/$CASE.out" || e2e_fail "$CASE: the checks did not run to their end"
}

# ---- a drag that starts on the icon picture ----

# A press on the splash's icon picture (on its left edge) held while the pointer goes DISTANCE pixels to the
# right: the box's window sees a move to 513 or 516 pixels with the button down.
drag_from_icon_picture() {  # DISTANCE
  local geometry x y left top
  geometry=$(window_geometry "$(shown_window $SPLASH)")
  x=${geometry#*+}; y=${x#*+}; x=${x%%+*}
  read -r left top _ _ <<<"$(control_place Form1.Picture1)"
  point_at $((x + left)) $((y + top + 6))
  xdotool mousedown 1 mousemove --sync $((x + left + $1)) $((y + top + 6)) mouseup 1
}

options_or_empty() { window_shown $OPTIONS || e2e_trash_empty; }

# Only the tray's messages count: after each drag a click on the icon, handled after the drag, shows
# that the drag itself neither emptied the bin (513) nor opened the options (516).
case_drag_from_the_icon_picture_is_no_click() {
  seed_trash
  e2e_start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  drag_from_icon_picture 513
  wait_for "the tray icon" 30 tray_icon_shown
  click_tray_icon 3
  wait_for "the options dialog" 30 options_or_empty
  e2e_trash_empty && e2e_fail "$CASE: a drag of 513 pixels emptied the bin"
  window_shown $OPTIONS || e2e_fail "$CASE: no options dialog"
  # The splash shows at start only: a second drag needs a second start.
  "$WINESERVER" -k >/dev/null 2>&1 || true
  wait_for "the program to end" 30 e2e_ended "$PURGO_PID"
  e2e_start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  drag_from_icon_picture 516
  wait_for "the tray icon" 30 tray_icon_shown
  click_tray_icon 1
  wait_for "the bin to be emptied" 60 options_or_empty
  wait_for "the bin to be emptied" 60 e2e_trash_empty
  window_hidden $OPTIONS || e2e_fail "$CASE: a drag of 516 pixels opened the options"
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}
