"""Real FTP servers for the tests, each started on a free port of 127.0.0.1.

    from launchers import start_vsftpd, start_pyftpdlib, start_ftp_proxy
    srv = start_vsftpd(root)           # anonymous (root is the anonymous root) and TEST_USER
                                       # (srv.local_user: whether TEST_USER can log in)
    srv.port, srv.stop()
    srv = start_vsftpd(root, idle=3)   # idle connections are dropped after 3 seconds
    px = start_ftp_proxy(srv.port)     # firewall type 3: "USER anonymous@127.0.0.1:PORT"
    py = start_pyftpdlib(root)         # anonymous (read-write) and TEST_USER
    pr = start_proftpd(root)           # anonymous, root/incoming writable (server_problem)
    pu = start_pureftpd(root)          # the same

`root` must exist; vsftpd wants it owned by root and not writable by the ftp user, so
start_vsftpd creates the writable directory root/incoming itself. Files for downloads go
anywhere under root. Every server lives until stop() (also called at interpreter exit).
Set VORN_KEEP_SERVER_LOGS=1 to keep the server logs (their paths are in srv.log).

TEST_USER logs in to vsftpd as a system account that scripts/install-deps.sh makes (as
root) and no test ever makes, changes or removes: its home is an empty directory owned by
root and it has no login shell. Each vsftpd puts it in its own root (local_root, chrooted)
and checks its password through the PAM service PAM_SERVICE, which install-deps.sh writes
too: Debian's vsftpd service also asks for a login shell.
"""
import atexit
import os
import pwd
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.append(os.path.join(HERE, "..", "e2e"))
from harness.wait import wait_until  # noqa: E402

# The same three as in scripts/install-deps.sh.
TEST_USER = ("vorntest", "vorn-test-pw")
TEST_HOME = "/var/lib/vorntest"
PAM_SERVICE = "vorn-test"


def free_port(host="127.0.0.1"):
    """A port of host (127.0.0.1 or ::1) that nothing listens on right now."""
    with socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def ipv6_problem():
    """Why the tests cannot serve on [::1], or None when they can."""
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.bind(("::1", 0))
    except OSError as e:
        return "this machine has no ::1 (%s)" % e
    return None


def free_range(count):
    """The first port of `count` consecutive free ports (for passive data connections)."""
    for _ in range(50):
        base = free_port()
        if base + count >= 65535:
            continue
        ok = True
        for p in range(base, base + count):
            with socket.socket() as s:
                try:
                    s.bind(("127.0.0.1", p))
                except OSError:
                    ok = False
                    break
        if ok:
            return base
    raise RuntimeError("no free port range")


def wait_listening(port, proc=None, timeout=30.0, tls=False, host="127.0.0.1"):
    """Waits until the server on the port has sent its greeting (with tls: accepts
    connections, which would start a handshake); fails at once when the server process has
    ended."""
    def greeted():
        if proc is not None and proc.poll() is not None:
            raise RuntimeError("server exited with status %s" % proc.returncode)
        try:
            with socket.create_connection((host, port), timeout=5) as s:
                return True if tls else bool(s.recv(256))
        except OSError:
            return False

    wait_until(greeted, timeout, "a server greeting on port %d" % port)


class Server:
    def __init__(self, name, proc, port, workdir, log=None):
        self.name = name
        self.proc = proc
        self.port = port
        self.workdir = workdir
        self.log = log
        atexit.register(self.stop)

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None
        if self.workdir and not os.environ.get("VORN_KEEP_SERVER_LOGS"):
            shutil.rmtree(self.workdir, ignore_errors=True)
            self.workdir = None


def named_login_problem():
    """Why TEST_USER cannot log in to the test vsftpd, or None when it can."""
    if os.geteuid() != 0:
        return "vsftpd serves named logins only when started as root"
    try:
        entry = pwd.getpwnam(TEST_USER[0])
    except KeyError:
        return "there is no account %s; scripts/install-deps.sh makes it" % TEST_USER[0]
    try:
        home = os.stat(entry.pw_dir)
    except OSError:
        home = None
    if entry.pw_dir != TEST_HOME or home is None or not stat.S_ISDIR(home.st_mode):
        return ("the home of %s is %s, not the directory %s; scripts/install-deps.sh "
                "repairs it" % (TEST_USER[0], entry.pw_dir, TEST_HOME))
    if not os.path.exists(os.path.join("/etc/pam.d", PAM_SERVICE)):
        return "there is no /etc/pam.d/%s; scripts/install-deps.sh writes it" % PAM_SERVICE
    return None


