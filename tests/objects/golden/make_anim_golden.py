#!/usr/bin/env python3
"""Writes anim_golden.inc: expected tracker walks, a saved tracker record and
node poses, worked out here from the rules alone (no engine code), in double
precision. The tests compare the engine's floats against them with a small
tolerance.

  tests/objects/golden/make_anim_golden.py > tests/objects/golden/anim_golden.inc
"""
import math
import os
import shlex
import struct

# ---------------------------------------------------------------- tracker

WALK_KEYS = [(0, "a"), (40, ""), (90, "b"), (90, "c"), (150, "d")]
WALK_STEPS = [30, 10, 55, 100, 7, 300, 0, 1, 151]


def advance(state, n, keys, looping):
    """One advance without blending; returns the key strings reported."""
    reports = []
    state["loops"] = 0
    last = len(keys) - 1
    if keys[last][0] < state["time"]:
        if not looping:
            state["from"] = state["to"] = last
            state["fraction"] = 1.0
            return reports
        state["loops"] += 1
        state["time"] = 0
        state["from"] = state["to"] = 0

    def step(n):
        gap = keys[state["to"]][0] - state["time"]
        used = min(gap, n)
        state["time"] += used
        return n - used

    if state["time"] < keys[state["to"]][0]:
        n = step(n)
    while n > 0:
        text = keys[state["to"]][1]
        if text:
            reports.append(text)
        if state["to"] == last:
            if not looping:
                state["time"] += 1
                state["fraction"] = 1.0
                return reports
            state["loops"] += 1
            state["time"] = 0
            state["from"] = state["to"] = 0
            n -= 1
            continue
        state["from"] = state["to"]
        state["to"] += 1
        n = step(n)
    t1, t0 = keys[state["to"]][0], keys[state["from"]][0]
    state["fraction"] = 0.0 if t1 == t0 else (state["time"] - t0) / (t1 - t0)
    return reports


def tracker_rows():
    rows = []
    for looping in (True, False):
        state = {"time": 0, "from": 0, "to": 0, "fraction": 0.0, "loops": 0}
        for n in WALK_STEPS:
            reports = advance(state, n, WALK_KEYS, looping)
            rows.append((looping, n, "".join(reports), state["loops"], state["time"], state["from"], state["to"],
                         state["fraction"]))
    return rows


def tracker_record():
    # flags, counter, rate, time, blend weight, weight set, fraction, then
    # from anim, from key, to anim, to key.
    return struct.pack("<BhfIfifHHHH", 0x13, 120, 0.5, 4321, 0.75, 2, 0.25, 1, 3, 2, 0)


# ---------------------------------------------------------------- poses

def q_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + bw * ax + (ay * bz - az * by),
            aw * by + bw * ay + (az * bx - ax * bz),
            aw * bz + bw * az + (ax * by - ay * bx),
            aw * bw - ax * bx - ay * by - az * bz)


def q_conj(q):
    return (-q[0], -q[1], -q[2], q[3])


def q_rotate(q, v):
    r = q_mul(q_mul(q, (v[0], v[1], v[2], 0.0)), q_conj(q))
    return (r[0], r[1], r[2])


def slerp(a, b, t):
    dot = sum(x * y for x, y in zip(a, b))
    c = b
    if dot < 0:
        dot = -dot
        c = tuple(-x for x in b)
    if 1.0 - dot <= 0.0001:
        wa, wc = 1.0 - t, t
    else:
        theta = math.acos(dot)
        wa = math.sin((1.0 - t) * theta) / math.sin(theta)
        wc = math.sin(t * theta) / math.sin(theta)
    return tuple(x * wa + y * wc for x, y in zip(a, c))


def lerp(a, b, t):
    return tuple(x + t * (y - x) for x, y in zip(a, b))


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def compose(a, b):  # a b: b first
    return (add(a[0], q_rotate(a[1], b[0])), q_mul(a[1], b[1]))


def relative(a, b):  # a^-1 b
    inv = q_conj(a[1])
    return (q_rotate(inv, sub(b[0], a[0])), q_mul(inv, b[1]))


def quant_rot(q):
    return tuple(round(x * 32767.0) / 32767.0 for x in q)


