# Hostile and broken servers on loopback, for the web readers' limits.
# Usage: hostile.py KIND [LOG], KIND one of
#   http   replies chosen by the path (below)
#   nntp   a news server with groups at the ends of the number range, an
#          endless LIST and an article line without end; LOG records
#          every command received, one per line
#   ftp    a greeting "220 " followed by bytes without a line end
#   full   a listener that never accepts, its queue filled at once: a
#          connection to it is never made (the client's connect waits)
#   line   a line-protocol service that trusts loopback (a key-value
#          store's kind): says nothing first; LOG records "connected" for
#          each connection and the line received, which is answered "+OK"
#          before the connection is closed
# Prints its port on the first line of standard output, then serves each
# connection in a thread of its own until killed.
#
# HTTP paths:
#   /split-status    a correct reply whose first segment is only "HT"
#   /huge-status     a status line of 10 MB
#   /endless-chunked a chunked body that never ends
#   /endless-body    a body without length that never ends
#   /trickle         a body of one byte every 0.3 s
#   /longer-body     Content-Length 5, then more bytes, then silence
#   /two-lengths     Content-Length 5 and Content-Length 9
#   /bad-length      Content-Length "12abc"
#   /big-length      Content-Length 3000000000 and a body of 5 bytes
#   /to-news/GROUP   a redirection to news:GROUP
#   /to-gopher/REST  a redirection to gopher://REST
#   /upper/PATH      a redirection to the same server's PATH by an address
#                    whose scheme is in capitals ("HTTP://")
#   /loop            a redirection to itself, without end
#   /notes.txt       a small plain text (no presentation), Content-Type
#                    application/octet-stream, with its length
#   /big-notes.txt   a plain text of 3 MB (no presentation) sent in 64 KB
#                    pieces 20 ms apart; LOG gets the bytes sent
#   /login           401 asking for a Basic password
#   /silent          the request is read and never answered (the
#                    connection stays open until the client drops it)
# With LOG, every HTTP request line is recorded, one per line.
import socket, sys, threading, time

kind = sys.argv[1]
log = open(sys.argv[2], "a") if len(sys.argv) > 2 else None


def record(line):
    if log:
        log.write(line + "\n")
        log.flush()


def forever(c, piece, pause=0.0):
    try:
        while True:
            c.sendall(piece)
            if pause:
                time.sleep(pause)
    except OSError:
        pass


def head(status, *fields):
    return ("HTTP/1.0 %s\r\n" % status + "".join(f + "\r\n" for f in fields) + "\r\n").encode()


