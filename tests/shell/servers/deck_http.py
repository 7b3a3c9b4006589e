# Python's http.server on loopback serving ROOT, with presentations
# (".zeb") served as "application/x-zeb-kavalerion" as a site that offers
# them would.  "/cut.zeb" announces a whole presentation and sends only
# half of it before closing the connection; "/cut-unsized.zeb" sends the
# same half without a length, so that the end of the connection seems the
# end of the document.  "/upper/PATH" redirects to
# PATH on the same server by an address whose scheme is in capitals
# ("HTTP://"); "/loop" redirects to itself without end.  "/held/NAME" sends
# the first half of NAME and the rest only once a file "release" is in ROOT,
# so that a test holds the transfer as long as it needs.  Prints its port on
# the first line.  Usage: deck_http.py ROOT
import functools, http.server, os, sys, time

root = sys.argv[1]

class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map)
    extensions_map[".zeb"] = "application/x-zeb-kavalerion"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/upper/") or self.path == "/loop":
            port = self.server.server_address[1]
            where = "HTTP://127.0.0.1:%d/%s" % (port, self.path[len("/upper/"):]) if self.path != "/loop" else "/loop"
            self.send_response(302)
            self.send_header("Location", where)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == "/cut.zeb":
            with open(os.path.join(root, "talk.zeb"), "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/x-zeb-kavalerion")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if self.path == "/cut-unsized.zeb":
            with open(os.path.join(root, "talk.zeb"), "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/x-zeb-kavalerion")
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if self.path.startswith("/held/"):
            with open(os.path.join(root, self.path[len("/held/"):]), "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/x-zeb-kavalerion")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            while not os.path.exists(os.path.join(root, "release")):
                time.sleep(0.05)
            self.wfile.write(body[len(body) // 2:])
            self.wfile.flush()
            return
        super().do_GET()

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
print(server.server_address[1], flush=True)
server.serve_forever()
