// ps_filter.cpp - the decoding filters of `filter`: ASCIIHexDecode,
// ASCII85Decode, RunLengthDecode, LZWDecode, FlateDecode, SubFileDecode,
// and DCTDecode and CCITTFaxDecode as far as the import needs them.
//
// A filter reads its data source to the data's end when it is made and
// gives a file that reads the decoded bytes from memory: the import draws
// no images, and what it needs of image data is that the source is read
// exactly as far as the data goes, so that the program goes on after it.
// Sources are files the program already holds (currentfile, or a filter's
// file), strings, and procedures (the prologue's _filterproc gathers a
// procedure's strings first): a filter never opens anything by name.
//
// Invariants: the decoded bytes of one filter are at most kMaxDecoded
// (limitcheck beyond, so a small stream cannot claim unbounded memory); a
// damaged stream ends with ioerror; encoding filters are refused
// (undefined), so the notice names `filter` as what the file needs.
// DCTDecode gives the JPEG stream itself (from its start to its end
// marker), not pixels; CCITTFaxDecode takes a string's or another filter's
// bytes as they are and refuses currentfile (its end is known only by
// decoding it).
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "psinterp/ps_core.h"

#define NEED(n) \
    if (p->otop < uint32_t(n)) return ps_OpError(p, PSERR_STACKUNDERFLOW)
#define FAIL(code) return ps_OpError(p, code)

