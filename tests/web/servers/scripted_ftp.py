# A scripted FTP server on loopback for replies a real server does not
# give.  Usage: scripted_ftp.py MODE [LOG], where MODE is
#   other-host  PASV names another host (10.9.8.7): the client must still
#               connect to this server's own address
#   silent      after 150 the server never sends data nor a reply
#   log         every command is accepted, RETR sends the payload
#   pasv-530    PASV is answered "530 Not logged in."
#   pasv-dead   PASV names a port nothing listens on; PORT works
#   425-once    the first RETR is answered 150 and then 425 without data;
#               after PORT the file comes over the server's connection
#   dir         RETR is refused with 550 (every name is a folder); CWD,
#               SYST, PWD, LIST and NLST work
#   account     PASS is answered 332 (an account is needed), ACCT 230
#   cut         RETR sends the first 10 bytes, closes the data connection
#               and answers 426
#   cut-once    the first RETR is cut as above, the next ones are whole
#   trickle     RETR sends a byte every 50 ms; ABOR ends it with 426 and
#               226, as a server does for a transfer under way
# With LOG, every command received is recorded there, one per line.
# Prints its port on the first line of standard output.
import socket, sys, threading, time

mode = sys.argv[1]
log = open(sys.argv[2], "a") if len(sys.argv) > 2 else None
PAYLOAD = b"payload from the scripted server"
LISTING = (b"total 2\r\n"
           b"-rw-r--r--   1 ftp ftp  12 Jan  1  2020 talk.zeb\r\n"
           b"drwxr-xr-x   2 ftp ftp 512 Jan  1  2020 old\r\n")
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(8)
print(srv.getsockname()[1], flush=True)
retrs = [0]   # RETR commands seen over all connections

def dead_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p

def handle(c):
    f = c.makefile("rb")
    def say(text):
        c.sendall((text + "\r\n").encode())
    say("220-Scripted server\r\n220 ready")
    data = None      # the PASV listening socket
    port = None      # the client's address after PORT
    def open_data():
        if port:
            d = socket.create_connection(port)
            return d
        d, _ = data.accept()
        return d
    while True:
        line = f.readline()
        if not line:
            break
        cmd = line.rstrip(b"\r\n").decode("latin-1")
        if log:
            log.write(cmd + "\n")
            log.flush()
        word = cmd.split(" ")[0].upper()
        arg = cmd[len(word) + 1:]
        if word == "USER":
            say("331 password please")
        elif word == "PASS":
            say("332 account please" if mode == "account" else "230 logged in")
        elif word == "ACCT":
            say("230 logged in with an account")
        elif word == "TYPE":
            say("200 type set")
        elif word == "PASV":
            if mode == "pasv-530":
                say("530 Not logged in.")
                continue
            if mode == "pasv-dead":
                p = dead_port()
            else:
                data = socket.socket()
                data.bind(("127.0.0.1", 0))
                data.listen(1)
                p = data.getsockname()[1]
            host = "10,9,8,7" if mode == "other-host" else "127,0,0,1"
            say("227 Entering Passive Mode (%s,%d,%d)" % (host, p >> 8, p & 255))
        elif word == "PORT":
            n = [int(x) for x in arg.split(",")]
            port = ("%d.%d.%d.%d" % tuple(n[:4]), n[4] * 256 + n[5])
            say("200 PORT command successful")
        elif word == "RETR":
            retrs[0] += 1
            if mode == "silent":
                say("150 opening")
                continue
            if mode == "dir":
                say("550 %s: not a plain file." % arg)
                continue
            if mode == "425-once" and not port:
                say("150 opening")
                say("425 Can't open data connection.")
                continue
            say("150 opening")
            d = open_data()
            if mode == "trickle":
                stop = threading.Event()
                def trickle(d=d, stop=stop):
                    for i in range(400):
                        if stop.is_set():
                            break
                        try:
                            d.sendall(b"x")
                        except OSError:
                            break
                        time.sleep(0.05)
                    d.close()
                threading.Thread(target=trickle, daemon=True).start()
                continue
            if mode == "cut" or (mode == "cut-once" and retrs[0] == 1):
                d.sendall(PAYLOAD[:10])
                d.close()
                say("426 Connection closed; transfer aborted.")
                continue
            d.sendall(PAYLOAD)
            d.close()
            say("226 done")
        elif word == "CWD" and mode == "dir":
            say("250 CWD command successful")
        elif word == "SYST":
            say("215 UNIX Type: L8")
        elif word == "PWD":
            say('257 "/" is the current directory')
        elif word in ("LIST", "NLST") and mode == "dir":
            say("150 listing")
            d = open_data()
            d.sendall(LISTING if word == "LIST" else b"talk.zeb\r\nold\r\n")
            d.close()
            say("226 done")
        elif word == "ABOR" and mode == "trickle":
            stop.set()
            say("426 Transfer aborted.")
            say("226 ABOR command successful.")
        elif word == "QUIT":
            say("221 bye")
            break
        else:
            say("502 not implemented")
    c.close()

while True:
    c, _ = srv.accept()
    threading.Thread(target=handle, args=(c,), daemon=True).start()
