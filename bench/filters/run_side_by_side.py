#!/usr/bin/python3
"""Filters and oscillators side by side with the same-kind units of Csound,
Pure Data and SuperCollider, in one run, every render pinned to one core.

    run_side_by_side.py [--seconds S] [--rounds R] [--blocks 64,512] [--out DIR] [--md FILE]

Each unit runs as N instances (N = 64 and 256), each filter on its own saw
(instance i at 55 Hz * 2^((i mod 48) / 12)), S seconds (default 60) at
48 kHz, with a static cutoff (880 Hz) and with one swept by a shared 0.5 Hz
LFO (880 Hz * 2^(2 sin), 220..3520 Hz: our units' "Pitch" 6 V and 3..7 V).
The cost per instance-sample is the slope of the CPU seconds from 64 to 256
instances divided by the samples, with the saws' own slope (the same
program without the filter) subtracted, so start-up, the sources and the
file writing cancel out. The figure on both sides is the median over R
rounds (default 3) of each round's slope; within a round our runs are
interleaved with the peers' unit by unit (ours first in odd rounds, last in
even ones).

Ours: bench_filters and bench_oscillators, one run per round (CPU time of
the render loop, the same slope). Peers, at the same block size (Csound ksmps, scsynth -z; Pure
Data runs 64-sample blocks only):
  one-pole LP   Csound tone, Pure Data lop~, SuperCollider OnePole
  one-pole HP   Csound atone, Pure Data hip~
  ladder        Csound moogladder, zdf_ladder; SuperCollider MoogFF
  equaliser     Csound rbjeq (peaking); SuperCollider BPeakEQ
  all-pass      Csound biquad (all-pass coefficients); SuperCollider BAllPass
  phase dist.   Csound pdhalf on a phasor through a cosine table
  test tone     Csound oscili; SuperCollider SinOsc
What favours whom: the peers take a swept cutoff (and Csound's all-pass its
coefficients) once per control block, ours follow it per sample; Pure Data's
lop~/hip~ take their cutoff only as messages, so Pure Data has no swept case.

Before a ratio is taken every peer render is checked: the WAV is finite, has
its length, and its level grows from 64 to 256 instances as the instances'
frequencies say (all start in phase, so equal frequencies add up: the RMS
ratio is sqrt(1376 / 96) = 3.79 for a linear unit); a render that fails is
reported and gives no ratio. Our benchmarks count their own work.

Needs the peers (bash bench/peers/install_peers.sh, as root, once) and builds
bench_filters and bench_oscillators in build-bench (RelWithDebInfo)."""
import argparse
import array
import math
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, '..', '..'))
sys.path.insert(0, os.path.join(REPO, 'bench', 'peers', 'lib'))
from scnrt import SynthDef, AR, KR, OP_ADD, OP_MUL, OP_POW, oscmsg, bundle  # noqa: E402

SR = 48000
COUNTS = (64, 256)
STATIC_HZ = 880.0
LEVEL_RATIO = math.sqrt(1376.0 / 96.0)


def saw_hz(i):
    return 55.0 * 2 ** ((i % 48) / 12.0)


# ---------------------------------------------------------------- Csound
CS_BODY = {
    'saws': "  aout = asaw\n",
    'tone': "  aout tone asaw, gkcf\n",
    'atone': "  aout atone asaw, gkcf\n",
    'moogladder': "  aout moogladder asaw, gkcf, 0.5\n",
    'zdf_ladder': "  aout zdf_ladder asaw, gkcf, 2\n",
    'rbjeq': "  aout rbjeq asaw, gkcf, 2, 0.7071, 1, 8\n",
    'biquad': "  aout biquad asaw, gkb0, gkb1, gkb2, gka0, gka1, gka2\n",
    # The oscillators have no saw: their own slope is the cost.
    'oscili': "  aout oscili 0.5, p4, 2\n",
    'pdhalf': "  aph phasor p4\n  apd pdhalf aph, gkdepth\n  aout tablei apd, 1, 1, 0, 1\n",
}
CS_NO_SAW = ('oscili', 'pdhalf')


