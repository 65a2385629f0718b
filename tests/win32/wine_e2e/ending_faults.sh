# Cases of wine_e2e.sh: faults on the way to the end (under the run-time error's box, a refused preference,
# an instance name held by an event, a second instance or an emptying at the session's end, a refused icon add).

# The stand-in of wine_helpers/stand_in_shell.c in place of shell32.dll in the program's system folder, for the
# program alone; Wine's own file is back after the case. What the stand-in did is in STAND_IN_LOG.
use_stand_in_shell() {  # [without-emptying]
  local folder=system32
  [ "$(compiler_for_program)" = i686-w64-mingw32-gcc ] && folder=syswow64
  SYSTEM_SHELL="$WINEPREFIX/drive_c/windows/$folder/shell32.dll"
  cp "$SYSTEM_SHELL" "$WORKDIR/shell32.dll.wine"
  trap 'cleanup; cp "$WORKDIR/shell32.dll.wine" "$SYSTEM_SHELL"' EXIT
  trap 'exit 1' TERM INT
  cp "$HELPERS/stand-in${1:+-$1}/shell32.dll" "$SYSTEM_SHELL"
  "$WINE_TOOLS" reg add "HKCU\\Software\\Wine\\AppDefaults\\$PROGRAM\\DllOverrides" /v shell32 /t REG_SZ /d native /f \
    >/dev/null 2>&1 || e2e_fail "$CASE: the override was not stored"
  STAND_IN_LOG="$WORKDIR/$CASE.stand-in.log"
  rm -f "$STAND_IN_LOG"
  export PURGO_STAND_IN_LOG="Z:${STAND_IN_LOG//\//\\}"
}

stand_in_did() { tr -d '\r' <"$STAND_IN_LOG" 2>/dev/null | grep -qx "$1"; }
stand_in_log() { tr -d '\r' <"$STAND_IN_LOG" 2>/dev/null | paste -sd, -; }

# A shown window of the program that is none of its three: a message box. Sets BOX; BOXES counts them.
message_boxes() {
  local id
  BOX="" BOXES=0
  for id in $(xwininfo -root -tree | awk -v name="\"$PROGRAM\"" 'index($0, name) {print $1}'); do
    is_viewable "$id" || continue
    case "$(window_geometry "$id")" in $SPLASH+* | $NOTICE+* | $OPTIONS+* | 1x1+*) continue ;; esac
    BOX=$id
    BOXES=$((BOXES + 1))
  done
}

message_box_shown() { message_boxes; [ "$BOXES" -ge 1 ]; }

WM_MOUSEMOVE=0x0200
WM_LBUTTONDOWN=0x0201
BM_GETCHECK=0x00F0

# Under the run-time error's box the program's handlers are stopped: a press on the icon's owner (sent, so its
# answer says the handler returned) neither shows the notice nor raises a second error, and OK ends the program
# with the first error's number and no icon.
case_run_time_error_stops_the_program() {
  build_helpers
  "$WINE_TOOLS" reg add "HKCU\\Software\\Wine\\AppDefaults\\$PROGRAM\\DllOverrides" /v shell32 /t REG_SZ /d '' /f \
    >/dev/null 2>&1 || e2e_fail "$CASE: the override was not stored"
  e2e_start_purgo
  wait_for "the run-time error box" 60 message_box_shown
  local answers
  answers=$(probe send-child PurgoForm PurgoPicture $WM_MOUSEMOVE 0 $WM_LBUTTONDOWN)
  [ -n "$answers" ] && ! grep -qx none <<<"$answers" || e2e_fail "$CASE: a press under the box did not return ($answers)"
  program_windows $NOTICE | grep -q . && e2e_fail "$CASE: the notice was made under the error box"
  message_boxes
  [ "$BOXES" -eq 1 ] || e2e_fail "$CASE: $BOXES boxes are up"
  keys_to "$BOX" Return
  wait_for "the program to end at OK" 60 e2e_ended "$PURGO_PID"
  local status=0
  wait "$PURGO_PID" || status=$?
  [ "$status" -eq 53 ] || e2e_fail "$CASE: the program ended with status $status, expected 53"
  tray_icon_gone || e2e_fail "$CASE: an icon outlived the program"
}

