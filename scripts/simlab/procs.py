"""The server and the player processes a lab run starts and stops."""

import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from .common import ROOT, LabError
from .stream import close_socket, read_frame, send_frame


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def listening_inodes(port):
    """Socket inodes LISTENing on a TCP port (IPv4 and IPv6)."""
    found = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    cols = line.split()
                    if len(cols) > 9 and cols[3] == "0A" and int(cols[1].rsplit(":", 1)[1], 16) == port:
                        found.add(cols[9])
        except OSError:
            pass
    return found


def socket_inodes(pid):
    found = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                found.add(link[8:-1])
    except OSError:
        pass
    return found


def server_environment(folder, home, sync, rules):
    """The environment the server binary needs: its libraries, a private HOME
    (it copies its init scripts under HOME and would prefer stale copies from
    an earlier run), no display, and the lab's switches."""
    env = dict(os.environ)
    libs = [os.path.join(folder, "lib")]
    libdir = os.path.join(folder, "lib")
    if os.path.isdir(libdir):
        libs += sorted(os.path.join(libdir, d) for d in os.listdir(libdir)
                       if os.path.isdir(os.path.join(libdir, d)))
    if env.get("LD_LIBRARY_PATH"):
        libs.append(env["LD_LIBRARY_PATH"])
    env["LD_LIBRARY_PATH"] = ":".join(libs)
    env["HOME"] = home
    env.pop("DISPLAY", None)
    for k in ("SIMSRV_SYNC", "SIMSRV_TEAM_RULES", "SIMSRV_AGENT_PORT", "SIMSRV_MONITOR_PORT"):
        env.pop(k, None)
    if sync:
        env["SIMSRV_SYNC"] = "1"
    if rules:
        env["SIMSRV_TEAM_RULES"] = rules
    return env


class Server:
    """A server of its own for one lab run: its own ports, HOME and working
    folder, so that several runs can go on at once on one machine. Stops
    exactly the process it started."""

    def __init__(self, folder, sync, rules=None, attempts=3):
        self.folder = folder
        self.binary = os.path.join(folder, "bin", "simsrv")
        if not os.access(self.binary, os.X_OK):
            raise LabError("no simulation server in %s (install it with the simulator's "
                           "install.sh, or set SIMLAB_SERVER to its folder)" % folder)
        self.proc = None
        self.tmp = None
        said = ""
        # a free port can be taken by someone else between our look and the
        # server's bind: then try again on other ports
        for _ in range(attempts):
            said = self._start(sync, rules)
            if self.proc is not None:
                return
        raise LabError("the server did not start: " + said)

    def _start(self, sync, rules):
        self.tmp = tempfile.mkdtemp(prefix="simlab-")
        home = os.path.join(self.tmp, "home")
        os.mkdir(home)
        self.log = os.path.join(self.tmp, "server.log")
        self.agent_port = free_port()
        self.monitor_port = free_port()
        while self.monitor_port == self.agent_port:
            self.monitor_port = free_port()
        env = server_environment(self.folder, home, sync, rules)
        with open(self.log, "w") as log:
            proc = subprocess.Popen([self.binary, "--agent-port", str(self.agent_port),
                                     "--server-port", str(self.monitor_port)],
                                    cwd=self.tmp, env=env, stdout=log, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, start_new_session=True)
        deadline = time.time() + 30
        while time.time() < deadline:
            if proc.poll() is not None:
                break
            mine = socket_inodes(proc.pid)
            if (listening_inodes(self.agent_port) & mine) and (listening_inodes(self.monitor_port) & mine):
                self.proc = proc
                return ""
            time.sleep(0.1)
        if proc.poll() is None:
            proc.kill()
            proc.wait()
            said = "it did not open its ports within 30 s"
        else:
            said = "it exited with status %d" % proc.returncode
        try:
            with open(self.log) as f:
                tail = f.read().strip().splitlines()[-3:]
        except OSError:
            tail = []
        if tail:
            said += " (its log ends: %s)" % " | ".join(tail)
        shutil.rmtree(self.tmp, ignore_errors=True)
        self.tmp = None
        return said

    def stop(self):
        if self.proc is not None:
            if self.proc.poll() is None:
                self.proc.terminate()
                try:
                    self.proc.wait(10)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()
            self.proc = None
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None


class Players:
    """Our player processes (and, for a match, the opponent's)."""

    def __init__(self, agent, port, sync, logdir):
        self.agent, self.port, self.sync, self.logdir = agent, port, sync, logdir
        self.procs = []   # (process, team name, number)

    def start(self, num, team, type_=0, extra=(), agent=None, cwd=None):
        cmd = [agent or self.agent, "--port", str(self.port), "--num", str(num), "--name", team]
        if type_:
            # only when asked for: a player without the option still runs type 0
            cmd += ["--type", str(type_)]
        if self.sync:
            cmd.append("--sync")
        cmd += list(extra)
        # appended: a player started again (next trial, next half) keeps the earlier output
        log = open(os.path.join(self.logdir, "%s-%d.log" % (team, num)), "a")
        # one line per start, so that the trials can be told apart in the log
        log.write("simlab: start of %s %d\n" % (team, num))
        log.flush()
        p = subprocess.Popen(cmd, cwd=cwd or ROOT, stdout=log, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL)
        log.close()
        self.procs.append((p, team, num))
        return p

    def dead(self):
        """The players that have exited: [(team, number, status)]."""
        return [(team, num, p.returncode) for p, team, num in self.procs if p.poll() is not None]

    def stop(self):
        for p, _, _ in self.procs:
            if p.poll() is None:
                p.terminate()
        for p, _, _ in self.procs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.procs = []


class Placeholder:
    """A robot of another team that keeps the left side taken, so that our
    robot plays on the right in one-robot scenarios. It sends no joint
    commands (it stands still where the lab puts it) and ends every reply with
    (syn), so that the synchronous mode does not wait for it."""

    TEAM = "LabLeft"

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        send_frame(self.sock, "(scene rsg/agent/nao/nao.rsg)")
        read_frame(self.sock)
        send_frame(self.sock, "(init (unum 1) (teamname %s))(syn)" % self.TEAM)
        self.sock.settimeout(None)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        try:
            while True:
                read_frame(self.sock)
                send_frame(self.sock, "(syn)")
        except (EOFError, OSError):
            pass

    def close(self):
        close_socket(self.sock)