def http(c):
    c.settimeout(20)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = c.recv(4096)
        if not chunk:
            return
        data += chunk
    path = data.split(b" ")[1].decode("latin-1")
    record(data.split(b"\r\n")[0].decode("latin-1"))
    octet = "Content-Type: application/octet-stream"
    if path == "/split-status":
        c.sendall(b"HT")
        time.sleep(0.3)
        c.sendall(b"TP/1.0 200 OK\r\n" + b"Content-Type: application/octet-stream\r\nContent-Length: 5\r\n\r\nhello")
    elif path == "/huge-status":
        try:
            c.sendall(b"HTTP/1.0 200 " + b"a" * (10 * 1024 * 1024))
        except OSError:
            pass
    elif path == "/endless-chunked":
        c.sendall(b"HTTP/1.1 200 OK\r\n" + octet.encode() + b"\r\nTransfer-Encoding: chunked\r\n\r\n")
        forever(c, b"1000\r\n" + b"z" * 4096 + b"\r\n")
    elif path == "/endless-body":
        c.sendall(head("200 OK", octet))
        forever(c, b"z" * 65536)
    elif path == "/trickle":
        c.sendall(head("200 OK", octet))
        forever(c, b"t", 0.3)
    elif path == "/longer-body":
        c.sendall(head("200 OK", octet, "Content-Length: 5") + b"hello, and more that is no part of it")
        time.sleep(10)
    elif path == "/two-lengths":
        c.sendall(head("200 OK", octet, "Content-Length: 5", "Content-Length: 9") + b"hello, wo")
    elif path == "/bad-length":
        c.sendall(head("200 OK", octet, "Content-Length: 12abc") + b"hello, world")
    elif path == "/big-length":
        c.sendall(head("200 OK", octet, "Content-Length: 3000000000") + b"hello")
    elif path.startswith("/upper/"):
        port = c.getsockname()[1]
        c.sendall(head("302 Found", "Location: HTTP://127.0.0.1:%d/%s" % (port, path[len("/upper/"):])))
    elif path == "/loop":
        c.sendall(head("302 Found", "Location: /loop"))
    elif path == "/notes.txt":
        body = b"Plain notes, no presentation.\n" * 100
        c.sendall(head("200 OK", octet, "Content-Length: %d" % len(body)) + body)
    elif path == "/big-notes.txt":
        body = b"n" * (3 * 1024 * 1024)
        c.sendall(head("200 OK", octet, "Content-Length: %d" % len(body)))
        sent = 0
        try:
            for at in range(0, len(body), 65536):
                c.sendall(body[at:at + 65536])
                sent += len(body[at:at + 65536])
                time.sleep(0.02)
        finally:
            record("sent %d of /big-notes.txt" % sent)
    elif path == "/silent":
        c.settimeout(None)
        try:
            while c.recv(4096):
                pass
        except OSError:
            pass
    elif path == "/login":
        c.sendall(head("401 Unauthorized", 'WWW-Authenticate: Basic realm="notes"', "Content-Type: text/plain") + b"no")
    elif path.startswith("/to-gopher/"):
        c.sendall(head("302 Found", "Location: gopher://" + path[len("/to-gopher/"):]))
    elif path.startswith("/to-news/"):
        c.sendall(head("302 Found", "Location: news:" + path[len("/to-news/"):]))
    else:
        c.sendall(head("404 Not Found", "Content-Type: text/plain") + b"none")


GROUPS = {
    "comp.x": "211 20 2147483628 2147483647 comp.x",
    "comp.y": "211 5 -2147483648 2147483647 comp.y",
    "comp.big": "211 40 9223372036854775767 9223372036854775807 comp.big",
}


def nntp(c):
    f = c.makefile("rb")

    def say(t):
        c.sendall((t + "\r\n").encode())

    say("200 hostile news ready")
    while True:
        line = f.readline()
        if not line:
            break
        cmd = line.rstrip(b"\r\n").decode("latin-1")
        record(cmd)
        w = cmd.split(" ")
        if w[0] == "LIST":
            say("215 list follows")
            n = 0
            try:
                while True:
                    c.sendall(b"".join(b"group.%d A group that never ends\r\n" % (n + i) for i in range(1000)))
                    n += 1000
            except OSError:
                break
        elif w[0] == "GROUP":
            say(GROUPS.get(w[1], "411 no such group"))
        elif w[0] == "HEAD":
            n = w[1]
            say("221 %s <a%s@example.org> head" % (n, n))
            say("From: Poster %s <p@example.org>" % n)
            say("Subject: Item %s" % n)
            say(".")
        elif w[0] == "ARTICLE":
            say("220 0 <endless@example.org> article")
            say("Subject: a body line without end")
            say("")
            forever(c, b"x" * 65536)
            break
        elif w[0] == "QUIT":
            say("205 bye")
            break
        else:
            say("500 what")
    c.close()


def line(c):
    record("connected")
    got = c.makefile("rb").readline()
    if got:
        record(got.rstrip(b"\r\n").decode("latin-1"))
        c.sendall(b"+OK\r\n")


def ftp(c):
    c.sendall(b"220 ")
    forever(c, b"w" * 4096)


srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
if kind == "full":
    srv.listen(0)
    port = srv.getsockname()[1]
    queued = []
    for _ in range(3):
        q = socket.socket()
        q.setblocking(False)
        q.connect_ex(("127.0.0.1", port))
        queued.append(q)
    print(port, flush=True)
    threading.Event().wait()   # never accepts: holds the queue until killed
srv.listen(16)
print(srv.getsockname()[1], flush=True)
serve = {"http": http, "nntp": nntp, "ftp": ftp, "line": line}[kind]
while True:
    conn, _ = srv.accept()

    def run(conn=conn):
        try:
            serve(conn)
        except OSError:
            pass
        finally:
            conn.close()

    threading.Thread(target=run, daemon=True).start()