# A run-time error while the icon is up (the shell lacks SHEmptyRecycleBinA: a press raises it): the icon goes at
# once and stays gone under the box, whatever reaches the program there (a new taskbar's notice, another press),
# and nothing is added or left when OK ends the program.
case_run_time_error_leaves_no_icon() {
  build_helpers
  use_stand_in_shell without-emptying
  set_preference Splash 1
  e2e_start_purgo
  wait_for "the icon to be added" 60 stand_in_did add
  [ "$(probe post-child PurgoForm PurgoPicture $WM_MOUSEMOVE 0 $WM_LBUTTONDOWN)" != none ] ||
    e2e_fail "$CASE: the press was not posted"
  wait_for "the run-time error box" 60 message_box_shown
  [ "$(probe send-registered PurgoOwner TaskbarCreated)" != none ] || e2e_fail "$CASE: the new taskbar's notice was not answered"
  local answers
  answers=$(probe send-child PurgoForm PurgoPicture $WM_MOUSEMOVE 0 $WM_LBUTTONDOWN)
  [ -n "$answers" ] && ! grep -qx none <<<"$answers" || e2e_fail "$CASE: a press under the box did not return ($answers)"
  message_boxes
  [ "$BOXES" -eq 1 ] || e2e_fail "$CASE: $BOXES boxes are up"
  [ "$(stand_in_log)" = "add,delete" ] || e2e_fail "$CASE: under the box the shell saw $(stand_in_log)"
  keys_to "$BOX" Return
  wait_for "the program to end at OK" 60 e2e_ended "$PURGO_PID"
  local status=0
  wait "$PURGO_PID" || status=$?
  # 453: Can't find DLL entry point; a Unix status keeps its low 8 bits.
  [ "$status" -eq $((453 % 256)) ] || e2e_fail "$CASE: the program ended with status $status, expected 453 (mod 256)"
  [ "$(stand_in_log)" = "add,delete" ] || e2e_fail "$CASE: the shell saw $(stand_in_log)"
}

# A store that refuses the write (HKCU\Software\Purgo volatile: the preferences' stable key cannot be made under
# it): a click on a check box stores nothing; one box says so, the check box shows what is stored again, and the
# program goes on.
case_unwritable_preference_keeps_the_program() {
  build_helpers
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  # Made while the program runs: Wine's server, which holds a volatile key, lives as long as the program.
  probe volatile-preferences-parent || e2e_fail "$CASE: the volatile key was not made"
  local dialog
  dialog=$(open_options)
  e2e_click_control "$dialog" Check1
  wait_for "the box saying the option was not saved" 30 message_box_shown
  window_screenshot "$BOX" preference-not-saved
  message_boxes
  [ "$BOXES" -eq 1 ] || e2e_fail "$CASE: $BOXES boxes are up"
  keys_to "$BOX" Return
  wait_for "the box to go" 30 eval '! message_box_shown'
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
  [ -z "$(registry_value Auto)" ] || e2e_fail "$CASE: Auto was stored"
  [ "$(probe send-child PurgoForm "Button:$(control_caption Form3.Check1)" $BM_GETCHECK 0 0)" = 0 ] ||
    e2e_fail "$CASE: the box stays ticked though nothing was stored"
  tray_icon_shown || e2e_fail "$CASE: the icon went away"
  window_shown $OPTIONS || e2e_fail "$CASE: the dialog went away"
}

case_instance_name_held_by_an_event_starts_normally() {
  build_helpers
  "$WINE" "$HELPERS/probe.exe" hold-instance-name-as-event >"$WORKDIR/$CASE.held" 2>>"$WORKDIR/$CASE.wine.log" &
  held() { grep -q held "$WORKDIR/$CASE.held"; }
  wait_for "the instance name to be taken by an event" 60 held
  e2e_start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  wait_for "the tray icon" 30 tray_icon_shown
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}

# A second instance (only its options shown) at the session's end ends without emptying, even with Auto set.
case_session_end_in_a_second_instance_leaves_the_bin() {
  build_helpers
  set_preference Auto 1
  seed_trash
  "$WINE" "$HELPERS/probe.exe" hold-instance-name >"$WORKDIR/$CASE.held" 2>>"$WORKDIR/$CASE.wine.log" &
  held() { grep -q held "$WORKDIR/$CASE.held"; }
  wait_for "the instance name to be taken" 60 held
  e2e_start_purgo
  wait_for "the options dialog of a second instance" 60 window_shown $OPTIONS
  [ "$(probe send PurgoOwner $WM_QUERYENDSESSION 0 0)" = 1 ] || e2e_fail "$CASE: the question was not answered yes"
  probe send PurgoOwner $WM_ENDSESSION 1 0 >/dev/null
  wait_for "the second instance to end with the session" 60 e2e_ended "$PURGO_PID"
  [ "$(e2e_trash_count)" -eq 3 ] || e2e_fail "$CASE: a second instance emptied the bin at the session's end"
}