IDENT = (0.0, 0.0, 0.0, 1.0)
# The chain model of the evaluator tests: bind poses relative to the parent.
BIND = [((0.0, 0.0, 0.0), IDENT), ((0.0, 10.0, 0.0), IDENT), ((0.0, 10.0, 0.0), IDENT)]
PARENT = [-1, 0, 1]
# Stored animations: ANIMS[name][key][node] = (pos, rot) relative to the parent.
ANIMS = {
    "swing": [
        [BIND[0], BIND[1], BIND[2]],
        [BIND[0], ((0.0, 10.0, 0.0), (0.0, 0.0, 0.70710678, 0.70710678)), ((5.0, 10.0, 0.0), (0.6, 0.0, 0.0, 0.8))],
    ],
    "lift": [
        [BIND[0], ((0.0, 10.0, 0.0), (0.0, 0.28, 0.0, 0.96)), BIND[2]],
        [BIND[0], ((2.0, 12.0, 0.0), (0.0, 0.6, 0.0, 0.8)), ((0.0, 10.0, 3.0), (0.0, 0.0, 0.28, 0.96))],
    ],
}
WEIGHTS = {"upper": [0.0, 0.5, 2.0], "whole": [1.0, 1.0, 1.0]}


def key_pose(anim, key, node):
    pos, rot = ANIMS[anim][key][node]
    return (pos, quant_rot(rot))


def interpolate(a, b, t):
    return (lerp(a[0], b[0], t), slerp(a[1], b[1], t))


def sample(inp, node):
    if inp["from_anim"] == inp["to_anim"]:
        return interpolate(key_pose(inp["to_anim"], inp["from_key"], node),
                           key_pose(inp["to_anim"], inp["to_key"], node), inp["fraction"])
    return interpolate(key_pose(inp["from_anim"], inp["from_key"], node),
                       key_pose(inp["to_anim"], inp["to_key"], node), inp["fraction"])


def additive(inp, node, l):
    # Every channel of the stored animations is animated.
    if inp["from_anim"] == inp["to_anim"]:
        t0 = key_pose(inp["to_anim"], 0, node)
        t = sample(inp, node)
        d = relative(t0, t)
        return (add(l[0], d[0]), q_mul(l[1], d[1]))
    fd = relative(key_pose(inp["from_anim"], 0, node), key_pose(inp["from_anim"], inp["from_key"], node))
    td = relative(key_pose(inp["to_anim"], 0, node), key_pose(inp["to_anim"], inp["to_key"], node))
    f = inp["fraction"]
    return (add(l[0], lerp(fd[0], td[0], f)), q_mul(l[1], slerp(fd[1], td[1], f)))


def blend(inputs, node):
    base = 0
    for i in range(len(inputs) - 1, 0, -1):
        if WEIGHTS[inputs[i]["weights"]][node] * inputs[i]["blend"] == 1.0:
            base = i
            break
    l = sample(inputs[base], node)
    for inp in inputs[base + 1:]:
        w = WEIGHTS[inp["weights"]][node]
        if w <= 0.01:
            continue
        if w == 2.0:
            l = additive(inp, node, l)
        elif inp["blend"] != 0.0:
            l = interpolate(l, sample(inp, node), w * inp["blend"])
    return l


def pose(inputs):
    out = []
    for node in range(len(BIND)):
        if PARENT[node] < 0:
            out.append(((0.0, 0.0, 0.0), IDENT))
        else:
            out.append(compose(out[PARENT[node]], blend(inputs, node)))
    return out


def inp(anim, from_key, to_key, fraction, weights=None, blend=1.0, from_anim=None):
    return {"from_anim": from_anim or anim, "to_anim": anim, "from_key": from_key, "to_key": to_key,
            "fraction": fraction, "weights": weights, "blend": blend}


# Named as the tests name them; the trackers' states are reached through
# the tracker's own operations there.
POSE_CASES = [
    ("SwingAlone", [inp("swing", 0, 1, 0.25)]),
    ("SwingWithLiftUpper", [inp("swing", 0, 1, 0.25), inp("lift", 0, 1, 0.75, "upper", 1.0)]),
    ("SwingWithLiftUpperHalfBlend", [inp("swing", 0, 1, 0.25), inp("lift", 0, 1, 0.75, "upper", 0.5)]),
    ("SwingThenLiftBlendingIn", [inp("swing", 0, 1, 0.25), inp("lift", 1, 0, 0.25, "whole", 1.0, "swing")]),
    ("SwingThenLiftBlendingInUpper", [inp("swing", 0, 1, 0.25), inp("lift", 1, 0, 0.25, "upper", 1.0, "swing")]),
    # The model interface's node transform at a keyframe.
    ("SwingAtKey1", [inp("swing", 1, 1, 0.0)]),
]


