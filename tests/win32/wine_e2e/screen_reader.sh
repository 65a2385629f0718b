# Cases of wine_e2e.sh: what a screen reader hears of the program's windows.

# Every control of the splash, the notice and the options dialog is named by its caption, without the '&'
# of its access key (Wine 8 answers AccessibleObjectFromWindow with names only: no roles, no states).
case_controls_are_named_by_their_captions() {
  build_helpers
  local cc
  cc=$(compiler_for_program)
  [ "$HELPERS/accessible_names.exe" -nt "$HELPERS_SOURCE/accessible_names.c" ] ||
    "$cc" -O2 -Wall -o "$HELPERS/accessible_names.exe" "$HELPERS_SOURCE/accessible_names.c" \
      -loleacc -lole32 -loleaut32 || e2e_fail "$CASE: accessible_names.exe not built"
  set_preference Kibbo 0
  seed_trash
  e2e_start_purgo
  wait_for "the tray icon" 60 tray_icon_shown
  wait_for "the splash to hide" 60 window_hidden $SPLASH
  # The notice is made by an emptying and stays, hidden, once made.
  click_tray_icon 1
  wait_for "the bin to be emptied" 60 e2e_trash_empty
  notice_made() { [ -n "$(program_windows $NOTICE)" ]; }
  wait_for "the notice window to be made" 30 notice_made
  open_options >/dev/null
  local names status=0
  names=$("$WINE" "$HELPERS/accessible_names.exe" Purgo 2>>"$WORKDIR/$CASE.wine.log" | tr -d '\r') || status=$?
  echo "$names"
  [ "$status" -eq 0 ] || e2e_fail "$CASE: a control is not named by its caption (status $status)"
  # The options dialog's controls by their captions, each where its layout puts it; the build label and the
  # notice's text are set as the program runs.
  local control caption line place
  for control in $(layout_value Form3 controls); do
    caption=$(control_caption "Form3.$control")
    cut -f3 <<<"$names" | grep -qxF "${caption//&/}" || e2e_fail "$CASE: no control named \"${caption//&/}\""
    line=$(awk -F'\t' -v c="$caption" '$2 == c' <<<"$names")
    place=$(cut -f4 <<<"$line")
    [ "$place" = "$(control_place "Form3.$control")" ] ||
      e2e_fail "$CASE: $control lies at $place, not at $(control_place "Form3.$control") as laid out"
  done
  for caption in "Build 64 GA (3/01)" "Purgo is emptying the Recycle Bin"; do
    cut -f3 <<<"$names" | grep -qxF "$caption" || e2e_fail "$CASE: no control named \"$caption\""
  done
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}
