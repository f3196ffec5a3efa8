#!/usr/bin/env python3
"""A scripted FTP server on 127.0.0.1 for what no real server gives.

It records every command line it receives (one per line in a log file, and in
ScriptedServer.commands), with "#connect" where each control connection starts and
"#data" where each data connection is opened, so tests can assert on the exact
dialogue. A small in-memory file tree serves CWD, PWD, LIST, RETR, STOR and SIZE.

The script is a JSON object (every key optional):
  greeting       reply text, or a list of lines (multi-line replies are written as given)
  syst           the SYST reply ("215 UNIX Type: L8"), or a name of the SYST table ("vms")
  users          {"user": "password"}; "anonymous" and "ftp" take any password
  firewall       1, 2 or 4: first expect the firewall's own login ("fwuser"/"fwpass"), then
                 SITE host (1), user@host (2) or OPEN host (4) before the real USER
  feat           ["MLST type*;size*;", "EPSV"]: FEAT is answered with these features (before
                 the login too); without it FEAT is an unknown command like any other
  mlsd_text      what MLSD sends over the data connection; without it MLSD sends the facts of
                 the tree (MLSD is served only when "feat" lists MLST)
  replies        {"COMMAND": "reply" or [lines]}: fixed replies by command word
  drop_at        {"COMMAND": n}: close the connection without a reply at the n-th time the
                 command arrives (counted over all connections; 0: every time)
  reply_421_at   {"COMMAND": n}: answer "421 Timeout." and close at the n-th time (0: every time)
  die_at         {"COMMAND": n}: at the n-th time, answer as a vsftpd session that dies does
                 ("500 OOPS: vsf_sysutil_bind", then "500 OOPS: priv_sock_get_int") and close
  refuse_on      {"CWD /pub/d": [2, 3]}: that exact line is answered "550 Refused." on those
                 control connections (numbered from 1 in the order they came)
  mute_on        [3, 4]: those control connections (numbered as for refuse_on) get no greeting
                 and no reply: a server holding a login
  drop_after_login  true: close the connection right after every successful PASS; n: after
                 the first n of them only
  idle_timeout   seconds: an idle connection gets "421 Timeout." and is closed
  rest           false: REST is refused with 502
  rest_ignored   true: REST is answered 350 but the data starts at byte 0 all the same
  pasv_host      "127,0,0,2": the address the PASV reply names (the data socket is on 127.0.0.1)
  pasv_reply     a fixed PASV reply ("227 Entering Passive Mode (300,1,1,1,4,1)")
  data_stall     seconds to wait before sending data (a stalling data connection)
  list_endless   true: LIST sends lines until the client closes the data connection
  size_extra     bytes SIZE claims beyond what RETR sends (a file that shrank, a lying server)
  data_reset_after  bytes: reset the data connection after sending that many
  slow           seconds to wait before every reply
  silent         ["PASS"]: commands that are never answered
  trickle        seconds to wait before every byte of every reply (a reply that never ends in time)
  pwd            "unix" (default) or "vms": how PWD names the directory
  home           the login directory ("/")
  tree           {"/pub": null (a directory), "/pub/a.txt": "text"}: the files

Use from Python:   srv = ScriptedServer(script).start(); srv.port; srv.commands; srv.stop()
Use from C++ tests: python3 scripted_ftp.py SCRIPT.json LOGFILE  (prints the port, then
                    serves until killed or stdin closes)
"""
import json
import os
import socket
import sys
import threading
import time

SYST = {
    "unix": "215 UNIX Type: L8",
    "powerweb": "215 UNIX Type: L8 PowerWeb",
    "os2": "215 OS/2 operating system",
    "os2_neologic": "215 OS/2 Neologic",
    "os2_hethmon": "215 OS/2 Hethmon",
    "nt": "215 Windows_NT version 4.0",
    "wftpd": "215 MSDOS A N (WFTPD)",
    "warftpd": "215 War-FTPD",
    "worldgroup": "215 Worldgroup",
    "macos": "215 MACOS Peter's Server",
    "aseries": "215 A Series FTP Version 1.0",
    "os400": "215 OS/400 is the remote operating system.",
    "multinet": "215 VMS MultiNet V4.4",
    "vms": "215 VMS VAX/VMS V7.3",
    "madgoat": "215 MadGoat System Type",
    "unknown": "215 Plan 9 from Bell Labs",
}


