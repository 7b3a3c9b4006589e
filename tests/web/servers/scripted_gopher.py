# A scripted gopher server on loopback: a menu, a text and a binary file.
# Prints its port on the first line of standard output.
import socket, sys, threading

srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(8)
port = srv.getsockname()[1]
print(port, flush=True)

def handle(c):
    f = c.makefile("rb")
    sel = f.readline().rstrip(b"\r\n")
    if sel == b"":
        c.sendall(("iWelcome <home>\tfake\t(NULL)\t0\r\n"
                   "0About this server\tabout.txt\t127.0.0.1\t%d\r\n"
                   "9A deck\tdecks/one.zeb\t127.0.0.1\t%d\r\n"
                   "1Sub & more\tsub dir\t127.0.0.1\t%d\r\n"
                   "8A session\tx\t127.0.0.1\t23\r\n"
                   ".\r\n" % (port, port, port)).encode())
    elif sel == b"about.txt":
        c.sendall(b"line one\r\nline two\r\n")
    elif sel == b"decks/one.zeb":
        c.sendall(bytes(range(256)) + b"\r\n\r")
    elif sel == b"cut":
        c.sendall(b"0x\tx\t127.0.0.1\t70\r\n")
    c.close()

while True:
    c, _ = srv.accept()
    threading.Thread(target=handle, args=(c,), daemon=True).start()
