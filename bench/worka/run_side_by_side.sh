#!/usr/bin/env bash
# run_side_by_side.sh [ROUNDS]
#   Work A ("subtractive poly") and Work A-moving (the decay lasts 59.49 s, so
#   envelopes, cutoffs and gains move for the whole render), rendered by our
#   engine (bench_worka, 64- and 512-sample host blocks) and by the peers
#   (Csound with svfilter and with zdf_2pole, Pure Data, SuperCollider) in
#   the same run, all pinned to one core, round by round, ours interleaved
#   with the peers in each round (ours first in odd rounds, last in even
#   ones), each command timed by the peers' lib/measure.sh under
#   /usr/bin/time -v.
#
#   The cost of a voice is the slope between 64 and 192 voices (both within
#   a container's 200 voices) of the CPU seconds (user + sys), the median
#   over the rounds of each round's slope, for ours and the peers alike; voices per core in real time = 60 s / that slope. Before
#   dividing, every render is checked: 60 s long, finite, and its sustain
#   RMS the same at 64 and 192 voices (the voice gain is 0.5 / sqrt(N), so
#   the mix keeps its level only when all N voices sound; bench_worka also
#   counts the voices that sounded itself). A slope whose renders fail the
#   check is printed but marked, and no ratio is taken from it.
#
#   Writes a markdown report (voices per core, ns per voice-sample, ratios
#   to each peer, peak RSS, the checks, and a profile of our render with its
#   top 10 symbols for each variant) to RESULTS_MD.
#
#   ROUNDS      rounds of every render (default 3; the median is taken)
#   CORE        the CPU every render is pinned to (default: the last one)
#   BUILD_JOBS  parallel jobs for that build (default: the build tool's)
#   BUILD_DIR   the build folder with bench_worka (default: build-bench in the
#               repository; configured (RelWithDebInfo) and built when needed)
#   PEERS       the peers folder to copy (default: bench/peers); each variant
#               gets its own copy under OUT, with its inputs made there
#   OUT         scratch: WAVs, logs, raw timings (default /tmp/worka-side-by-side)
#   RESULTS_MD  the report (default: bench/worka/results.md in the repository)
#   PROFILE     0 skips the profiles (default 1)
#   PROFILER    perf-cycles, perf-clock or callgrind (default: the first of
#               them that works here)
# The peers must be installed once: bash bench/peers/install_peers.sh (as root).
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
ROUNDS=${1:-3}
CORE=${CORE:-$(($(nproc) - 1))}
BUILD_DIR=${BUILD_DIR:-$REPO/build-bench}
PEERS=${PEERS:-$REPO/bench/peers}
OUT=${OUT:-/tmp/worka-side-by-side}
RESULTS_MD=${RESULTS_MD:-$REPO/bench/worka/results.md}
PROFILE=${PROFILE:-1}
TMO=600
COUNTS="64 192"
BLOCKS="64 512"
VARIANTS="static moving"

case "$ROUNDS" in ''|*[!0-9]*|0) echo "usage: $0 [ROUNDS >= 1]" >&2; exit 2 ;; esac
[ -d "$PEERS" ] || { echo "no peers folder at $PEERS (set PEERS=)" >&2; exit 2; }
missing=""
for tool in csound pd scsynth sox soxi taskset /usr/bin/time python3; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "missing:$missing -- install the peers first: bash $PEERS/install_peers.sh (as root)" >&2
  exit 2
fi

# Our program, built in its release-with-debug-info configuration.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$REPO" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$BUILD_DIR" --target bench_worka ${BUILD_JOBS:+-j "$BUILD_JOBS"} >/dev/null || { echo "building bench_worka failed" >&2; exit 1; }
BENCH="$BUILD_DIR/bench/worka/bench_worka"

