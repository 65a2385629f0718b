#!/usr/bin/env bash
# A FIFO as the settings file, named directly or through a link (a mistake, or a trap set by a program), or a link to
# a device: the start neither blocks nor reads from it. The program docks its icon with the defaults, says once that
# the file is not a regular file, leaves it as it is, and SIGTERM ends it as usual.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session

#      how the file is named   what it is then (test's operator)
cases=("directly              -p"
       "through_a_link        -p"
       "a_link_to_/dev/zero   -c")
for c in "${cases[@]}"; do
  read -r how kind <<<"$c"
  rm -rf "${XDG_CONFIG_HOME}/Purgo" "${E2E_SCRATCH}/fifo"
  mkdir -p "${XDG_CONFIG_HOME}/Purgo"
  if [ "$how" = directly ]; then
    mkfifo "${XDG_CONFIG_HOME}/Purgo/Purgo.conf"
  elif [ "$kind" = -c ]; then
    ln -s /dev/zero "${XDG_CONFIG_HOME}/Purgo/Purgo.conf"
  else
    mkfifo "${E2E_SCRATCH}/fifo"
    ln -s "${E2E_SCRATCH}/fifo" "${XDG_CONFIG_HOME}/Purgo/Purgo.conf"
  fi
  : >"${E2E_SCRATCH}/purgo.log"
  e2e_start_purgo
  e2e_wait "$how: the tray icon" e2e_tray_icon
  kill -TERM "$PURGO_PID"
  e2e_wait_exit "$PURGO_PID"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "$how: exit status $E2E_STATUS after SIGTERM"
  [ "$(grep -c 'is not a regular file' "${E2E_SCRATCH}/purgo.log")" -eq 1 ] ||
    e2e_fail "$how: not said once that the settings file is not a regular file"
  [ "$kind" "${XDG_CONFIG_HOME}/Purgo/Purgo.conf" ] || e2e_fail "$how: the file was replaced"
  e2e_log "the settings file $how: ok"
done
echo PASS
