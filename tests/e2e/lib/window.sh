# What the window's end-to-end scripts share; sourced right after
# `set -euo pipefail`, in place of lib/common.sh:
#  - lib/common.sh, with fail_ends_test=yes: the first failed check ends
#    the test, with the tail of each log in ${work};
#  - the window's texts and places (window_layout.sh), ${title} its title;
#  - start_desktop (desktop.sh);
#  - finding, measuring, activating and clicking the window.
# Defines functions and the window's variables only.
# shellcheck shell=bash

# shellcheck source=tests/e2e/window_layout.sh
source "$(dirname "${BASH_SOURCE[0]}")/../window_layout.sh"
title="${window_title}"
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
fail_ends_test=yes
# shellcheck source=tests/e2e/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/../desktop.sh"

# The visible windows titled TITLE, one id a line.
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }

# Waits up to 30 s for a window titled ${title} and prints its id; 1 if
# none showed: `client="$(wait_for_window)" || fail ...`.
wait_for_window() {
  wait_for 30 sh -c "xdotool search --onlyvisible --name '^${title}\$'" ||
    return 1
  windows_named "${title}" | head -1
}

# Until the manager says what frame it drew around window ID (5 s).
wait_for_frame() { # ID
  wait_for 5 sh -c "xprop -id $1 _NET_FRAME_EXTENTS | grep -q ="
}

# "X Y WIDTH HEIGHT" of window ID's client area, on the screen.
window_geometry() { # ID
  xwininfo -id "$1" | awk '
    /Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# "LEFT RIGHT TOP BOTTOM": the frame the manager says it drew around ID.
frame_extents() { # ID
  xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,
}

# Activates a window without xdotool's --sync, which waits for
# _NET_ACTIVE_WINDOW and hangs where the manager does not keep it (fvwm).
activate() { # ID
  xdotool windowactivate "$1" 2>/dev/null || true
  wait_for 5 sh -c "[ \"\$(xdotool getwindowfocus)\" = $1 ]" ||
    fail "window $1 did not get the focus"
}

# Clicks the middle of the button, or 100 pixels into the edit box, of the
# window whose client area starts at X,Y.
click_button() { # X Y
  xdotool mousemove $(($1 + button_left + button_width / 2)) \
    $(($2 + button_top + button_height / 2)) click 1
}
click_edit() { # X Y
  xdotool mousemove $(($1 + edit_left + 100)) \
    $(($2 + edit_top + edit_height / 2)) click 1
}