namespace {
constexpr size_t kMaxDecoded = size_t(64) << 20;

// The bytes of a source, one at a time: a file's stream or a string.
struct Source {
    PsStream* stream = nullptr;
    const unsigned char* data = nullptr;
    size_t len = 0, pos = 0;
    int get() {
        if (stream) return ps_ReadChar(stream);
        return pos < len ? data[pos++] : -1;
    }
    void unget(int c) {
        if (c < 0) return;
        if (stream) ps_UnreadChar(stream, c);
        else if (pos > 0) pos--;
    }
    bool is_memory() const { return !stream || stream->mem; }
};

struct Out {
    std::string bytes;
    bool over = false;
    bool put(unsigned char c) {
        if (bytes.size() >= kMaxDecoded) {
            over = true;
            return false;
        }
        bytes.push_back(char(c));
        return true;
    }
};

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each decoder: 0, PSERR_IOERROR for damaged data, PSERR_LIMITCHECK past
// the bound.
int ascii_hex(Source& in, Out& out) {
    int hi = -1;
    for (;;) {
        int c = in.get();
        if (c < 0 || c == '>') break;
        if (is_space(c)) continue;
        int v = hex_value(c);
        if (v < 0) return PSERR_IOERROR;
        if (hi < 0) {
            hi = v;
        } else {
            if (!out.put(uint8_t(hi << 4 | v))) return PSERR_LIMITCHECK;
            hi = -1;
        }
    }
    if (hi >= 0 && !out.put(uint8_t(hi << 4))) return PSERR_LIMITCHECK;
    return 0;
}

int ascii85(Source& in, Out& out) {
    uint32_t group[5];
    int n = 0;
    bool first = true;
    for (;;) {
        int c = in.get();
        if (c < 0) break;
        if (is_space(c)) continue;
        if (first && c == '<') {   // an optional "<~" before the data
            int d = in.get();
            if (d != '~') return PSERR_IOERROR;
            first = false;
            continue;
        }
        first = false;
        if (c == '~') {
            int d = in.get();
            while (is_space(d)) d = in.get();
            if (d != '>') return PSERR_IOERROR;
            break;
        }
        if (c == 'z' && n == 0) {
            for (int k = 0; k < 4; k++)
                if (!out.put(0)) return PSERR_LIMITCHECK;
            continue;
        }
        if (c < '!' || c > 'u') return PSERR_IOERROR;
        group[n++] = uint32_t(c - '!');
        if (n == 5) {
            uint64_t v = 0;
            for (int k = 0; k < 5; k++) v = v * 85 + group[k];
            if (v > UINT32_MAX) return PSERR_IOERROR;
            for (int k = 3; k >= 0; k--)
                if (!out.put(uint8_t(v >> (8 * k)))) return PSERR_LIMITCHECK;
            n = 0;
        }
    }
    if (n == 1) return PSERR_IOERROR;
    if (n > 1) {
        uint64_t v = 0;
        for (int k = 0; k < 5; k++) v = v * 85 + (k < n ? group[k] : 84);
        if (v > UINT32_MAX) return PSERR_IOERROR;
        for (int k = 0; k < n - 1; k++)
            if (!out.put(uint8_t(v >> (8 * (3 - k))))) return PSERR_LIMITCHECK;
    }
    return 0;
}

int run_length(Source& in, Out& out) {
    for (;;) {
        int n = in.get();
        if (n < 0 || n == 128) break;
        if (n < 128) {
            for (int k = 0; k <= n; k++) {
                int c = in.get();
                if (c < 0) return 0;   // data cut short: what there is
                if (!out.put(uint8_t(c))) return PSERR_LIMITCHECK;
            }
        } else {
            int c = in.get();
            if (c < 0) return 0;
            for (int k = 0; k < 257 - n; k++)
                if (!out.put(uint8_t(c))) return PSERR_LIMITCHECK;
        }
    }
    return 0;
}

// PostScript's LZW: codes packed most significant bit first, 9 to 12 bits,
// 256 clears and 257 ends; with early change (the default) a code widens
// one code sooner.
int lzw(Source& in, Out& out, int early) {
    struct Entry { int prefix; uint8_t last; uint16_t len; };
    static thread_local Entry table[4096];
    for (int i = 0; i < 256; i++) table[i] = Entry{-1, uint8_t(i), 1};
    uint32_t bitbuf = 0;
    int bits = 0, width = 9, next = 258, prev = -1;
    std::string scratch;
    auto emit = [&](int code, uint8_t* first) -> bool {
        size_t len = table[code].len;
        scratch.resize(len);
        for (int c = code, k = int(len) - 1; k >= 0; k--, c = table[c].prefix) scratch[size_t(k)] = char(table[c].last);
        *first = uint8_t(scratch[0]);
        for (char ch : scratch)
            if (!out.put(uint8_t(ch))) return false;
        return true;
    };
    for (;;) {
        while (bits < width) {
            int c = in.get();
            if (c < 0) return 0;
            bitbuf = bitbuf << 8 | uint32_t(c);
            bits += 8;
        }
        int code = int((bitbuf >> (bits - width)) & ((1u << width) - 1));
        bits -= width;
        if (code == 256) {
            width = 9;
            next = 258;
            prev = -1;
            continue;
        }
        if (code == 257) return 0;
        uint8_t first = 0;
        if (prev < 0) {
            if (code > 255) return PSERR_IOERROR;
            if (!emit(code, &first)) return PSERR_LIMITCHECK;
            prev = code;
            continue;
        }
        if (code < next) {
            if (!emit(code, &first)) return PSERR_LIMITCHECK;
        } else if (code == next) {
            uint8_t f = 0;
            if (!emit(prev, &f) || !out.put(f)) return PSERR_LIMITCHECK;
            first = f;
        } else {
            return PSERR_IOERROR;
        }
        if (next < 4096 && table[prev].len < 4095) {
            table[next] = Entry{prev, first, uint16_t(table[prev].len + 1)};
            next++;
        }
        prev = code;
        if (next + early >= (1 << width) && width < 12) width++;
    }
}

int flate(Source& in, Out& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return PSERR_VMERROR;
    unsigned char buf[16384];
    unsigned char byte;
    int rc = Z_OK;
    int result = 0;
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0) {
            // One byte at a time from a file, so that nothing after the
            // stream's end is taken from it; a string is given whole.
            if (in.is_memory() && !in.stream) {
                if (in.pos >= in.len) break;
                z.next_in = const_cast<unsigned char*>(in.data + in.pos);
                z.avail_in = uInt(std::min<size_t>(in.len - in.pos, 1u << 20));
                in.pos += z.avail_in;
            } else {
                int c = in.get();
                if (c < 0) break;
                byte = uint8_t(c);
                z.next_in = &byte;
                z.avail_in = 1;
            }
        }
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            result = PSERR_IOERROR;
            break;
        }
        size_t got = sizeof buf - z.avail_out;
        if (out.bytes.size() + got > kMaxDecoded) {
            result = PSERR_LIMITCHECK;
            break;
        }
        out.bytes.append(reinterpret_cast<char*>(buf), got);
    }
    inflateEnd(&z);
    return result;
}

