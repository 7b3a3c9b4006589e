// ft_import.cpp - the import road: pictures, EPS files, text files in a
// chosen encoding and link placeholders brought into the drawing being
// edited, through the tables that the engines and the shell register.
//
// Every importer leaves the stream where it found it when it declines.
// A file's path goes to the interpreter as data (never pasted into program
// text here); decoding never reads past the bytes it was given.
#include "document/ft_import.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/evt.h"
#include "core/ll2.h"
#include "core/status.h"
#include "kit/glx_tag.h"

namespace {
FtPostScriptHooks g_ps = {};
bool g_ps_set = false;
FtPictureHooks g_pic = {};
bool g_pic_set = false;
FtImportHost g_host = {};
bool g_host_set = false;

long file_size(FILE* f) {
    long pos = std::ftell(f);
    if (pos < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f);
    std::fseek(f, pos, SEEK_SET);
    return end;
}

Vrect* target() { return g_host_set && g_host.target_drawing ? g_host.target_drawing() : nullptr; }
void progress_begin(long bytes) {
    if (g_host_set && g_host.progress_begin) g_host.progress_begin(bytes);
}
bool progress_end() { return g_host_set && g_host.progress_end && g_host.progress_end() != 0; }
void modified() {
    if (g_host_set && g_host.mark_modified) g_host.mark_modified();
}
void notice(const char* tag) {
    if (g_host_set && g_host.notice) g_host.notice(tag);
}
void notice_detail(const char* tag, const char* detail) {
    if (g_host_set && g_host.notice_detail && detail && detail[0]) g_host.notice_detail(tag, detail);
    else notice(tag);
}

// ---- decoding ----------------------------------------------------------------------------
void append_8bit(std::u16string& out, const unsigned char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) out.push_back(glx_CharFromNative(b[i]));
}

// Converts through iconv to UTF-16 in host order; undecodable bytes become
// U+FFFD and are skipped one at a time.
void append_iconv(std::u16string& out, const char* from, const unsigned char* b, size_t n) {
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == iconv_t(-1)) {
        append_8bit(out, b, n);
        return;
    }
    // The descriptor is closed however the decoding ends (std::bad_alloc).
    struct Closer {
        iconv_t cd;
        ~Closer() { iconv_close(cd); }
    } closer{cd};
    std::vector<char> buf(n * 4 + 16);
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(b));
    size_t inleft = n;
    while (inleft > 0) {
        char* o = buf.data();
        size_t oleft = buf.size();
        size_t r = iconv(cd, &in, &inleft, &o, &oleft);
        size_t produced = buf.size() - oleft;
        for (size_t i = 0; i + 1 < produced; i += 2)
            out.push_back(char16_t(static_cast<unsigned char>(buf[i]) | (static_cast<unsigned char>(buf[i + 1]) << 8)));
        if (r == size_t(-1)) {
            if (errno == E2BIG) continue;
            out.push_back(u'\uFFFD');   // a bad or cut sequence: skip one byte
            ++in;
            --inleft;
        }
    }
}

void append_jisx0201(std::u16string& out, const unsigned char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned c = b[i];
        if (c == 0x5C) out.push_back(u'\u00A5');
        else if (c == 0x7E) out.push_back(u'\u203E');
        else if (c < 0x80) out.push_back(char16_t(c));
        else if (c >= 0xA1 && c <= 0xDF) out.push_back(char16_t(0xFF61 + (c - 0xA1)));
        else out.push_back(u'\uFFFD');
    }
}

// JIS X 0208 and 0212 codes are EUC-JP codes without their high bits.
void append_jis_double(std::u16string& out, const unsigned char* b, size_t n, bool x0212) {
    std::vector<unsigned char> euc;
    for (size_t i = 0; i + 1 < n; i += 2) {
        if (x0212) euc.push_back(0x8F);
        euc.push_back(b[i] | 0x80);
        euc.push_back(b[i + 1] | 0x80);
    }
    append_iconv(out, "EUC-JP", euc.data(), euc.size());
}