rm -rf "$OUT" && mkdir -p "$OUT" || exit 1
RESULTS="$OUT/runs.tsv"
: > "$RESULTS"
export RESULTS
export PIN="taskset -c $CORE"
started=$(date +%s)
# The peers' versions, their whole output read first (a reader that stops
# early can leave a writer spinning on the closed pipe).
csound_v=$(timeout 10 csound --version </dev/null 2>&1)
pd_v=$(timeout 10 pd -version </dev/null 2>&1)
sc_v=$(timeout 10 scsynth -v </dev/null 2>&1)
{
  echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "commit=$(git -C "$REPO" rev-parse --short HEAD 2>/dev/null)$(git -C "$REPO" diff --quiet HEAD -- . ':!README.md' ':!bench/worka/results.md' 2>/dev/null || echo '+changes')"
  echo "cpu=$(awk -F': ' '/model name/{print $2; exit}' /proc/cpuinfo)"
  echo "cpus=$(nproc)"
  echo "core=$CORE"
  echo "rounds=$ROUNDS"
  echo "load_start=$(cut -d' ' -f1-3 /proc/loadavg)"
  echo "csound=$(grep -m1 -o 'version [0-9.]*' <<< "$csound_v")"
  echo "pd=$(grep -m1 -o '[0-9][0-9.]*-*[0-9]*' <<< "$pd_v")"
  echo "scsynth=$(head -1 <<< "$sc_v" | awk '{print $1, $2}')"
} > "$OUT/env.txt"

# One copy of the peers per variant, with its inputs made for that variant
# (the definition reads WORKA_MOVING) and its WAVs written to its own folder.
for v in $VARIANTS; do
  copy="$OUT/peers-$v" wavs="$OUT/wav-$v"
  mkdir -p "$wavs"
  cp -r "$PEERS" "$copy" && chmod -R u+w "$copy" || exit 1
  moving=0; [ "$v" = moving ] && moving=1
  for g in csound/gen_csd.py pd/gen_pd.py sc/gen_sc.py; do
    (cd "$copy/workA/$(dirname "$g")" && WORKA_MOVING=$moving WORKA_OUT="$wavs" timeout 60 python3 "$(basename "$g")" >/dev/null) \
      || { echo "making the $v inputs with $g failed" >&2; exit 1; }
  done
done

M="$OUT/peers-static/lib/measure.sh"
# Each round runs every render once, ours interleaved with the peers voice
# count by voice count (ours first in odd rounds, last in even ones), so a
# change of the machine's load during the run falls on both sides alike.
ours_at() {  # variant, voice count
  local v=$1 n=$2 flag="" b
  [ "$v" = moving ] && flag="--moving"
  for b in $BLOCKS; do
    "$M" "A_${v}_korvane-b${b}_$n" 1 "$TMO" -- "$BENCH" --voices "$n" --block "$b" $flag \
        --out "$OUT/wav-$v/ko_b${b}_$n.wav" >/dev/null
  done
}
peers_at() {  # variant, voice count
  local v=$1 n=$2 copy="$OUT/peers-$1" wavs="$OUT/wav-$1" f
  for f in svfilter zdf_2pole; do
    (cd "$copy/workA/csound" && "$M" "A_${v}_csound-${f}_$n" 1 "$TMO" -- \
        csound -o "$wavs/cs_${f}_$n.wav" "workA_${f}_$n.csd" >/dev/null)
  done
  (cd "$copy/workA/pd" && "$M" "A_${v}_puredata_$n" 1 "$TMO" -- \
      pd -nogui -noaudio -nomidi -nrt -batch -r 48000 -stderr -open "workA_$n.pd" >/dev/null)
  (cd "$copy/workA/sc" && "$M" "A_${v}_supercollider_$n" 1 "$TMO" -- \
      scsynth -N "workA_$n.osc" _ "$wavs/sc_$n.wav" 48000 WAV float -o 2 -i 0 -D 0 >/dev/null)
}
for round in $(seq 1 "$ROUNDS"); do
  for v in $VARIANTS; do
    echo "== round $round of $ROUNDS, $v ($(( $(date +%s) - started )) s)" >&2
    for n in $COUNTS; do
      if [ $((round % 2)) = 1 ]; then ours_at "$v" "$n"; peers_at "$v" "$n"
      else peers_at "$v" "$n"; ours_at "$v" "$n"; fi
    done
  done
done
echo "load_end=$(cut -d' ' -f1-3 /proc/loadavg)" >> "$OUT/env.txt"
echo "timed_s=$(( $(date +%s) - started ))" >> "$OUT/env.txt"

