# Cases of wine_e2e.sh: a second start while the program runs, and an instance name another program holds.

case_second_instance_shows_only_the_dialog() {
  e2e_start_two_instances
  local dialog
  dialog=$(shown_window $OPTIONS)
  window_screenshot "$dialog" second-instance
  # "&Unload Purgo" is disabled: a click on it changes nothing, so DONE is still there to end the process.
  # (Were it enabled, its question would be up instead, and the process would not end on DONE.)
  e2e_click_control "$dialog" Command3
  sleep 1
  e2e_click_control "$dialog" Command2
  wait_for "the second instance to end on DONE" 60 e2e_ended "$SECOND"
  e2e_running "$FIRST" || e2e_fail "$CASE: the first instance ended too"
  tray_icon_shown || e2e_fail "$CASE: the first instance's icon went away"
}

case_instance_name_taken_by_another_program() {
  build_helpers
  # Created first with the right to wait only, as an elevated instance's would be: this start is a second one.
  "$WINE" "$HELPERS/probe.exe" hold-instance-name >"$WORKDIR/$CASE.held" 2>>"$WORKDIR/$CASE.wine.log" &
  held() { grep -q held "$WORKDIR/$CASE.held"; }
  wait_for "the instance name to be taken" 60 held
  e2e_start_purgo
  wait_for "the options dialog of a second instance" 60 window_shown $OPTIONS
  window_hidden $SPLASH || e2e_fail "$CASE: the splash window is shown"
  e2e_click_control "$(shown_window $OPTIONS)" Command2
  wait_for "the program to end on DONE" 60 e2e_ended "$PURGO_PID"
}

# Icons in Wine's tray window, counted on the screen: runs of columns holding anything but the background,
# taken from the window's last column (the tray is wider than its icons).
tray_icon_count() {
  import -window root -crop "$(window_geometry "$(tray_window)")" +repage txt:- | awk -F'[,: ]+' '
    NR > 1 { colour[$1] = colour[$1] " " $NF; if ($1 > last) last = $1; pixel[$1 "," $2] = $NF }
    END {
      background = pixel[last ",0"]; runs = 0; inside = 0
      for (x = 0; x <= last; x++) {
        found = 0; n = split(colour[x], c, " ")
        for (i = 1; i <= n; i++) if (c[i] != background) { found = 1; break }
        if (found && !inside) runs++
        inside = found
      }
      print runs
    }'
}

tray_icons_are() { [ "$(tray_icon_count)" -eq "$1" ]; }

case_second_instance_takes_its_icon_along() {
  e2e_start_purgo
  local first=$PURGO_PID
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  wait_for "one icon in the tray" 30 tray_icons_are 1
  e2e_start_purgo
  local second=$PURGO_PID
  wait_for "the second instance's dialog" 60 window_shown $OPTIONS
  local dialog
  dialog=$(shown_window $OPTIONS)
  # Ticking "Hide system tray icon" there deletes nothing; unticking it adds the second instance's own icon.
  e2e_click_control "$dialog" Check5
  wait_for "Tray stored as 1" 30 registry_is Tray 1
  e2e_click_control "$dialog" Check5
  wait_for "Tray stored as 0" 30 registry_is Tray 0
  wait_for "the second instance's icon" 30 tray_icons_are 2
  screenshot two-instances-two-icons
  e2e_click_control "$dialog" Command2
  wait_for "the second instance to end on DONE" 60 e2e_ended "$second"
  wait_for "the second instance's icon to go with it" 30 tray_icons_are 1
  e2e_running "$first" || e2e_fail "$CASE: the first instance ended too"
}