def make_cert(directory, name="cert", cn="127.0.0.1", san="IP:127.0.0.1", ca=None):
    """A certificate and its key in directory (NAME.pem, NAME.key): self-signed, or signed by
    ca (the (cert, key) pair of a certificate made with san "CA")."""
    cert = os.path.join(directory, name + ".pem")
    key = os.path.join(directory, name + ".key")
    base = ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj",
            "/CN=" + cn]
    if ca is None:
        ext = ["-addext", "basicConstraints=critical,CA:TRUE"] if san == "CA" else \
            ["-addext", "subjectAltName=" + san]
        subprocess.run(base + ["-x509", "-days", "2", "-out", cert] + ext, check=True,
                       capture_output=True)
    else:
        csr = os.path.join(directory, name + ".csr")
        extfile = os.path.join(directory, name + ".ext")
        with open(extfile, "w") as f:
            f.write("subjectAltName=%s\n" % san)
        subprocess.run(base + ["-out", csr], check=True, capture_output=True)
        subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca[0], "-CAkey", ca[1],
                        "-CAcreateserial", "-days", "2", "-out", cert, "-extfile", extfile],
                       check=True, capture_output=True)
    return cert, key


def start_vsftpd(root, idle=300, passive_ports=20, local_user=True, tls=None, implicit=False,
                 host="127.0.0.1", max_per_ip=50):
    """vsftpd standalone with its own configuration file. tls: the (cert, key) pair of
    make_cert; then anonymous logins and their data must be encrypted, and with implicit the
    server speaks TLS from the first byte. host "::1" serves IPv6 only. max_per_ip: logins
    beyond that many from one address are refused with 421."""
    work = tempfile.mkdtemp(prefix="vorn-vsftpd-")
    port = free_port(host)
    pasv = free_range(passive_ports)
    incoming = os.path.join(root, "incoming")
    os.makedirs(incoming, exist_ok=True)
    if os.geteuid() == 0:
        os.chown(incoming, pwd.getpwnam("ftp").pw_uid, -1)
    os.chmod(root, 0o755)
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    log = os.path.join(work, "vsftpd.log")
    have_user = local_user and named_login_problem() is None
    conf = os.path.join(work, "vsftpd.conf")
    lines = [
    ] + ([
        "listen=NO",
        "listen_ipv6=YES",
        "listen_address6=%s" % host,
    ] if ":" in host else [
        "listen=YES",
        "listen_ipv6=NO",
        "listen_address=%s" % host,
        "pasv_address=127.0.0.1",
    ]) + [
        "listen_port=%d" % port,
        "background=NO",
        "anonymous_enable=YES",
        "anon_root=%s" % root,
        "no_anon_password=YES",
        "write_enable=YES",
        "anon_upload_enable=YES",
        "anon_mkdir_write_enable=YES",
        "anon_other_write_enable=YES",
        "anon_umask=022",
        "local_enable=%s" % ("YES" if have_user else "NO"),
        "local_root=%s" % root,
        "chroot_local_user=YES",
        "check_shell=NO",
        "allow_writeable_chroot=YES",
        "local_umask=022",
        "pasv_enable=YES",
        "pasv_min_port=%d" % pasv,
        "pasv_max_port=%d" % (pasv + passive_ports - 1),
        "port_enable=YES",
        "connect_from_port_20=NO",
        "idle_session_timeout=%d" % idle,
        "data_connection_timeout=60",
        "secure_chroot_dir=%s" % empty,
        "seccomp_sandbox=NO",
        "pam_service_name=%s" % PAM_SERVICE,
        "xferlog_enable=YES",
        "vsftpd_log_file=%s" % log,
        "log_ftp_protocol=YES",
        "dual_log_enable=NO",
        "use_localtime=NO",
        "max_per_ip=%d" % max_per_ip,
        "max_clients=50",
    ]
    if tls:
        lines += [
            "ssl_enable=YES",
            "rsa_cert_file=%s" % tls[0],
            "rsa_private_key_file=%s" % tls[1],
            "allow_anon_ssl=YES",
            "force_anon_logins_ssl=YES",
            "force_anon_data_ssl=YES",
            "implicit_ssl=%s" % ("YES" if implicit else "NO"),
        ]
    with open(conf, "w") as f:
        f.write("\n".join(lines) + "\n")
    proc = subprocess.Popen(["/usr/sbin/vsftpd", conf], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "stderr"), "w"))
    wait_listening(port, proc, tls=implicit, host=host)
    srv = Server("vsftpd", proc, port, work, log)
    srv.local_user = have_user
    return srv


