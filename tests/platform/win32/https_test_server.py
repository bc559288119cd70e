#!/usr/bin/python3
"""Runs a command while small local servers answer the Windows HTTPS tests.

    https_test_server.py COMMAND [ARGUMENTS...]

A Windows program under Wine can start a Linux program but not wait for it,
so the servers run out here, on 127.0.0.1 only, with certificates made fresh
by the openssl command. The command learns about them from the environment
variable TAVELIN_TEST_HTTPS ("ca=Z:\\...\\ca.pem;port=N;foreign=N;plain=N;
closed=N;files=Z:\\...\\files"); Wine hands it on. The update site's
paths "/tvx/NAME" serve the file NAME that the test wrote into the files
folder. Exits with the command's code; everything ends by itself after a
bounded time even if the command hangs.
"""
import http.server
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.parse

TIME_LIMIT = 2500  # seconds, longer than ctest's time-out for the whole run (2400)
plain_connections = 0
plain_lock = threading.Lock()


def openssl(*arguments, cwd):
    subprocess.run(["openssl", *arguments], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority(folder, name):
    """A CA and a localhost certificate it signed; returns (ca, cert, key)."""
    ca_key, ca, key, request, cert = (f"{name}-{part}" for part in
                                      ("ca.key", "ca.pem", "key.pem", "req.pem", "cert.pem"))
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", f"/CN=Tavelin test CA {name}", "-keyout", ca_key, "-out", ca,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
            "-keyout", key, "-out", request, cwd=folder)
    extensions = os.path.join(folder, f"{name}.ext")
    with open(extensions, "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
            "-days", "2", "-out", cert, "-extfile", extensions, cwd=folder)
    return tuple(os.path.join(folder, f) for f in (ca, cert, key))


class Handler(http.server.BaseHTTPRequestHandler):
    plain_port = 0
    files_folder = ""

    def setup(self):
        self.request.do_handshake()  # a refused handshake ends this thread only
        super().setup()

    def log_message(self, *arguments):
        pass

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path == "/hello":
            self.answer(200, b"Hello from the test server")
        elif path.startswith("/echo"):
            agent = self.headers.get("User-Agent", "")
            self.answer(200, f"{self.requestline}\n{agent}".encode("utf-8"))
        elif path.startswith("/size/"):
            self.answer(200, b"x" * int(path[len("/size/"):]))
        elif path == "/redirect":
            self.answer(302, b"", [("Location", f"http://localhost:{self.plain_port}/")])
        elif path == "/not-http":
            self.wfile.write(b"this is not an answer of the web's protocol\r\n\r\n")
            self.close_connection = True
        elif path.startswith("/tvx/"):
            name = urllib.parse.unquote(path[len("/tvx/"):])
            file = os.path.join(self.files_folder, name)
            if "/" in name or name.startswith(".") or not os.path.isfile(file):
                self.answer(404, b"No such file here")
            else:
                with open(file, "rb") as f:
                    self.answer(200, f.read())
        elif path == "/plain-connections":
            with plain_lock:
                count = plain_connections
            self.answer(200, str(count).encode())
        else:
            self.answer(404, b"No such page here")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, cert, key):
        super().__init__(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        # The handshake happens in the request's own thread.
        self.socket = context.wrap_socket(self.socket, server_side=True,
                                          do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        pass  # refused handshakes are part of the tests


def serve_plain(listener):
    global plain_connections
    while True:
        connection, _ = listener.accept()
        with plain_lock:
            plain_connections += 1
        connection.close()


def start(target, *arguments):
    threading.Thread(target=target, args=arguments, daemon=True).start()


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    threading.Timer(TIME_LIMIT, lambda: os._exit(124)).start()
    with tempfile.TemporaryDirectory(prefix="tavelin-https-") as folder:
        ca, cert, key = make_authority(folder, "ours")
        _, foreign_cert, foreign_key = make_authority(folder, "foreign")

        plain = socket.socket()
        plain.bind(("127.0.0.1", 0))
        plain.listen(8)
        start(serve_plain, plain)
        Handler.plain_port = plain.getsockname()[1]

        Handler.files_folder = os.path.join(folder, "files")
        os.mkdir(Handler.files_folder)

        ours = Server(cert, key)
        foreign = Server(foreign_cert, foreign_key)
        for server in (ours, foreign):
            start(server.serve_forever)

        # A port that nothing listens on (the system will not hand it out
        # again soon).
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        closed_port = closed.getsockname()[1]
        closed.close()

        environment = dict(os.environ)
        environment["TAVELIN_TEST_HTTPS"] = ";".join([
            "ca=Z:" + ca.replace("/", "\\"),
            f"port={ours.server_address[1]}",
            f"foreign={foreign.server_address[1]}",
            f"plain={Handler.plain_port}",
            f"closed={closed_port}",
            "files=Z:" + Handler.files_folder.replace("/", "\\"),
        ])
        try:
            code = subprocess.run(sys.argv[1:], env=environment).returncode
        except KeyboardInterrupt:
            code = 130
    os._exit(code)


if __name__ == "__main__":
    sys.exit(main())
