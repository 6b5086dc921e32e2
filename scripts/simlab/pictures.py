"""Pictures: a filmstrip of one robot, a top view of the field."""

import math
import struct
import zlib

# A filmstrip: a side view of one robot as a stick figure, one panel per
# sampled frame, written as a PNG without any imaging library.


def _png(path, w, h, pix):
    raw = b"".join(b"\x00" + bytes(pix[y * w * 3:(y + 1) * w * 3]) for y in range(h))

    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class _Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.p = bytearray([255] * (w * h * 3))

    def dot(self, x, y, c):
        x, y = int(x), int(y)
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 3
            self.p[i:i + 3] = bytes(c)

    def line(self, x0, y0, x1, y1, c, th=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for k in range(n + 1):
            x, y = x0 + (x1 - x0) * k / n, y0 + (y1 - y0) * k / n
            for dx in range(-th + 1, th):
                for dy in range(-th + 1, th):
                    self.dot(x + dx, y + dy, c)


SEGMENTS = [("head", "torso", (0, 0, 0)), ("torso", "lhip", (0, 0, 200)), ("lhip", "lknee", (0, 0, 200)),
            ("lknee", "lfoot", (0, 0, 200)), ("lhip", "rknee", (0, 160, 255)), ("rknee", "rfoot", (0, 160, 255)),
            ("torso", "lsh", (200, 0, 0)), ("lsh", "lelb", (200, 0, 0)), ("lelb", "lhand", (200, 0, 0)),
            ("torso", "rsh", (255, 150, 0)), ("rsh", "relb", (255, 150, 0)), ("relb", "rhand", (255, 150, 0))]


def filmstrip(path, frames, view="side", cols=10, scale=220, cell=160):
    """frames: body_points dicts; seen from the robot's side (falls forward and
    back) or from its front (falls to a side)."""
    if not frames:
        return
    # the body's long axis when it lies, its heading when it stands
    a = frames[0]
    dx, dy = a["head"][0] - a["lfoot"][0], a["head"][1] - a["lfoot"][1]
    if math.hypot(dx, dy) < 0.1:
        ex, ey = a["lelb"][0] - a["relb"][0], a["lelb"][1] - a["relb"][1]
        dx, dy = -ey, ex
    n = math.hypot(dx, dy) or 1.0
    ax = (dx / n, dy / n)
    if view == "front":
        ax = (-ax[1], ax[0])
    rows = (len(frames) + cols - 1) // cols
    cv = _Canvas(cols * cell, rows * cell)
    for i, f in enumerate(frames):
        ox, oy = (i % cols) * cell, (i // cols) * cell
        cv.line(ox, oy + cell - 10, ox + cell, oy + cell - 10, (120, 120, 120))
        cx = f["torso"][0] * ax[0] + f["torso"][1] * ax[1]

        def P(name):
            x, y, z = f[name]
            return ox + cell / 2 + (x * ax[0] + y * ax[1] - cx) * scale, oy + cell - 10 - z * scale
        for p, q, c in SEGMENTS:
            if p in f and q in f:
                x0, y0 = P(p)
                x1, y1 = P(q)
                cv.line(x0, y0, x1, y1, c, 2)
        cv.line(ox + cell - 1, oy, ox + cell - 1, oy + cell, (200, 200, 200))
    _png(path, cols * cell, rows * cell, cv.p)


def svg(path, tracks, ball_track, title, ours="L", names=("ours", "theirs")):
    """Top view of the field: each robot's track (ours in blues, theirs in
    reds, each robot a shade of its own), the ball's dashed, a title."""
    W, H, S = 30, 20, 30  # metres, pixels per metre

    def px(x, y):
        return ((x + W / 2 + 1) * S, (H / 2 + 1 - y) * S)
    blues = ["#0d47a1", "#1565c0", "#1976d2", "#1e88e5", "#2196f3", "#42a5f5", "#64b5f6",
             "#283593", "#3949ab", "#5c6bc0", "#00838f"]
    reds = ["#b71c1c", "#c62828", "#d32f2f", "#e53935", "#f44336", "#ef5350", "#e57373",
            "#ad1457", "#d81b60", "#ec407a", "#ff6f00"]
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">' % ((W + 2) * S, (H + 2) * S + 56),
           '<rect width="100%" height="100%" fill="#2e7d32"/>']
    x0, y0 = px(-15, 10)
    out.append('<rect x="%g" y="%g" width="%g" height="%g" fill="none" stroke="white" stroke-width="2"/>'
               % (x0, y0, W * S, H * S))
    a, b = px(0, 10)
    c, d = px(0, -10)
    out.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="white" stroke-width="2"/>' % (a, b, c, d))
    cx, cy = px(0, 0)
    out.append('<circle cx="%g" cy="%g" r="%g" fill="none" stroke="white" stroke-width="2"/>' % (cx, cy, 2 * S))
    for gx in (-15, 15):
        g1, g2 = px(gx, 1.05)
        g3, g4 = px(gx + (-0.6 if gx < 0 else 0.6), -1.05)
        out.append('<rect x="%g" y="%g" width="%g" height="%g" fill="#ffeb3b"/>'
                   % (min(g1, g3), g2, abs(g3 - g1), g4 - g2))
    for name, pts in sorted(tracks.items()):
        if not pts:
            continue
        shades = blues if name[0] == ours else reds
        num = int(name[1:]) if name[1:].isdigit() else 1
        col = shades[(num - 1) % len(shades)]
        p = " ".join("%.1f,%.1f" % px(x, y) for x, y in pts)
        out.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="2"/>' % (p, col))
        ex, ey = px(*pts[-1])
        out.append('<circle cx="%g" cy="%g" r="5" fill="%s"/>' % (ex, ey, col))
        out.append('<text x="%g" y="%g" font-size="12" fill="white">%s</text>' % (ex + 6, ey - 6, name))
    if ball_track:
        p = " ".join("%.1f,%.1f" % px(x, y) for x, y in ball_track)
        out.append('<polyline points="%s" fill="none" stroke="white" stroke-dasharray="4 3" stroke-width="2"/>' % p)
        bx, by = px(*ball_track[-1])
        out.append('<circle cx="%g" cy="%g" r="6" fill="white" stroke="black"/>' % (bx, by))
    legend_y = (H + 2) * S + 20
    out.append('<text x="10" y="%d" font-size="16" fill="white">%s</text>' % (legend_y, escape(title)))
    out.append('<text x="10" y="%d" font-size="14" fill="#90caf9">%s (%s)</text>'
               % (legend_y + 24, escape(names[0]), "left" if ours == "L" else "right"))
    out.append('<text x="260" y="%d" font-size="14" fill="#ef9a9a">%s (%s)</text>'
               % (legend_y + 24, escape(names[1]), "right" if ours == "L" else "left"))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out))


def escape(text):
    return str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
