# GNOME Shell 43 on X11 as Debian and Fedora install it: no tray of any kind. The shell is the session's
# notification server. hosts/gnome-shell.sh without its extension, which a case may enable later.
GNOME_EXTENSION=0
source "$(dirname "${BASH_SOURCE[0]}")/gnome-shell.sh"
DESKTOP_TRAY=none

# Whether the shell shows a notification banner: the top of the screen under the top bar holds more than its
# background.
desktop_notification_shown() {
  import -window root -crop 520x90+252+34 +repage "${E2E_SCRATCH}/banner.png" 2>/dev/null &&
    [ "$(e2e_colours "${E2E_SCRATCH}/banner.png")" -gt 30 ]
}
