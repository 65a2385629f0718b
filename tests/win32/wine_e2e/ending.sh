# Cases of wine_e2e.sh: the program's end: the unload button, the session's end, an installer's close, a run-time error.

case_unload_with_auto_empties_and_ends() {
  set_preference Auto 1
  seed_trash
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  local dialog
  dialog=$(open_options)
  window_screenshot "$dialog" options-auto-ticked
  e2e_click_control "$dialog" Command3
  # The question: a window of the program that is none of the three.
  question_window() {
    local id
    for id in $(xwininfo -root -tree | awk -v name="\"$PROGRAM\"" 'index($0, name) {print $1}'); do
      is_viewable "$id" || continue
      case "$(window_geometry "$id")" in $SPLASH+* | $NOTICE+* | $OPTIONS+*) continue ;; esac
      QUESTION=$id
      return 0
    done
    return 1
  }
  wait_for "the unload question" 30 question_window
  window_screenshot "$QUESTION" unload-question
  window_hidden $OPTIONS || e2e_fail "$CASE: the dialog stays up during the question"
  # No: the dialog comes back and nothing ends.
  keys_to "$QUESTION" n
  wait_for "the dialog back after No" 30 window_shown $OPTIONS
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: No ended the program"
  [ "$(ls -A "$TRASH/files" | wc -l)" -eq 3 ] || e2e_fail "$CASE: No emptied the bin"
  dialog=$(shown_window $OPTIONS)
  # Yes (the default button, Enter): Goodbye empties the bin, deletes the icon and ends.
  keys_to "$dialog" alt+u
  wait_for "the unload question again" 30 question_window
  keys_to "$QUESTION" Return
  wait_for "the program to end" 60 e2e_ended "$PURGO_PID"
  e2e_trash_empty || e2e_fail "$CASE: the bin was not emptied at unload"
  wait_for "the icon to go with the program" 30 tray_icon_gone
}

case_session_end_unloads_the_splash_window() {
  set_preference Auto 1
  seed_trash
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  "$WINE_TOOLS" wineboot --end-session --shutdown >/dev/null 2>&1
  wait_for "the program to end with the session" 60 e2e_ended "$PURGO_PID"
  e2e_trash_empty || e2e_fail "$CASE: the bin was not emptied at the session's end"
}

case_session_end_question_alone_changes_nothing() {
  build_helpers
  set_preference Auto 1
  seed_trash
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  # Windows asks, then another program refuses and the session goes on.
  [ "$(probe send PurgoOwner $WM_QUERYENDSESSION 0 0)" = 1 ] || e2e_fail "$CASE: the question was not answered yes"
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended at the question"
  [ "$(probe send PurgoOwner $WM_ENDSESSION 0 0)" != none ] || e2e_fail "$CASE: no answer to the cancelled end"
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended although the session goes on"
  [ "$(e2e_trash_count)" -eq 3 ] || e2e_fail "$CASE: the bin was emptied although the session goes on"
  tray_icon_shown || e2e_fail "$CASE: the icon went away"
  open_options >/dev/null
}

case_restart_manager_close_ends_without_emptying() {
  build_helpers
  set_preference Auto 1
  seed_trash
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  # An installer updating the program asks it to close; the session itself goes on.
  [ "$(probe send PurgoOwner $WM_QUERYENDSESSION 0 $ENDSESSION_CLOSEAPP)" = 1 ] ||
    e2e_fail "$CASE: the question was not answered yes"
  probe send PurgoOwner $WM_ENDSESSION 1 $ENDSESSION_CLOSEAPP >/dev/null
  wait_for "the program to end" 60 e2e_ended "$PURGO_PID"
  [ "$(e2e_trash_count)" -eq 3 ] || e2e_fail "$CASE: the bin was emptied for an installer"
  wait_for "the icon to go with the program" 30 tray_icon_gone
}

case_close_request_on_the_hidden_owner_changes_nothing() {
  build_helpers
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  probe send PurgoOwner $WM_CLOSE 0 0 >/dev/null
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
  local dialog
  dialog=$(open_options)
  e2e_click_control "$dialog" Command2
  wait_for "DONE to hide the dialog" 30 window_hidden $OPTIONS
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}