void append_iso2022jp(std::u16string& out, const unsigned char* b, size_t n) {
    int mode = 0;   // 0 ASCII, 1 JIS X 0201, 2 JIS X 0208
    size_t seg = 0;
    auto flush = [&](size_t end) {
        if (end <= seg) return;
        if (mode == 0) append_8bit(out, b + seg, end - seg);
        else if (mode == 1) append_jisx0201(out, b + seg, end - seg);
        else append_jis_double(out, b + seg, end - seg, false);
    };
    size_t i = 0;
    while (i < n) {
        if (b[i] == 0x1B && i + 2 < n) {
            int next = -1;
            if (b[i + 1] == '(' && b[i + 2] == 'B') next = 0;
            else if (b[i + 1] == '(' && b[i + 2] == 'J') next = 1;
            else if (b[i + 1] == '$' && (b[i + 2] == 'B' || b[i + 2] == '@')) next = 2;
            if (next >= 0) {
                flush(i);
                mode = next;
                i += 3;
                seg = i;
                continue;
            }
        }
        ++i;
    }
    flush(n);
}

struct EncodingName {
    const char* name;
    int code;
};
const EncodingName kEncodings[] = {
    {"ascii", FT_ENC_ASCII}, {"unicode", FT_ENC_UNICODE}, {"sjis", FT_ENC_SJIS},
    {"jisx0201", FT_ENC_JISX0201}, {"jisx0208", FT_ENC_JISX0208}, {"jisx0212", FT_ENC_JISX0212},
    {"jeuc", FT_ENC_JEUC}, {"iso2022jp", FT_ENC_ISO2022JP}, {nullptr, 0},
};
}  // namespace

void ft_SetPostScriptHooks(const FtPostScriptHooks* hooks) {
    g_ps_set = hooks != nullptr;
    g_ps = hooks ? *hooks : FtPostScriptHooks{};
}
void ft_SetPictureHooks(const FtPictureHooks* hooks) {
    g_pic_set = hooks != nullptr;
    g_pic = hooks ? *hooks : FtPictureHooks{};
}
void ft_SetImportHost(const FtImportHost* host) {
    g_host_set = host != nullptr;
    g_host = host ? *host : FtImportHost{};
}

int ft_ImportEncodingCode(const char* name) {
    if (!name) return 0;
    for (const EncodingName* e = kEncodings; e->name; ++e)
        if (strcasecmp(e->name, name) == 0) return e->code;
    return 0;
}

GlxChar* ft_DecodeImportText(const unsigned char* bytes, size_t n, int code) try {
    std::u16string out;
    switch (code) {
    case FT_ENC_UNICODE:
        for (size_t i = 0; i + 1 < n; i += 2) {
            char16_t c;
            std::memcpy(&c, bytes + i, 2);
            out.push_back(c);
        }
        break;
    case FT_ENC_SJIS: append_iconv(out, "SHIFT_JIS", bytes, n); break;
    case FT_ENC_JISX0201: append_jisx0201(out, bytes, n); break;
    case FT_ENC_JISX0208: append_jis_double(out, bytes, n, false); break;
    case FT_ENC_JISX0212: append_jis_double(out, bytes, n, true); break;
    case FT_ENC_JEUC: append_iconv(out, "EUC-JP", bytes, n); break;
    case FT_ENC_ISO2022JP: append_iso2022jp(out, bytes, n); break;
    default: append_8bit(out, bytes, n); break;
    }
    return glx_StringTryCreate(reinterpret_cast<const GlxChar*>(out.data()), out.size());
} catch (const std::bad_alloc&) {
    return nullptr;
}

int ft_IsTextFile(FILE* stream, long count) {
    long pos = std::ftell(stream);
    int result = 1;
    std::vector<unsigned char> block(50000);
    while (count > 0) {
        size_t want = size_t(count < 50000 ? count : 50000);
        size_t got = std::fread(block.data(), 1, want, stream);
        if (got == 0) break;
        for (size_t i = got; i-- > 0;) {
            GlxChar c = glx_CharFromNative(block[i]);
            if (!(glx_CharIsAlpha(c) || glx_CharIsDigit(c) || glx_CharIsPunct(c) || glx_CharIsSpace(c))) {
                result = 0;
                break;
            }
        }
        if (!result) break;
        count -= long(got);
    }
    std::fseek(stream, pos, SEEK_SET);
    return result;
}

