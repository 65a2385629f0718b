# Cases of wine_e2e.sh: the product's web page, from the splash picture and the options' link.

# Wine's browser launcher is pointed at a recorder, so the address the shell was asked to open is known.
record_opened_pages() {
  OPENED="$WORKDIR/$CASE.opened"
  rm -f "$OPENED"
  printf '#!/bin/sh\necho "$*" >>"%s"\n' "$OPENED" >"$WORKDIR/record-page"
  chmod +x "$WORKDIR/record-page"
  "$WINE_TOOLS" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$WORKDIR/record-page" /f >/dev/null 2>&1
}

page_opened() { grep -q '/PRG_Index\.htm' "$OPENED" 2>/dev/null; }

case_splash_picture_and_link_open_the_web_page() {
  record_opened_pages
  e2e_start_purgo
  wait_for "the splash window" 60 window_shown $SPLASH
  # The splash picture, away from the icon box that lies over its top-left corner.
  click_in "$(shown_window $SPLASH)" 200 120
  wait_for "the splash to hide at the click" 30 window_hidden $SPLASH
  wait_for "the web page to be opened from the splash" 60 page_opened
  wait_for "the tray icon" 30 tray_icon_shown
  rm -f "$OPENED"
  local dialog
  dialog=$(open_options)
  # The link label, centred under the check boxes.
  click_in "$dialog" 163 144
  wait_for "the dialog to hide at the link" 30 window_hidden $OPTIONS
  wait_for "the web page to be opened from the link" 60 page_opened
  e2e_running "$PURGO_PID" || e2e_fail "$CASE: the program ended"
}

case_second_instance_link_opens_the_page_and_ends() {
  record_opened_pages
  e2e_start_two_instances
  click_in "$(shown_window $OPTIONS)" 163 144
  wait_for "the web page to be opened from the second instance's link" 60 page_opened
  wait_for "the second instance to end after the link" 60 e2e_ended "$SECOND"
  e2e_running "$FIRST" || e2e_fail "$CASE: the first instance ended too"
  tray_icon_shown || e2e_fail "$CASE: the first instance's icon went away"
}