# The checks: length, peak and the RMS of two windows of every last-round
# WAV (sustain 1..20 s, and 30..50 s where Work A-moving still decays), and
# our own count of the voices that sounded.
for v in $VARIANTS; do
  for f in "$OUT/wav-$v"/*.wav; do
    case "$f" in *pd_flush_dummy*) continue ;; esac
    name=$(basename "$f" .wav)
    dur=$(soxi -D "$f" 2>/dev/null || echo 0)
    r1=$(sox "$f" -n trim 1 19 stat 2>&1 | awk '/RMS +amplitude/{print $3}')
    r2=$(sox "$f" -n trim 30 20 stat 2>&1 | awk '/RMS +amplitude/{print $3}')
    pk=$(sox "$f" -n stat 2>&1 | awk '/Maximum amplitude/{print $3}')
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$v" "$name" "$dur" "${r1:-nan}" "${r2:-nan}" "${pk:-nan}"
  done
done > "$OUT/wav_checks.tsv"
for log in /tmp/perf/logs/A_*_korvane-*.run1.log; do
  label=$(basename "$log" .run1.log)
  case "$label" in A_static_*|A_moving_*) ;; *) continue ;; esac
  printf '%s\t%s\n' "$label" "$(grep -h -m1 'voices sounding' "$log")"
done > "$OUT/our_voices.tsv"

# The profiles: our render at 192 voices and 64-sample blocks, 60 s. perf
# samples the processor's cycles where it may read them, else its software
# clock (both are time); callgrind (instruction counts, a 10 s render whose
# moving decay lasts 9.49 s) only where perf cannot record at all, or when
# PROFILER=callgrind asks for it. Instruction counts miss what costs time
# but few instructions (a change of the rounding mode, for one).
: > "$OUT/profile.txt"
if [ "$PROFILE" != 0 ]; then
  tool=${PROFILER:-}
  if [ -z "$tool" ]; then
    if perf stat -e instructions true 2>&1 | grep -q '[0-9] *instructions'; then
      tool=perf-cycles
    elif perf record -e cpu-clock -q -o "$OUT/perf-probe.data" -- true >/dev/null 2>&1; then
      tool=perf-clock
    elif command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null; then
      tool=callgrind
    else
      tool=none
    fi
  fi
  echo "tool=$tool" > "$OUT/profile.txt"
  for v in $VARIANTS; do
    flag=""; [ "$v" = moving ] && flag="--moving"
    echo "== profile, $v ($tool, $(( $(date +%s) - started )) s)" >&2
    echo "## $v" >> "$OUT/profile.txt"
    case $tool in
      perf-cycles|perf-clock)
        event=cycles; [ "$tool" = perf-clock ] && event=cpu-clock
        $PIN perf record -e "$event" -q -o "$OUT/perf-$v.data" -- "$BENCH" --voices 192 --block 64 $flag >/dev/null 2>&1
        perf report -i "$OUT/perf-$v.data" --stdio --no-children --sort symbol 2>/dev/null \
          | grep -E '^ +[0-9.]+%' | head -10 \
          | sed -E -e 's/^ +([0-9.]+%) +(\[.\]) +/\1\t\2 /' -e 's/[ -]+$//' >> "$OUT/profile.txt"
        ;;
      callgrind)
        $PIN valgrind --tool=callgrind --callgrind-out-file="$OUT/callgrind-$v.out" \
          "$BENCH" --voices 192 --block 64 --seconds 10 $flag >/dev/null 2>&1
        # One row per function: inlined code shows under several files.
        callgrind_annotate --threshold=100 "$OUT/callgrind-$v.out" 2>/dev/null | python3 -c '
import collections, re, sys
cost = collections.Counter()
for line in sys.stdin:
    m = re.match(r"\s*([\d,]+)\s+\(\s*([\d.]+)%\)\s+(.*)$", line)
    if m and "PROGRAM TOTALS" not in line:
        sym = re.sub(r"\s*\[[^]]*\]$", "", m.group(3))
        sym = re.sub(r"^[^:]*:", "", sym) if not sym.startswith("???") else sym
        cost[sym] += float(m.group(2))
for sym, pct in cost.most_common(10):
    print("%.2f%%\t%s" % (pct, sym))
' >> "$OUT/profile.txt"
        ;;
    esac
  done
fi

python3 - "$OUT" "$RESULTS_MD" "$COUNTS" <<'EOF'
import collections, math, statistics, sys
out, md_path, counts = sys.argv[1], sys.argv[2], [int(c) for c in sys.argv[3].split()]
lo, hi = counts[0], counts[-1]
SAMPLES = 60.0 * 48000
env = dict(l.rstrip('\n').split('=', 1) for l in open(out + '/env.txt') if '=' in l)

cpu, rss, failed = collections.defaultdict(list), collections.defaultdict(list), []
for line in open(out + '/runs.tsv'):
    f = line.rstrip('\n').split('\t')
    if len(f) < 8:
        continue
    if f[7] != '0':
        failed.append('%s (exit %s)' % (f[0], f[7]))
        continue
    cpu[f[0]].append(float(f[4]))
    rss[f[0]].append(int(f[6]))

# label A_<variant>_<engine>_<N>
table = collections.OrderedDict()
for label in cpu:
    _, variant, rest = label.split('_', 2)
    engine, n = rest.rsplit('_', 1)
    table.setdefault(variant, collections.OrderedDict()).setdefault(engine, {})[int(n)] = label

wavname = {'korvane-b64': 'ko_b64_%d', 'korvane-b512': 'ko_b512_%d', 'csound-svfilter': 'cs_svfilter_%d',
           'csound-zdf_2pole': 'cs_zdf_2pole_%d', 'puredata': 'pdA_%d', 'supercollider': 'sc_%d'}
checks = {}
for line in open(out + '/wav_checks.tsv'):
    v, name, dur, r1, r2, pk = line.rstrip('\n').split('\t')
    checks[(v, name)] = (float(dur or 0), float(r1), float(r2), float(pk))
voices = dict(l.rstrip('\n').split('\t', 1) for l in open(out + '/our_voices.tsv') if '\t' in l)

def check(variant, engine):
    """(ok, text): both renders 60 s, finite, and the sustain RMS kept from lo to hi voices."""
    got = [checks.get((variant, wavname[engine] % n)) for n in (lo, hi)]
    if None in got:
        return False, 'render missing'
    notes = []
    ok = all(abs(g[0] - 60.0) < 0.01 for g in got)
    if not ok:
        notes.append('length %s s' % '/'.join('%.3f' % g[0] for g in got))
    if not all(math.isfinite(x) for g in got for x in g[1:]):
        ok = False
        notes.append('not finite')
    ratio = got[1][1] / got[0][1] if got[0][1] > 0 else float('nan')
    # All voices sounding keeps the ratio near 1; a quarter of them silent
    # makes it sqrt(3/4) = 0.87.
    if not (0.93 <= ratio <= 1.07):
        ok = False
    notes.append('RMS %.3f -> %.3f (x%.3f)' % (got[0][1], got[1][1], ratio))
    if engine.startswith('korvane'):
        for n in (lo, hi):
            said = voices.get('A_%s_%s_%d' % (variant, engine, n), '')
            if ('voices sounding %d of %d' % (n, n)) not in said:
                ok = False
                notes.append('%d voices: %s' % (n, said or 'no count'))
        if ok:
            notes.append('all voices sounded')
    return ok, '; '.join(notes)

titles = {'static': 'Work A', 'moving': 'Work A-moving'}
md = ['# Work A side by side: measured results', '',
      'Generated by `bench/worka/run_side_by_side.sh` on %s (commit %s).' % (env.get('date'), env.get('commit')),
      'Machine: %s, %s CPUs; every render pinned to core %s. Load average (1/5/15 min) %s at the start, %s at the end; '
      'the timed part took %s s.' % (env.get('cpu'), env.get('cpus'), env.get('core'), env.get('load_start'),
                                      env.get('load_end'), env.get('timed_s')),
      'Peers: Csound %s, Pure Data %s, %s.' % (env.get('csound', '?').replace('version ', ''), env.get('pd'), env.get('scsynth')),
      '',
      'CPU = user + sys seconds of the whole process (`/usr/bin/time -v`), median of %s rounds, ours interleaved with the peers in '
      'each round (ours first in odd rounds, last in even ones); the cost of a voice is the median over the rounds of '
      '(T%d - T%d) / %d, the same statistic for every engine, so start-up and file writing cancel out; ns per voice-sample = that cost / (60 s x 48 kHz); '
      'voices per core in real time = 60 s / that cost. Peak RSS at %d voices. "ours / peer" divides our voices per core '
      'by the peer\'s.' % (env.get('rounds'), hi, lo, hi - lo, hi), '']
for variant in table:
    engines = table[variant]
    res = collections.OrderedDict()
    for engine, labels in engines.items():
        if lo in labels and hi in labels:
            t_lo, t_hi = statistics.median(cpu[labels[lo]]), statistics.median(cpu[labels[hi]])
            # The median over the rounds of each round's slope, the same
            # statistic for every engine (the rounds ran interleaved).
            slope = statistics.median((h - l) / (hi - lo) for h, l in zip(cpu[labels[hi]], cpu[labels[lo]]))
            ok, note = check(variant, engine)
            res[engine] = dict(t_lo=t_lo, t_hi=t_hi, slope=slope, ok=ok and slope > 0, note=note,
                               rss=statistics.median(rss[labels[hi]]) / 1024.0,
                               spread='%.2f-%.2f' % (min(cpu[labels[hi]]), max(cpu[labels[hi]])))
    ours = [e for e in res if e.startswith('korvane')]
    theirs = [e for e in res if not e.startswith('korvane')]
    md += ['## %s' % titles.get(variant, variant), '',
           '| engine | T%d s | T%d s (min-max) | ns per voice-sample | voices per core | peak RSS MiB |' % (lo, hi)
           + ''.join(' ours / %s |' % p for p in theirs),
           '|---|---:|---:|---:|---:|---:|' + '---:|' * len(theirs)]
    for engine in ours + theirs:
        r = res[engine]
        vpc = 60.0 / r['slope'] if r['slope'] > 0 else float('nan')
        cells = []
        for p in theirs:
            q = res[p]
            if engine in ours and r['ok'] and q['ok']:
                cells.append('%.2f' % (q['slope'] / r['slope']))
            else:
                cells.append('' if engine not in ours else 'n/a')
        md.append('| %s%s | %.2f | %.2f (%s) | %.1f | %.0f | %.1f |%s' % (
            engine, '' if r['ok'] else ' (check failed)', r['t_lo'], r['t_hi'], r['spread'],
            r['slope'] / SAMPLES * 1e9, vpc, r['rss'], ''.join(' %s |' % c for c in cells)))
    md += ['', 'Checks (%d -> %d voices, RMS over 1..20 s of the last round\'s renders):' % (lo, hi), '']
    md += ['- %s: %s%s' % (e, 'ok, ' if res[e]['ok'] else 'FAILED, ', res[e]['note']) for e in ours + theirs]
    md.append('')
if failed:
    md += ['Runs that failed (left out of the medians): ' + ', '.join(failed), '']

prof = open(out + '/profile.txt').read().split('\n')
tool = prof[0].split('=', 1)[1] if prof and prof[0].startswith('tool=') else None
if tool and tool != 'none':
    what = ('`perf record -e %s` samples (time) of the whole %d-voice, 60 s render at 64-sample blocks, self cost'
            % ('cycles' if tool == 'perf-cycles' else 'cpu-clock', hi) if tool.startswith('perf') else
            'instructions counted by callgrind (`callgrind_annotate`, self cost) over a 10 s render of %d voices at '
            '64-sample blocks (the moving decay lasts 9.49 s there)' % hi)
    md += ['## Profile of our render: top 10 symbols', '', what + '.', '']
    section = None
    for line in prof[1:]:
        if line.startswith('## '):
            section = line[3:]
            md += ['', '%s:' % titles.get(section, section), '', '| share | symbol |', '|---:|---|']
        elif '\t' in line:
            pct, sym = line.split('\t', 1)
            md.append('| %s | `%s` |' % (pct, sym.replace('|', '\\|')[:140]))
    md.append('')
open(md_path, 'w').write('\n'.join(md))
print('\n'.join(md))
EOF
echo
echo "report: $RESULTS_MD; raw timings, WAVs and logs: $OUT"