namespace {
// A UTF-16 unit that plain text holds: not a control character other than
// white space, not a non-character.
bool text_unit(unsigned u) {
    if (u < 0x20) return u == '\t' || u == '\n' || u == '\r' || u == 0x0B || u == 0x0C || u == 0x1B;
    return u != 0x7F && u != 0xFFFE && u != 0xFFFF;
}

bool reads_as_utf16(const unsigned char* b, size_t n, bool big_endian) {
    if (n % 2) return false;
    for (size_t i = 0; i < n; i += 2) {
        unsigned u = big_endian ? (b[i] << 8 | b[i + 1]) : (b[i] | b[i + 1] << 8);
        if (u >= 0xD800 && u <= 0xDBFF) {   // a high surrogate needs its low one
            if (i + 3 >= n) return false;
            unsigned l = big_endian ? (b[i + 2] << 8 | b[i + 3]) : (b[i + 2] | b[i + 3] << 8);
            if (l < 0xDC00 || l > 0xDFFF) return false;
            i += 2;
            continue;
        }
        if ((u >= 0xDC00 && u <= 0xDFFF) || !text_unit(u)) return false;
    }
    return true;
}
}  // namespace

int ft_ReadsAsText(const unsigned char* b, size_t n) {
    if (!b) return 0;
    // Byte encodings (ASCII, the ISO and Japanese ones with their escape
    // sequences, UTF-8): no control bytes but white space and escape.
    bool bytes_ok = true;
    for (size_t i = 0; i < n && bytes_ok; ++i) bytes_ok = b[i] >= 0x20 ? b[i] != 0x7F : text_unit(b[i]);
    if (bytes_ok) return 1;
    // UTF-16 either way round (the "unicode" encoding), with or without a
    // byte-order mark.
    return reads_as_utf16(b, n, false) || reads_as_utf16(b, n, true) ? 1 : 0;
}

// ---- importers ---------------------------------------------------------------------------
int ft_ImportPicture(FILE* stream, const char* path) {
    Vrect* v = target();
    if (!v || !g_pic_set || !g_pic.read_picture || !g_pic.place_picture) return -1;
    long pos = std::ftell(stream);
    long size = file_size(stream);
    progress_begin(size - pos);
    void* picture = g_pic.read_picture(path, pos);
    bool stopped = progress_end();
    if (stopped) {
        if (picture && g_pic.free_picture) g_pic.free_picture(picture);
        return 0;
    }
    if (!picture) {
        std::fseek(stream, pos, SEEK_SET);
        // A picture the reader knows but cannot read (damaged, too large)
        // is said once, and goes to no other importer.
        const char* why = g_pic.why_unreadable ? g_pic.why_unreadable(path, pos) : nullptr;
        if (!why) return -1;
        notice(why);
        return 0;
    }
    if (g_pic.place_picture(v, picture) != 0) {
        if (g_pic.free_picture) g_pic.free_picture(picture);
        std::fseek(stream, pos, SEEK_SET);
        return -1;
    }
    modified();
    return 0;
}

int ft_ImportImage(FILE* stream, const char* path, const char* command) {
    void* picture = nullptr;
    if (g_pic_set && g_pic.read_picture && stream && path) {
        long pos = std::ftell(stream);
        picture = g_pic.read_picture(path, pos < 0 ? 0 : pos);
    }
    if (!picture) return 0;
    EventRecord e{};
    e.category = 18;
    e.code = 0;
    e.subject = const_cast<GlxTagRec*>(glx_InternTag(command && command[0] ? command : nullptr));
    e.context = picture;
    evt_broadcast(&e);
    if (g_pic.free_picture) g_pic.free_picture(picture);
    return 1;
}

