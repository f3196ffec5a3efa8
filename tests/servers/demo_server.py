#!/usr/bin/env python3
"""A demo FTP server on loopback for trying vorn: anonymous, read-write, a few sample files.

Usage: demo_server.py DIR   (prints the port it listens on, then serves until killed)
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root = sys.argv[1]
    pub = os.path.join(root, "pub")
    os.makedirs(os.path.join(pub, "docs"), exist_ok=True)
    with open(os.path.join(pub, "README"), "w") as f:
        f.write("Welcome to the vorn demo server.\n")
    with open(os.path.join(pub, "docs", "notes.txt"), "w") as f:
        f.write("Some notes.\n" * 50)
    with open(os.path.join(pub, "data.bin"), "wb") as f:
        f.write(os.urandom(256 * 1024))
    auth = DummyAuthorizer()
    auth.add_anonymous(root, perm="elradfmw")
    handler = FTPHandler
    handler.authorizer = auth
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