def start_pyftpdlib(root, anonymous_perm="elradfmw", idle=300, tls=None, host="127.0.0.1",
                    mlsd=True):
    """pyftpdlib with the anonymous user and TEST_USER, both rooted at root; connections
    idle for `idle` seconds are closed. tls: the (cert, key) pair of make_cert; then its TLS
    handler serves, and logins and data must be encrypted. mlsd=False: a server without MLSD
    and MLST (nor them in FEAT)."""
    work = tempfile.mkdtemp(prefix="vorn-pyftpdlib-")
    port = free_port(host)
    script = os.path.join(work, "serve.py")
    with open(script, "w") as f:
        f.write(
            "import sys\n"
            "from pyftpdlib.authorizers import DummyAuthorizer\n"
            "from pyftpdlib.handlers import FTPHandler\n"
            "from pyftpdlib.servers import FTPServer\n"
            "a = DummyAuthorizer()\n"
            "a.add_anonymous(%r, perm=%r)\n"
            "a.add_user(%r, %r, %r, perm='elradfmwMT')\n"
            "h = FTPHandler\n"
            "%s"
            "h.authorizer = a\n"
            "%s"
            "h.timeout = %r\n"
            "FTPServer((%r, %d), h).serve_forever()\n"
            % (root, anonymous_perm, TEST_USER[0], TEST_USER[1], root,
               "" if not tls else
               "from pyftpdlib.handlers import TLS_FTPHandler\n"
               "h = TLS_FTPHandler\n"
               "h.certfile = %r\n"
               "h.keyfile = %r\n"
               "h.tls_control_required = True\n"
               "h.tls_data_required = True\n" % tuple(tls),
               "" if mlsd else
               "h.proto_cmds = {k: v for k, v in h.proto_cmds.items()"
               " if k not in ('MLSD', 'MLST')}\n",
               idle, host, port))
    log = os.path.join(work, "pyftpdlib.log")
    proc = subprocess.Popen(["/usr/bin/python3", script], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=open(log, "w"))
    wait_listening(port, proc, host=host)
    return Server("pyftpdlib", proc, port, work, log)


# proftpd and pure-ftpd are unpacked here by scripts/install-deps.sh (Debian's FTP servers
# conflict with one another as packages, so only vsftpd is installed).
UNPACKED = "/opt/vorn-test-servers"
PROFTPD = os.path.join(UNPACKED, "usr", "sbin", "proftpd")
PUREFTPD = os.path.join(UNPACKED, "usr", "sbin", "pure-ftpd")


def server_problem(name):
    """Why the tests cannot run proftpd or pure-ftpd here, or None when they can."""
    binary = PROFTPD if name == "proftpd" else PUREFTPD
    if not os.access(binary, os.X_OK):
        return "%s is not unpacked at %s; scripts/install-deps.sh does it" % (name, binary)
    if os.geteuid() != 0:
        return "%s serves anonymous logins only when started as root" % name
    return None


def anonymous_incoming(root):
    """root/incoming, writable by the ftp account, and root readable by all."""
    incoming = os.path.join(root, "incoming")
    os.makedirs(incoming, exist_ok=True)
    os.chown(incoming, pwd.getpwnam("ftp").pw_uid, -1)
    os.chmod(root, 0o755)


def bound_over(root, target, args):
    """The command that runs args in a mount namespace of its own where root is bound over
    the directory target: what the server sees there changes nowhere else."""
    shell = 'mount --bind "$1" "$2" && shift 2 && exec "$@"'
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", shell, "sh", root,
            target] + args