int ft_ImportEps(FILE* stream, const char* path) {
    Vrect* v = target();
    if (!v || !g_ps_set || !g_ps.run_file || !g_ps.place_objects || !g_ps.discard_objects) return -1;
    long pos = std::ftell(stream);
    long size = file_size(stream);
    // Only a file that says it is PostScript is run as a program: "%!", or
    // the binary header of an EPS file with a preview.
    unsigned char magic[4] = {0, 0, 0, 0};
    size_t got = std::fread(magic, 1, 4, stream);
    std::fseek(stream, pos, SEEK_SET);
    bool text_ps = got >= 2 && magic[0] == '%' && magic[1] == '!';
    bool binary_eps = got == 4 && magic[0] == 0xC5 && magic[1] == 0xD0 && magic[2] == 0xD3 && magic[3] == 0xC6;
    if (!text_ps && !binary_eps) return -1;
    double h = g_host.page_height ? g_host.page_height() : 792.0;
    const float base[6] = {1, 0, 0, -1, 0, float(h)};
    progress_begin(size - pos);
    int error = 0;
    Ll2List* objects = g_ps.run_file(path, base, &error);
    bool stopped = progress_end();
    bool limit = error && g_ps.error_is_limit && g_ps.error_is_limit(error);
    if (limit) {
        // A file that ran into a limit is refused as a whole.
        if (objects) g_ps.discard_objects(objects);
        std::fseek(stream, pos, SEEK_SET);
        if (!stopped) notice("IMPORT1003");
        return 0;
    }
    bool empty = !objects || objects->count == 0;
    if (empty) {
        // A file that says it is PostScript and draws nothing (an error,
        // or no marks) is said once: it is not offered as text or a link.
        if (objects) g_ps.discard_objects(objects);
        std::fseek(stream, pos, SEEK_SET);
        if (!stopped) notice("IMPORT1006");
        return 0;
    }
    if (stopped) {
        g_ps.discard_objects(objects);
        std::fseek(stream, pos, SEEK_SET);
        return 0;
    }
    // What ended the run early, asked while the run is the last one.
    char detail[128] = {0};
    const char* said = g_ps.run_notice ? g_ps.run_notice(detail, sizeof detail) : nullptr;
    if (g_ps.place_objects(v, objects) != 0) {
        std::fseek(stream, pos, SEEK_SET);
        return -1;
    }
    if (g_host.placed) g_host.placed(v);
    modified();
    // The shapes drawn before an error or the end of the first page are
    // kept; one notice says what was left out.
    if (said) notice_detail(said, detail);
    return 0;
}

int ft_ImportText(FILE* stream, const char* /*path*/) {
    Vrect* v = target();
    if (!v || !g_host.add_text || !g_host.confirm_encoding) return -1;
    long pos = std::ftell(stream);
    long size = file_size(stream);
    if (pos < 0 || size < 0 || size - pos > FT_IMPORT_TEXT_MAX) return -1;
    // Only a file that reads as text is offered as text.
    {
        std::vector<unsigned char> head(size_t(size - pos));
        size_t n = head.empty() ? 0 : std::fread(head.data(), 1, head.size(), stream);
        std::fseek(stream, pos, SEEK_SET);
        if (n != head.size() || !ft_ReadsAsText(head.data(), n)) return -1;
    }
    char name[64] = {0};
    // Without an encoding chosen the file is not taken as text: the next
    // importer (the link placeholder) is offered.
    if (g_host.confirm_encoding(name, sizeof name) != 1) return -1;
    name[sizeof name - 1] = 0;
    int code = ft_ImportEncodingCode(name);
    size_t want = size_t(size - pos);
    std::vector<unsigned char> bytes(want);
    progress_begin(long(want));
    size_t got = 0;
    while (got < want) {
        size_t piece = want - got < 10000 ? want - got : 10000;
        size_t n = std::fread(bytes.data() + got, 1, piece, stream);
        if (n == 0) break;
        got += n;
    }
    GlxChar* text = ft_DecodeImportText(bytes.data(), got, code);
    if (progress_end() || !text) {
        if (!text) {
            std::fseek(stream, pos, SEEK_SET);
            return QXDR_ERR_NOMEM;
        }
        glx_StringFree(text);
        return 0;
    }
    size_t len = glx_StringLength(text);
    if (len > 0 && text[len - 1] == u'\n') text[len - 1] = 0;
    if (g_host.add_text(v, text) == 0) modified();
    glx_StringFree(text);
    return 0;
}

int ft_ImportAsLink(FILE* /*stream*/, const char* path) {
    if (!g_host_set) return -1;   // nobody to ask: the open reports the failure
    Vrect* v = target();
    if (!v) {
        notice("IMPORT1002");
        return 0;
    }
    if (!g_host.ask || !g_host.add_link) return -1;
    // Only a plain "yes" imports.  "No" declines (the open reports that no
    // importer took the file); "cancel" and closing the question stop the
    // import without an error, like a stopped progress.
    int answer = g_host.ask("IMPORT1001");
    if (answer == 2) return -1;
    if (answer != 1) return 0;
    if (g_host.add_link(v, path) != 0) return -1;
    modified();
    return 0;
}

int ft_ImportFile(FILE* stream, const char* path) {
    if (!stream || !path) return -1;
    if (ft_ImportPicture(stream, path) == 0) return 0;
    if (ft_ImportEps(stream, path) == 0) return 0;
    int st = ft_ImportText(stream, path);
    if (st == 0 || st == QXDR_ERR_NOMEM) return st;
    return ft_ImportAsLink(stream, path);
}
