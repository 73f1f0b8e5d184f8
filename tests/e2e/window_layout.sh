# shellcheck shell=bash
# The window's texts, item places and control ids (wake/window_layout.h) as
# shell variables, printed by the window_layout program CTest names in
# QITONG_WINDOW_LAYOUT; a Windows build's runs under ${QITONG_WINE:-wine}.
# Sourced by the window scripts: window_title, label_left, button_id, ...

# The names the program sets, for the scripts' readers and their lint.
# shellcheck disable=SC2034
declare window_width window_height window_title \
  label_left label_top label_width label_height label_id \
  edit_left edit_top edit_width edit_height edit_id \
  button_left button_top button_width button_height button_id \
  label_text default_mac_text button_text \
  report_caption report_sent report_failed out_of_memory_text

window_layout_program="${QITONG_WINDOW_LAYOUT:?the window_layout program}"
if [[ "${window_layout_program}" == *.exe ]]; then
  eval "$("${QITONG_WINE:-wine}" "${window_layout_program}" | tr -d '\r')"
else
  eval "$("${window_layout_program}")"
fi
