# A scripted HTTP server for the loader's edge cases, on loopback.  Prints
# its port on the first line of standard output, then serves one
# connection at a time until killed.  An optional argument is the port of
# a second server, the target of the redirections to another port.
# "/seen" answers with every request received before it (the raw header
# lines), so a test sees exactly what reached the server.  A request for
# a whole address ("GET http://host/path", as to a proxy) serves its path.
import base64, socket, sys, threading, time

OTHER_PORT = int(sys.argv[1]) if len(sys.argv) > 1 else 0
SEEN = []
SEEN_LOCK = threading.Lock()

def reply(conn, status, headers, body=b""):
    head = "HTTP/1.0 %s\r\n" % status + "".join("%s: %s\r\n" % h for h in headers) + "\r\n"
    conn.sendall(head.encode() + body)

def handle(conn):
    conn.settimeout(10)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return
        data += chunk
    request = data.decode("latin-1")
    parts = request.split(" ")
    path = parts[1] if len(parts) > 1 else ""
    # As a proxy: "GET http://host/path" serves the path.
    if path.startswith("http://") and path.count("/") >= 3:
        path = "/" + path.split("/", 3)[3]
    want = "Basic " + base64.b64encode(b"alice:s3cret").decode()
    authorised = ("Authorization: " + want + "\r\n") in request
    if path == "/seen":
        with SEEN_LOCK:
            body = "".join(SEEN).encode("latin-1")
            SEEN.clear()
        reply(conn, "200 OK", [("Content-Type", "application/octet-stream"), ("Content-Length", str(len(body)))], body)
        return
    with SEEN_LOCK:
        SEEN.append(request[:request.index("\r\n\r\n") + 4])
    if path == "/hello":
        reply(conn, "200 OK", [("Content-Type", "text/plain"), ("Content-Length", "5")], b"hello")
    elif path == "/echo":
        body = request.encode("latin-1")
        reply(conn, "200 OK", [("Content-Type", "text/plain"), ("Content-Length", str(len(body)))], body)
    elif path == "/dir/rel":
        reply(conn, "302 Found", [("Location", "../hello")])
    elif path == "/loop":
        reply(conn, "302 Found", [("location", "/loop")])
    elif path == "/upper":
        reply(conn, "302 Found", [("Location", "HTTP://127.0.0.1:%d/hello" % srv.getsockname()[1])])
    elif path == "/to-file":
        reply(conn, "301 Moved", [("Location", "file:///etc/passwd")])
    elif path == "/to-telnet":
        reply(conn, "302 Found", [("Location", "telnet://127.0.0.1/")])
    elif path == "/cut":
        reply(conn, "200 OK", [("Content-Type", "application/octet-stream"), ("Content-Length", "1000")], b"only ten!!")
    elif path == "/binary":
        body = bytes(range(256)) + b"\r\n\r\r\n\n"
        reply(conn, "200 OK", [("Content-Type", "application/octet-stream"), ("Content-Length", str(len(body)))], body)
    elif path == "/chunked":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                     b"Transfer-Encoding: chunked\r\n\r\n"
                     b"5\r\nhello\r\n"
                     b"7;ext=1\r\n, world\r\n"
                     b"A\r\n\r\n0123\r\n45\r\n"
                     b"0\r\nX-Trailer: t\r\n\r\n")
    elif path == "/chunked-cut":
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                     b"10\r\nonly part")
    elif path == "/chunked-bad":
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                     b"zz\r\nwhat\r\n0\r\n\r\n")
    elif path in ("/auth-then-away", "/auth-then-near", "/auth-then-other-name"):
        # Basic authorisation, then a redirection: to the second server's
        # port, back to this server, to this server under another name.
        if not authorised:
            reply(conn, "401 Unauthorized", [("WWW-Authenticate", 'Basic realm="decks"')], b"no")
        elif path == "/auth-then-away":
            reply(conn, "302 Found", [("Location", "http://127.0.0.1:%d/landing" % OTHER_PORT)])
        elif path == "/auth-then-near":
            reply(conn, "302 Found", [("Location", "/auth")])
        else:
            reply(conn, "302 Found", [("Location", "http://localhost:%d/auth" % srv.getsockname()[1])])
    elif path == "/away-to-ask":
        # A hostile redirection to the second server, which asks for the
        # password under a realm that names another host, with markup and
        # a control character, a line separator and a direction override
        # in it (the last two in UTF-8).
        reply(conn, "302 Found", [("Location", "http://127.0.0.1:%d/ask-as-other" % OTHER_PORT)])
    elif path == "/ask-as-other":
        realm = "decks at trusted.example <b>bold</b>\x01\u2028Username: x\u202eyes"
        reply(conn, "401 Unauthorized", [("WWW-Authenticate", 'Basic realm="%s"' % realm)], b"no")
    elif path == "/auth-odd":
        # A 401 offering only a scheme the loader does not know, with a
        # protection template and a header line without a colon.
        conn.sendall(b"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Cookie realm=\"x\"\r\n"
                     b"WWW-Protection-Template: /decks/*\r\nNo colon here\r\n\r\nno")
    elif path == "/landing":
        reply(conn, "200 OK", [("Content-Type", "text/plain"), ("Content-Length", "6")], b"landed")
    elif path == "/auth":
        if authorised:
            reply(conn, "200 OK", [("Content-Type", "text/plain"), ("Content-Length", "6")], b"secret")
        else:
            reply(conn, "401 Unauthorized", [("WWW-Authenticate", 'Basic realm="decks"')], b"no")
    elif path == "/endless":
        conn.sendall(b"HTTP/1.0 200 OK\r\n")
        try:
            while True:
                conn.sendall(b"X-Filler: " + b"a" * 1000 + b"\r\n")
        except OSError:
            pass
    elif path == "/silent":
        time.sleep(8)
    elif path == "/odd-status":
        conn.sendall(b"HTTP/1.0 299 Odd\r\n\r\n")
    else:
        reply(conn, "404 Not Found", [("Content-Type", "text/plain")], b"none")

srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(16)
print(srv.getsockname()[1], flush=True)
while True:
    c, _ = srv.accept()
    def run(c=c):
        try:
            handle(c)
        except OSError:
            pass
        finally:
            c.close()
    threading.Thread(target=run, daemon=True).start()