# The session's end arrives through the shell's progress window while it empties the bin: the end is answered at
# once, the emptying finishes, then the program ends without emptying again.
case_session_end_while_emptying_waits_for_it() {
  build_helpers
  use_stand_in_shell
  set_preference Auto 1
  set_preference Splash 1
  e2e_start_purgo
  wait_for "the icon to be added" 60 stand_in_did add
  [ "$(probe post-child PurgoForm PurgoPicture $WM_MOUSEMOVE 0 $WM_LBUTTONDOWN)" != none ] ||
    e2e_fail "$CASE: the press was not posted"
  wait_for "the emptying to begin" 60 stand_in_did "empty begins"
  [ "$(probe send PurgoOwner $WM_QUERYENDSESSION 0 0)" = 1 ] || e2e_fail "$CASE: the question was not answered yes"
  [ "$(probe send PurgoOwner $WM_ENDSESSION 1 0)" = 0 ] || e2e_fail "$CASE: the end was not answered ($(stand_in_log))"
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended while the shell was emptying"
  probe set-event PurgoStandInRelease || e2e_fail "$CASE: the emptying was not released"
  wait_for "the program to end after the emptying" 60 e2e_ended "$PURGO_PID"
  local status=0
  wait "$PURGO_PID" || status=$?
  [ "$status" -eq 0 ] || e2e_fail "$CASE: the program ended with status $status"
  [ "$(stand_in_log)" = "add,empty begins,empty ends,delete" ] || e2e_fail "$CASE: the shell saw $(stand_in_log)"
}

# A shell that refuses the first adds, as a busy one at logon does: the program adds its icon again, less and less
# often, until the shell takes it (checking in between whether a refused add was taken after all).
case_refused_icon_add_is_retried() {
  build_helpers
  use_stand_in_shell
  export PURGO_STAND_IN_REFUSED_ADDS=2
  set_preference Splash 1
  e2e_start_purgo
  wait_for "the shell to take the icon" 60 stand_in_did add
  [ "$(stand_in_log)" = "add refused,add refused,modify refused,add" ] || e2e_fail "$CASE: the shell saw $(stand_in_log)"
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}

# Auto stored by hand as a number (REG_DWORD 1) is not the program's text: it reads as missing, so the dialog
# shows the box unticked and the session's end leaves the bin as it is, as the box says.
case_auto_stored_as_a_dword_reads_as_missing() {
  build_helpers
  "$WINE_TOOLS" reg add 'HKCU\Software\Purgo\Preferences' /v Auto /t REG_DWORD /d 1 /f >/dev/null 2>&1
  seed_trash
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  open_options >/dev/null
  [ "$(probe send-child PurgoForm "Button:$(control_caption Form3.Check1)" $BM_GETCHECK 0 0)" = 0 ] ||
    e2e_fail "$CASE: the box shows Auto ticked"
  [ "$(probe send PurgoOwner $WM_QUERYENDSESSION 0 0)" = 1 ] || e2e_fail "$CASE: the question was not answered yes"
  probe send PurgoOwner $WM_ENDSESSION 1 0 >/dev/null
  wait_for "the program to end with the session" 60 e2e_ended "$PURGO_PID"
  [ "$(e2e_trash_count)" -eq 3 ] || e2e_fail "$CASE: the bin was emptied for a number the program does not read"
}

# Numbers the box cannot hold (-1, 3, 1e9) count as ticked at the end, so the box shows them grayed, as a stored 2,
# and writes that back; the session's end then empties the bin the box said it would.
case_odd_auto_numbers_show_the_grayed_box() {
  build_helpers
  local stored
  for stored in -1 3 1e9; do
    set_preference Auto "$stored"
    seed_trash
    e2e_start_purgo
    wait_for "the tray icon" 60 tray_icon_shown
    wait_for "the splash to hide" 60 window_hidden $SPLASH
    window_screenshot "$(open_options)" "options-auto-$stored"
    [ "$(probe send-child PurgoForm "Button:$(control_caption Form3.Check1)" $BM_GETCHECK 0 0)" = 2 ] ||
      e2e_fail "$CASE: Auto stored as $stored does not show the grayed box"
    registry_is Auto 2 || e2e_fail "$CASE: Auto stored as $stored is $(registry_value Auto) after the start, not 2"
    [ "$(probe send PurgoOwner $WM_QUERYENDSESSION 0 0)" = 1 ] || e2e_fail "$CASE: the question was not answered yes"
    probe send PurgoOwner $WM_ENDSESSION 1 0 >/dev/null
    wait_for "the program to end with the session" 60 e2e_ended "$PURGO_PID"
    wait_for "the bin to be emptied at the end (Auto stored as $stored)" 60 e2e_trash_empty
    wait_for "the tray to go with the program" 30 tray_icon_gone
  done
}
