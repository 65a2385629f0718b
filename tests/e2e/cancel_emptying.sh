#!/usr/bin/env bash
# Cancel in the progress window, under a tray host (trayer: XEmbed) or the StatusNotifierItem panel
# (xfce4-panel), pressed as a person presses it (an XTEST click on Cancel, Space or Esc typed into the window),
# at once and a while after the window came up, with the notice on and off, while the worker is held still
# (SIGSTOP: it answers nothing, as one stuck in the kernel) or slowed (held nine tenths of the time, as on a slow
# volume; at full speed it is done before a person could press anything): the press is taken at once, so that the
# worker let go a moment later empties nothing more than what it had under way; the message about what stayed
# names the Trash, the worker is gone and what was not emptied stays.
# Usage: cancel_emptying.sh PURGO trayer|sni
set -euo pipefail
PURGO=$(realpath "$1")
HOST=${2:-trayer}
if [ "$HOST" = sni ]; then
  source "$(dirname "$0")/../desktops/sni_lib.sh"
  sni_start_session
else
  source "$(dirname "$0")/lib.sh"
  e2e_start_session
fi
readonly CANCEL_X=323 CANCEL_Y=98
readonly FOLDERS=8 FILES=30000
# How long the test gives the program to act on a press before it lets a held worker go: a second as a person
# expects, with room for a loaded machine; far below the time after which the engine gives a silent worker up by
# itself (10 s), so that a press that is dropped shows as a Trash emptied to the end.
readonly PRESS_TAKEN_S=3

click_icon() {
  if [ "$HOST" = sni ]; then
    e2e_wait "the panel to show the icon" sni_panel_shot "${E2E_SCRATCH}/panel.png"
    e2e_click "$(sni_panel)" 1
  else
    e2e_wait "the tray icon" e2e_tray_icon
    e2e_click "$(e2e_tray_icon)" 1
  fi
}

# within SECONDS COMMAND...: whether COMMAND succeeds within SECONDS (polled every 0.05 s).
within() {
  local limit=$1
  shift
  local deadline=$(($(date +%s%N) + limit * 1000000000))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt $deadline ] || return 1
    sleep 0.05
  done
}
emptying_over() { e2e_failure_box_up || e2e_no_window $E2E_PROGRESS; }

# slow_down PID: holds the process still nine tenths of the time until it is gone (run in the background).
slow_down() {
  while kill -STOP "$1" 2>/dev/null; do
    sleep 0.09
    kill -CONT "$1" 2>/dev/null || break
    sleep 0.01
  done
}

# round PRESS WHEN NOTICE WORKER: one emptying cancelled by PRESS (click, space, Escape) WHEN (at-once, late) after
# the progress window came up, with the notice shown (NOTICE 0) or not (1), the worker held still or slow.
round() {
  local press=$1 when=$2 notice=$3 worker=$4 name="$1-$2-notice$3-$4" progress started took slowing=""
  e2e_log "round $name"
  e2e_write_settings Splash=1 Kibbo="$notice"
  e2e_seed_folders $FOLDERS $FILES
  click_icon
  e2e_wait "the worker emptying the home trash, to hold it still" e2e_stop_home_worker
  if [ "$worker" = slow ]; then
    slow_down "$E2E_HOME_WORKER" &
    slowing=$!
  fi
  [ "$notice" = 1 ] || e2e_wait "the notice" e2e_window $E2E_NOTICE
  e2e_wait "the progress window" e2e_window $E2E_PROGRESS
  [ "$when" = at-once ] || sleep 1.5  # a person who reads the window first
  progress=$(e2e_window $E2E_PROGRESS) || e2e_fail "$name: the progress window went before Cancel was pressed"
  import -window root "${E2E_SCRATCH}/$name-progress.png"
  started=$(date +%s%N)
  case "$press" in
    click) e2e_click "$progress" 1 $CANCEL_X $CANCEL_Y ;;
    *) xdotool key "$press" ;;  # to the window with the keyboard focus: the progress window's own
  esac
  if [ "$worker" = held ]; then
    # Told to stop (or killed) at once, it is let go: only what it had under way may still go.
    within $PRESS_TAKEN_S e2e_no_home_worker || true
    kill -CONT "$E2E_HOME_WORKER" 2>/dev/null || true
  fi
  e2e_wait "$name: the emptying to end" emptying_over
  took=$((($(date +%s%N) - started) / 1000000))
  if [ -n "$slowing" ]; then
    kill "$slowing" 2>/dev/null || true
    wait "$slowing" 2>/dev/null || true
    kill -CONT "$E2E_HOME_WORKER" 2>/dev/null || true
  fi
  import -window root "${E2E_SCRATCH}/$name-cancelled.png"
  e2e_failure_box_up || e2e_fail "$name: the emptying went to the end although Cancel was pressed ($(e2e_folders_left) folders left)"
  e2e_no_window $E2E_PROGRESS || e2e_fail "$name: the progress window stayed"
  e2e_wait "$name: the worker to be gone" e2e_no_home_worker
  [ "$(e2e_folders_left)" -gt 0 ] || e2e_fail "$name: every folder went although the emptying was cancelled"
  e2e_log "$name: the emptying ended ${took} ms after the press; $(e2e_folders_left) of $FOLDERS folders stayed"
  # The message is the active window: Enter dismisses it.
  xdotool key Return
  e2e_wait "$name: the message to go" e2e_no_other_window
  if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "${E2E_SCRATCH}/$name"-*.png "$E2E_ARTIFACTS/"; fi
}
e2e_no_other_window() { ! e2e_other_window; }

e2e_write_settings Splash=1
e2e_start_purgo
#     press  when     notice worker
round click  at-once  0      held
round click  late     1      held
round space  at-once  1      held
round Escape late     0      held
round click  at-once  1      slow
round space  late     0      slow
# The message does not wait for a person when the program is asked to end.
e2e_seed_folders $FOLDERS $FILES
click_icon
e2e_wait "the worker emptying the home trash, to hold it still" e2e_stop_home_worker
e2e_wait "the progress window" e2e_window $E2E_PROGRESS
xdotool key Escape
e2e_wait "the message about what stayed" e2e_failure_box_up
kill -CONT "$E2E_HOME_WORKER" 2>/dev/null || true
kill -TERM "$PURGO_PID"
e2e_wait_exit "$PURGO_PID"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS"
echo PASS
