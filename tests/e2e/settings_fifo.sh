#!/usr/bin/env bash
# A FIFO as the settings file, named directly or through a link (a mistake, or a trap set by a program): the start
# neither blocks nor reads from it. The program docks its icon with the defaults, says once that the file is not a
# regular file, and SIGTERM ends it as usual.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session

#      how the file is named
cases=("directly"
       "through_a_link")
for how in "${cases[@]}"; do
  rm -rf "${XDG_CONFIG_HOME}/Purgo" "${E2E_SCRATCH}/fifo"
  mkdir -p "${XDG_CONFIG_HOME}/Purgo"
  if [ "$how" = directly ]; then
    mkfifo "${XDG_CONFIG_HOME}/Purgo/Purgo.conf"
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
  [ -p "${XDG_CONFIG_HOME}/Purgo/Purgo.conf" ] || e2e_fail "$how: the FIFO was replaced"
  e2e_log "a FIFO as the settings file, $how: ok"
done
echo PASS
