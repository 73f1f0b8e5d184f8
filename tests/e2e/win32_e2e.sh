#!/usr/bin/env bash
# End-to-end test of qitong-wake.exe under Wine, as a user runs it: the
# window's frame, place and items, the keys, a mouse click, the report box,
# the datagram at a receiver, a second copy, Esc and the exit code.
# Runs inside tests/win32/wine-env (private network namespace, Xvfb with a
# 1024x768 screen, openbox, a Chinese Wine prefix).
#
#   win32_e2e.sh QITONG_WAKE_EXE WIN32_PROBE_EXE SCREENSHOT_PNG
set -uo pipefail

exe=$1
probe_exe=$2
screenshot=$3
here=$(cd "$(dirname "$0")" && pwd)
wine=${QITONG_WINE:-wine}
# shellcheck source=tests/e2e/window_layout.sh
source "$(dirname "${BASH_SOURCE[0]}")/window_layout.sh"
title="${window_title}"
caption="${report_caption}"
work=$(mktemp -d)
log="${work}/datagrams"

passed=0
failed=0
check() {  # NAME ACTUAL EXPECTED
  if [[ "$2" == "$3" ]]; then
    passed=$((passed + 1))
    echo "ok: $1"
  else
    failed=$((failed + 1))
    echo "FAILED: $1: got '$2', want '$3'"
  fi
}

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "${pid}" 2>/dev/null || true; done
  rm -rf "${work}"
}
trap cleanup EXIT

# shellcheck source=tests/e2e/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"

probe() { "${wine}" "${probe_exe}" "$@" 2>/dev/null | tr -d '\r'; }
windows_named() { xdotool search --name "^$1\$" 2>/dev/null | sort; }
window_count() { windows_named "$1" | wc -l; }
has_window() { [[ $(window_count "$1") -ge 1 ]]; }
no_window() { [[ $(window_count "$1") -eq 0 ]]; }
datagram_count() { grep -vc '^ready' "${log}" || true; }
focus_id() { probe focus "${title}" | sed -n 's/^focus id=\([0-9]*\).*/\1/p'; }
info_field() {  # LINE-PREFIX FIELD
  probe info "${title}" | grep "^$1" | head -n1 |
    sed -n "s/.* $2=\([^ ]*\).*/\1/p"
}
wake_packet() {  # SIX-BYTE HEX
  local packet=ffffffffffff
  for _ in $(seq 16); do packet+=$1; done
  echo "${packet}"
}
# Waits for the report box, reads its text, closes it with Enter.
report_text() {
  if ! wait_for 10 has_window "${caption}"; then
    echo "no report box"
    return
  fi
  sleep 0.3
  probe text "${caption}" | sed -n 's/^static //p' | head -n1
  # Task-modal: the main window takes no input while the box is open.
  info_field window enabled >"${work}/enabled_while_box"
  xdotool windowactivate --sync "$(windows_named "${caption}" | head -n1)" \
    2>/dev/null
  xdotool key Return
  wait_for 5 no_window "${caption}"
}

: >"${log}"
python3 "${here}/udp_receiver.py" 1 "${log}" &
pids+=($!)
wait_for 5 grep -q ready "${log}" || echo "receiver did not start"

window_or_ended() { has_window "${title}" || ! kill -0 "${copy}" 2>/dev/null; }
# Starts a fresh copy and waits for its window; sets ${copy} and ${window}.
# Without a window the rest cannot run (and xwininfo given no window id
# would wait for a click): the test ends, saying how the program did.
start_copy() {
  "${wine}" "${exe}" &
  copy=$!
  pids+=("${copy}")
  wait_for 30 window_or_ended
  if ! has_window "${title}"; then
    local how="still running"
    if ! kill -0 "${copy}" 2>/dev/null; then
      wait "${copy}"
      how="ended with exit status $?"
    fi
    echo "FAILED: no window '${title}' (30 s at most): the program ${how}"
    echo "${passed} passed, $((failed + 1)) failed"
    exit 1
  fi
  sleep 1
  window=$(windows_named "${title}" | head -n1)
  xdotool windowactivate --sync "${window}" 2>/dev/null
}

# --- the first copy: window, place, items ---------------------------------
start_copy
first=${copy}
geometry=$(xwininfo -frame -id "${window}" 2>/dev/null)
field() { echo "${geometry}" | sed -n "s/^ *$1: *//p"; }
check "outer size, frame included" "$(field Width)x$(field Height)" \
  "${window_width}x${window_height}"
check "centred on 1024x768" \
  "$(field 'Absolute upper-left X'),$(field 'Absolute upper-left Y')" "298,331"
