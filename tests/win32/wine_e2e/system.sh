# Cases of wine_e2e.sh: how Windows treats the program (libraries planted beside it, a path outside the code page, a restarted taskbar).

case_planted_libraries_beside_the_program_are_not_loaded() {
  build_helpers
  program_in_folder Downloads
  local folder markers
  folder=$(dirname "$EXE")
  # comctl32 only: Wine's own user32 imports version.dll (the system's user32 does not), so a planted version.dll
  # taken first would be loaded whatever the program does. That the program does not import it is checked in
  # its file; that it reads its version without it, by the start from a folder named outside the code page.
  cp "$HELPERS/comctl32.dll" "$folder/"
  markers="$WORKDIR/$CASE.markers"
  rm -rf "$markers"
  mkdir -p "$markers"
  export PURGO_MARKER_DIR="Z:${markers//\//\\}"
  # Libraries found beside the program first, the system's own only when there is none there.
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;comctl32=n,b"
  seed_trash
  e2e_start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  wait_for "the tray icon" 30 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  # The shell loads its own libraries at the first press: they must not come from the program's folder either.
  click_tray_icon 1
  wait_for "the bin to be emptied" 60 e2e_trash_empty
  open_options >/dev/null
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
  [ -z "$(ls -A "$markers")" ] || e2e_fail "$CASE: planted libraries were loaded: $(ls "$markers")"
}

case_starts_from_a_folder_named_outside_the_code_page() {
  # A user name in Cyrillic on a Western system: the path has no form in the ANSI code page.
  program_in_folder "Пользователь/Рабочий стол"
  e2e_start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  window_screenshot "$(shown_window $SPLASH)" splash-from-cyrillic-folder
  wait_for "the tray icon" 30 tray_icon_shown
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}

# A restarted shell, as the program sees it: the tray forgets its icon, then TaskbarCreated arrives. (Wine's
# shell cannot be restarted itself: its process owns the desktop window, whose end cuts every program off.)
case_taskbar_created_brings_the_icon_back() {
  local restart="${WINE_E2E_HELPERS:-}/taskbar_restart.exe"
  [ -f "$restart" ] || e2e_fail "$CASE: no $restart (WINE_E2E_HELPERS: the build's tests/win32/wine-helpers)"
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  "$WINE_TOOLS" "$restart" forget >>"$WORKDIR/$CASE.wine.log" 2>&1 || e2e_fail "$CASE: the tray could not forget its icons"
  wait_for "the icon to go from the tray" 30 tray_icon_gone
  "$WINE_TOOLS" "$restart" announce >>"$WORKDIR/$CASE.wine.log" 2>&1 || e2e_fail "$CASE: TaskbarCreated was not sent"
  wait_for "the icon to come back" 60 tray_icon_shown
  screenshot taskbar-created
  # The icon is the program's, and alive: a right press on it opens the options.
  open_options >/dev/null
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}