def csound_csd(body, n, block, swept, seconds):
    lfo = ("  klfo oscili 1, 0.5, 2\n  gkcf = 880 * pow(2, 2 * klfo)\n"
           "  gkdepth = -0.45 - 0.45 * klfo\n") if swept else "  gkcf = 880\n  gkdepth = -0.6\n"
    src = "  asaw phasor p4\n  asaw = asaw * 2 - 1\n" if body not in CS_NO_SAW else ""
    notes = "\n".join("i2 0 %g %.6f" % (seconds, saw_hz(i) if body != 'pdhalf' else 220 * 2 ** ((i % 24) / 12))
                      for i in range(n))
    return f"""<CsoundSynthesizer>
<CsOptions>
-d -m0 -W -f --nodisplays
</CsOptions>
<CsInstruments>
sr = {SR}
ksmps = {block}
nchnls = 1
0dbfs = 1
giCos ftgen 1, 0, 8192, 11, 1
giSin ftgen 2, 0, 8192, 10, 1
gkcf init 880
gkdepth init -0.6
gkb0 init 1
gkb1 init 0
gkb2 init 0
gka0 init 1
gka1 init 0
gka2 init 0
instr 1  ; the shared LFO and the all-pass coefficients from the cutoff
{lfo}  kw = 2 * $M_PI * gkcf / sr
  kal = sin(kw) / (2 * 0.7071)
  kc = -2 * cos(kw)
  gkb0 = 1 - kal
  gkb1 = kc
  gkb2 = 1 + kal
  gka0 = 1 + kal
  gka1 = kc
  gka2 = 1 - kal
endin
instr 2  ; one instance: p4 = its frequency
{src}{CS_BODY[body]}  out aout
endin
</CsInstruments>
<CsScore>
f 0 {seconds:g}
i1 0 {seconds:g}
{notes}
e
</CsScore>
</CsoundSynthesizer>
"""


# ---------------------------------------------------------------- SuperCollider
def sc_defs():
    """name -> encoded SynthDef. Bus 0 carries the one-pole coefficient, bus 1 the cutoff."""
    defs = {}

    def unit(name, build):
        d = SynthDef(name, [('freq', 440.0)])
        ctl = d.controls()
        saw = d.ugen('LFSaw', AR, [(ctl, 0), d.const(0)])
        out = build(d, saw, ctl)
        d.ugen('Out', AR, [d.const(0), (out, 0)], nout=0)
        defs[name] = d.encode()

    def bus(d, k):
        return (d.ugen('In', KR, [d.const(k)]), 0)

    unit('saws', lambda d, saw, ctl: saw)
    unit('OnePole', lambda d, saw, ctl: d.ugen('OnePole', AR, [(saw, 0), bus(d, 0)]))
    unit('MoogFF', lambda d, saw, ctl: d.ugen('MoogFF', AR, [(saw, 0), bus(d, 1), d.const(2), d.const(0)]))
    unit('BPeakEQ', lambda d, saw, ctl: d.ugen('BPeakEQ', AR, [(saw, 0), bus(d, 1), d.const(1.4142), d.const(6)]))
    unit('BAllPass', lambda d, saw, ctl: d.ugen('BAllPass', AR, [(saw, 0), bus(d, 1), d.const(1.4142)]))
    # The test tone's peer has no saw: its slope is the sine's own.
    d = SynthDef('SinOsc', [('freq', 440.0)])
    ctl = d.controls()
    s = d.ugen('SinOsc', AR, [(ctl, 0), d.const(0)])
    d.ugen('Out', AR, [d.const(0), (s, 0)], nout=0)
    defs['SinOsc'] = d.encode()
    # The LFO: cutoff = 880 * 2^(2 sin), coefficient = e^(-2 pi cutoff / rate).
    d = SynthDef('lfo', [])
    s = d.ugen('SinOsc', KR, [d.const(0.5), d.const(0)])
    x = d.ugen('BinaryOpUGen', KR, [(s, 0), d.const(2)], special=OP_MUL)
    p = d.ugen('BinaryOpUGen', KR, [d.const(2), (x, 0)], special=OP_POW)
    hz = d.ugen('BinaryOpUGen', KR, [(p, 0), d.const(STATIC_HZ)], special=OP_MUL)
    w = d.ugen('BinaryOpUGen', KR, [(hz, 0), d.const(-2 * math.pi / SR)], special=OP_MUL)
    coef = d.ugen('BinaryOpUGen', KR, [d.const(math.e), (w, 0)], special=OP_POW)
    d.ugen('Out', KR, [d.const(0), (coef, 0)], nout=0)
    d.ugen('Out', KR, [d.const(1), (hz, 0)], nout=0)
    defs['lfo'] = d.encode()
    return defs


