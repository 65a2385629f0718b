# The program's windows and controls, looked up by name in window_layouts.golden beside this file (which the
# unit test WindowLayoutTest keeps equal to the program's own layouts): no test states a size, a place or a
# caption of its own. Sourced by the Linux and the Wine shell libraries. Names are FORM or FORM.CONTROL
# (Form3, Form3.Check1); places are in pixels of the window's client area.

WINDOW_LAYOUTS="$(dirname "${BASH_SOURCE[0]}")/window_layouts.golden"

# layout_value NAME FIELD: prints the field of the window or control; fails when it has none.
layout_value() {
  awk -v section="[$1]" -v field="$2" '
    /^\[/ { inside = ($0 == section); next }
    inside && index($0, field " =") == 1 { value = substr($0, length(field) + 3); sub(/^ /, "", value); found = 1; exit }
    END { if (found) print value; exit !found }' "$WINDOW_LAYOUTS" || {
    echo "window_layouts: no $2 of $1 in $WINDOW_LAYOUTS" >&2
    return 1
  }
}

# window_size FORM [DPI]: the client area's size as "WxH", at 96 dpi or at DPI (each side its twips rounded to
# the nearest pixel).
window_size() {
  local w h dpi=${2:-96}
  read -r w h <<<"$(layout_value "$1" client)" || return 1
  echo "$(((w * dpi + 720) / 1440))x$(((h * dpi + 720) / 1440))"
}

# control_place FORM.CONTROL: "LEFT TOP WIDTH HEIGHT" at 96 dpi.
control_place() { layout_value "$1" pixels; }

# control_point FORM.CONTROL: "X Y" where a click lands on the control at 96 dpi: a check box on its box, near
# its left end; any other control in its middle.
control_point() {
  local left top width height
  read -r left top width height <<<"$(control_place "$1")" || return 1
  if [ "$(layout_value "$1" kind)" = "check box" ]; then
    echo "$((left + 10)) $((top + height / 2))"
  else
    echo "$((left + width / 2)) $((top + height / 2))"
  fi
}

# control_caption FORM.CONTROL: the caption it is loaded with ('&' marks the access key).
control_caption() { layout_value "$1" caption; }

# option_boxes: the options dialog's boxes, one "BOX KEY" a line, in the order the dialog fills them.
option_boxes() {
  local box
  for box in $(layout_value Form3 options); do echo "$box $(layout_value "Form3.$box" stores)"; done
}
