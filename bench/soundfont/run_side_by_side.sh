#!/usr/bin/env bash
# run_side_by_side.sh [ROUNDS]
#   Work B (bench/peers/workB/piece.mid, 60 s, TimGM6mb.sf2, 48 kHz) rendered
#   in the same run by our plug-in and by FluidSynth, each command pinned to
#   one core and timed by the peers' lib/measure.sh under /usr/bin/time -v.
#   Ours: a renamed kv_vst.so whose patch is host MIDI -> "Soundfont Player"
#   (128 voices, so no note is stolen) -> a VCA per output driven by a "Midi
#   to CV"'s velocity (exponential curve) -> a VCA per output at a fixed
#   attenuation -> outputs (kv_sf_patch), rendered by kv_host to a float
#   WAV; and the player alone (its outputs straight out) for comparison.
#   What differs still: FluidSynth also applies each zone's attenuation,
#   pan, filter, modulation envelopes and LFOs and its default modulators;
#   our player plays the zone's volume envelope and sample, and a patch has
#   no way to read the other generators. Ours interleaves with the peers
#   in each round. FluidSynth as run_all.sh's B section runs it: with
#   workB/interp7.cfg (7th order; ours has 8 taps) and with its default.
#   Csound sfplay3 too when csound is installed. Each engine's render of
#   workB/empty.mid is its baseline; the ratios compare the CPU seconds
#   above the baselines (medians of the rounds). Then the load time and peak
#   memory of FluidR3_GM.sf2 (when installed) beside FluidSynth's.
#
#   ROUNDS      rounds of every render (default 3; the median is taken)
#   CORE        the CPU every render is pinned to (default: the last one)
#   BUILD_DIR   the build folder holding kv_host, kv_vst.so and kv_sf_patch
#               (default: build in the repository; built when missing)
#   OUT         scratch (default /tmp/sf-side-by-side)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
ROUNDS=${1:-3}
CORE=${CORE:-$(($(nproc) - 1))}
BUILD_DIR=${BUILD_DIR:-$REPO/build}
# Our commands run from the scratch folder: a relative build folder is
# taken from where the script was started.
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
OUT=${OUT:-/tmp/sf-side-by-side}
PEERS=$REPO/bench/peers
SF=/usr/share/sounds/sf2/TimGM6mb.sf2
FLUID_GM=/usr/share/sounds/sf2/FluidR3_GM.sf2
TMO=600

case "$ROUNDS" in ''|*[!0-9]*|0) echo "usage: $0 [ROUNDS >= 1]" >&2; exit 2 ;; esac
for tool in fluidsynth taskset /usr/bin/time python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing: $tool (bash $PEERS/install_peers.sh)" >&2; exit 2; }
done
[ -f "$SF" ] || { echo "missing: $SF (package timgm6mb-soundfont)" >&2; exit 2; }
# Built every time (nothing to do when up to date): a stale plug-in would
# time an older engine, or refuse the patch.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$REPO" -B "$BUILD_DIR" -G Ninja >/dev/null || exit 1
fi
cmake --build "$BUILD_DIR" --target kv_host kv_vst kv_sf_patch >/dev/null || { echo "building failed" >&2; exit 1; }
KV_HOST=$BUILD_DIR/tools/kv_host/kv_host
# The plug-in the build just made: an older build folder can hold stale
# copies elsewhere (the library once lived in engine/).
VST=$BUILD_DIR/plugin/kv_vst.so

rm -rf "$OUT" && mkdir -p "$OUT/wav" "$OUT/results"
export RESULTS=$OUT/results/runs.tsv
export PIN="taskset -c $CORE"
M="$PEERS/lib/measure.sh"
cp -r "$PEERS/workB" "$OUT/workB"
(cd "$OUT/workB" && timeout 60 python3 gen_piece.py && csvmidi piece.csv piece.mid && csvmidi empty.csv empty.mid) \
  || { echo "cannot make the MIDI files" >&2; exit 1; }

# Our plug-in, once with the small bank and once with FluidR3 for the load.
"$BUILD_DIR/bench/soundfont/kv_sf_patch" "$OUT/SfBench.dat" "$SF" 128 || exit 1
cp "$VST" "$OUT/SfBench.so"
OURS="$KV_HOST render $OUT/SfBench.so --rate 48000 --bits 32 --tail 0"
# The player alone, without the velocity and level stages, for comparison.
"$BUILD_DIR/bench/soundfont/kv_sf_patch" "$OUT/SfPlain.dat" "$SF" 128 plain || exit 1
cp "$VST" "$OUT/SfPlain.so"
OURS_PLAIN="$KV_HOST render $OUT/SfPlain.so --rate 48000 --bits 32 --tail 0"
FS="fluidsynth -ni -r 48000 -R 0 -C 0 -T wav -O float"

