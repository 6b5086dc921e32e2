#!/usr/bin/env python3
"""Asks the real simulation server what the player's input checks rely on.

    scripts/probe-server.py goal       which play mode a goal by the left team gives
    scripts/probe-server.py hear       the frame of a heard message's direction
    scripts/probe-server.py extremes [SEED]
                                       the largest accelerometer, gyroscope and
                                       joint-range readings of falls, beams,
                                       lay-downs and drops

Starts its own server (default /opt/simsrv, or --server DIR) on free
loopback ports with a private HOME and working folder, talks to it as bare
agents and through the monitor port, prints what it saw, and stops exactly
that server. Python 3 standard library only.
"""
import argparse
import math
import os
import random
import re
import select
import socket
import sys
import time

# the lab's server and framing
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simlab import procs  # noqa: E402
from simlab.stream import read_frame, send_frame  # noqa: E402

RANGES = {
    "hj1": (-120, 120), "hj2": (-45, 45), "llj1": (-90, 1), "rlj1": (-90, 1),
    "llj2": (-25, 45), "rlj2": (-45, 25), "llj3": (-25, 100), "rlj3": (-25, 100),
    "llj4": (-130, 1), "rlj4": (-130, 1), "llj5": (-45, 75), "rlj5": (-45, 75),
    "llj6": (-45, 25), "rlj6": (-25, 45), "laj1": (-120, 120), "raj1": (-120, 120),
    "laj2": (-1, 95), "raj2": (-95, 1), "laj3": (-120, 120), "raj3": (-120, 120),
    "laj4": (-90, 1), "raj4": (-1, 90)}
# Perceptor name -> effector name: one changed letter.
EFFECTOR = {k: (k[0] + "e" + k[2:] if k[0] == "h" else k[:2] + "e" + k[3:]) for k in RANGES}


def send(sock, text):
    send_frame(sock, text)


def recv(sock, timeout=10.0):
    sock.settimeout(timeout)
    return read_frame(sock).decode(errors="replace")


class Server(procs.Server):
    """The lab's private server (own ports, HOME and folder), with the
    connections a probe needs."""

    def agent(self):
        return socket.create_connection(("127.0.0.1", self.agent_port))

    def monitor(self):
        return socket.create_connection(("127.0.0.1", self.monitor_port))


def join(sock, num, team):
    send(sock, "(scene rsg/agent/nao/nao.rsg)")
    recv(sock)
    send(sock, "(init (unum %d)(teamname %s))" % (num, team))


def drain(mon):
    while select.select([mon], [], [], 0)[0]:
        recv(mon)


def probe_goal(server):
    a = server.agent()
    mon = server.monitor()
    join(a, 9, "Probe")
    modes = []

    def cycles(n):
        for _ in range(n):
            m = recv(a)
            pm = re.search(r"\(pm ([^)]*)\)", m)
            sc = re.search(r"\(sl (\d+)\) \(sr (\d+)\)", m)
            if pm and (not modes or modes[-1][0] != pm.group(1)):
                modes.append((pm.group(1), sc.groups() if sc else None))
            send(a, "")
            drain(mon)

    cycles(20)
    send(mon, "(agent (unum 9) (team Left) (move -3 5 0.4 0))")
    send(mon, "(kickOff Left)")
    cycles(20)
    send(mon, "(playMode PlayOn)")
    cycles(10)
    send(mon, "(ball (pos 14.0 0 0.042) (vel 8 0 0))")  # into the right goal
    cycles(400)
    send(mon, "(playMode PlayOn)")
    cycles(10)
    send(mon, "(ball (pos -14.0 0 0.042) (vel -8 0 0))")  # into the left goal
    cycles(400)
    for mode, score in modes:
        print("play mode %-16s score left %s right %s" % (mode, score[0], score[1]))


