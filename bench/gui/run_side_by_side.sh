#!/usr/bin/env bash
# run_side_by_side.sh [ROUNDS]
#   Our displays' editors beside LSP's in the same host (kv_host edit), the
#   same input and the same run, every process pinned to one core under one
#   Xvfb:
#   - meters: our patch of 16 peak meters and 2 scopes (drawing areas
#     200 x 100) beside LSP's oscilloscope-x1 and compressor-stereo editors,
#     all fed a sine swept in level (left 440 Hz, right 660 Hz, each level
#     moving between 0.09 and 0.9 at its own rate);
#   - analyser: our spectrum analyser (300 x 150, log axis) beside LSP's
#     spectrum-analyzer-x1 editor, fed a 20 Hz to 20 kHz exponential sweep;
#   - host floor: our plug-in showing one peak meter with nothing wired to
#     it, what the host's window pump and an editor with nothing that moves
#     cost (no ratio is taken from it; its captures need not differ).
#   Each editor runs as
#     kv_host edit PLUGIN --cpu-report --idle-hz 60 --seconds RUN_SECONDS --in WAV
#   round by round, the order reversed in even rounds.
#
#   The GUI's share of one core is the process's CPU time minus its audio
#   thread's (kv_host's --cpu-report: the GUI thread, the editor's own
#   threads if any), over the session's wall time. The X server's share is
#   Xvfb's CPU time (utime + stime from /proc) from just after the checks'
#   captures to the end of the session, over that wall time.
#
#   Before dividing, every run is checked: kv_host ended well and printed
#   its report; the editor's window was mapped and a capture of it
#   (ImageMagick's import) is not one colour; and a second capture one
#   second later differs from the first (the displays move). A run that
#   fails a check is printed but marked, and left out of the medians.
#
#   Writes a markdown report (median shares, their spread, the checks, the
#   goals, the load, the commands, and a profile of our two editors' runs)
#   to RESULTS_MD.
#
#   ROUNDS       rounds of every editor (default 3; the median is taken)
#   RUN_SECONDS  length of each session (default 20)
#   CORE         the CPU everything is pinned to (default: the last one)
#   BUILD_JOBS   parallel jobs for the build (default: the build tool's)
#   BUILD_DIR    the build folder (default: build-bench in the repository;
#                configured (RelWithDebInfo) and built when needed)
#   LSP_DIR      the folder of LSP's VST 2 plug-ins (default: where the
#                package lsp-plugins-vst put oscilloscope-x1.so)
#   OUT          scratch: patches, inputs, captures, logs
#                (default /tmp/gui-side-by-side)
#   RESULTS_MD   the report (default: bench/gui/results.md in the repository)
#   PROFILE      0 skips the profiles (default 1)
# Needs what scripts/setup installs (Xvfb, sox, ImageMagick,
# lsp-plugins-vst) and perf for the profiles.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
ROUNDS=${1:-3}
RUN_SECONDS=${RUN_SECONDS:-20}
CORE=${CORE:-$(($(nproc) - 1))}
BUILD_DIR=${BUILD_DIR:-$REPO/build-bench}
OUT=${OUT:-/tmp/gui-side-by-side}
RESULTS_MD=${RESULTS_MD:-$REPO/bench/gui/results.md}
PROFILE=${PROFILE:-1}
IDLE_HZ=60
SETTLE=2  # seconds after the window is mapped before the first capture

case "$ROUNDS" in ''|*[!0-9]*|0) echo "usage: $0 [ROUNDS >= 1]" >&2; exit 2 ;; esac
case "$RUN_SECONDS" in ''|*[!0-9]*) echo "RUN_SECONDS must be a whole number" >&2; exit 2 ;; esac
if [ "$RUN_SECONDS" -lt $((SETTLE + 6)) ]; then echo "RUN_SECONDS must be at least $((SETTLE + 6))" >&2; exit 2; fi
missing=""
for tool in Xvfb sox taskset import identify compare python3 cmake; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "missing:$missing -- run scripts/setup first" >&2
  exit 2
fi
if [ -z "${LSP_DIR:-}" ]; then
  LSP_DIR=$(dirname "$(dpkg -L lsp-plugins-vst 2>/dev/null | grep -m1 '/oscilloscope-x1\.so$')")