def sc_score(defs, name, n, swept, seconds):
    coef = math.exp(-2 * math.pi * STATIC_HZ / SR)
    score = bundle(0.0, [oscmsg('/d_recv', defs[name]), oscmsg('/d_recv', defs['lfo'])])
    first = [oscmsg('/c_set', 0, float(coef), 1, float(STATIC_HZ))]
    if swept:
        first.append(oscmsg('/s_new', 'lfo', 999, 0, 0))   # head: runs before the instances
    score += bundle(0.0, first)
    score += bundle(0.0, [oscmsg('/s_new', name, 1000 + i, 1, 0, 'freq',
                                 float(saw_hz(i) if name != 'SinOsc' else 1000.0 + i))
                          for i in range(n)])
    score += bundle(seconds, [oscmsg('/c_set', 2, 0.0)])   # NRT stops at the last bundle's time
    return score


# ---------------------------------------------------------------- Pure Data
def pd_patch(obj_name, n, wav, seconds):
    lines = ["#N canvas 0 0 900 700 10;"]

    def obj(s):
        lines.append(s)
        return len(lines) - 2
    lb = obj("#X obj 20 20 loadbang;")
    tb = obj("#X obj 20 50 t b b b;")
    m_dsp = obj("#X msg 200 80 \\; pd dsp 1;")
    m_open = obj(f"#X msg 100 110 open -bytes 4 {wav} \\, start;")
    dl = obj(f"#X obj 20 110 delay {seconds * 1000:g};")
    t2 = obj("#X obj 20 140 t b b;")
    # "open" after "stop" waits for the disk thread to close the file before quitting.
    m_stop = obj(f"#X msg 100 170 stop \\, open {wav}.flush.wav;")
    m_quit = obj("#X msg 20 200 \\; pd quit;")
    ws = obj("#X obj 100 600 writesf~ 1;")
    con = [(lb, 0, tb, 0), (tb, 2, m_dsp, 0), (tb, 1, m_open, 0), (tb, 0, dl, 0),
           (m_open, 0, ws, 0), (dl, 0, t2, 0), (t2, 1, m_stop, 0), (t2, 0, m_quit, 0), (m_stop, 0, ws, 0)]
    for i in range(n):
        x, y = 20 + 110 * (i % 8), 250 + 40 * (i // 8)
        ph = obj(f"#X obj {x} {y} phasor~ {saw_hz(i):.6f};")
        if obj_name == 'saws':
            con.append((ph, 0, ws, 0))
        else:
            f = obj(f"#X obj {x} {y + 20} {obj_name} {STATIC_HZ:g};")
            con += [(ph, 0, f, 0), (f, 0, ws, 0)]
    lines += ["#X connect %d %d %d %d;" % c for c in con]
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- running
def run_cpu(cmd, cwd, core, timeout=1800):
    """CPU seconds (user + sys) of the command pinned to `core`, or None."""
    full = ['taskset', '-c', str(core)] + cmd
    proc = subprocess.Popen(full, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + timeout
    while True:
        pid, status, ru = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.time() > deadline:
            proc.kill()
            os.wait4(proc.pid, 0)
            return None
        time.sleep(0.02)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        return None
    return ru.ru_utime + ru.ru_stime


def wav_rms(path, seconds):
    """RMS of a mono float or 16/32-bit WAV, or None when it is missing, short or not finite."""
    try:
        data = open(path, 'rb').read()
    except OSError:
        return None
    pos, fmt, bits, samples = 12, None, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], 'little')
        body = data[pos + 8:pos + 8 + size]
        if tag == b'fmt ':
            fmt, bits = int.from_bytes(body[0:2], 'little'), int.from_bytes(body[14:16], 'little')
            if fmt == 0xFFFE and len(body) >= 26:
                fmt = int.from_bytes(body[24:26], 'little')
        elif tag == b'data':
            if fmt == 3 and bits == 32:
                samples = array.array('f', body[:len(body) // 4 * 4])
            elif fmt == 3 and bits == 64:
                samples = array.array('d', body[:len(body) // 8 * 8])
            elif fmt == 1 and bits == 16:
                samples = [v / 32768.0 for v in array.array('h', body[:len(body) // 2 * 2])]
            elif fmt == 1 and bits == 32:
                samples = [v / 2147483648.0 for v in array.array('i', body[:len(body) // 4 * 4])]
            break
        pos += 8 + size + (size & 1)
    if samples is None or len(samples) < 0.99 * seconds * SR:
        return None
    total = 0.0
    for v in samples:
        if not math.isfinite(v):
            return None
        total += v * v
    return math.sqrt(total / len(samples))


OSC_NAMES = {'phase dist, static depth': ('Phase Distortion', 'static'),
             'phase dist, swept depth': ('Phase Distortion', 'swept'), 'test tone': ('Test Tone', 'static')}
OSC_UNITS = ('Phase Distortion', 'Test Tone')


def ours(build, seconds, blocks, unit):
    """{(unit, block, case): ns} of one run of our benchmark for `unit` (one round's figure)."""
    got = {}
    if unit not in OSC_UNITS:
        out = subprocess.run([os.path.join(build, 'bench', 'filters', 'bench_filters'), str(seconds), '1', unit],
                             check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            m = re.match(r'^(.*?)\s+(\d+)\s+(static|swept)\s+(-?[\d.]+)\s', line)
            if m and m.group(1).strip() == unit and int(m.group(2)) in blocks:
                got[(unit, int(m.group(2)), m.group(3))] = float(m.group(4))
        return got
    out = subprocess.run([os.path.join(build, 'bench', 'oscillators', 'bench_oscillators'), '--seconds', str(seconds),
                          '--rounds', '1', '--no-peers'], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.match(r'^(.*?)\s+(\d+)\s+(-?[\d.]+)\s*$', line)
        if m and m.group(1).strip() in OSC_NAMES and int(m.group(2)) in blocks:
            name, case = OSC_NAMES[m.group(1).strip()]
            if name == unit:
                got[(name, int(m.group(2)), case)] = float(m.group(3))
    return got


# (our unit, peer label, engine, program key, saw baseline key, has a swept case, blocks it runs)
PEERS = [
    ('1 Pole LP', 'Csound tone', 'cs', 'tone', 'saws', True, None),
    ('1 Pole LP', 'Pure Data lop~', 'pd', 'lop~', 'saws', False, (64,)),
    ('1 Pole LP', 'SuperCollider OnePole', 'sc', 'OnePole', 'saws', True, None),
    ('1 Pole HP', 'Csound atone', 'cs', 'atone', 'saws', True, None),
    ('1 Pole HP', 'Pure Data hip~', 'pd', 'hip~', 'saws', False, (64,)),
    ('Moog Filter', 'Csound moogladder', 'cs', 'moogladder', 'saws', True, None),
    ('Moog Filter', 'Csound zdf_ladder', 'cs', 'zdf_ladder', 'saws', True, None),
    ('Moog Filter', 'SuperCollider MoogFF', 'sc', 'MoogFF', 'saws', True, None),
    ('Parametric EQ', 'Csound rbjeq', 'cs', 'rbjeq', 'saws', True, None),
    ('Parametric EQ', 'SuperCollider BPeakEQ', 'sc', 'BPeakEQ', 'saws', True, None),
    ('All Pass', 'Csound biquad', 'cs', 'biquad', 'saws', True, None),
    ('All Pass', 'SuperCollider BAllPass', 'sc', 'BAllPass', 'saws', True, None),
    ('Phase Distortion', 'Csound pdhalf', 'cs', 'pdhalf', None, True, None),
    ('Test Tone', 'Csound oscili', 'cs', 'oscili', None, False, None),
    ('Test Tone', 'SuperCollider SinOsc', 'sc', 'SinOsc', None, False, None),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--seconds', type=float, default=60.0)
    ap.add_argument('--rounds', type=int, default=3)
    ap.add_argument('--blocks', default='64,512')
    ap.add_argument('--core', type=int, default=os.cpu_count() - 1)
    ap.add_argument('--build', default=os.path.join(REPO, 'build-bench'))
    ap.add_argument('--out', default='/tmp/filters-side-by-side')
    ap.add_argument('--md', default=os.path.join(HERE, 'results.md'))
    a = ap.parse_args()
    blocks = tuple(int(b) for b in a.blocks.split(','))
    missing = [t for t in ('csound', 'pd', 'scsynth', 'taskset') if subprocess.run(
        ['sh', '-c', 'command -v ' + t], capture_output=True).returncode]
    if missing:
        sys.exit('missing: %s -- install the peers first: bash bench/peers/install_peers.sh (as root)' % ' '.join(missing))
    if not os.path.exists(os.path.join(a.build, 'build.ninja')):
        subprocess.run(['cmake', '-S', REPO, '-B', a.build, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=RelWithDebInfo'],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(['cmake', '--build', a.build, '--target', 'bench_filters', 'bench_oscillators'],
                   check=True, stdout=subprocess.DEVNULL)
    os.makedirs(a.out, exist_ok=True)
    defs = sc_defs()

    # Every program the peers run: (engine, key, n, block, swept) -> path of its input, and its WAV.
    def job(engine, key, n, block, swept):
        tag = '%s_%s_%d_b%d_%s' % (engine, key.replace('~', ''), n, block, 'swept' if swept else 'static')
        wav = os.path.join(a.out, tag + '.wav')
        if engine == 'cs':
            path = os.path.join(a.out, tag + '.csd')
            open(path, 'w').write(csound_csd(key, n, block, swept, a.seconds))
            return ['csound', '-o', wav, path], wav
        if engine == 'sc':
            path = os.path.join(a.out, tag + '.osc')
            open(path, 'wb').write(sc_score(defs, key, n, swept, a.seconds))
            return ['scsynth', '-N', path, '_', wav, str(SR), 'WAV', 'float', '-o', '1', '-i', '0', '-D', '0',
                    '-z', str(block)], wav
        path = os.path.join(a.out, tag + '.pd')
        open(path, 'w').write(pd_patch(key, n, wav, a.seconds))
        return ['pd', '-nogui', '-noaudio', '-nomidi', '-nrt', '-batch', '-r', str(SR), '-open', path], wav

    # Every peer render, grouped by our unit it is compared with (the saws,
    # shared by all, in a group of their own).
    groups = {}
    for unit, label, engine, key, base, has_swept, only in PEERS:
        for block in (only or blocks):
            if block not in blocks:
                continue
            for swept in ((False, True) if has_swept else (False,)):
                for n in COUNTS:
                    groups.setdefault(unit, set()).add((engine, key, n, block, swept))
                    if base:
                        groups.setdefault('', set()).add((engine, base, n, block, swept))
    wanted = set().union(*groups.values())
    units = [u for u in dict.fromkeys(p[0] for p in PEERS)]
    cpu = {k: [] for k in wanted}
    level = {}
    mine_rounds = {}
    # Each round runs every render once, ours interleaved with the peers
    # unit by unit (ours first in odd rounds, last in even ones), so that a
    # change of the machine's load during the run falls on both sides.
    for r in range(a.rounds):
        print('round %d of %d: %d peer renders and ours' % (r + 1, a.rounds, len(wanted)), file=sys.stderr)
        for k in sorted(groups.get('', ()), key=str):
            cmd, wav = job(*k)
            cpu[k].append(run_cpu(cmd, a.out, a.core))
            if r == 0:
                level[k] = wav_rms(wav, a.seconds)
        for unit in units:
            def run_ours():
                for key, ns in ours(a.build, a.seconds, blocks, unit).items():
                    mine_rounds.setdefault(key, []).append(ns)
            if r % 2 == 0:
                run_ours()
            for k in sorted(groups[unit], key=str):
                cmd, wav = job(*k)
                cpu[k].append(run_cpu(cmd, a.out, a.core))
                if r == 0:
                    level[k] = wav_rms(wav, a.seconds)
            if r % 2 == 1:
                run_ours()
    mine = {key: statistics.median(v) for key, v in mine_rounds.items()}

    samples = a.seconds * SR * (COUNTS[1] - COUNTS[0])

    def slopes(engine, key, block, swept):
        """The slope of each round, in ns per instance-sample, or None when a render failed."""
        hi, lo = cpu[(engine, key, COUNTS[1], block, swept)], cpu[(engine, key, COUNTS[0], block, swept)]
        if None in hi or None in lo:
            return None
        return [(h - l) / samples * 1e9 for h, l in zip(hi, lo)]

    def peer_ns(engine, key, base, block, swept):
        """The median over the rounds of the slope less the saws' slope of the same round (as ours)."""
        own = slopes(engine, key, block, swept)
        if own is None:
            return None
        if base:
            saws = slopes(engine, base, block, swept)
            if saws is None:
                return None
            own = [o - b for o, b in zip(own, saws)]
        return statistics.median(own)

    def checked(engine, key, block, swept):
        hi, lo = level.get((engine, key, COUNTS[1], block, swept)), level.get((engine, key, COUNTS[0], block, swept))
        if not hi or not lo:
            return 'render missing, short or not finite'
        if key not in ("pdhalf", "SinOsc") and not 0.75 * LEVEL_RATIO < hi / lo < 1.35 * LEVEL_RATIO:
            return 'level ratio %.2f, not %.2f' % (hi / lo, LEVEL_RATIO)
        if key in ('pdhalf', 'SinOsc') and hi / lo < 1.2:
            return 'level ratio %.2f: not every instance sounds' % (hi / lo)
        return None

    rows = []
    for unit, label, engine, key, base, has_swept, only in PEERS:
        for block in (only or blocks):
            if block not in blocks:
                continue
            for swept in ((False, True) if has_swept else (False,)):
                case = 'swept' if swept else 'static'
                peer = peer_ns(engine, key, base, block, swept)
                problem = checked(engine, key, block, swept) or ('a render failed' if peer is None else None)
                o = mine.get((unit, block, case))
                rows.append((unit, block, case, o, label, peer, problem))
    env = {
        'date': time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime()),
        'commit': subprocess.run(['git', '-C', REPO, 'rev-parse', '--short', 'HEAD'], capture_output=True,
                                 text=True).stdout.strip(),
        'cpu': next((l.split(':', 1)[1].strip() for l in open('/proc/cpuinfo') if l.startswith('model name')), '?'),
        'load': open('/proc/loadavg').read().split()[:3],
    }
    out = ['# Filters and oscillators side by side', '',
           'Made by `python3 bench/filters/run_side_by_side.py --seconds %g --rounds %d` on %s, commit %s, %s, '
           'every render pinned to core %d (load at the end: %s).' % (a.seconds, a.rounds, env['date'], env['commit'],
                                                                     env['cpu'], a.core, ' '.join(env['load'])),
           '', 'ns per instance-sample (slope 64 -> 256 instances, the saws subtracted), median over the rounds '
           'on both sides, our runs interleaved with the peers\' in each round; ratio = peer / ours '
           '(above 1: ours is faster).', '',
           '| unit | block | cutoff | ours ns | peer | peer ns | peer / ours | check |',
           '|---|---|---|---|---|---|---|---|']
    for unit, block, case, o, label, peer, problem in rows:
        ratio = '%.2f' % (peer / o) if (o and peer and not problem and o > 0) else '-'
        out.append('| %s | %d | %s | %s | %s | %s | %s | %s |' % (
            unit, block, case, '%.2f' % o if o is not None else '-', label,
            '%.2f' % peer if peer is not None else '-', ratio, problem or 'ok'))
    out += ['', 'Swept: the peers read the cutoff once per block (Csound k-rate, SuperCollider control rate), ours '
            'per sample; Pure Data\'s lop~/hip~ take it only as a message, so they have no swept case.', '']
    text = '\n'.join(out)
    open(a.md, 'w').write(text)
    print(text)


if __name__ == '__main__':
    main()
