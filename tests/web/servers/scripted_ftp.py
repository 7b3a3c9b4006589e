# A scripted FTP server on loopback for replies a real server does not
# give.  Usage: scripted_ftp.py MODE, where MODE is
#   other-host  PASV names another host (10.9.8.7): the client must still
#               connect to this server's own address
#   silent      after 150 the server never sends data nor a reply
#   log         records every command it receives (one per line) in the
#               file named by the second argument
# Prints its port on the first line of standard output.
import socket, sys, threading

mode = sys.argv[1]
log = open(sys.argv[2], "a") if len(sys.argv) > 2 else None
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(8)
print(srv.getsockname()[1], flush=True)

def handle(c):
    f = c.makefile("rb")
    def say(text):
        c.sendall((text + "\r\n").encode())
    say("220-Scripted server\r\n220 ready")
    data = None
    while True:
        line = f.readline()
        if not line:
            break
        cmd = line.rstrip(b"\r\n").decode("latin-1")
        if log:
            log.write(cmd + "\n")
            log.flush()
        word = cmd.split(" ")[0].upper()
        if word == "USER":
            say("331 password please")
        elif word == "PASS":
            say("230 logged in")
        elif word == "TYPE":
            say("200 type set")
        elif word == "PASV":
            data = socket.socket()
            data.bind(("127.0.0.1", 0))
            data.listen(1)
            p = data.getsockname()[1]
            say("227 Entering Passive Mode (10,9,8,7,%d,%d)" % (p >> 8, p & 255))
        elif word == "RETR":
            if mode == "silent":
                say("150 opening")
                continue
            say("150 opening")
            d, _ = data.accept()
            d.sendall(b"payload from the scripted server")
            d.close()
            say("226 done")
        elif word == "QUIT":
            say("221 bye")
            break
        else:
            say("502 not implemented")
    c.close()

while True:
    c, _ = srv.accept()
    threading.Thread(target=handle, args=(c,), daemon=True).start()