// A JPEG stream from its start marker to its end marker: the segments
// with lengths are stepped over, the coded data is scanned for a marker.
int dct(Source& in, Out& out) {
    auto byte = [&](int* c) {
        *c = in.get();
        return *c >= 0 && out.put(uint8_t(*c));
    };
    int c = 0, d = 0;
    if (!byte(&c) || !byte(&d) || c != 0xFF || d != 0xD8) return out.over ? PSERR_LIMITCHECK : PSERR_IOERROR;
    bool coded = false;   // inside entropy-coded data (after a start of scan)
    for (;;) {
        if (!byte(&c)) return out.over ? PSERR_LIMITCHECK : PSERR_IOERROR;
        if (c != 0xFF) {
            if (!coded) return PSERR_IOERROR;
            continue;
        }
        do {
            if (!byte(&d)) return out.over ? PSERR_LIMITCHECK : PSERR_IOERROR;
        } while (d == 0xFF);
        if (d == 0x00 || (d >= 0xD0 && d <= 0xD7)) continue;   // a stuffed byte or a restart
        if (d == 0xD9) return 0;                               // the end
        coded = false;
        int h = 0, l = 0;
        if (!byte(&h) || !byte(&l)) return out.over ? PSERR_LIMITCHECK : PSERR_IOERROR;
        int len = h << 8 | l;
        if (len < 2) return PSERR_IOERROR;
        for (int k = 0; k < len - 2; k++)
            if (!byte(&c)) return out.over ? PSERR_LIMITCHECK : PSERR_IOERROR;
        if (d == 0xDA) coded = true;
    }
}

// The bytes up to the count+1st end string (which is read, and left out
// of the data); an empty end string reads to the source's end.
int sub_file(Source& in, Out& out, int32_t count, const std::string& eod) {
    // Without an end string the count is of bytes (none: to the source's end).
    if (eod.empty()) {
        for (int c; (count == 0 || int32_t(out.bytes.size()) < count) && (c = in.get()) >= 0;)
            if (!out.put(uint8_t(c))) return PSERR_LIMITCHECK;
        return 0;
    }
    std::string window;
    for (;;) {
        int c = in.get();
        if (c < 0) break;
        if (!out.put(uint8_t(c))) return PSERR_LIMITCHECK;
        if (out.bytes.size() >= eod.size() && out.bytes.compare(out.bytes.size() - eod.size(), eod.size(), eod) == 0) {
            if (count-- == 0) {
                out.bytes.resize(out.bytes.size() - eod.size());
                break;
            }
        }
    }
    return 0;
}

const char* const kDecoders[] = {"ASCIIHexDecode", "ASCII85Decode", "RunLengthDecode", "LZWDecode",
                                 "FlateDecode",    "DCTDecode",     "CCITTFaxDecode",  "SubFileDecode"};

bool is_filter_file(const PsObject& f) {
    const char* name = static_cast<PsFileBody*>(f.b.body)->name;
    if (!name) return false;
    for (const char* d : kDecoders)
        if (std::strcmp(d, name) == 0) return true;
    return false;
}

const PsObject* dict_entry(const PsObject& dict, const char* key) {
    PsObject k = ps_MakeName(key, false);
    return ps_DictLookup(&dict, &k);
}