ours_round() {
  (cd "$OUT/workB" && bash "$M" B_ours 1 $TMO -- $OURS --midi piece.mid --out "$OUT/wav/ours.wav")
  (cd "$OUT/workB" && bash "$M" B_ours_plain 1 $TMO -- $OURS_PLAIN --midi piece.mid --out "$OUT/wav/ours_plain.wav")
  (cd "$OUT/workB" && bash "$M" B_ours_empty 1 $TMO -- $OURS --midi empty.mid --out "$OUT/wav/ours_empty.wav")
}
peers_round() {
  (cd "$OUT/workB" && bash "$M" B_fluidsynth_interp7 1 $TMO -- $FS -f interp7.cfg -F "$OUT/wav/fs7.wav" "$SF" piece.mid)
  (cd "$OUT/workB" && bash "$M" B_fluidsynth_default 1 $TMO -- $FS -F "$OUT/wav/fs.wav" "$SF" piece.mid)
  (cd "$OUT/workB" && bash "$M" B_fluidsynth_empty 1 $TMO -- $FS -F "$OUT/wav/fs_empty.wav" "$SF" empty.mid)
  if command -v csound >/dev/null 2>&1; then
    (cd "$OUT/workB" && bash "$M" B_csound_sfplay3 1 $TMO -- csound -o "$OUT/wav/cs.wav" workB_csound_sfplay3.csd)
  fi
}
# Ours interleaved with the peers in each round (ours first in odd rounds,
# last in even ones), so a change of the machine's load falls on both.
for r in $(seq 1 "$ROUNDS"); do
  if [ $((r % 2)) = 1 ]; then ours_round; peers_round; else peers_round; ours_round; fi
done

if [ -f "$FLUID_GM" ]; then
  "$BUILD_DIR/bench/soundfont/kv_sf_patch" "$OUT/SfLoad.dat" "$FLUID_GM" 128 plain || exit 1
  cp "$VST" "$OUT/SfLoad.so"
  for r in $(seq 1 "$ROUNDS"); do
    (cd "$OUT/workB" && bash "$M" L_ours_fluidr3 1 $TMO -- \
        $KV_HOST render "$OUT/SfLoad.so" --rate 48000 --midi empty.mid --out "$OUT/wav/load.wav" --tail 0)
    (cd "$OUT/workB" && bash "$M" L_fluidsynth_fluidr3 1 $TMO -- $FS -F "$OUT/wav/fs_load.wav" "$FLUID_GM" empty.mid)
  done
fi

# The work really done: our render's level beside FluidSynth's (RMS over the
# whole piece). No ratio is taken when ours is silent or far below it.
rms() { sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/{print $3}'; }
export OURS_RMS=$(rms "$OUT/wav/ours.wav") FS_RMS=$(rms "$OUT/wav/fs7.wav")
echo "render level (RMS): ours ${OURS_RMS:-none} (the player alone: $(rms "$OUT/wav/ours_plain.wav")), FluidSynth ${FS_RMS:-none}"
python3 - "$RESULTS" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    label, run, user, sys_s, cpu, wall, rss, ec = line.rstrip("\n").split("\t")
    rows.setdefault(label, []).append((float(cpu), float(wall), int(rss), int(ec)))
def med(label, i): return statistics.median(r[i] for r in rows[label]) if label in rows else None
print("| render | CPU s | wall s | peak RSS MB | failed runs |")
print("|---|---|---|---|---|")
for label in sorted(rows):
    bad = sum(1 for r in rows[label] if r[3] != 0)
    print(f"| {label} | {med(label,0):.2f} | {med(label,1):.2f} | {med(label,2)/1024:.0f} | {bad} |")
def failed(label): return label not in rows or any(r[3] != 0 for r in rows[label])
ours = med("B_ours", 0) - med("B_ours_empty", 0)
base = med("B_fluidsynth_empty", 0)
print()
import os
ours_rms, fs_rms = float(os.environ.get("OURS_RMS") or 0), float(os.environ.get("FS_RMS") or 0)
if fs_rms > 0 and ours_rms < fs_rms / 4:
    print("no ratios: our render is silent or more than 12 dB below FluidSynth's")
    sys.exit(1)
if failed("B_ours") or failed("B_ours_empty") or ours <= 0:
    print("no ratios: our renders failed (see /tmp/perf/logs/B_ours.run*.log) or cost nothing above the baseline")
    sys.exit(1)
print(f"ours above its baseline: {ours:.2f} CPU s")
if not failed("B_ours_plain"):
    print(f"the player alone above the same baseline: {med('B_ours_plain', 0) - med('B_ours_empty', 0):.2f} CPU s")
for peer in ("B_fluidsynth_interp7", "B_fluidsynth_default", "B_csound_sfplay3"):
    if peer not in rows: continue
    if failed(peer) or (peer.startswith("B_fluidsynth") and failed("B_fluidsynth_empty")):
        print(f"no ratio to {peer}: its renders failed")
        continue
    above = med(peer, 0) - (base if peer.startswith("B_fluidsynth") else 0.0)
    ratio = above / ours if ours > 0 else float("inf")
    print(f"speed ratio to {peer} (its CPU above baseline / ours): {ratio:.2f}x ({above:.2f} s)")
if "L_ours_fluidr3" in rows:
    print(f"FluidR3_GM.sf2 load: ours {med('L_ours_fluidr3',1):.2f} s wall, {med('L_ours_fluidr3',2)/1024:.0f} MB peak; "
          f"fluidsynth {med('L_fluidsynth_fluidr3',1):.2f} s wall, {med('L_fluidsynth_fluidr3',2)/1024:.0f} MB peak")
else:
    print("FluidR3_GM.sf2 not installed (package fluid-soundfont-gm): no load comparison")
PY
