// libFuzzer target: FTP listing lines (every server type, first and later
// lines), reply texts and listing dates, from arbitrary bytes.
#include "web/ht_ftp.h"
#include "web/ht_ftpdir.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int type = data[0] % 10;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    HTFTPControl con{};
    HTFTPData d{};
    d.ctrl = &con;
    size_t start = 0;
    int first = 1;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? text.size() + 1 : nl + 1;
        line = std::string(line.c_str());   // as the reader gives it: up to a NUL
        con.server_type = type;
        con.unsure_type = (uint8_t)(data[0] >> 7);
        HTFTPEntry e{};
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back(0);
        HTFTP_parse_line(&d, buf.data(), first, &e);
        HTFTPEntry_clear(&e);
        first = 0;
    }
    std::string z(text.c_str());
    std::free(HTFTP_welcome_text(z.c_str()));
    std::free(HTFTP_error_text(z.c_str()));
    std::vector<char> a(z.begin(), z.end());
    a.push_back(0);
    HTStrpTime(a.data());
    std::vector<char> b(z.begin(), z.end());
    b.push_back(0);
    HTStrpVMSTime(b.data());
    return 0;
}