class Session:
    def __init__(self, server, conn, number=0):
        self.srv = server
        self.number = number  # of the control connection, from 1
        self.s = conn
        self.f = conn.makefile("rb")
        self.cwd = server.script.get("home", "/")
        self.user = None
        self.logged_in = False
        self.fw_stage = 0  # 1 once the firewall's own login is done
        self.pasv = None
        self.port_addr = None
        self.rest = 0

    def send(self, text):
        if self.srv.script.get("slow"):
            time.sleep(self.srv.script["slow"])
        lines = text if isinstance(text, list) else [text]
        data = "".join(l + "\r\n" for l in lines).encode("latin-1")
        if self.srv.script.get("trickle"):
            for b in data:
                time.sleep(self.srv.script["trickle"])
                self.s.sendall(bytes([b]))
            return
        self.s.sendall(data)

    def count(self, word):
        key = word.upper()
        self.srv.counts[key] = self.srv.counts.get(key, 0) + 1
        return self.srv.counts[key]

    def run(self):
        sc = self.srv.script
        if self.number in sc.get("mute_on", []):
            while self.f.readline():
                pass
            return
        self.send(sc.get("greeting", "220 scripted server ready"))
        idle = sc.get("idle_timeout")
        if idle:
            self.s.settimeout(idle)
        while True:
            try:
                raw = self.f.readline()
            except socket.timeout:
                self.send("421 Timeout.")
                return
            except OSError:
                return
            if not raw:
                return
            line = raw.decode("latin-1").rstrip("\r\n")
            self.srv.record(line)
            word, _, arg = line.partition(" ")
            word = word.upper()
            n = self.count(word)
            if sc.get("drop_at", {}).get(word) in (n, 0):
                return
            if sc.get("reply_421_at", {}).get(word) in (n, 0):
                self.send("421 Timeout.")
                return
            if sc.get("die_at", {}).get(word) == n:
                self.send(["500 OOPS: vsf_sysutil_bind", "500 OOPS: priv_sock_get_int"])
                return
            if self.number in sc.get("refuse_on", {}).get(line, []):
                self.send("550 Refused.")
                continue
            if word in sc.get("replies", {}):
                self.send(sc["replies"][word])
                continue
            if word in sc.get("silent", []):
                continue
            if self.handle(word, arg, line) == "close":
                return

    # Firewall logins: 1 and 2 want the firewall's own USER/PASS first; then 1 sends
    # SITE host, 4 sends OPEN host, and 2 and 3 send user@host (bare with fwbug1).
    def firewall(self, word, arg, line):
        t = self.srv.script["firewall"]
        if t in (1, 2) and self.fw_stage == 0:
            if word == "USER":
                self.send("331 Firewall password required.")
            elif word == "PASS":
                if arg == "fwpass":
                    self.fw_stage = 1
                    self.send("230 Firewall login ok.")
                else:
                    self.send("530 Firewall login incorrect.")
            else:
                self.send("530 Firewall login first.")
            return True
        if word in ("SITE", "OPEN"):
            self.send("220 Connected to " + arg + ".")
            return True
        if " " not in line and "@" in line:
            self.user = line.split("@")[0]
            self.send("331 Password required for " + self.user + ".")
            return True
        return False

    def handle(self, word, arg, line):
        sc = self.srv.script
        if sc.get("firewall") and not self.logged_in and self.firewall(word, arg, line):
            return None
        if word == "FEAT" and "feat" in sc:
            self.send(["211-Features:"] + [" " + f for f in sc["feat"]] + ["211 End"])
            return None
        if word == "USER":
            self.user = arg.split("@")[0] if sc.get("firewall") else arg
            self.send("331 Password required for " + self.user + ".")
        elif word == "PASS":
            users = sc.get("users", {})
            ok = self.user in ("anonymous", "ftp") or users.get(self.user) == arg
            if ok:
                self.logged_in = True
                self.send("230 User logged in.")
                drop = sc.get("drop_after_login")
                self.srv.logins = getattr(self.srv, "logins", 0) + 1
                if drop is True or (type(drop) is int and self.srv.logins <= drop):
                    return "close"
            else:
                self.send("530 Login incorrect.")
        elif not self.logged_in:
            self.send("530 Please login with USER and PASS.")
        elif word == "SYST":
            syst = sc.get("syst", "unix")
            self.send(SYST.get(syst, syst))
        elif word == "TYPE":
            self.send("200 Type set to " + arg + ".")
        elif word == "PWD":
            self.send(self.pwd_reply())
        elif word == "CWD":
            path = self.resolve(arg)
            if path in self.srv.dirs():
                self.cwd = path
                self.send("250 Directory changed.")
            else:
                self.send("550 " + arg + ": No such directory.")
        elif word == "CDUP":
            self.cwd = os.path.dirname(self.cwd.rstrip("/")) or "/"
            self.send("250 Directory changed.")
        elif word == "NOOP":
            self.send("200 NOOP ok.")
        elif word == "QUIT":
            self.send("221 Goodbye.")
            return "close"
        elif word == "REST":
            if sc.get("rest", True):
                # "rest_ignored": the server says yes and then sends from the start anyway.
                self.rest = 0 if sc.get("rest_ignored") else int(arg)
                self.send("350 Restarting at " + arg + ".")
            else:
                self.send("502 REST not implemented.")
        elif word == "PASV":
            self.open_pasv()
        elif word == "EPSV" and "EPSV" in sc.get("feat", []):
            self.open_pasv(extended=True)
        elif word == "PORT":
            nums = [int(x) for x in arg.split(",")]
            self.port_addr = (".".join(map(str, nums[:4])), nums[4] * 256 + nums[5])
            self.send("200 PORT command successful.")
        elif word == "SIZE":
            data = self.srv.files().get(self.resolve(arg))
            if data is None:
                self.send("550 No such file.")
            else:
                self.send("213 %d" % (len(data) + sc.get("size_extra", 0)))
        elif word in ("LIST", "NLST") and self.srv.script.get("list_endless"):
            self.endless_listing()
        elif word == "MLSD" and any(f.upper().startswith("MLST") for f in sc.get("feat", [])):
            if "mlsd_text" in sc:
                self.transfer(sc["mlsd_text"].encode("latin-1"))
            else:
                self.transfer("".join(l + "\r\n" for l in self.facts()).encode("latin-1"))
        elif word in ("LIST", "NLST"):
            names = self.listing()
            self.transfer("".join(n + "\r\n" for n in names).encode("latin-1"))
        elif word == "RETR":
            data = self.srv.files().get(self.resolve(arg))
            if data is None:
                self.send("550 " + arg + ": No such file.")
            else:
                self.transfer(data.encode("latin-1")[self.rest:])
            self.rest = 0
        elif word == "STOR":
            self.receive(self.resolve(arg))
        else:
            self.send("502 Command not implemented.")
        return None

    def pwd_reply(self):
        if self.srv.script.get("pwd") == "vms":
            parts = [p for p in self.cwd.split("/") if p]
            spec = ".".join(parts) if parts else "000000"
            return '257 "DISK$USER:[%s]" is current directory.' % spec
        return '257 "%s" is the current directory' % self.cwd.replace('"', '""')

    def resolve(self, arg):
        if self.srv.script.get("pwd") == "vms" and arg.startswith("["):
            inner = arg.strip("[]").split(".")
            if inner and inner[0] == "000000":
                inner = inner[1:]
            return "/" + "/".join(inner)
        if arg.startswith("/"):
            path = arg
        else:
            path = self.cwd.rstrip("/") + "/" + arg
        return os.path.normpath(path).replace("//", "/")

    def listing(self):
        out = []
        prefix = self.cwd.rstrip("/") + "/"
        for path in sorted(self.srv.script.get("tree", {})):
            if path.startswith(prefix) and "/" not in path[len(prefix):] and path != prefix:
                name = path[len(prefix):]
                data = self.srv.script["tree"][path]
                if data is None:
                    out.append("drwxr-xr-x   2 ftp      ftp          4096 Jan 01  2024 " + name)
                else:
                    out.append("-rw-r--r--   1 ftp      ftp      %8d Jan 01  2024 %s" % (len(data), name))
        return out

    def facts(self):
        out = []
        prefix = self.cwd.rstrip("/") + "/"
        for path in sorted(self.srv.script.get("tree", {})):
            if path.startswith(prefix) and "/" not in path[len(prefix):] and path != prefix:
                data = self.srv.script["tree"][path]
                kind = "type=dir;" if data is None else "type=file;size=%d;" % len(data)
                out.append(kind + "modify=20240101000000; " + path[len(prefix):])
        return out

    def open_pasv(self, extended=False):
        sc = self.srv.script
        if self.pasv:
            self.pasv.close()
        self.pasv = socket.socket()
        self.pasv.bind(("127.0.0.1", 0))
        self.pasv.listen(1)
        port = self.pasv.getsockname()[1]
        if extended:
            self.send("229 Entering Extended Passive Mode (|||%d|)" % port)
            return
        if sc.get("pasv_reply"):
            self.send(sc["pasv_reply"])
            return
        host = sc.get("pasv_host", "127,0,0,1")
        self.send("227 Entering Passive Mode (%s,%d,%d)" % (host, port // 256, port % 256))

    def data_conn(self):
        self.srv.record("#data")
        if self.pasv:
            self.pasv.settimeout(10)
            try:
                c, _ = self.pasv.accept()
            finally:
                self.pasv.close()
                self.pasv = None
            return c
        if self.port_addr:
            c = socket.create_connection(self.port_addr, timeout=10)
            self.port_addr = None
            return c
        return None

    def transfer(self, data):
        self.send("150 Opening data connection.")
        try:
            c = self.data_conn()
        except OSError:
            self.send("425 Cannot open data connection.")
            return
        if c is None:
            self.send("425 Use PORT or PASV first.")
            return
        sc = self.srv.script
        if sc.get("data_stall"):
            time.sleep(sc["data_stall"])
        cut = sc.get("data_reset_after")
        if cut is not None and cut < len(data):
            c.sendall(data[:cut])
            c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            c.close()
            self.send("426 Connection reset.")
            return
        c.sendall(data)
        c.close()
        self.send("226 Transfer complete.")

    def endless_listing(self):
        """Listing lines until the client gives up and closes the data connection."""
        self.send("150 Opening data connection.")
        c = self.data_conn()
        if c is None:
            self.send("425 Use PORT or PASV first.")
            return
        line = b"-rw-r--r--   1 ftp      ftp          1024 Jan 05 12:34 " + b"x" * 60 + b"\r\n"
        block = line * 1000
        try:
            while True:
                c.sendall(block)
        except OSError:
            pass
        c.close()
        self.send("426 Transfer aborted.")

    def receive(self, path):
        self.send("150 Ok to send data.")
        c = self.data_conn()
        if c is None:
            self.send("425 Use PORT or PASV first.")
            return
        chunks = []
        while True:
            b = c.recv(65536)
            if not b:
                break
            chunks.append(b)
        c.close()
        self.srv.script.setdefault("tree", {})[path] = b"".join(chunks).decode("latin-1")
        self.send("226 Transfer complete.")


class ScriptedServer:
    def __init__(self, script=None, log_path=None):
        self.script = dict(script or {})
        self.log_path = log_path
        self.commands = []
        self.counts = {}
        self.connections = 0  # control connections so far
        self.lock = threading.Lock()
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.running = False

    def dirs(self):
        tree = self.script.get("tree", {})
        out = {"/", self.script.get("home", "/")}
        for path, data in tree.items():
            if data is None:
                out.add(path)
        return out

    def files(self):
        return {p: d for p, d in self.script.get("tree", {}).items() if d is not None}

    def record(self, line):
        with self.lock:
            self.commands.append(line)
            if self.log_path:
                with open(self.log_path, "a", encoding="latin-1") as f:
                    f.write(line + "\n")

    def serve(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.record("#connect")
            self.connections += 1
            t = threading.Thread(target=self.session, args=(conn, self.connections), daemon=True)
            t.start()

    def session(self, conn, number):
        try:
            Session(self, conn, number).run()
        except OSError:
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass

    def start(self):
        self.running = True
        threading.Thread(target=self.serve, daemon=True).start()
        return self

    def stop(self):
        self.running = False
        try:
            self.sock.close()
        except OSError:
            pass


def main():
    script = {}
    if len(sys.argv) > 1 and sys.argv[1] != "-":
        with open(sys.argv[1], encoding="utf-8") as f:
            script = json.load(f)
    log = sys.argv[2] if len(sys.argv) > 2 else None
    srv = ScriptedServer(script, log).start()
    print(srv.port, flush=True)
    # Serves until stdin closes (the parent went away) or the process is killed.
    try:
        sys.stdin.read()
    except (OSError, KeyboardInterrupt):
        pass
    srv.stop()


if __name__ == "__main__":
    main()
