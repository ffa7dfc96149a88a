#!/usr/bin/env python3
"""Writes a small SoundFont 2 bank from a real one: the chosen presets with
their zones, generators, modulators and instruments as they stand, and
their samples (with the samples their stereo links name) cut to a few
frames each. Sample headers keep their type, rate, pitch and link; their
start, end and loop points are moved into the cut data in the same order,
so a loop stays a loop. Each sample is followed by the 46 zero frames a
bank puts after every sample.

  trim_sf2.py BANK.sf2 OUT.sf2 [--frames N] BANK:PROGRAM...

A fuzz seed must stay small; the structure is the real bank's.
"""
import argparse
import struct
import sys

GUARD = 46


def chunks(data, start, end):
    """Yields (id, body, list_type) of the RIFF chunks in data[start:end]."""
    pos = start
    while pos + 8 <= end:
        cid = data[pos:pos + 4]
        size = struct.unpack_from('<I', data, pos + 4)[0]
        body_start = pos + 8
        body_end = body_start + size
        if cid in (b'LIST', b'RIFF'):
            yield cid, (body_start + 4, body_end), data[body_start:body_start + 4]
        else:
            yield cid, (body_start, body_end), None
        pos = body_end + (size & 1)


def read_bank(path):
    data = open(path, 'rb').read()
    if data[0:4] != b'RIFF' or data[8:12] != b'sfbk':
        sys.exit(f'{path}: not a SoundFont 2 bank')
    bank = {'info': [], 'smpl': None}
    for cid, (s, e), kind in chunks(data, 12, len(data)):
        if cid != b'LIST':
            continue
        for sub, (ss, se), _ in chunks(data, s, e):
            if kind == b'INFO':
                bank['info'].append((sub, data[ss:se]))
            elif kind == b'sdta' and sub == b'smpl':
                bank['smpl'] = memoryview(data)[ss:se]
            elif kind == b'pdta':
                bank[sub.decode()] = data[ss:se]
    return bank


def records(blob, size):
    return [blob[i:i + size] for i in range(0, len(blob), size)]


def zone_list(bags, gens, mods, first, last):
    """The zones [first, last) of a bag list: (generators, modulators)."""
    out = []
    for z in range(first, last):
        g0, m0 = struct.unpack('<HH', bags[z])
        g1, m1 = struct.unpack('<HH', bags[z + 1])
        out.append((gens[g0:g1], mods[m0:m1]))
    return out