fi
for p in oscilloscope-x1 compressor-stereo spectrum-analyzer-x1; do
  [ -f "$LSP_DIR/$p.so" ] || { echo "no $p.so in '$LSP_DIR' -- run scripts/setup (package lsp-plugins-vst) or set LSP_DIR" >&2; exit 2; }
done

# Our programs, built in the release-with-debug-info configuration.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$REPO" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$BUILD_DIR" --target kv_host kv_vst bench_display_patches ${BUILD_JOBS:+-j "$BUILD_JOBS"} >/dev/null \
  || { echo "building kv_host, kv_vst and bench_display_patches failed" >&2; exit 1; }
KV_HOST="$BUILD_DIR/tools/kv_host/kv_host"

case "$OUT" in ''|/|"$HOME"|"$REPO") echo "OUT must be a scratch folder of its own, not '$OUT'" >&2; exit 2 ;; esac
rm -rf "$OUT" && mkdir -p "$OUT/logs" "$OUT/captures" || exit 1
# Each patch beside its own copy of the plug-in (the plug-in plays the
# document of its own name).
"$BUILD_DIR/bench/gui/bench_display_patches" "$OUT" >/dev/null || exit 1
for p in meters analyser still; do cp "$BUILD_DIR/plugin/kv_vst.so" "$OUT/$p.so" || exit 1; done

# The inputs, 48 kHz stereo, a second longer than a session.
len=$((RUN_SECONDS + 1))
sox -n -r 48000 -c 1 "$OUT/left.wav" synth "$len" sine 440 tremolo 0.25 90 &&
  sox -n -r 48000 -c 1 "$OUT/right.wav" synth "$len" sine 660 tremolo 0.4 90 &&
  sox -M "$OUT/left.wav" "$OUT/right.wav" -b 16 "$OUT/sine.wav" vol 0.9 &&
  sox -n -r 48000 -c 2 -b 16 "$OUT/sweep.wav" synth "$len" sine 20/20000 vol 0.5 ||
  { echo "making the inputs with sox failed" >&2; exit 1; }

# One Xvfb for every run, pinned to the same core; it picks a free display.
taskset -c "$CORE" Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$OUT/display" 2>"$OUT/xvfb.log" &
XVFB_PID=$!
trap 'kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$OUT/display" ] && break; sleep 0.1; done
[ -s "$OUT/display" ] || { echo "Xvfb did not start (see $OUT/xvfb.log)" >&2; exit 1; }
export DISPLAY=":$(head -1 "$OUT/display")"
TICK=$(getconf CLK_TCK)
xvfb_ticks() { awk '{print $14 + $15}' "/proc/$XVFB_PID/stat"; }
now() { date +%s.%N; }

# label, group, plug-in, input
SUBJECTS="ours-meters meters $OUT/meters.so $OUT/sine.wav
lsp-oscilloscope-x1 meters $LSP_DIR/oscilloscope-x1.so $OUT/sine.wav
lsp-compressor-stereo meters $LSP_DIR/compressor-stereo.so $OUT/sine.wav
ours-analyser analyser $OUT/analyser.so $OUT/sweep.wav
lsp-spectrum-analyzer-x1 analyser $LSP_DIR/spectrum-analyzer-x1.so $OUT/sweep.wav
host-floor floor $OUT/still.so $OUT/sine.wav"