// source [parameters] /Name filter → file
int op_filter(PsProcess* p) {
    NEED(2);
    const PsObject& name = ps_Top(p);
    if (ps_Type(name) != PS_NAME) FAIL(PSERR_TYPECHECK);
    std::string filter = name.v.name ? name.v.name : "";
    enum { HEX, A85, RLE, LZW, FLATE, DCT, FAX, SUB } kind;
    if (filter == "ASCIIHexDecode") kind = HEX;
    else if (filter == "ASCII85Decode") kind = A85;
    else if (filter == "RunLengthDecode") kind = RLE;
    else if (filter == "LZWDecode") kind = LZW;
    else if (filter == "FlateDecode") kind = FLATE;
    else if (filter == "DCTDecode") kind = DCT;
    else if (filter == "CCITTFaxDecode") kind = FAX;
    else if (filter == "SubFileDecode") kind = SUB;
    else FAIL(PSERR_UNDEFINED);   // encoding filters, and the ones not built
    // The operands under the name: SubFileDecode's count and string, or
    // an optional parameter dictionary.
    uint32_t at = 1;
    int32_t count = 0;
    std::string eod;
    int early = 1;
    if (kind == SUB) {
        NEED(4);
        const PsObject &c = ps_Top(p, 2), &s = ps_Top(p, 1);
        if (ps_Type(c) != PS_INTEGER || ps_Type(s) != PS_STRING) FAIL(PSERR_TYPECHECK);
        if (c.v.i < 0) FAIL(PSERR_RANGECHECK);
        count = c.v.i;
        eod.assign(reinterpret_cast<const char*>(ps_StringData(const_cast<PsObject*>(&s))), ps_Len(s));
        at = 3;
    } else if (p->otop >= 3 && ps_IsDictLike(ps_Top(p, 1))) {
        if (const PsObject* e = dict_entry(ps_Top(p, 1), "EarlyChange"); e && ps_Type(*e) == PS_INTEGER)
            early = e->v.i ? 1 : 0;
        at = 2;
    }
    const PsObject& src = ps_Top(p, at);
    Source in;
    if (ps_Type(src) == PS_STRING) {
        in.data = ps_StringData(const_cast<PsObject*>(&src));
        in.len = ps_Len(src);
    } else if (ps_Type(src) == PS_FILE) {
        in.stream = static_cast<PsFileBody*>(src.b.body)->stream;
        if (!in.stream || !in.stream->readable) FAIL(PSERR_INVALIDACCESS);
    } else if (ps_Type(src) == PS_PROC || (ps_Type(src) == PS_ARRAY && ps_IsExec(src))) {
        // A procedure: the prologue gathers its strings into one, then
        // calls filter again with that string in its place.
        PsObject proc = ps_MakeName("_filterproc", true);
        ps_Push(p, ps_MakeInt(int32_t(at)));
        ps_PushExec(p, proc);
        return 1;
    } else {
        FAIL(PSERR_TYPECHECK);
    }
    // The fax coding's end is known only by decoding it: only bytes
    // already set apart (a string, another filter's file) are taken.
    if (kind == FAX && in.stream && !is_filter_file(src)) FAIL(PSERR_UNDEFINED);
    Out out;
    int rc = 0;
    switch (kind) {
    case HEX: rc = ascii_hex(in, out); break;
    case A85: rc = ascii85(in, out); break;
    case RLE: rc = run_length(in, out); break;
    case LZW: rc = lzw(in, out, early); break;
    case FLATE: rc = flate(in, out); break;
    case DCT: rc = dct(in, out); break;
    case SUB: rc = sub_file(in, out, count, eod); break;
    case FAX:
        while (in.pos < in.len && !rc) rc = out.put(in.data[in.pos++]) ? 0 : PSERR_LIMITCHECK;
        if (in.stream)
            for (int c; !rc && (c = in.get()) >= 0;) rc = out.put(uint8_t(c)) ? 0 : PSERR_LIMITCHECK;
        break;
    }
    if (rc) FAIL(rc);
    PsObject result{};
    ps_ObjectInit(&result, PS_FILE);
    auto* b = static_cast<PsFileBody*>(result.b.body);
    b->stream = ps_StreamMemory(out.bytes.data(), out.bytes.size());
    b->name = ps_Strdup(filter.c_str());
    b->mode = ps_Strdup("r");
    ps_PopN(p, at + 1);
    ps_Push(p, result);
    return 1;
}
}  // namespace

void ps_RegisterFilterOperators(PsObject* dict) { ps_RegisterOperator(dict, "filter", op_filter); }
