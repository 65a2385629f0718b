# GNOME Shell 43 on X11 as Debian and Fedora install it: no tray of any kind. The shell is the session's
# notification server. hosts/gnome-shell.sh without its extension, which a case may enable later.
GNOME_EXTENSION=0
source "$(dirname "${BASH_SOURCE[0]}")/gnome-shell.sh"
DESKTOP_TRAY=none
