# A real FTP server (pyftpdlib) on loopback for the FTP loader's tests.
# Usage: ftp_server.py ROOT [--no-pasv]
# Anonymous users read ROOT/pub; "alice" with password "s3cret" reads
# all of ROOT.  With --no-pasv, PASV is refused so that clients
# fall back to PORT (active mode).  Prints its port on the first line.
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.CRITICAL)
root = sys.argv[1]
auth = DummyAuthorizer()
auth.add_anonymous(root + "/pub")
auth.add_user("alice", "s3cret", root, perm="elr")

class Handler(FTPHandler):
    # A refused login is answered at once (the clients' time-outs in the
    # tests are shorter than the usual three seconds' delay).
    auth_failed_timeout = 0

if "--no-pasv" in sys.argv:
    def refuse(self, line):
        self.respond("500 PASV not understood.")
    Handler.ftp_PASV = refuse
    Handler.ftp_EPSV = refuse
Handler.authorizer = auth
Handler.banner = "Test server ready."
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
