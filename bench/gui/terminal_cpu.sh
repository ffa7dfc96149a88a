#!/bin/sh
# The text terminal under kv_host edit: a MIDI Monitor prints 1,000 lines
# per second (the host plays 500 notes per second, each an on and an off)
# into its open 7-line terminal for 10 s; kv_host reports the GUI thread's
# share of one core (goal: 1 %). Needs an X display (xvfb-run when none).
#   bench/gui/terminal_cpu.sh [BUILD_DIR]      (default: build)
set -eu
build=${1:-build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bench/gui/bench_terminal_patch" "$dir" > /dev/null
cp "$build/plugin/kv_vst.so" "$dir/terminal.so"
# 480 ticks per quarter at 120 bpm: a tick is 1/960 s; 5000 notes 0.002 s
# (1.92 ticks) apart, each off one tick after its on.
awk 'BEGIN {
  print "0, 0, Header, 0, 1, 480"; print "1, 0, Start_track"; print "1, 0, Tempo, 500000"
  for (i = 0; i < 5000; i++) {
    t = int(i * 1.92); k = 36 + i % 48
    printf "1, %d, Note_on_c, 0, %d, 90\n", t, k
    printf "1, %d, Note_off_c, 0, %d, 0\n", t + 1, k
  }
  printf "1, %d, End_track\n", int(5000 * 1.92) + 2; print "0, 0, End_of_file"
}' > "$dir/lines.csv"
csvmidi "$dir/lines.csv" "$dir/lines.mid"
set -- "$build/tools/kv_host/kv_host" edit "$dir/terminal.so" --midi "$dir/lines.mid" --seconds 10 --cpu-report
if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a "$@"; fi
