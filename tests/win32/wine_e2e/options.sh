# Cases of wine_e2e.sh: the options dialog: the registry written at once, the keyboard, a close request.

case_options_write_the_registry_at_once() {
  # A value that is not text reads as missing: Check2 starts unticked, so its first click stores 1.
  "$WINE_TOOLS" reg add 'HKCU\Software\Purgo\Preferences' /v Kibbo /t REG_DWORD /d 1 /f >/dev/null 2>&1
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  local dialog
  dialog=$(open_options)
  expect_size "$dialog" $OPTIONS
  expect_centred "$dialog"
  window_screenshot "$dialog" options
  local options option box key
  mapfile -t options < <(option_boxes)
  for option in "${options[@]}"; do
    read -r box key <<<"$option"
    [ "$box" = Check5 ] && continue  # below: it also acts on the icon
    e2e_click_control "$dialog" "$box"
    wait_for "$key stored as 1" 30 registry_is "$key" 1
    e2e_click_control "$dialog" "$box"
    wait_for "$key stored as 0" 30 registry_is "$key" 0
  done
  window_screenshot "$dialog" options-after-clicks
  # "Hide system tray icon" removes and restores the icon at once.
  e2e_click_control "$dialog" Check5
  wait_for "Tray stored as 1" 30 registry_is Tray 1
  wait_for "the icon to go" 30 tray_icon_gone
  e2e_click_control "$dialog" Check5
  wait_for "Tray stored as 0" 30 registry_is Tray 0
  wait_for "the icon to come back" 30 tray_icon_shown
  # Enter presses the default button, DONE.
  keys_to "$dialog" Return
  wait_for "DONE (Enter) to hide the dialog" 30 window_hidden $OPTIONS
  dialog=$(open_options)
  e2e_click_control "$dialog" Command2
  wait_for "DONE to hide the dialog" 30 window_hidden $OPTIONS
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}

case_options_keyboard() {
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  local dialog
  dialog=$(open_options)
  # The focus starts on DONE; the tab order goes on to "&Unload Purgo", then to the first check box.
  keys_to "$dialog" Tab Tab space
  wait_for "Auto stored as 1 from the keyboard" 30 registry_is Auto 1
  # Esc does nothing: the dialog stays, with the focus where it was.
  xdotool key Escape
  xdotool key space
  wait_for "Auto stored as 0 after Esc" 30 registry_is Auto 0
  window_shown $OPTIONS || e2e_fail "$CASE: Esc closed the dialog"
  # Enter presses the default button even while a check box has the focus.
  xdotool key Return
  wait_for "Enter to press DONE" 30 window_hidden $OPTIONS
  # Alt+D presses "&DONE".
  dialog=$(open_options)
  keys_to "$dialog" alt+d
  wait_for "Alt+D to press DONE" 30 window_hidden $OPTIONS
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}

case_close_request_on_the_options_keeps_them() {
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  local dialog
  dialog=$(open_options)
  keys_to "$dialog" alt+F4
  wait_for "Alt+F4 to hide the dialog" 30 window_hidden $OPTIONS
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended at Alt+F4"
  dialog=$(open_options)
  e2e_click_control "$dialog" Command2
  wait_for "DONE to hide the dialog" 30 window_hidden $OPTIONS
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}

# Every control of the options dialog but the link is given Tahoma 8.25 pt bold, and the system draws it bold:
# the font read back inside the program (WM_GETFONT, GetObject) and the face and weight it is drawn with.
case_options_fonts_are_as_laid_out() {
  build_helpers
  local cc
  cc=$(compiler_for_program)
  [ "$HELPERS/control_fonts.exe" -nt "$HELPERS_SOURCE/control_fonts.c" ] ||
    "$cc" -O2 -Wall -o "$HELPERS/control_fonts.exe" "$HELPERS_SOURCE/control_fonts.c" ||
    e2e_fail "$CASE: control_fonts.exe not built"
  [ "$HELPERS/control_fonts_hook.dll" -nt "$HELPERS_SOURCE/control_fonts.c" ] ||
    "$cc" -O2 -Wall -shared -Wl,--kill-at -DCONTROL_FONTS_HOOK -o "$HELPERS/control_fonts_hook.dll" "$HELPERS_SOURCE/control_fonts.c" -lgdi32 ||
    e2e_fail "$CASE: control_fonts_hook.dll not built"
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  local dialog fonts
  dialog=$(open_options)
  window_screenshot "$dialog" options-fonts
  fonts=$("$WINE" "$HELPERS/control_fonts.exe" Purgo 2>>"$WORKDIR/$CASE.wine.log" | tr -d '\r') ||
    e2e_fail "$CASE: the controls' fonts not read"
  echo "$fonts"
  # Each control's caption, face and weight as its layout gives them.
  local control caption font face weight line
  for control in $(layout_value Form3 controls); do
    caption=$(control_caption "Form3.$control")
    font=$(layout_value "Form3.$control" font)
    face=${font%%,*}
    weight=$(sed -E 's/.*weight ([0-9]+).*/\1/' <<<"$font")
    line=$(awk -F'\t' -v c="$caption" '$2 == c' <<<"$fonts")
    [ -n "$line" ] || e2e_fail "$CASE: no control \"$caption\""
    IFS=$'\t' read -r _ _ given givenFace drawn drawnFace <<<"$line"
    [ "$givenFace" = "$face" ] || e2e_fail "$CASE: \"$caption\" is given the face $givenFace, not $face"
    [ "$given" = "$weight" ] || e2e_fail "$CASE: \"$caption\" is given weight $given, not $weight"
    [ "$drawn" = "$weight" ] || e2e_fail "$CASE: \"$caption\" is drawn with weight $drawn ($drawnFace), not $weight"
    [ "$drawnFace" = "$face" ] || e2e_fail "$CASE: \"$caption\" is drawn in $drawnFace, not $face"
  done
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}
