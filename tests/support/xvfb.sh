# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that need an X server of their own:
#   xvfb_start DIR [SCREEN]
#                    starts Xvfb (its log and display number in DIR) with one
#                    screen of SCREEN (default 1024x768x24), sets xvfb_pid and
#                    exports DISPLAY; on failure returns 1 with the reason in
#                    xvfb_error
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