# A shell function that cannot be found: Wine is told to load no shell32 for the program alone (its own
# shell keeps it), so the first call raises the run-time error; OK on its box ends the program with the number.
case_run_time_error_box_ends_the_program() {
  "$WINE_TOOLS" reg add "HKCU\\Software\\Wine\\AppDefaults\\$PROGRAM\\DllOverrides" /v shell32 /t REG_SZ /d '' /f \
    >/dev/null 2>&1 || e2e_fail "$CASE: the override was not stored"
  e2e_start_purgo
  error_box() {
    local id
    for id in $(xwininfo -root -tree | awk -v name="\"$PROGRAM\"" 'index($0, name) {print $1}'); do
      is_viewable "$id" || continue
      case "$(window_geometry "$id")" in $SPLASH+* | $NOTICE+* | $OPTIONS+* | 1x1+*) continue ;; esac
      BOX=$id
      return 0
    done
    return 1
  }
  wait_for "the run-time error box" 60 error_box
  window_screenshot "$BOX" run-time-error
  tray_icon_gone || e2e_fail "$CASE: an icon was added without shell32"
  keys_to "$BOX" Return
  wait_for "the program to end at OK" 60 e2e_ended "$PURGO_PID"
  local status=0
  wait "$PURGO_PID" || status=$?
  # 53: File not found (shell32.dll).
  [ "$status" -eq 53 ] || e2e_fail "$CASE: the program ended with status $status, expected 53"
}

case_close_request_on_the_splash_says_goodbye() {
  set_preference Auto 1
  seed_trash
  e2e_start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  wait_for "the tray icon" 30 tray_icon_shown
  keys_to "$(shown_window $SPLASH)" alt+F4
  wait_for "the program to end at Alt+F4 on the splash" 60 e2e_ended "$PURGO_PID"
  e2e_trash_empty || e2e_fail "$CASE: the bin was not emptied"
  wait_for "the icon to go with the program" 30 tray_icon_gone
}

# With Splash set the splash window is never made: the session's end reaches the hidden owner alone.
case_session_end_without_a_splash_window() {
  build_helpers
  set_preference Auto 1
  set_preference Splash 1
  seed_trash
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  program_windows $SPLASH | grep -q . && e2e_fail "$CASE: the splash window was made"
  [ "$(probe send PurgoOwner $WM_QUERYENDSESSION 0 0)" = 1 ] || e2e_fail "$CASE: the question was not answered yes"
  probe send PurgoOwner $WM_ENDSESSION 1 0 >/dev/null
  wait_for "the program to end with the session" 60 e2e_ended "$PURGO_PID"
  e2e_trash_empty || e2e_fail "$CASE: the bin was not emptied"
  wait_for "the icon to go with the program" 30 tray_icon_gone
}

case_close_request_on_a_second_instance_ends_only_it() {
  set_preference Auto 1
  seed_trash
  e2e_start_two_instances
  keys_to "$(shown_window $OPTIONS)" alt+F4
  wait_for "the second instance to end at Alt+F4" 60 e2e_ended "$SECOND"
  e2e_running "$FIRST" || e2e_fail "$CASE: the first instance ended too"
  tray_icon_shown || e2e_fail "$CASE: the first instance's icon went away"
  [ "$(e2e_trash_count)" -eq 3 ] || e2e_fail "$CASE: the bin was emptied"
}

# The notice is made for the first time inside the session's end; X's record of created and mapped windows
# shows it after the program has gone.
case_notice_on_the_session_end() {
  build_helpers
  set_preference Auto 1
  seed_trash
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  program_windows $NOTICE | grep -q . && e2e_fail "$CASE: the notice was made before the end"
  xev -root -event substructure >"$WORKDIR/$CASE.xev.log" 2>&1 &
  local xev_pid=$!
  # xev listens once it reports a window made after it started: a short-lived one is made until it does.
  xev_ready() {
    grep -q '^CreateNotify' "$WORKDIR/$CASE.xev.log" && return 0
    xmessage -geometry 1x1+0+0 -timeout 1 ready >/dev/null 2>&1 &
    return 1
  }
  wait_for "xev to listen" 30 xev_ready
  [ "$(probe send PurgoOwner $WM_QUERYENDSESSION 0 0)" = 1 ] || e2e_fail "$CASE: the question was not answered yes"
  probe send PurgoOwner $WM_ENDSESSION 1 0 >/dev/null
  wait_for "the program to end with the session" 60 e2e_ended "$PURGO_PID"
  e2e_trash_empty || e2e_fail "$CASE: the bin was not emptied"
  notice_mapped() {
    local id
    for id in $(awk -v w="width ${NOTICE%x*}," -v h="height ${NOTICE#*x}," \
      '/^(CreateNotify|ConfigureNotify)/ {getline; if (index($0, w) && index($0, h)) {sub(/.*window /, ""); sub(/,.*/, ""); print}}' \
      "$WORKDIR/$CASE.xev.log"); do
      awk -v id="window $id," '/^MapNotify/ {getline; if (index($0, id)) found = 1} END {exit !found}' \
        "$WORKDIR/$CASE.xev.log" && return 0
    done
    return 1
  }
  wait_for "the notice to have been shown at the end" 30 notice_mapped
  kill "$xev_pid" 2>/dev/null || true
}