# ---------------------------------------------------------------- the sample

SAMPLE_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "content", "models",
                             "sample.qvmodel")
SAMPLE_TIMES = [200, 600]


def sample_walk_poses():
    """Root-relative node poses of the sample's walk at SAMPLE_TIMES, read
    from the model's text source."""
    names, parents, model_space = [], [], []
    anims = {}
    current = None
    with open(SAMPLE_SOURCE) as source:
        for line in source:
            words = shlex.split(line, comments=True)
            if not words:
                continue
            if words[0] == "node":
                names.append(words[1])
                parents.append(-1 if words[2] == "-" else names.index(words[2]))
                v = [float(x) for x in words[4:11]]
                model_space.append((tuple(v[0:3]), tuple(v[3:7])))
            elif words[0] == "anim":
                current = anims.setdefault(words[1], [])
            elif words[0] == "key":
                current.append([int(words[1]), {}])
            elif words[0] == "pose":
                v = [float(x) for x in words[2:9]]
                current[-1][1][names.index(words[1])] = (tuple(v[0:3]), tuple(v[3:7]))
    bind = [model_space[n] if parents[n] < 0 else relative(model_space[parents[n]], model_space[n])
            for n in range(len(names))]
    keys = anims["walk"]
    out = []
    for t in SAMPLE_TIMES:
        to = next(i for i, (kt, _) in enumerate(keys) if kt >= t)
        frm = max(to - 1, 0)
        fraction = (t - keys[frm][0]) / (keys[to][0] - keys[frm][0])
        nodes = []
        for n in range(len(names)):
            if parents[n] < 0:
                nodes.append(((0.0, 0.0, 0.0), IDENT))
                continue
            a = keys[frm][1].get(n, bind[n])
            b = keys[to][1].get(n, bind[n])
            local = ((lerp(a[0], b[0], fraction)), slerp(quant_rot(a[1]), quant_rot(b[1]), fraction))
            nodes.append(compose(nodes[parents[n]], local))
        out.append((t, nodes))
    return out


def f(x):
    text = "%.9g" % x
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def main():
    print("// Written by make_anim_golden.py; do not edit by hand.")
    print("// clang-format off")
    print("struct GoldenTrackerRow { bool looping; std::uint32_t advance; const char* reports; std::uint32_t loops;")
    print("    std::uint32_t time; std::uint16_t fromKey; std::uint16_t toKey; float fraction; };")
    print("inline constexpr std::uint32_t kGoldenWalkKeyTimes[] = {%s};" % ", ".join(str(t) for t, _ in WALK_KEYS))
    print("inline constexpr const char* kGoldenWalkKeyStrings[] = {%s};" %
          ", ".join('"%s"' % s for _, s in WALK_KEYS))
    print("inline constexpr GoldenTrackerRow kGoldenTrackerRows[] = {")
    for row in tracker_rows():
        looping, n, reports, loops, time, fk, tk, fr = row
        print('    {%s, %d, "%s", %d, %d, %d, %d, %s},' % ("true" if looping else "false", n, reports, loops, time,
                                                         fk, tk, f(fr)))
    print("};")
    record = tracker_record()
    assert len(record) == 31
    print("inline constexpr std::uint8_t kGoldenTrackerRecord[] = {%s};" % ", ".join("0x%02x" % b for b in record))
    print("struct GoldenNodePose { float pos[3]; float rot[4]; };")
    print("struct GoldenPoseCase { const char* name; GoldenNodePose nodes[3]; };")
    print("inline constexpr GoldenPoseCase kGoldenPoses[] = {")
    for name, inputs in POSE_CASES:
        nodes = []
        for p, r in pose(inputs):
            nodes.append("{{%s}, {%s}}" % (", ".join(f(x) for x in p), ", ".join(f(x) for x in r)))
        print('    {"%s", {%s}},' % (name, ", ".join(nodes)))
    print("};")
    print("struct GoldenSamplePose { std::uint32_t time; GoldenNodePose nodes[6]; };")
    print("inline constexpr GoldenSamplePose kGoldenSampleWalk[] = {")
    for t, nodes in sample_walk_poses():
        text = ", ".join("{{%s}, {%s}}" % (", ".join(f(x) for x in p), ", ".join(f(x) for x in r)) for p, r in nodes)
        print("    {%d, {%s}}," % (t, text))
    print("};")
    print("// clang-format on")


if __name__ == "__main__":
    main()