def probe_hear(server):
    keeper, listener, foe = server.agent(), server.agent(), server.agent()
    mon = server.monitor()
    join(keeper, 1, "Probe")
    join(listener, 9, "Probe")
    join(foe, 5, "Foe")

    def cycles(n, say=False, head=0.0):
        heard = []
        for _ in range(n):
            mk, ml, mf = recv(keeper), recv(listener), recv(foe)
            send(keeper, "(say 111)" if say else "")
            send(foe, "(say 555)" if say else "")
            pan = re.search(r"\(HJ \(n hj1\) \(ax ([-\d.]+)\)\)", ml)
            now = float(pan.group(1)) if pan else 0.0
            send(listener, "(he1 %.3f)" % max(-5, min(5, (head - now) * 0.1)))
            heard += [("listener", h, now) for h in re.findall(r"\(hear [^)]*\)", ml)]
            heard += [("foe", h, 0.0) for h in re.findall(r"\(hear [^)]*\)", mf)]
            drain(mon)
        return heard

    cycles(10)
    send(mon, "(agent (unum 1) (team Left) (move -14.5 0 0.4 0))")
    send(mon, "(agent (unum 5) (team Right) (move 5 -5 0.4 180))")
    send(mon, "(kickOff Left)")
    cycles(5)
    send(mon, "(playMode PlayOn)")
    for x, y, facing, head in ((-3, 5, 0, 0), (-3, 5, 90, 0), (-3, 5, 0, 60), (-10, -4, 45, 0),
                               (5, 0, 180, 0)):
        send(mon, "(agent (unum 9) (team Left) (move %g %g 0.4 %g))" % (x, y, facing))
        cycles(10, head=head)
        heard = cycles(20, say=True, head=head)
        print("listener at (%g, %g) facing %g, head aimed at %g: field bearing to the keeper "
              "%.1f, to the opponent %.1f" % (x, y, facing, head,
                                              math.degrees(math.atan2(-y, -14.5 - x)),
                                              math.degrees(math.atan2(-5 - y, 5 - x))))
        for who, line, pan in heard[-6:]:
            print("   %-8s %s  (hj1 %.1f)" % (who, line, pan))


def probe_extremes(server, seed):
    random.seed(seed)
    a = server.agent()
    mon = server.monitor()
    join(a, 9, "Probe")
    phase = ["start"]
    worst = {}  # phase -> [acc, gyro, joint excess]
    first = [True]

    def cycles(n, command=lambda: ""):
        for _ in range(n):
            m = recv(a)
            w = worst.setdefault(phase[0], [0.0, 0.0, 0.0])
            acc = re.search(r"\(ACC \(n torso\) \(a (\S+) (\S+) ([^)\s]+)\)\)", m)
            gyr = re.search(r"\(GYR \(n torso\) \(rt (\S+) (\S+) ([^)\s]+)\)\)", m)
            if acc and not first[0]:  # the first reading is the robot's creation
                w[0] = max(w[0], max(abs(float(v)) for v in acc.groups()))
            if gyr and not first[0]:
                w[1] = max(w[1], max(abs(float(v)) for v in gyr.groups()))
            for name, angle in re.findall(r"\(HJ \(n (\w+)\) \(ax ([^)\s]+)\)\)", m):
                lo, hi = RANGES[name]
                w[2] = max(w[2], lo - float(angle), float(angle) - hi)
            first[0] = False
            send(a, command() + "(syn)")
            drain(mon)

    def flail():
        return "".join("(%s %.2f)" % (EFFECTOR[j], random.uniform(-8, 8)) for j in RANGES)

    cycles(20)
    send(mon, "(playMode PlayOn)")
    for _ in range(12):
        phase[0] = "beam"
        send(mon, "(agent (unum 9) (team Left) (move -3 0 0.4 0))")
        cycles(60)
        phase[0] = "fall (flailing)"
        cycles(150, flail)
        phase[0] = "laid down"
        send(mon, "(agent (unum 9) (team Left) (pos -3 0 0.12) (rot %d 0 0))"
             % random.choice([90, -90]))
        cycles(60)
        send(mon, "(agent (unum 9) (team Left) (pos -3 0 0.12) (rot 0 %d 0))"
             % random.choice([90, -90]))
        cycles(60)
        phase[0] = "dropped from 1.5 m"
        send(mon, "(agent (unum 9) (team Left) (move -3 0 1.5 0))")
        cycles(80)
        phase[0] = "fall (flailing)"
        cycles(100, flail)
    print("%-20s %14s %14s %22s" % ("phase", "max |acc| m/s2", "max |gyr| deg/s",
                                    "max joint excess deg"))
    for name, (acc, gyr, excess) in worst.items():
        print("%-20s %14.1f %14.1f %22.1f" % (name, acc, gyr, excess))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("probe", choices=["goal", "hear", "extremes"])
    ap.add_argument("seed", nargs="?", type=int, default=1)
    ap.add_argument("--server", default=os.environ.get("SIMLAB_SERVER", "/opt/simsrv"))
    args = ap.parse_args()
    if not os.path.exists(os.path.join(args.server, "bin", "simsrv")):
        print("probe-server: no simulation server in %s" % args.server, file=sys.stderr)
        return 3
    try:
        server = Server(args.server, sync=args.probe == "extremes")
    except procs.LabError as e:
        print("probe-server: %s" % e, file=sys.stderr)
        return 2
    try:
        if args.probe == "goal":
            probe_goal(server)
        elif args.probe == "hear":
            probe_hear(server)
        else:
            probe_extremes(server, args.seed)
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