def start_proftpd(root, tls=None, implicit=False, passive_ports=20):
    """proftpd standalone in the foreground with its own configuration, anonymous logins
    rooted at root (writable root/incoming). tls: the (cert, key) pair of make_cert; then
    mod_tls requires TLS for the login and the data, and with implicit the server speaks
    TLS from the first byte. proftpd enters the anonymous root as the ftp account, which
    may not pass the test's private directories, so root is bound over a directory of the
    server's own (see bound_over)."""
    work = tempfile.mkdtemp(prefix="vorn-proftpd-")
    os.chmod(work, 0o755)
    anon = os.path.join(work, "anonymous")
    os.makedirs(anon)
    port = free_port()
    pasv = free_range(passive_ports)
    anonymous_incoming(root)
    log = os.path.join(work, "proftpd.log")
    lines = [
        "ServerName \"vorn test\"",
        "ServerType standalone",
        "DefaultServer on",
        "DefaultAddress 127.0.0.1",
        "SocketBindTight on",
        "UseIPv6 off",
        "Port %d" % port,
        "PassivePorts %d %d" % (pasv, pasv + passive_ports - 1),
        "User nobody",
        "Group nogroup",
        "Umask 022",
        "MaxInstances 50",
        "UseReverseDNS off",
        "WtmpLog off",
        "DelayEngine off",
        "RequireValidShell off",
        "AuthOrder mod_auth_unix.c",
        "PidFile %s" % os.path.join(work, "proftpd.pid"),
        "ScoreboardFile %s" % os.path.join(work, "proftpd.scoreboard"),
        "SystemLog %s" % log,
        "TransferLog none",
        "TimeoutIdle 300",
        "AllowOverwrite on",
        "<Anonymous %s>" % anon,
        "  User ftp",
        "  Group nogroup",
        "  UserAlias anonymous ftp",
        "  RequireValidShell off",
        "  <Limit WRITE>",
        "    AllowAll",
        "  </Limit>",
        "</Anonymous>",
    ]
    if tls:
        lines += [
            "ModulePath %s" % os.path.join(UNPACKED, "usr", "lib", "proftpd"),
            "LoadModule mod_tls.c",
            "TLSEngine on",
            "TLSLog %s" % os.path.join(work, "tls.log"),
            "TLSProtocol TLSv1.2 TLSv1.3",
            "TLSRSACertificateFile %s" % tls[0],
            "TLSRSACertificateKeyFile %s" % tls[1],
            "TLSRequired on",
            "TLSVerifyClient off",
        ] + (["TLSOptions UseImplicitSSL"] if implicit else [])
    conf = os.path.join(work, "proftpd.conf")
    with open(conf, "w") as f:
        f.write("\n".join(lines) + "\n")
    # -n: the foreground; -q: no banner on stderr; -c: this configuration, no other.
    proc = subprocess.Popen(bound_over(root, anon, [PROFTPD, "-n", "-q", "-c", conf]),
                            stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(work, "stderr"), "w"))
    wait_listening(port, proc, tls=implicit)
    return Server("proftpd", proc, port, work, log)


def start_pureftpd(root, tls=None, passive_ports=20):
    """pure-ftpd in the foreground with anonymous logins rooted at root (writable
    root/incoming). pure-ftpd serves anonymous logins from the ftp account's home, so root is
    bound over that home where only the server sees it (see bound_over). tls: the (cert, key) pair of make_cert; then TLS is required for the login and
    the data."""
    work = tempfile.mkdtemp(prefix="vorn-pureftpd-")
    port = free_port()
    pasv = free_range(passive_ports)
    anonymous_incoming(root)
    home = pwd.getpwnam("ftp").pw_dir
    log = os.path.join(work, "stderr")
    args = [PUREFTPD, "--bind", "127.0.0.1,%d" % port, "--ipv4only",
            "--passiveportrange", "%d:%d" % (pasv, pasv + passive_ports - 1),
            "--anonymousonly", "--anonymouscancreatedirs", "--umask", "133:022",
            "--maxidletime", "5", "--dontresolve", "--verboselog",
            "--pidfile", os.path.join(work, "pure-ftpd.pid")]
    if tls:
        # --tls 3: refuse logins and data without TLS.
        args += ["--tls", "3", "--certfile", "%s,%s" % tuple(tls)]
    proc = subprocess.Popen(bound_over(root, home, args), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=open(log, "w"))
    wait_listening(port, proc)
    return Server("pure-ftpd", proc, port, work, log)


def start_ftp_proxy(dest_port, dest_host="127.0.0.1"):
    """Debian's ftp-proxy as a firewall of type 3: the client logs in as user@host:port."""
    work = tempfile.mkdtemp(prefix="vorn-ftp-proxy-")
    port = free_port()
    log = os.path.join(work, "ftp-proxy.log")
    conf = os.path.join(work, "ftp-proxy.conf")
    with open(conf, "w") as f:
        f.write("\n".join([
            "[-Global-]",
            "ServerType standalone",
            "Listen 127.0.0.1",
            "Port %d" % port,
            "DestinationAddress %s" % dest_host,
            "DestinationPort %d" % dest_port,
            "AllowMagicUser yes",
            "DestinationTransferMode client",
            "SameAddress yes",
            "PidFile %s" % os.path.join(work, "ftp-proxy.pid"),
            "LogDestination %s" % log,
            "TimeOut 120",
        ]) + "\n")
    proc = subprocess.Popen(["/usr/sbin/ftp-proxy", "-d", "-n", "-f", conf],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(work, "stderr"), "w"))
    wait_listening(port, proc)
    return Server("ftp-proxy", proc, port, work, log)


if __name__ == "__main__":
    # Try one by hand: launchers.py vsftpd|pyftpdlib|proxy ROOT
    kind, root = sys.argv[1], sys.argv[2]
    srv = start_vsftpd(root) if kind != "pyftpdlib" else start_pyftpdlib(root)
    if kind == "proxy":
        px = start_ftp_proxy(srv.port)
        print("proxy", px.port, "->", srv.name, srv.port, flush=True)
    else:
        print(srv.name, srv.port, flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass
