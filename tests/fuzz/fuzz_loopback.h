// fuzz_loopback.h - a scripted server on the loopback interface for the
// fuzz targets of the network readers.  The fuzz input is a script of
// replies; the loaders connect to the server as to any other, so what is
// fuzzed is the real road: connect, the request, the reply reader.
//
// Script: parts separated by the line "@@" (the bytes "\n@@\n").  In each
// part "$PORT" becomes the server's port and "$PASV" the six numbers of
// its data port ("127,0,0,1,p1,p2"), so redirections and passive replies
// come back to it.  How the parts are served depends on the kind:
//   LB_PER_CONNECTION  connection k: the request is read (up to a blank
//                      line), part k is sent and the connection closed;
//   LB_PER_LINE        connection k: one request line, part k, closed;
//   LB_DIALOGUE        one connection: part 0 is the greeting, then one
//                      part for every command line received; the
//                      connection closes when the parts run out;
//   LB_FTP             as LB_DIALOGUE, except part 0 is what every data
//                      connection gets (the greeting is part 1); after a
//                      PORT command the server connects to the client's
//                      port on loopback and sends it.
// Nothing waits for long: in a dialogue the server ends the connection
// when the client says nothing for a tenth of a second (it then waits for
// more than the script gave), a request is awaited for a second at most,
// and the targets set the loaders' time-out to one second.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace lbfuzz {

enum Kind { LB_PER_CONNECTION, LB_PER_LINE, LB_DIALOGUE, LB_FTP };

inline std::vector<std::string> SplitParts(const uint8_t* data, size_t size) {
    std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = all.find("\n@@\n", start);
        if (at == std::string::npos) break;
        parts.push_back(all.substr(start, at - start));
        start = at + 4;
        if (parts.size() >= 64) break;
    }
    parts.push_back(all.substr(start));
    return parts;
}

inline int Listen(int* port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) std::abort();
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0) std::abort();
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return s;
}

// 1 when the socket has something to read within `ms`.
inline bool Readable(int s, int ms) {
    pollfd p{s, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

inline void SendAll(int s, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(s, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += (size_t)n;
    }
}

struct Server {
    int listener = -1, port = 0;
    int data_listener = -1, data_port = 0;
    Kind kind = LB_PER_CONNECTION;
    std::vector<std::string> parts;
    std::atomic<bool> done{false};
    std::thread thread;
    int wake[2] = {-1, -1};   // Stop writes a byte: no wait outlasts the script's run

    // Waits for `s` to be readable (or `more`, when not -1): 1 for s, 2
    // for more, 0 when the time ran out or Stop was called.
    int Wait(int s, int ms, int more = -1) {
        pollfd p[3] = {{s, POLLIN, 0}, {wake[0], POLLIN, 0}, {more, POLLIN, 0}};
        int n = ::poll(p, more >= 0 ? 3 : 2, ms);
        if (n <= 0 || done || (p[1].revents & POLLIN)) return 0;
        if (more >= 0 && (p[2].revents & POLLIN)) return 2;
        return (p[0].revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
    }

    // Reads until `end` arrives (or 16 KiB, the peer's close, a second of
    // silence): one request or command.
    bool ReadUntil(int s, const std::string& end) {
        std::string got;
        char buf[1024];
        while (got.size() < 16384) {
            if (Wait(s, 1000) != 1) return false;
            ssize_t n = ::recv(s, buf, sizeof buf, 0);
            if (n <= 0) return false;
            got.append(buf, (size_t)n);
            if (got.find(end) != std::string::npos) return true;
        }
        return true;
    }

    // Closes after the peer has read what was sent: our side of the
    // connection ends, the rest the peer sends is read and dropped (until
    // it closes, a quiet half second, or the end of the script's run).
    void Finish(int s) {
        ::shutdown(s, SHUT_WR);
        char buf[1024];
        while (Wait(s, 500) == 1)
            if (::recv(s, buf, sizeof buf, 0) <= 0) break;
        ::close(s);
    }

    std::string Fill(const std::string& part) const {
        std::string out = part;
        std::string pasv = "127,0,0,1," + std::to_string(data_port >> 8) + "," + std::to_string(data_port & 255);
        for (size_t at; (at = out.find("$PORT")) != std::string::npos;) out.replace(at, 5, std::to_string(port));
        for (size_t at; (at = out.find("$PASV")) != std::string::npos;) out.replace(at, 5, pasv);
        return out;
    }

    void ServeData() {
        int d = ::accept4(data_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (d < 0) return;
        // The client reads a data connection to its end before it reads
        // the reply that follows: the data is sent and the connection
        // closed at once.
        SendAll(d, Fill(parts[0]));
        ::close(d);
    }

    // Active mode: the server connects to the port the client named (on
    // loopback only, whatever the address says) and sends the data part.
    void Connect(const std::string& port_command) {
        int h[6];
        if (std::sscanf(port_command.c_str() + 5, "%d,%d,%d,%d,%d,%d", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) != 6)
            return;
        int d = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (d < 0) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)(((h[4] & 255) << 8) | (h[5] & 255)));
        if (::connect(d, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) SendAll(d, Fill(parts[0]));
        ::close(d);
    }

    void Dialogue(int c, size_t first) {
        SendAll(c, Fill(parts[first]));
        std::string line;
        size_t next = first + 1;
        char buf[512];
        while (next < parts.size() && !done) {
            // A client quiet for a tenth of a second waits for more than the
            // script gave (a reply without its line end): it ends here.
            int ready = Wait(c, 100, data_listener);
            if (ready == 0) break;
            if (ready == 2) {
                ServeData();
                continue;
            }
            ssize_t got = ::recv(c, buf, sizeof buf, 0);
            if (got <= 0) break;
            for (ssize_t i = 0; i < got && next < parts.size(); i++) {
                if (buf[i] != '\n') {
                    if (line.size() < 4096) line += buf[i];
                    continue;
                }
                if (std::getenv("KV_FUZZ_VERBOSE")) std::fprintf(stderr, "  command %s\n", line.c_str());
                if (kind == LB_FTP && line.compare(0, 5, "PORT ") == 0) Connect(line);
                line.clear();
                SendAll(c, Fill(parts[next++]));
            }
        }
        // A data connection the client opens after the last reply.
        if (data_listener >= 0 && Readable(data_listener, 0)) ServeData();
        Finish(c);
    }

    void Run() {
        size_t k = 0;
        while (!done) {
            if (Wait(listener, 1000) != 1) continue;
            int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            switch (kind) {
            case LB_PER_CONNECTION:
                ReadUntil(c, "\r\n\r\n");
                SendAll(c, Fill(k < parts.size() ? parts[k] : std::string()));
                k++;
                Finish(c);
                break;
            case LB_PER_LINE:
                ReadUntil(c, "\n");
                SendAll(c, Fill(k < parts.size() ? parts[k] : std::string()));
                k++;
                Finish(c);
                break;
            case LB_DIALOGUE:
                Dialogue(c, 0);
                break;
            case LB_FTP:
                if (parts.size() < 2) Finish(c);
                else Dialogue(c, 1);
                break;
            }
        }
    }

    // Starts serving the script; Stop ends the thread.
    void Start(Kind k, std::vector<std::string> script) {
        kind = k;
        parts = std::move(script);
        done = false;
        if (wake[0] < 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
        if (listener < 0) listener = Listen(&port);
        if (k == LB_FTP && data_listener < 0) data_listener = Listen(&data_port);
        thread = std::thread([this] { Run(); });
    }
    void Stop() {
        done = true;
        if (::write(wake[1], "x", 1) != 1) std::abort();
        thread.join();
        char drop[16];
        while (::read(wake[0], drop, sizeof drop) > 0) {}
        // Connections left in the queue belong to this script only.
        while (Readable(listener, 0)) {
            int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) break;
            ::close(c);
        }
        while (data_listener >= 0 && Readable(data_listener, 0)) {
            int c = ::accept4(data_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) break;
            ::close(c);
        }
    }
    std::string Url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port) + path;
    }
};

}  // namespace lbfuzz
