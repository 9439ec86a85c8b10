# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that need an X server of their own:
#   xvfb_start DIR [SCREEN]
#                    starts Xvfb (its log and display number in DIR) with one
#                    screen of SCREEN (default 1024x768x24), sets xvfb_pid and
#                    exports DISPLAY; on failure returns 1 with the reason in
#                    xvfb_error
#   xvfb_wait_window RUNNING TENTHS [PID_OF...]
#                    waits, at most TENTHS tenths of a second, until a window
#                    of process RUNNING is mapped and visible, and sets window
#                    to its id; with PID_OF, a command that prints the id of
#                    the process whose window it is (RUNNING's child under
#                    strace), run anew at each look. Returns 1 with the reason
#                    in xvfb_error when RUNNING ends first or no window appears
#
# The display number is drawn at random from 100..999, another one when it is
# taken, rather than left to -displayfd alone: servers that look for a free
# number at the same moment (tests run side by side) try each other's numbers,
# and a program was refused by the server its own test had started.
# -displayfd still says when the server is ready. -noreset: without it the
# server resets itself whenever its last client leaves (xdotool after each
# command), and a program connecting during such a reset is refused ("x11 not
# available").

xvfb_pid=""
xvfb_error=""

xvfb_start() {
  local dir=$1 screen=${2:-1024x768x24} attempt tenths number
  xvfb_pid=""
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    number=$((100 + RANDOM % 900))
    : >"$dir/display"
    Xvfb ":$number" -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
    xvfb_pid=$!
    tenths=0
    until [ -s "$dir/display" ] && grep -q '^[0-9]' "$dir/display"; do
      if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        # Gone at once: the number is taken (or Xvfb cannot start at all).
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
        break
      fi
      if ((++tenths > 100)); then
        xvfb_error="Xvfb gave no display number within 10 s"
        return 1
      fi
      sleep 0.1
    done
    [ -n "$xvfb_pid" ] && break
  done
  if [ -z "$xvfb_pid" ]; then
    xvfb_error="Xvfb did not start: $(cat "$dir/xvfb.log")"
    return 1
  fi
  DISPLAY=":$(head -n1 "$dir/display")"
  export DISPLAY
}

xvfb_wait_window() {
  local running=$1 limit=$2 tenths=0 owner
  shift 2
  window=""
  while [ -z "$window" ]; do
    if ! kill -0 "$running" 2>/dev/null; then
      xvfb_error="the program ended before its window appeared"
      return 1
    fi
    if ((++tenths > limit)); then
      xvfb_error="no window of the program appeared"
      return 1
    fi
    owner=$running
    if (($# > 0)); then owner=$("$@" 2>/dev/null || true); fi
    [ -n "$owner" ] && window=$(xdotool search --onlyvisible --pid "$owner" 2>/dev/null | head -n1)
    [ -z "$window" ] && sleep 0.1
  done
  return 0
}
