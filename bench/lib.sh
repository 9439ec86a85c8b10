# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the bench scripts: a private Xvfb, a partitioned test image, the
# program's window, and CPU times from /proc. Source it; it defines functions only.
# Every script makes its own temp dir ($work) and calls bench_cleanup on exit.

# shellcheck source=tests/support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xvfb.sh"

bench_die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

bench_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || bench_die "$tool is needed (see scripts/deps)"
  done
}

bench_pids=()

# Ends the processes this script started, newest first, by their ids.
bench_cleanup() {
  local i pid
  for ((i = ${#bench_pids[@]} - 1; i >= 0; i--)); do
    pid=${bench_pids[i]}
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null || true
    fi
  done
  if [ -n "${work:-}" ]; then rm -rf "$work"; fi
}

# Starts Xvfb on a free display number (-displayfd) and exports DISPLAY;
# sets xvfb_pid.
bench_start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  bench_pids+=("$xvfb_pid")
  local tenths=0
  until grep -q '^[0-9]' "$work/display" 2>/dev/null; do
    kill -0 "$xvfb_pid" 2>/dev/null || bench_die "Xvfb did not start: $(cat "$work/xvfb.log")"
    ((++tenths > 100)) && bench_die "Xvfb gave no display number"
    sleep 0.1
  done
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# bench_make_image FILE: a 16 MiB image with four entries made by sfdisk,
# entry 1 active at sector 2048 (room for the backup area below it).
bench_make_image() {
  "$(dirname "${BASH_SOURCE[0]}")/../tests/support/make-test-image" "$1" || bench_die "no image $1"
}

# bench_wait_window PID: prints the id of the program's visible window.
bench_wait_window() {
  xvfb_wait_window "$1" 100 || bench_die "$xvfb_error"
  echo "$window"
}

# bench_cpu_ticks PID: utime + stime of the whole process, in clock ticks
# (fields 14 and 15 of /proc/PID/stat, counted after the command name).
bench_cpu_ticks() {
  local stat
  stat=$(<"/proc/$1/stat") || return 1
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  echo $((${12} + ${13}))
}

# bench_cpu_ns PID: CPU time of all threads of the process in nanoseconds
# (first field of each /proc/PID/task/*/schedstat).
bench_cpu_ns() {
  local total=0 file ns rest
  for file in /proc/"$1"/task/*/schedstat; do
    read -r ns rest <"$file" || continue
    total=$((total + ns))
  done
  echo "$total"
}

# bench_wakeups PID: voluntary context switches of the main thread so far.
bench_wakeups() {
  awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/task/$1/status"
}

bench_now_ns() { date +%s%N; }
