# A scripted NNTP server on loopback: two groups, a few articles, and an
# article whose texts carry markup.  Prints its port on the first line;
# records every command it receives in the file named by its argument.
import socket, sys, threading

log = open(sys.argv[1], "a") if len(sys.argv) > 1 else None
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(8)
print(srv.getsockname()[1], flush=True)

ARTICLE = [
    "From: ann@example.org (Ann Example)",
    "Newsgroups: alt.test,comp.misc",
    "Subject: Slides <b>bold</b> & more",
    "Date: 1 Jan 2026 10:00:00 GMT",
    "Message-ID: <one@example.org>",
    "References: <zero@example.org>",
    "",
    "See <zero@example.org> for the deck.",
    "..dot line",
    "<script>alert(1)</script> a < b",
]

def handle(c):
    f = c.makefile("rb")
    def say(t):
        c.sendall((t + "\r\n").encode())
    say("200 scripted news ready")
    while True:
        line = f.readline()
        if not line:
            break
        cmd = line.rstrip(b"\r\n").decode("latin-1")
        if log:
            log.write(cmd + "\n")
            log.flush()
        w = cmd.split(" ")
        if w[0] == "LIST":
            say("215 list follows")
            say("alt.test A group for tests <i>")
            say("comp.misc")
            say(".")
        elif w[0] == "GROUP":
            if w[1] == "alt.test":
                say("211 51 100 150 alt.test")
            elif w[1] == "one.article":
                say("211 1 7 7 one.article")
            else:
                say("411 no such group")
        elif w[0] == "HEAD":
            n = int(w[1])
            say("221 %d <a%d@example.org> head" % (n, n))
            say("From: Poster %d <p%d@example.org>" % (n, n))
            say("Subject: Item %d" % n)
            say("Message-ID: <a%d@example.org>" % n)
            say(".")
        elif w[0] == "ARTICLE":
            if w[1] == "<one@example.org>":
                say("220 0 <one@example.org> article")
                for l in ARTICLE:
                    say(l)
                say(".")
            else:
                say("430 no such article")
        elif w[0] == "QUIT":
            say("205 bye")
            break
        else:
            say("500 what")
    c.close()

while True:
    c, _ = srv.accept()
    threading.Thread(target=handle, args=(c,), daemon=True).start()