actions=$(xprop -id "${window}" _NET_WM_ALLOWED_ACTIONS 2>/dev/null)
has_action() { [[ "${actions}" == *"_NET_WM_ACTION_$1"* ]] && echo yes || echo no; }
check "can minimise" "$(has_action MINIMIZE)" yes
check "can close" "$(has_action CLOSE)" yes
check "can move" "$(has_action MOVE)" yes
check "cannot maximise" "$(has_action MAXIMIZE)" no
check "cannot resize" "$(has_action RESIZE)" no
icons=$(xprop -id "${window}" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')
check "window icons" "${icons}" "Icon (16 x 16) Icon (32 x 32) "

info=$(probe info "${title}")
line() { echo "${info}" | grep "$1" | head -n1; }
style_of() { echo "$1" | sed -n 's/.* style=\(0x[0-9a-f]*\).*/\1/p'; }
main_style=$(style_of "$(line '^window')")
bits() { (( ($1 & $2) != 0 )) && echo on || echo off; }
check "caption and system menu" "$(bits "${main_style}" 0x00C80000)" on
check "minimise box" "$(bits "${main_style}" 0x00020000)" on
check "no maximise box" "$(bits "${main_style}" 0x00010000)" off
check "no sizing frame" "$(bits "${main_style}" 0x00040000)" off
check "own taskbar entry (no owner)" \
  "$(line '^window' | sed -n 's/.* owner=\([a-z]*\).*/\1/p')" no
rect_of() { line "id=$1 " | sed -n 's/.* rect=\([^ ]*\).*/\1/p'; }
text_of() { line "id=$1 " | sed -n 's/.* text=//p'; }
check "label place" "$(rect_of "${label_id}")" \
  "${label_left},${label_top},${label_width}x${label_height}"
check "edit box place" "$(rect_of "${edit_id}")" \
  "${edit_left},${edit_top},${edit_width}x${edit_height}"
check "button place" "$(rect_of "${button_id}")" \
  "${button_left},${button_top},${button_width}x${button_height}"
check "label text" "$(text_of "${label_id}")" "${label_text}"
check "edit box text" "$(text_of "${edit_id}")" "${default_mac_text}"
check "button text" "$(text_of "${button_id}")" "${button_text}"
edit_line=$(line "id=${edit_id} ")
check "caret at start, nothing selected" \
  "$(echo "${edit_line}" | sed -n 's/.* sel=\([^ ]*\).*/\1/p')" "0,0"
check "no length limit" \
  "$(echo "${edit_line}" | sed -n 's/.* limit=\([^ ]*\).*/\1/p')" 2147483646
edit_style=$(style_of "${edit_line}")
check "one line that scrolls" "$(bits "${edit_style}" 0x0084)" on
check "selection hidden without focus" "$(bits "${edit_style}" 0x0100)" off
check "sunken edge" \
  "$(bits "$(echo "${edit_line}" | sed -n 's/.* exstyle=\(0x[0-9a-f]*\).*/\1/p')" 0x0200)" on
check "button wraps, not default" \
  "$(( $(style_of "$(line "id=${button_id} ")") & 0x200F ))" $((0x2000))

# The window and a margin of 10 pixels around it.
import -window root -crop 447x125+288+321 +repage "${screenshot}" 2>/dev/null
echo "screenshot: ${screenshot}"

# Colours, read off the screenshot (which starts 10 pixels before the window).
client=$(info_field window client)
client_w=${client#*,*,}
client_w=${client_w%x*}
client_h=${client##*x}
border=$(((window_width - client_w) / 2))
top=$((window_height - client_h - border))
origin_x=$((10 + border))
origin_y=$((10 + top))
colours() {  # WIDTH HEIGHT LEFT TOP in client coordinates
  convert "${screenshot}" -crop "$1x$2+$((origin_x + $3))+$((origin_y + $4))" \
    +repage -format %c histogram:info:- 2>/dev/null
}
pixel() { colours 1 1 "$1" "$2" | grep -o '#[0-9A-F]\{6\}' | head -n1; }
has_colour() { grep -qi "$1" <<<"$2" && echo yes || echo no; }
edit_inside=$(colours 200 32 107 20)
check "edit box: dark green text" "$(has_colour '#008000' "${edit_inside}")" yes
check "edit box: black background" "$(pixel 108 52)" "#000000"
label_area=$(colours "${label_width}" "${label_height}" "${label_left}" "${label_top}")
check "label: black text" "$(has_colour '#000000' "${label_area}")" yes
check "label background is the window's face colour" \
  "$(pixel 11 9)" "$(pixel 5 5)"

# --- keys -----------------------------------------------------------------
xdotool windowactivate --sync "${window}" 2>/dev/null
check "focus on the button at open" "$(focus_id)" "${button_id}"
xdotool key Return
sleep 1
check "Enter does nothing" \
  "$(window_count "${caption}"),$(datagram_count),$(focus_id)" "0,0,${button_id}"
xdotool key F1
sleep 1
check "F1 does nothing" "$(window_count "${caption}"),$(focus_id)" "0,${button_id}"

xdotool key space
check "Space clicks: report" "$(report_text)" "${report_sent}"
check "the window is disabled while the box is open" \
  "$(cat "${work}/enabled_while_box")" no
wait_for 5 test "$(datagram_count)" -ge 1
check "the datagram: from 19730 to 255.255.255.255, the packet" \
  "$(grep -v '^ready' "${log}" | sed -n 1p | cut -d' ' -f2-)" \
  "19730 255.255.255.255 $(wake_packet aaaaaaaaaaaa)"
check "focus back on the button after the box" "$(focus_id)" "${button_id}"

xdotool key Tab
check "Tab: button to edit box" "$(focus_id)" "${edit_id}"
xdotool key Tab
check "Tab: edit box to button" "$(focus_id)" "${button_id}"
xdotool key shift+Tab
check "Shift+Tab: button to edit box" "$(focus_id)" "${edit_id}"
xdotool key shift+Tab
check "Shift+Tab: edit box to button" "$(focus_id)" "${button_id}"

# Type a new address, then click with the mouse: the text read at the click.
xdotool key Tab Home shift+End
xdotool type --delay 30 '00-11-22-33-44-55'
check "typed text" "$(info_field "control id=${edit_id}" text)" "00-11-22-33-44-55"
outer_x=298
outer_y=331
xdotool mousemove $((outer_x + border + button_left + button_width / 2)) \
  $((outer_y + top + button_top + button_height / 2)) click 1
before=$(datagram_count)
check "mouse click: report" "$(report_text)" "${report_sent}"
wait_for 5 test "$(datagram_count)" -gt "${before}"
check "the clicked datagram carries the typed address" \
  "$(grep -v '^ready' "${log}" | tail -n1 | cut -d' ' -f2-)" \
  "19730 255.255.255.255 $(wake_packet 001122334455)"
check "one datagram per click" "$(datagram_count)" 2

# --- a second copy: cannot bind 19730, every click fails -----------------
xdotool windowactivate --sync "${window}" 2>/dev/null
xdotool key Tab
check "focus in the edit box before deactivation" "$(focus_id)" "${edit_id}"
"${wine}" "${exe}" &
second=$!
pids+=("${second}")
wait_for 30 test "$(window_count "${title}")" -eq 2
sleep 1
second_window=$(comm -13 <(echo "${window}") <(windows_named "${title}") | head -n1)
xdotool windowactivate --sync "${second_window}" 2>/dev/null
xdotool key space
check "second copy: report" "$(report_text)" "${report_failed}"
sleep 1
check "second copy sent nothing" "$(datagram_count)" 2
xdotool windowactivate --sync "${second_window}" 2>/dev/null
xdotool key Escape
wait "${second}"
check "second copy: Esc ends it with 0" "$?" 0

xdotool windowactivate --sync "${window}" 2>/dev/null
sleep 0.5
check "focus kept across deactivation" "$(focus_id)" "${edit_id}"
xdotool key Tab space
check "first copy still works" "$(report_text)" "${report_sent}"
wait_for 5 test "$(datagram_count)" -ge 3
check "its datagram arrives" "$(datagram_count)" 3

# --- Esc from the edit box with its text selected -------------------------
xdotool windowactivate --sync "${window}" 2>/dev/null
xdotool key Tab Home shift+End
check "edit box focused with text selected" \
  "$(focus_id),$(info_field "control id=${edit_id}" sel)" "${edit_id},0,17"
xdotool key Escape
wait "${first}"
check "Esc ends the program with 0" "$?" 0
check "the window is gone" "$(window_count "${title}")" 0

# Bytes waiting in the socket of port 19730, as the kernel counts them.
queued() { ss -Huan 'sport = :19730' | awk '{ print $2 }' | head -n1; }

# --- datagrams arriving while the report box is open are read ------------
start_copy
xdotool key space
wait_for 10 has_window "${caption}"
sleep 0.3
python3 - <<'SEND'
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for _ in range(50):
    s.sendto(b"x" * 512, ("127.0.0.1", 19730))
SEND
wait_for 5 test "$(queued)" = 0
check "arrivals drained while the box is open" \
  "$(window_count "${caption}"),$(queued)" "1,0"

# --- a close from outside while the box is open --------------------------
before=$(datagram_count)
probe close "${title}"
wait_for 10 sh -c "! kill -0 ${copy} 2>/dev/null"
wait "${copy}"
check "WM_CLOSE during the box ends the program with 0" "$?" 0
sleep 0.5
check "nothing left open, nothing more sent" \
  "$(window_count "${title}"),$(window_count "${caption}"),$(datagram_count)" \
  "0,0,${before}"

# --- the title bar's close button ----------------------------------------
start_copy
xdotool mousemove $((outer_x + window_width - border - 10)) \
  $((outer_y + border + (top - border) / 2)) click 1
wait_for 10 sh -c "! kill -0 ${copy} 2>/dev/null"
wait "${copy}"
check "the close button ends the program with 0" "$?" 0

# --- no display: the window cannot be made -------------------------------
(unset DISPLAY; timeout 60 "${wine}" "${exe}" >/dev/null 2>&1)
check "no display: fatal failure, exit code -1" "$?" 255

echo "${passed} passed, ${failed} failed"
[[ ${failed} -eq 0 ]]
