#!/usr/bin/env bash
# End-to-end tests of the Windows programs under Wine on a virtual X screen, driven like a
# user with xdotool; Wine's own "Wine System Tray" window holds the icon (no desktop runs).
# purgo64.exe runs with Wine's 64-bit loader; purgo.exe with its 32-bit loader, whose
# process qemu-i386-static runs through binfmt_misc (tools/setup wine32).
#
# Usage: wine_e2e.sh prepare LOADER WORKDIR      creates the Wine prefix shared by the cases
#        wine_e2e.sh CASE EXE LOADER WORKDIR     runs one case (the case_ functions of wine_e2e/*.sh)
# LOADER: /usr/lib/wine/wine64 or /usr/lib/wine/wine. Exit status 77: the loader cannot run here.
#
# Screenshots of the windows are left in WORKDIR/screens for a person to look at.
set -euo pipefail

cases_dir="$(dirname "${BASH_SOURCE[0]}")/wine_e2e"
source "$cases_dir/lib.sh"
for cases in "$cases_dir"/*.sh; do
  [ "$cases" = "$cases_dir/lib.sh" ] || source "$cases"
done

# ---- main ----

command=${1:-}
case "$command" in
  prepare)
    [ $# -eq 3 ] || e2e_fail "usage: $0 prepare LOADER WORKDIR"
    WINE=$2
    require_loader
    setup_environment "$3"
    CASE=prepare
    trap cleanup EXIT
    rm -rf "$WINEPREFIX"
    start_display
    "$WINE_TOOLS" wineboot -i >"$WORKDIR/prepare.wine.log" 2>&1
    install_wine_fonts
    # Serif text in a serif face, so screenshots look as on Windows (Wine would take a sans face).
    "$WINE_TOOLS" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /t REG_SZ /d 'Liberation Serif' /f \
      >>"$WORKDIR/prepare.wine.log" 2>&1
    "$WINESERVER" -w
    echo "Wine prefix ready in $WINEPREFIX"
    ;;
  "" | -h | --help)
    echo "usage: $0 prepare LOADER WORKDIR | $0 CASE EXE LOADER WORKDIR" >&2
    exit 2
    ;;
  *)
    [ $# -eq 4 ] || e2e_fail "usage: $0 CASE EXE LOADER WORKDIR"
    declare -F "case_$command" >/dev/null || e2e_fail "no case $command"
    EXE=$(realpath "$2")
    PROGRAM=$(basename "$EXE")
    WINE=$3
    require_loader
    setup_environment "$4"
    CASE=$command
    [ -d "$WINEPREFIX" ] || e2e_fail "no Wine prefix in $WINEPREFIX: run '$0 prepare $WORKDIR' first"
    trap cleanup EXIT
    "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$TRASH" "$WORKDIR/$CASE.wine.log"
    start_display
    "$WINE_TOOLS" reg delete 'HKCU\Software\Purgo' /f >/dev/null 2>&1 || true
    "$WINE_TOOLS" reg delete "HKCU\\Software\\Wine\\AppDefaults\\$PROGRAM" /f >/dev/null 2>&1 || true
    "case_$command"
    echo "PASS: $CASE"
    ;;
esac
