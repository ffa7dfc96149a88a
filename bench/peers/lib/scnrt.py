"""SuperCollider non-real-time inputs written without sclang: a SynthDef
(binary format v2) builder and the OSC messages and bundles of an NRT score."""
import struct

IR, KR, AR = 0, 1, 2
# Operator numbers of BinaryOpUGen used by the benchmarks.
OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_POW = 0, 1, 2, 4, 25


def pstr(s):
    b = s.encode()
    return struct.pack('>B', len(b)) + b


class SynthDef:
    """Build a graph with const() and ugen(), then encode()."""

    def __init__(self, name, params):
        self.name = name
        self.params = list(params)   # [(name, default)]
        self.consts = []
        self.ugens = []              # (class, rate, inputs, n_out, special, out_rate)

    def const(self, v):
        v = float(struct.unpack('>f', struct.pack('>f', v))[0])
        if v not in self.consts:
            self.consts.append(v)
        return (-1, self.consts.index(v))

    def ugen(self, cls, rate, inputs, nout=1, special=0, orate=None):
        self.ugens.append((cls, rate, inputs, nout, special, rate if orate is None else orate))
        return len(self.ugens) - 1

    def controls(self):
        """The Control UGen with one output per parameter."""
        return self.ugen('Control', KR, [], nout=len(self.params), special=0)

    def encode(self):
        b = b'SCgf' + struct.pack('>iH', 2, 1) + pstr(self.name)
        b += struct.pack('>i', len(self.consts)) + b''.join(struct.pack('>f', v) for v in self.consts)
        b += struct.pack('>i', len(self.params)) + b''.join(struct.pack('>f', v) for _, v in self.params)
        b += struct.pack('>i', len(self.params)) + b''.join(
            pstr(n) + struct.pack('>i', i) for i, (n, _) in enumerate(self.params))
        b += struct.pack('>i', len(self.ugens))
        for cls, rate, inputs, nout, special, orate in self.ugens:
            b += pstr(cls) + struct.pack('>biih', rate, len(inputs), nout, special)
            b += b''.join(struct.pack('>ii', u, o) for u, o in inputs)
            b += b''.join(struct.pack('>b', orate) for _ in range(nout))
        b += struct.pack('>h', 0)
        return b


def pad(b):
    return b + b'\0' * (4 - len(b) % 4)


def oscmsg(addr, *args):
    tags, data = ',', b''
    for a in args:
        if isinstance(a, bytes):
            tags += 'b'; data += struct.pack('>i', len(a)) + a + b'\0' * ((4 - len(a) % 4) % 4)
        elif isinstance(a, int):
            tags += 'i'; data += struct.pack('>i', a)
        elif isinstance(a, float):
            tags += 'f'; data += struct.pack('>f', a)
        else:
            tags += 's'; data += pad(a.encode())
    return pad(addr.encode()) + pad(tags.encode()) + data


def bundle(t, msgs):
    b = b'#bundle\0' + struct.pack('>Q', int(round(t * 2 ** 32)))
    for m in msgs:
        b += struct.pack('>i', len(m)) + m
    return struct.pack('>i', len(b)) + b