def gen_amount(gen):
    return struct.unpack('<HH', gen)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('bank')
    parser.add_argument('out')
    parser.add_argument('--frames', type=int, default=24)
    parser.add_argument('presets', nargs='+', help='BANK:PROGRAM')
    args = parser.parse_args()

    bank = read_bank(args.bank)
    phdr = records(bank['phdr'], 38)
    pbag = records(bank['pbag'], 4)
    pgen = records(bank['pgen'], 4)
    pmod = records(bank['pmod'], 10)
    inst = records(bank['inst'], 22)
    ibag = records(bank['ibag'], 4)
    igen = records(bank['igen'], 4)
    imod = records(bank['imod'], 10)
    shdr = records(bank['shdr'], 46)

    wanted = set()
    for text in args.presets:
        b, p = text.split(':')
        wanted.add((int(b), int(p)))

    # Presets in the bank's order, their zones, the instruments they name.
    presets = []
    inst_map = {}
    for i in range(len(phdr) - 1):
        name, program, bank_no, bag0, lib, genre, morph = struct.unpack('<20sHHHIII', phdr[i])
        if (bank_no, program) not in wanted:
            continue
        bag1 = struct.unpack_from('<H', phdr[i + 1], 24)[0]
        zones = zone_list(pbag, pgen, pmod, bag0, bag1)
        for gens, _ in zones:
            for g in gens:
                op, amount = gen_amount(g)
                if op == 41 and amount not in inst_map:  # instrument
                    inst_map[amount] = len(inst_map)
        presets.append((name, program, bank_no, lib, genre, morph, zones))
    missing = wanted - {(p[2], p[1]) for p in presets}
    if missing:
        sys.exit(f'{args.bank}: no preset {sorted(missing)}')

    # Instruments, their zones, the samples they name (and stereo partners).
    instruments = []
    sample_map = {}

    def want_sample(index):
        if index not in sample_map and index < len(shdr) - 1:
            sample_map[index] = len(sample_map)
            link, kind = struct.unpack_from('<HH', shdr[index], 42)
            if kind & 0x0e:  # right, left or linked: its partner comes along
                want_sample(link)

    for old in sorted(inst_map, key=inst_map.get):
        name = inst[old][:20]
        bag0 = struct.unpack_from('<H', inst[old], 20)[0]
        bag1 = struct.unpack_from('<H', inst[old + 1], 20)[0]
        zones = zone_list(ibag, igen, imod, bag0, bag1)
        for gens, _ in zones:
            for g in gens:
                op, amount = gen_amount(g)
                if op == 53:  # sampleID
                    want_sample(amount)
        instruments.append((name, zones))

    # Sample data: each sample cut to `frames` frames, its points moved in.
    smpl = bank['smpl']
    data = bytearray()
    headers = []
    for old in sorted(sample_map, key=sample_map.get):
        name, start, end, loop_s, loop_e, rate, pitch, corr, link, kind = struct.unpack('<20sIIIIIBbHH', shdr[old])
        length = max(0, end - start)
        frames = min(args.frames, length) if length else 0
        scale = frames / length if length else 0.0

        def moved(point):
            return min(frames, max(0, round((point - start) * scale)))

        new_start = len(data) // 2
        source = smpl[start * 2:(start + frames) * 2]
        data += bytes(source) + bytes(2 * (frames - len(source) // 2))
        data += bytes(2 * GUARD)
        ls, le = moved(loop_s), moved(loop_e)
        if loop_e > loop_s and le <= ls and frames > 0:
            ls = min(ls, frames - 1)
            le = ls + 1
        new_link = sample_map.get(link, 0)
        headers.append(struct.pack('<20sIIIIIBbHH', name, new_start, new_start + frames, new_start + ls,
                                   new_start + le, rate, pitch, corr, new_link, kind))
    headers.append(struct.pack('<20sIIIIIBbHH', b'EOS', 0, 0, 0, 0, 0, 0, 0, 0, 0))

    def remap(gens, op_map):
        out = b''
        for g in gens:
            op, amount = gen_amount(g)
            if op in op_map:
                amount = op_map[op][amount]
            out += struct.pack('<HH', op, amount)
        return out

    def write_zones(zones, op_map, bags, gens, mods):
        for zone_gens, zone_mods in zones:
            bags.append(struct.pack('<HH', len(gens) // 4, len(mods) // 10))
            gens += remap(zone_gens, op_map)
            mods += b''.join(zone_mods)

    new_phdr, new_pbag, new_pgen, new_pmod = bytearray(), [], bytearray(), bytearray()
    for name, program, bank_no, lib, genre, morph, zones in presets:
        new_phdr += struct.pack('<20sHHHIII', name, program, bank_no, len(new_pbag), lib, genre, morph)
        write_zones(zones, {41: inst_map}, new_pbag, new_pgen, new_pmod)
    new_phdr += struct.pack('<20sHHHIII', b'EOP', 0, 0, len(new_pbag), 0, 0, 0)
    new_pbag.append(struct.pack('<HH', len(new_pgen) // 4, len(new_pmod) // 10))
    new_pgen += bytes(4)
    new_pmod += bytes(10)

    new_inst, new_ibag, new_igen, new_imod = bytearray(), [], bytearray(), bytearray()
    for name, zones in instruments:
        new_inst += name + struct.pack('<H', len(new_ibag))
        write_zones(zones, {53: sample_map}, new_ibag, new_igen, new_imod)
    new_inst += b'EOI'.ljust(20, b'\0') + struct.pack('<H', len(new_ibag))
    new_ibag.append(struct.pack('<HH', len(new_igen) // 4, len(new_imod) // 10))
    new_igen += bytes(4)
    new_imod += bytes(10)

    def chunk(cid, body):
        body = bytes(body)
        return cid + struct.pack('<I', len(body)) + body + (b'\0' if len(body) & 1 else b'')

    def riff_list(kind, body):
        return chunk(b'LIST', kind + body)

    info = b''.join(chunk(cid, body) for cid, body in bank['info'] if cid in (b'ifil', b'isng', b'INAM'))
    sdta = chunk(b'smpl', data)
    pdta = b''.join([
        chunk(b'phdr', new_phdr), chunk(b'pbag', b''.join(new_pbag)), chunk(b'pmod', new_pmod),
        chunk(b'pgen', new_pgen), chunk(b'inst', new_inst), chunk(b'ibag', b''.join(new_ibag)),
        chunk(b'imod', new_imod), chunk(b'igen', new_igen), chunk(b'shdr', b''.join(headers))])
    body = b'sfbk' + riff_list(b'INFO', info) + riff_list(b'sdta', sdta) + riff_list(b'pdta', pdta)
    with open(args.out, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)


if __name__ == '__main__':
    main()