RUNS="$OUT/runs.tsv"
: > "$RUNS"
# One session: its report line, the checks and the X server's share, as a
# row of runs.tsv.
run_one() {  # round, label, group, plug-in, input
  local round=$1 label=$2 group=$3 plugin=$4 wav=$5
  local log="$OUT/logs/$label.r$round.log" a="$OUT/captures/$label.r$round.a.png" b="$OUT/captures/$label.r$round.b.png"
  taskset -c "$CORE" "$KV_HOST" edit "$plugin" --cpu-report --idle-hz "$IDLE_HZ" --seconds "$RUN_SECONDS" \
    --in "$wav" >"$log" 2>&1 &
  local pid=$! id="" i
  for i in $(seq 150); do
    id=$(awk '/^window 0 /{print $3; exit}' "$log")
    [ -n "$id" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  local colours=0 differ=-1 size=""
  if [ -n "$id" ]; then
    sleep "$SETTLE"
    import -window "$id" "$a" 2>>"$log"
    sleep 1
    import -window "$id" "$b" 2>>"$log"
    colours=$(identify -format '%k' "$a" 2>/dev/null || echo 0)
    size=$(identify -format '%wx%h' "$a" 2>/dev/null)
    # compare prints the count of differing pixels on stderr.
    differ=$(compare -metric AE "$a" "$b" null: 2>&1 | awk '{print int($1)}')
  fi
  local x0 t0 x1 t1 rc
  x0=$(xvfb_ticks); t0=$(now)
  wait "$pid"; rc=$?
  x1=$(xvfb_ticks); t1=$(now)
  local report
  report=$(grep -m1 '^kv_host: cpu over' "$log")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$round" "$label" "$group" "$rc" "${id:-none}" "${size:-none}" \
    "${colours:-0}" "${differ:--1}" "$(python3 -c "print(($x1 - $x0) / $TICK / ($t1 - $t0))")" "${report:-none}" >> "$RUNS"
}

{
  echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "commit=$(git -C "$REPO" rev-parse --short HEAD 2>/dev/null)$(git -C "$REPO" diff --quiet HEAD -- . ':!README.md' ':!bench/gui/results.md' 2>/dev/null || echo '+changes')"
  echo "cpu=$(awk -F': ' '/model name/{print $2; exit}' /proc/cpuinfo)"
  echo "cpus=$(nproc)"
  echo "core=$CORE"
  echo "rounds=$ROUNDS"
  echo "seconds=$RUN_SECONDS"
  echo "idle_hz=$IDLE_HZ"
  echo "settle=$SETTLE"
  echo "lsp=$(dpkg-query -W -f='${Version}' lsp-plugins-vst 2>/dev/null)"
  echo "xvfb=$(dpkg-query -W -f='${Version}' xvfb 2>/dev/null)"
  echo "lsp_dir=$LSP_DIR"
  echo "build_dir=$BUILD_DIR"
  echo "build_type=$(awk -F= '/^CMAKE_BUILD_TYPE:/{print $2}' "$BUILD_DIR/CMakeCache.txt")"
  echo "load_start=$(cut -d' ' -f1-3 /proc/loadavg)"
} > "$OUT/env.txt"

started=$(date +%s)
for round in $(seq 1 "$ROUNDS"); do
  order=$SUBJECTS
  [ $((round % 2)) = 0 ] && order=$(tac <<< "$SUBJECTS")
  while read -r label group plugin wav; do
    echo "== round $round of $ROUNDS: $label ($(( $(date +%s) - started )) s)" >&2
    run_one "$round" "$label" "$group" "$plugin" "$wav"
  done <<< "$order"
done
echo "load_end=$(cut -d' ' -f1-3 /proc/loadavg)" >> "$OUT/env.txt"
echo "timed_s=$(( $(date +%s) - started ))" >> "$OUT/env.txt"

# The profiles: one more session of each of our editors under perf (its
# software clock: the processor's counters are often not to be had, and it
# samples only time on the processor), from 3 s in to skip the start-up,
# with call stacks read from the stack copies (the build keeps no frame
# pointers). Each row is the share of the GUI thread's samples spent in a
# function and what it called.
: > "$OUT/profile.txt"
if [ "$PROFILE" != 0 ] && command -v perf >/dev/null 2>&1 &&
   perf record -e cpu-clock -q -o "$OUT/perf-probe.data" -- true >/dev/null 2>&1; then
  for subject in "ours-meters $OUT/meters.so $OUT/sine.wav" "ours-analyser $OUT/analyser.so $OUT/sweep.wav"; do
    read -r label plugin wav <<< "$subject"
    echo "== profile: $label ($(( $(date +%s) - started )) s)" >&2
    taskset -c "$CORE" perf record -e cpu-clock -F 1000 -D 3000 --call-graph dwarf,16384 -q \
      -o "$OUT/perf-$label.data" -- \
      "$KV_HOST" edit "$plugin" --cpu-report --idle-hz "$IDLE_HZ" --seconds "$RUN_SECONDS" --in "$wav" \
      >"$OUT/logs/$label.perf.log" 2>&1
    # The GUI thread is the process's main thread (its id is the process's).
    gui_tid=$(perf script -i "$OUT/perf-$label.data" -F pid,tid 2>/dev/null | awk -F/ '$1 + 0 == $2 + 0 {print $1 + 0; exit}')
    echo "## $label" >> "$OUT/profile.txt"
    [ -n "$gui_tid" ] || continue
    perf report -i "$OUT/perf-$label.data" --stdio --children --percentage relative --tid "$gui_tid" \
        --sort symbol -g none 2>/dev/null \
      | grep -E '^ +[0-9.]+% +[0-9.]+% +\[\.\] [A-Za-z_]' | grep -v -E '\] (_start|main|__libc_start|Run |0x)' | head -30 \
      | sed -E -e 's/^ +([0-9.]+%) +([0-9.]+%) +\[\.\] /\1\t\2\t/' -e 's/[ -]+$//' >> "$OUT/profile.txt"
  done
fi

python3 - "$OUT" "$RESULTS_MD" <<'EOF'
import collections, re, statistics, sys
out, md_path = sys.argv[1], sys.argv[2]
env = dict(l.rstrip('\n').split('=', 1) for l in open(out + '/env.txt') if '=' in l)

REPORT = re.compile(r'cpu over ([\d.]+) s: process ([\d.]+) s .*audio thread ([\d.]+) s .*GUI thread ([\d.]+) s '
                    r'.*in effEditIdle ([\d.]+) s .*other threads ([\d.]+) s')
runs = collections.OrderedDict()
groups = {}
failed = []
for line in open(out + '/runs.tsv'):
    f = line.rstrip('\n').split('\t')
    if len(f) < 10:
        continue
    rnd, label, group, rc, wid, size, colours, differ, xshare, report = f[:10]
    groups[label] = group
    notes = []
    m = REPORT.search(report)
    if rc != '0':
        notes.append('exit %s' % rc)
    if not m:
        notes.append('no cpu report')
    if wid == 'none' or size in ('none', ''):
        notes.append('window not mapped or not captured')
    if int(colours or 0) < 2:
        notes.append('one colour')
    moving = group != 'floor'
    if moving and int(differ) <= 0:
        notes.append('captures a second apart equal' if differ == '0' else 'captures not compared')
    r = dict(round=int(rnd), size=size, colours=int(colours or 0), differ=int(differ), notes=notes)
    if m:
        wall, proc, audio, gui, idle, other = map(float, m.groups())
        r.update(wall=wall, gui=100.0 * (proc - audio) / wall, thread=100.0 * gui / wall, idle=100.0 * idle / wall,
                 other=100.0 * other / wall, audio=100.0 * audio / wall, x=100.0 * float(xshare))
    runs.setdefault(label, []).append(r)
    if notes:
        failed.append('%s round %s: %s' % (label, rnd, ', '.join(notes)))

def med(label, key):
    ok = [r[key] for r in runs.get(label, []) if not r['notes'] and key in r]
    return (statistics.median(ok), min(ok), max(ok), len(ok)) if ok else None

def cell(label, key):
    m = med(label, key)
    return 'n/a' if m is None else '%.2f (%.2f-%.2f)' % m[:3]

titles = {
    'ours-meters': 'ours: 16 peak meters + 2 scopes (200 x 100)',
    'lsp-oscilloscope-x1': 'LSP oscilloscope-x1',
    'lsp-compressor-stereo': 'LSP compressor-stereo',
    'ours-analyser': 'ours: spectrum analyser (300 x 150)',
    'lsp-spectrum-analyzer-x1': 'LSP spectrum-analyzer-x1',
    'host-floor': 'host floor: our plug-in, one still meter',
}
md = ['# Displays side by side: measured results', '',
      'Generated by `CORE=%s RUN_SECONDS=%s bash bench/gui/run_side_by_side.sh %s` on %s (commit %s, our build %s in '
      '%s).' % (env.get('core'), env.get('seconds'), env.get('rounds'), env.get('date'), env.get('commit'),
                env.get('build_type'), env.get('build_dir')),
      'Machine: %s, %s CPUs; every kv_host and the one Xvfb pinned to core %s. Load average (1/5/15 min) %s at the '
      'start, %s at the end; the timed part took %s s. LSP plug-ins %s (%s), Xvfb %s.'
      % (env.get('cpu'), env.get('cpus'), env.get('core'), env.get('load_start'), env.get('load_end'),
         env.get('timed_s'), env.get('lsp'), env.get('lsp_dir'), env.get('xvfb')), '',
      'Each editor: `kv_host edit PLUGIN --cpu-report --idle-hz %s --seconds %s --in WAV`, %s rounds, the order '
      'reversed in even rounds. GUI share = (process CPU - audio thread CPU) / wall time, in %% of one core (the GUI '
      'thread: window pump, effEditIdle and what the editor draws there, plus any threads of the editor\'s own). '
      'X server = Xvfb\'s utime + stime over the rest of the session after the checks\' captures. Median over the '
      'rounds that passed the checks (min-max).' % (env.get('idle_hz'), env.get('seconds'), env.get('rounds')), '',
      '| editor | window | GUI share % | above the host floor % | of which in effEditIdle % | X server % | '
      'audio thread % | runs ok |',
      '|---|---|---:|---:|---:|---:|---:|---:|']
floor = med('host-floor', 'gui')
for label in runs:
    m = med(label, 'gui')
    sizes = sorted({r['size'] for r in runs[label]})
    above = '%.2f' % (m[0] - floor[0]) if m and floor and label != 'host-floor' else ''
    md.append('| %s | %s | %s | %s | %s | %s | %s | %d of %d |' % (
        titles.get(label, label), ', '.join(sizes), cell(label, 'gui'), above, cell(label, 'idle'), cell(label, 'x'),
        cell(label, 'audio'), m[3] if m else 0, len(runs[label])))
md.append('')

def goal(ours, peers, limit):
    o = med(ours, 'gui')
    if o is None:
        return '%s: no run passed the checks' % titles[ours]
    parts = ['%s %.2f %% (goal <= %.0f %%: %s)' % (titles[ours], o[0], limit, 'met' if o[0] <= limit else 'NOT met')]
    for p in peers:
        q = med(p, 'gui')
        if q is None:
            parts.append('%s: no run passed' % titles[p])
        else:
            parts.append('%s %.2f %% (ours %s it, ours / theirs %.2f)' % (
                titles[p], q[0], 'not above' if o[0] <= q[0] else 'ABOVE', o[0] / q[0]))
    return '; '.join(parts)

md += ['## Goals', '',
       '- Meters: ' + goal('ours-meters', ['lsp-oscilloscope-x1', 'lsp-compressor-stereo'], 2.0) + '.',
       '- Analyser: ' + goal('ours-analyser', ['lsp-spectrum-analyzer-x1'], 1.0) + '.', '']
if floor:
    md += ['The host floor (%.2f %%) is in every GUI share above: kv_host\'s own wake-ups and window pump at %s Hz '
           'and an editor with nothing that moves. "Above the host floor" is the median less the floor\'s median.'
           % (floor[0], env.get('idle_hz')), '']

md += ['## Checks', '',
       'Each run: kv_host ended with 0 and printed its report; the editor\'s window was mapped and captured '
       '(`import -window`) %s s after it was announced, not one colour; a second capture a second later differs '
       '(the host floor shows nothing that moves and is not asked to).' % env.get('settle'), '',
       '| editor | round | colours | pixels changed in 1 s | result |', '|---|---:|---:|---:|---|']
for label in runs:
    for r in runs[label]:
        md.append('| %s | %d | %d | %d | %s |' % (label, r['round'], r['colours'], r['differ'],
                                                   'ok' if not r['notes'] else 'FAILED: ' + ', '.join(r['notes'])))
md.append('')
if failed:
    md += ['Runs that failed a check (left out of the medians): ' + '; '.join(failed), '']

prof = open(out + '/profile.txt').read().split('\n')
if any(l.startswith('## ') for l in prof):
    md += ['## Where our editors\' GUI time goes', '',
           '`perf record -e cpu-clock --call-graph dwarf` of one more session of each (the software clock), from 3 s '
           'in: of the GUI thread\'s samples, the share spent in each function with what it called ("total") and in '
           'the function itself ("self"); the top 30 user-space functions.', '']
    for line in prof:
        if line.startswith('## '):
            md += ['', '%s:' % titles.get(line[3:], line[3:]), '', '| total | self | function |', '|---:|---:|---|']
        elif line.count('\t') >= 2:
            total, self_, sym = line.split('\t', 2)
            md.append('| %s | %s | `%s` |' % (total, self_, sym.strip().replace('|', '\\|')[:150]))
    md.append('')
open(md_path, 'w').write('\n'.join(md))
print('\n'.join(md))
EOF
echo
echo "report: $RESULTS_MD; logs, captures and raw rows: $OUT"
