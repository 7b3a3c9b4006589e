# Scripted servers on loopback whose folder listings offer hostile names.
# Usage: hostile_listing.py ftp|http.  Prints its port on the first line
# of standard output and serves until killed.
#   ftp   a Unix long listing whose names hold "/", "../", control
#         characters, "." and "..", beside plain names, a folder and a link
#   http  an HTML folder page ("Index of") linking to plain files, a
#         folder, the parent, and to file:, javascript:, data:, ftp: and
#         https: addresses (some in mixed case or with a tab inside)
import socket, sys, threading

mode = sys.argv[1]
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(8)
print(srv.getsockname()[1], flush=True)

NAMES = [".", "..", "good.zeb", "../../../../tmp/x.zeb", "sub/inner.zeb", "bell\x07.zeb",
         "\x1b[2Jescape.zeb", "del\x7f.zeb", "/etc/passwd", "spaced name.zeb"]

def listing():
    lines = ["total 9"]
    for n in NAMES:
        lines.append("-rw-r--r-- 1 owner grp 12 Jan  2  2003 " + n)
    lines.append("drwxr-xr-x 2 owner grp 512 Jan  2  2003 talks")
    lines.append("lrwxrwxrwx 1 owner grp 7 Jan  2  2003 latest -> talks/one.zeb")
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")

PAGE = b"""<HTML><HEAD><TITLE>Index of /dir</TITLE></HEAD><BODY>
<A HREF="../">Parent Directory</A>
<A HREF="good.zeb">good.zeb</A>
<A HREF="talks/">talks/</A>
<A HREF="file:///etc/passwd">passwd</A>
<A HREF="FILE:///etc/shadow">shadow</A>
<A HREF="javascript:alert(1)">script</A>
<A HREF="JavaScript:alert(2)">script</A>
<A HREF="java\tscript:alert(3)">script</A>
<A HREF="data:text/html,<b>x</b>">data</A>
<A HREF="ftp://127.0.0.1/pub/">ftp</A>
<A HREF="https://127.0.0.1/x.zeb">secure</A>
<A HREF="http://127.0.0.1:1/same-scheme.zeb">same scheme</A>
</BODY></HTML>
"""

def ftp(c):
    f = c.makefile("rb")
    def say(text):
        c.sendall((text + "\r\n").encode())
    say("220 ready")
    data = None
    while True:
        line = f.readline()
        if not line:
            break
        word = line.rstrip(b"\r\n").decode("latin-1").split(" ")[0].upper()
        if word == "USER":
            say("331 password please")
        elif word == "PASS":
            say("230 logged in")
        elif word == "SYST":
            say("215 UNIX Type: L8")
        elif word == "PWD":
            say('257 "/" is the current directory')
        elif word in ("TYPE", "CWD"):
            say("200 ok")
        elif word == "PASV":
            data = socket.socket()
            data.bind(("127.0.0.1", 0))
            data.listen(1)
            p = data.getsockname()[1]
            say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (p >> 8, p & 255))
        elif word in ("LIST", "NLST"):
            say("150 listing")
            d, _ = data.accept()
            d.sendall(listing())
            d.close()
            say("226 done")
        elif word == "RETR":
            say("550 not a plain file")
        elif word == "QUIT":
            say("221 bye")
            break
        else:
            say("502 not implemented")
    c.close()

def http(c):
    got = b""
    while b"\r\n\r\n" not in got:
        chunk = c.recv(4096)
        if not chunk:
            break
        got += chunk
    c.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n" % len(PAGE) + PAGE)
    c.close()

while True:
    c, _ = srv.accept()
    threading.Thread(target=ftp if mode == "ftp" else http, args=(c,), daemon=True).start()
