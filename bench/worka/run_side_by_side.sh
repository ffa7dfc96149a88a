#!/usr/bin/env bash
# run_side_by_side.sh [ROUNDS]
#   Work A ("subtractive poly") rendered by our engine (bench_worka) and by the
#   peers (Csound, Pure Data, SuperCollider: the peers folder's run_all.sh) in
#   the same run, round by round (ours, then the peers), each command timed by
#   the peers' lib/measure.sh under /usr/bin/time -v. Prints voices per core in
#   real time (60 s / the CPU seconds per voice from 64 to 256 voices, medians)
#   for ours and each peer, and the ratio ours / peer.
#
#   ROUNDS     rounds of every render (default 3)
#   BUILD_DIR  the build folder with bench_worka (default: build-bench in the
#              repository; configured and built here when needed)
#   PEERS      the peers folder to copy (default: bench/peers in
#              this repository); it is copied to /tmp before it runs
#   OUT        where the tables go (default /tmp/worka-side-by-side)
# The peers must be installed once: bash "$PEERS/install_peers.sh" (as root).
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
ROUNDS=${1:-3}
BUILD_DIR=${BUILD_DIR:-$REPO/build-bench}
PEERS=${PEERS:-$REPO/bench/peers}
OUT=${OUT:-/tmp/worka-side-by-side}
COPY=/tmp/peers-worka
WAVS=/tmp/perf/out
TMO=600

case "$ROUNDS" in ''|*[!0-9]*|0) echo "usage: $0 [ROUNDS >= 1]" >&2; exit 2 ;; esac
[ -d "$PEERS" ] || { echo "no peers folder at $PEERS (set PEERS=)" >&2; exit 2; }
missing=""
for tool in csound pd scsynth soxi /usr/bin/time python3; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "missing:$missing -- install the peers first: bash $PEERS/install_peers.sh" >&2
  exit 2
fi

# Our program, built in its release-with-debug-info configuration.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$REPO" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$BUILD_DIR" --target bench_worka >/dev/null || { echo "building bench_worka failed" >&2; exit 1; }
BENCH="$BUILD_DIR/bench/worka/bench_worka"

rm -rf "$COPY" && cp -r "$PEERS" "$COPY" && chmod -R u+w "$COPY"
rm -rf "$OUT" && mkdir -p "$OUT" "$WAVS"
export RESDIR="$OUT" SUMDIR="$OUT" RESULTS="$OUT/runs.tsv"
: > "$RESULTS"
M="$COPY/lib/measure.sh"

# Our variants: label suffix, host block, cutoff scale.
VARIANTS=("korvane|512|khz" "korvane-b64|64|khz" "korvane-oct|512|octave")

for round in $(seq 1 "$ROUNDS"); do
  echo "== round $round of $ROUNDS: ours" >&2
  for v in "${VARIANTS[@]}"; do
    IFS='|' read -r name block cutoff <<< "$v"
    for n in 0 16 64 256; do
      "$M" "A_${name}_$n" 1 "$TMO" -- "$BENCH" --voices "$n" --block "$block" --cutoff "$cutoff" \
          --out "$WAVS/koA_${name}_$n.wav" >/dev/null
    done
  done
  echo "== round $round of $ROUNDS: peers" >&2
  RESULTS="$RESULTS" bash "$COPY/run_all.sh" 1 A >/dev/null 2>&1 || echo "run_all.sh reported a failure" >&2
done

{
  echo "# our renders (duration, RMS per window)"
  bash "$COPY/lib/check_wav.sh" "$WAVS"/koA_*_{16,64,256}.wav
  echo "# our renders: peak and non-finite samples (bench_worka's own count, last round)"
  for f in /tmp/perf/logs/A_korvane*_{16,64,256}.run1.log; do
    [ -f "$f" ] && echo "$(basename "$f" .run1.log): $(grep -h 'output peak' "$f")"
  done
} > "$OUT/our_checks.txt" 2>&1
python3 "$COPY/lib/summarize.py" "$RESULTS" "$OUT" "$OUT" >/dev/null 2>&1

python3 - "$RESULTS" <<'EOF'
import collections, statistics, sys
rows = collections.defaultdict(list)
for line in open(sys.argv[1]):
    f = line.rstrip('\n').split('\t')
    if len(f) >= 8 and f[7] == '0':
        rows[f[0]].append(float(f[4]))
peers = collections.OrderedDict()
for label in sorted(rows):
    if label.startswith('A_'):
        name, n = label[2:].rsplit('_', 1)
        peers.setdefault(name, {})[int(n)] = statistics.median(rows[label])
vpc = {}
for name, cpu in peers.items():
    if 64 in cpu and 256 in cpu and cpu[256] > cpu[64]:
        vpc[name] = 60.0 / ((cpu[256] - cpu[64]) / 192.0)
ours = [p for p in vpc if p.startswith('korvane')]
theirs = [p for p in vpc if not p.startswith('korvane')]
print('Work A, 60 s at 48 kHz: CPU seconds (median of %s runs, user + sys), voices per core in real time = 60 s / ((T256 - T64) / 192)'
      % '/'.join(sorted({str(len(v)) for v in rows.values()})))
print()
print('| engine | T16 s | T64 s | T256 s | voices per core |' + ''.join(' ours/%s |' % p for p in theirs))
print('|---|---:|---:|---:|---:|' + '---:|' * len(theirs))
for name in ours + theirs:
    cpu = peers[name]
    cells = ['%.2f' % cpu[n] if n in cpu else '-' for n in (16, 64, 256)]
    ratio = [('%.2f' % (vpc[name] / vpc[p])) if name in ours else '' for p in theirs]
    print('| %s | %s | %s |%s' % (name, ' | '.join(cells), '%.0f' % vpc[name], ''.join(' %s |' % r for r in ratio)))
EOF
echo
echo "tables: $OUT/results.md (all peers, every count), checks: $OUT/checks.txt, $OUT/our_checks.txt"
