#!/usr/bin/env bash
# The item straight on the bus, called as a host calls it: Activate is the left click (the trash
# is emptied behind the notice), ContextMenu the right click (the options dialog), SecondaryActivate
# the middle click (nothing); Status, ToolTip and IconPixmap hold the program's state, tip and icon.
# Usage: sni_protocol.sh PURGO ICON32.PNG ICON16.PNG (the icon theme's pictures of the program icon)
set -euo pipefail
PURGO=$(realpath "$1")
ICON32=$(realpath "$2")
ICON16=$(realpath "$3")
source "$(dirname "$0")/sni_lib.sh"
sni_start_session
e2e_write_settings Splash=1
e2e_seed_trash 3

e2e_start_purgo
e2e_wait "the program's item" sni_item

# Properties.
sni_get Status | grep -qF "<'Active'>" || e2e_fail "Status is $(sni_get Status)"
sni_get ToolTip | grep -qF "'$SNI_TIP'" || e2e_fail "ToolTip is $(sni_get ToolTip)"
# IconPixmap: ARGB32 in network byte order, one entry per size, equal to the icon's own pixels.
sni_get IconPixmap >"${E2E_SCRATCH}/pixmap.txt"
argb_of() {  # PNG -> the hexadecimal bytes A R G B of each pixel, one per line
  convert "$1" -depth 8 rgba:- | od -An -v -tx1 | tr -s ' ' '\n' | grep . |
    awk '{p[NR % 4] = $1} NR % 4 == 0 {print p[0]; print p[1]; print p[2]; print p[3]}'
}
pixmap_entry() {  # SIZE -> the bytes of that size's entry in the property, one per line
  # gdbus writes "byte" before the first array only.
  { grep -o "($1, $1, \[\(byte \)\?[^]]*\]" "${E2E_SCRATCH}/pixmap.txt" || true; } |
    grep -o '0x[0-9a-f]\{2\}' | sed 's/^0x//' || true
}
for size in 32 16; do
  icon=ICON$size
  pixmap_entry $size >"${E2E_SCRATCH}/pixmap$size.txt"
  [ "$(wc -l <"${E2E_SCRATCH}/pixmap$size.txt")" -eq $((size * size * 4)) ] ||
    e2e_fail "IconPixmap has no ${size}x$size entry of $((size * size * 4)) bytes: $(head -c 200 "${E2E_SCRATCH}/pixmap.txt")"
  argb_of "${!icon}" | cmp -s - "${E2E_SCRATCH}/pixmap$size.txt" || e2e_fail "the ${size}x$size pixmap is not the icon"
done

# SecondaryActivate (a middle click): WM_MBUTTONDOWN and UP, which the program ignores.
sni_call SecondaryActivate 5 5
sni_call ContextMenu 5 5  # an event later than the middle click's, so that one has been handled
e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
e2e_window $E2E_NOTICE >/dev/null && e2e_fail "the middle click showed the notice"
[ "$(e2e_trash_count)" -gt 0 ] || e2e_fail "the middle click emptied the trash"
xdotool key Return
e2e_wait "the options dialog to go" e2e_no_window $E2E_OPTIONS

e2e_seed_big_trash 40000
sni_call Activate 5 5
e2e_wait "the notice window" e2e_window $E2E_NOTICE
e2e_wait "the notice window to go" e2e_no_window $E2E_NOTICE
e2e_trash_empty || e2e_fail "trash not empty after Activate: $(e2e_trash_count) entries"
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
