// res_text.cpp - the text form of resource files: a small recursive
// descent parser that builds a value tree and writes it through the
// operation table, and a printer that walks a resource tree.  The syntax is
// described in docs/resource-format.md.
//
// The parser works on UTF-8 text, tracks line and column for messages, and
// limits nesting; file(...) references are read relative to the source's
// directory and may not name absolute paths or leave it with "..".
#include "resource/res_text.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <queue>
#include <set>
#include <unordered_map>
#include <sstream>
#include <vector>
#include <sys/stat.h>

namespace {

// Turns resource text into resources and back. Compiling parses the whole text into a tree of Val
// nodes, works out one numbering for the keys, passes it on with res_number_tags and only then
// writes the tree through the operation table, so a syntax error leaves the root untouched.
// Listing walks the resources recursively and builds the text in a string. Both directions share
// is_name_char and the nesting limit, and what the printer writes is meant for the parser, so a
// change of syntax concerns both.
constexpr int MAX_NESTING = 200;

struct Val;
// The entries of a dictionary in source order (kept as two vectors so that
// Val may hold them while it is still incomplete).
struct Entries {
    // keys[i] names vals[i]. Both grow together in emplace_back, which keeps them equally long.
    std::vector<std::string> keys;
    std::vector<Val> vals;
    void emplace_back(std::string k, Val v);
    size_t size() const { return keys.size(); }
};

// One parsed value, where type says which fields count: i serves integers, booleans, fixed numbers
// and characters alike. Children are held by value in dict and arr, so a whole tree goes away with
// its root.
struct Val {
    int type = RES_UNTYPED;         // ResourceType
    int line = 0, col = 0;
    int64_t i = 0;                  // integer, boolean number, fixed raw, character
    double f = 0;                   // float
    std::u16string s;               // string
    std::string tag;                // tag name
    // Set for #"", which is written as a null tag and not as a tag with an empty name.
    bool null_tag = false;
    // Lets fixed(...) tell a raw pattern from a whole number after both have become plain integers
    // in i.
    bool hex = false;               // integer written in hex
    std::vector<uint8_t> bytes;     // opaque
    Entries dict;
    std::vector<Val> arr;
    int etype = RES_UNTYPED;        // array element type
};

// Stands after Val because growing a vector of Val needs the complete type.
void Entries::emplace_back(std::string k, Val v) {
    keys.push_back(std::move(k));
    vals.push_back(std::move(v));
}

// Thrown for errors in the text and caught in res_text_compile, which puts the line and column,
// both counted from 1, before the message.
struct ParseError {
    int line, col;
    std::string msg;
};

// Digits, dot and minus are included, so number() can gather its text with the same test. The
// printer uses it to decide which names need quotes.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$' || c == '-';
}

// Appends one code point as UTF-16.
void put_utf16(std::u16string* out, uint32_t cp) {
    // Above 0xFFFF two units are needed. 0x1F600 less 0x10000 is 0xF600; its top ten bits, 0x3D,
    // give 0xD83D and its low ten, 0x200, give 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out->push_back((char16_t)(0xD800 + (cp >> 10)));
        out->push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
    } else {
        out->push_back((char16_t)cp);
    }
}

// Each parsing method starts at pos_ and leaves it just after what it read. Only next() moves
// forward, which keeps line_ and col_ in step, and the one step back, in value(), restores all
// three. The text is held by reference and has to outlive the parser.
class Parser {
public:
    Parser(const std::string& text, std::string base) : t_(text), base_(std::move(base)) {}

    // The top level is a dictionary without braces that runs to the end of the text; an empty text
    // gives no entries.
    Entries file() {
        Entries out;
        std::set<std::string> seen;
        skip();
        while (pos_ < t_.size()) {
            entry(&out, &seen, 0);
            skip();
        }
        return out;
    }

private:
    const std::string& t_;
    std::string base_;
    size_t pos_ = 0;
    int line_ = 1, col_ = 1;

    // Reports the place reached so far. Callers that mean an earlier place, such as the start of a
    // key, throw ParseError themselves.
    [[noreturn]] void fail(const std::string& msg) { throw ParseError{line_, col_, msg}; }

    // Gives NUL past the end, so looking ahead needs no bounds test. A NUL in the text looks the
    // same, and at_end() tells the two apart.
    char peek(size_t k = 0) const { return pos_ + k < t_.size() ? t_[pos_ + k] : '\0'; }
    // Has no end test of its own: callers first check at_end() or see a nonzero peek(). Columns
    // count bytes, so a two-byte character moves col_ by two.
    char next() {
        char c = t_[pos_++];
        if (c == '\n') { line_++; col_ = 1; } else { col_++; }
        return c;
    }
    bool at_end() const { return pos_ >= t_.size(); }

    void skip() {
        for (;;) {
            // Commas and semicolons count as white space, so separators are optional.
            while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n' ||
                                 peek() == ',' || peek() == ';'))
                next();
            // "# note" is a comment up to the end of the line, while #note and #"note" are tags
            // and are left for value().
            if (peek() == '#' && !(is_name_char(peek(1)) || peek(1) == '"')) {
                while (!at_end() && peek() != '\n') next();
                continue;
            }
            break;
        }
    }

    void expect(char c) {
        skip();
        if (peek() != c) fail(std::string("expected '") + c + "'");
        next();
    }

    std::string name() {
        std::string s;
        while (is_name_char(peek())) s += next();
        return s;
    }

    // A quoted string as UTF-16 (escapes \" \\ \n \r \t \uXXXX).
    std::u16string quoted() {
        if (peek() != '"') fail("expected a string");
        next();
        std::u16string out;
        for (;;) {
            if (at_end()) fail("unterminated string");
            char c = next();
            if (c == '"') break;
            // A forgotten closing quote is thus reported near its own line and does not swallow
            // the rest of the text.
            if (c == '\n') fail("line break inside a string");
            if (c == '\\') out.push_back(escape());
            else decode_utf8(c, &out);
        }
        return out;
    }

    char16_t escape() {
        if (at_end()) fail("unterminated escape");
        char e = next();
        switch (e) {
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case '0': return 0;
        case '"': return '"';
        case '\'': return '\'';
        case '\\': return '\\';
        // Four hex digits make one UTF-16 unit, so a character above 0xFFFF takes two escapes in a
        // row, one for each surrogate.
        case 'u': {
            uint32_t v = 0;
            for (int k = 0; k < 4; k++) {
                char h = at_end() ? '\0' : next();
                int d = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                        : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
                if (d < 0) fail("bad \\u escape");
                v = v * 16 + (uint32_t)d;
            }
            return (char16_t)v;
        }
        default: fail(std::string("unknown escape \\") + e);
        }
    }

    void decode_utf8(char first, std::u16string* out) {
        uint8_t c = (uint8_t)first;
        if (c < 0x80) { out->push_back(c); return; }
        // The first byte tells how many continuation bytes follow. 0x80 to 0xBF cannot start a
        // character and gives -1.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (extra < 0 || c >= 0xF8) fail("invalid UTF-8");
        // Keeps the payload bits of the first byte. For C3 A9 extra is 1 and the mask 0x1F, so cp
        // starts as 3 and ends as 3 * 64 + 0x29 = 0xE9.
        uint32_t cp = c & (0x3F >> extra);
        for (int k = 0; k < extra; k++) {
            if (at_end() || ((uint8_t)peek() & 0xC0) != 0x80) fail("invalid UTF-8");
            cp = cp << 6 | ((uint8_t)next() & 0x3F);
        }
        if (cp > 0x10FFFF) fail("invalid UTF-8");
        put_utf16(out, cp);
    }

    std::string narrow(const std::u16string& s) {
        std::string o;
        for (char16_t c : s) {
            if (c >= 0x80) fail("file names and tags must be ASCII");
            // Both are C strings where they are stored: a NUL would cut
            // them short into another name.
            if (c == 0) fail("file names and tags cannot hold a NUL character");
            o += (char)c;
        }
        return o;
    }

    void entry(Entries* out, std::set<std::string>* seen, int depth) {
        // The key's place is kept for the duplicate message, which comes only after the value has
        // been read and the position has moved on.
        int l = line_, c = col_;
        std::string key;
        if (peek() == '"') key = narrow(quoted());
        else {
            key = name();
            if (key.empty()) fail("expected a key");
        }
        if (key.empty()) fail("empty key");
        expect(':');
        skip();
        Val v = value(depth + 1);
        if (!seen->insert(key).second) throw ParseError{l, c, "duplicate key \"" + key + "\""};
        out->emplace_back(key, std::move(v));
    }

    // Each dictionary has its own set of seen keys, so a key may appear again at another level.
    // depth is passed on unchanged because entry() adds one for the value.
    Val dict(int depth) {
        Val v;
        v.type = RES_DICTIONARY;
        next();   // {
        std::set<std::string> seen;
        for (;;) {
            skip();
            if (at_end()) fail("unterminated dictionary");
            if (peek() == '}') { next(); break; }
            entry(&v.dict, &seen, depth);
        }
        return v;
    }

    static int type_of_prefix(const std::string& p) {
        static const struct { const char* n; int t; } names[] = {
            {"untyped", RES_UNTYPED}, {"dict", RES_DICTIONARY}, {"array", RES_ARRAY}, {"tag", RES_TAG},
            {"integer", RES_INTEGER}, {"fixed", RES_FIXED}, {"float", RES_FLOAT}, {"string", RES_STRING},
            {"char", RES_CHARACTER}, {"bool", RES_BOOLEAN}, {"bytes", RES_OPAQUE}};
        for (auto& n : names)
            if (p == n.n) return n.t;
        return -1;
    }

    // A negative etype lets the first element decide: [1 2] becomes an integer array. Nothing is
    // converted, so [1 2.0] fails at its second element.
    Val array(int depth, int etype) {
        Val v;
        v.type = RES_ARRAY;
        v.etype = etype;
        int l = line_, c = col_;
        next();   // [
        for (;;) {
            skip();
            if (at_end()) fail("unterminated array");
            if (peek() == ']') { next(); break; }
            Val e = value(depth + 1);
            if (v.arr.empty() && etype < 0) v.etype = e.type;
            if (e.type != v.etype) fail("array elements must all have the array's element type");
            v.arr.push_back(std::move(e));
        }
        // The type is still negative only if there was neither a prefix nor an element. The error
        // points to the opening bracket, not to the place reached by now.
        if (v.etype < 0) throw ParseError{l, c, "an empty array needs its element type (string[], integer[], ...)"};
        // This also refuses rect(...) and frect(...) as elements, since both yield arrays.
        if (v.etype == RES_ARRAY) throw ParseError{l, c, "arrays of arrays are not supported"};
        if (v.etype == RES_UNTYPED && !v.arr.empty()) throw ParseError{l, c, "arrays of untyped elements are not supported"};
        return v;
    }

    std::vector<uint8_t> read_file(const std::string& rel) {
        // Two dots are refused wherever they stand, even inside a name such as a..b.
        if (rel.empty() || rel[0] == '/' || rel.find("..") != std::string::npos)
            fail("file(...) takes a relative path below the source's folder");
        std::string full = base_.empty() ? rel : base_ + "/" + rel;
        // Only a regular file, and its size is known before it is read: a
        // FIFO or a device would block the compiler or never end.
        struct stat st;
        if (stat(full.c_str(), &st) != 0) fail("cannot read \"" + rel + "\"");
        if (!S_ISREG(st.st_mode)) fail("\"" + rel + "\" is not a file");
        // The limit is 67108864 bytes, and a file of exactly that size passes.
        if (st.st_size > (64 << 20)) fail("\"" + rel + "\" is too large");
        std::ifstream in(full, std::ios::binary);
        if (!in) fail("cannot read \"" + rel + "\"");
        std::vector<uint8_t> b;
        b.reserve((size_t)st.st_size);
        char buf[65536];
        // The last block is usually short: read() then fails, but gcount() still tells how many
        // bytes arrived.
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            b.insert(b.end(), buf, buf + in.gcount());
            // Counted again because the file may have grown since stat() looked at it.
            if (b.size() > (64u << 20)) fail("\"" + rel + "\" is too large");
        }
        return b;
    }

    // Hex strings and files may be mixed and are appended in order; bytes() gives an empty value.
    // If the text ends early, name() returns an empty word, which fails as neither hex nor file
    // and so ends the loop.
    Val bytes_value() {
        Val v;
        v.type = RES_OPAQUE;
        expect('(');
        for (;;) {
            skip();
            if (peek() == ')') { next(); break; }
            std::string kw = name();
            skip();
            if (kw == "hex") {
                if (peek() != '"') fail("expected a hex string");
                // Strings that follow one another after one hex are joined, which is how the
                // printer breaks up long data.
                do {
                    std::u16string h = quoted();
                    // Holds the first digit of a pair, or -1 between pairs: for "4f" the 4 waits
                    // until f arrives and 0x4f is stored. It starts anew with each string, so a
                    // pair cannot be split over two.
                    int half = -1;
                    for (char16_t ch : h) {
                        if (ch == ' ' || ch == '\t') continue;
                        int d = (ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                                : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10 : -1;
                        if (d < 0) fail("bad hex digit");
                        if (half < 0) half = d;
                        else { v.bytes.push_back((uint8_t)(half << 4 | d)); half = -1; }
                    }
                    if (half >= 0) fail("odd number of hex digits");
                    skip();
                } while (peek() == '"');
            } else if (kw == "file") {
                std::vector<uint8_t> b = read_file(narrow(quoted()));
                v.bytes.insert(v.bytes.end(), b.begin(), b.end());
            } else {
                fail("bytes(...) takes hex \"...\" or file \"...\"");
            }
        }
        return v;
    }

    // A number as written: integer (decimal or 0x) or float.
    Val number() {
        // Gathers loosely and leaves the check to strtod and strtoll: for 1+2 the conversion stops
        // at the plus sign, *end is not NUL and the text is refused. The plus has to be let in for
        // exponents such as 1e+20.
        std::string s;
        while (!at_end() && (is_name_char(peek()) || peek() == '+')) {
            // a sign only at the start or after an exponent
            s += next();
        }
        Val v;
        // Hex is settled before float because e is also a hex digit: 0x1e is 30.
        bool hex = s.size() > 2 && (s.compare(0, 2, "0x") == 0 || s.compare(0, 3, "-0x") == 0);
        bool flt = !hex && (s.find('.') != std::string::npos || s.find('e') != std::string::npos ||
                            s.find('E') != std::string::npos || s == "inf" || s == "-inf" || s == "nan");
        char* end = nullptr;
        if (flt) {
            v.type = RES_FLOAT;
            v.f = strtod(s.c_str(), &end);
        } else {
            v.type = RES_INTEGER;
            errno = 0;
            long long x = strtoll(s.c_str(), &end, 0);
            if (errno || x < INT32_MIN || x > (hex ? (long long)UINT32_MAX : (long long)INT32_MAX))
                fail("integer out of range: " + s);
            // 0xFFFFFFFF passes the range test as 4294967295 and becomes -1, the same 32 bits, as
            // integers are stored signed. Written in decimal, that number is out of range.
            v.i = hex && x > INT32_MAX ? (int32_t)(uint32_t)x : x;
            v.hex = hex;
        }
        if (s.empty() || *end) fail("bad number: " + s);
        return v;
    }

    Val value(int depth) {
        // dict() and array() come back here one level deeper, so this one test bounds the
        // recursion of both.
        if (depth > MAX_NESTING) fail("nested too deeply");
        skip();
        Val v;
        int l = line_, c = col_;
        char ch = peek();
        if (ch == '{') v = dict(depth);
        else if (ch == '[') v = array(depth, -1);
        else if (ch == '"') { v.type = RES_STRING; v.s = quoted(); }
        else if (ch == '\'') {
            next();
            std::u16string s;
            if (peek() == '\\') { next(); s.push_back(escape()); }
            else if (!at_end()) decode_utf8(next(), &s);
            // A character above 0xFFFF decodes to two units and is refused, since a character
            // value holds just one.
            if (s.size() != 1 || peek() != '\'') fail("a character is one 16-bit character in quotes");
            next();
            v.type = RES_CHARACTER;
            v.i = s[0];
        } else if (ch == '#') {
            // After skip() a # can only be followed by a name character or a quote, so the tag
            // name read below is not missing.
            next();
            v.type = RES_TAG;
            if (peek() == '"') {
                v.tag = narrow(quoted());
                v.null_tag = v.tag.empty();
            } else {
                v.tag = name();
            }
        } else if (ch == '-' || ch == '+' || (ch >= '0' && ch <= '9')) {
            v = number();
        } else if (is_name_char(ch)) {
            // inf and nan are scanned as words but read as numbers, so the scan is undone and
            // number() takes the text again.
            size_t save_pos = pos_;
            int sl = line_, sc = col_;
            std::string w = name();
            // The bracket has to touch the word; after a space the word is looked up on its own
            // below.
            if (peek() == '[') {
                int t = type_of_prefix(w);
                if (t < 0) fail("unknown element type " + w);
                v = array(depth, t);
            } else if (w == "true" || w == "false") {
                v.type = RES_BOOLEAN;
                v.i = w == "true";
            } else if (w == "untyped") {
                v.type = RES_UNTYPED;
            } else if (w == "inf" || w == "nan") {
                pos_ = save_pos; line_ = sl; col_ = sc;
                v = number();
            } else if (w == "bytes") {
                v = bytes_value();
            } else if (w == "bool" || w == "fixed") {
                expect('(');
                skip();
                Val n = number();
                expect(')');
                if (w == "bool") {
                    if (n.type != RES_INTEGER) fail("bool(...) takes an integer");
                    v.type = RES_BOOLEAN;
                    // The number is kept as written, so bool(2) stays 2 and does not become true.
                    v.i = n.i;
                } else {
                    v.type = RES_FIXED;
                    if (n.type == RES_FLOAT) {
                        // A fixed number counts 65536ths, so 1.5 becomes 98304.
                        double r = std::round(n.f * 65536.0);
                        // The negated range test also refuses NaN, for which both comparisons are
                        // false.
                        if (!(r >= INT32_MIN && r <= INT32_MAX)) fail("fixed value out of range");
                        v.i = (int32_t)r;
                    } else {
                        // hex: the raw pattern; decimal: a whole number
                        if (!n.hex && (n.i < -32768 || n.i > 32767)) fail("fixed value out of range");
                        // Decimal 3 becomes 3 * 65536 = 196608, while 0x18000 is taken as it
                        // stands and means 1.5. The shift is unsigned because shifting a negative
                        // signed number left was undefined before C++20.
                        v.i = n.hex ? n.i : (int64_t)(int32_t)((uint32_t)n.i << 16);
                    }
                }
            } else if (w == "rect" || w == "frect") {
                expect('(');
                v.type = RES_ARRAY;
                v.etype = w == "rect" ? RES_INTEGER : RES_FLOAT;
                for (int k = 0; k < 4; k++) {
                    skip();
                    Val n = number();
                    if (w == "rect" && n.type != RES_INTEGER) fail("rect(...) takes four integers");
                    // Whole numbers are converted, so that each element has the array's float
                    // type.
                    if (w == "frect") { if (n.type == RES_INTEGER) n.f = (double)n.i; n.type = RES_FLOAT; }
                    v.arr.push_back(n);
                }
                expect(')');
            } else if (w == "path") {
                expect('(');
                skip();
                std::string p = narrow(quoted());
                expect(')');
                v = path_value(p);
            } else if (w == "image") {
                expect('(');
                skip();
                std::string kw = name();
                skip();
                if (kw != "file") fail("image(...) takes file \"...\"");
                std::string rel = narrow(quoted());
                expect(')');
                v = image_value(rel);
            } else {
                fail("unknown word " + w);
            }
        } else {
            fail(at_end() ? "expected a value" : std::string("unexpected '") + ch + "'");
        }
        // Set last, because several branches replace v as a whole and would wipe an earlier
        // position.
        v.line = l;
        v.col = c;
        return v;
    }

    // Builds the kind of dictionary that res_load_path reads. "/usr/../lib" gives PathType 1, the
    // elements "usr", two spaces and "lib", and the flags 0, 1, 0.
    Val path_value(const std::string& p) {
        Val d;
        d.type = RES_DICTIONARY;
        auto add = [&](const char* k, Val v) { d.dict.emplace_back(k, std::move(v)); };
        Val cls; cls.type = RES_TAG; cls.tag = "vfsPath";
        add("Class", cls);
        Val ver; ver.type = RES_INTEGER; ver.i = 1;
        add("Version", ver);
        Val pt; pt.type = RES_INTEGER; pt.i = (!p.empty() && p[0] == '/') ? 1 : 0;
        add("PathType", pt);
        Val elems; elems.type = RES_ARRAY; elems.etype = RES_STRING;
        Val flags; flags.type = RES_ARRAY; flags.etype = RES_BOOLEAN;
        std::stringstream ss(p);
        std::string part;
        while (std::getline(ss, part, '/')) {
            // A leading or doubled slash gives an empty part, which is not an element.
            if (part.empty()) continue;
            Val e; e.type = RES_STRING;
            Val f; f.type = RES_BOOLEAN;
            if (part == ".") { e.s = u" "; f.i = 1; }
            else if (part == "..") { e.s = u"  "; f.i = 1; }
            else for (char ch : part) e.s.push_back((unsigned char)ch);
            elems.arr.push_back(e);
            flags.arr.push_back(f);
        }
        // With no elements, as for "/", both arrays are left out, as res_store_path does.
        if (!elems.arr.empty()) { add("Elems", elems); add("Flags", flags); }
        return d;
    }

    Val image_value(const std::string& rel) {
        Val d;
        d.type = RES_DICTIONARY;
        Val cls; cls.type = RES_TAG; cls.tag = "Image";
        d.dict.emplace_back("Class", cls);
        std::string ext;
        size_t dot = rel.rfind('.');
        // The format is the extension in lower case and the data is not examined: icon.PNG gives
        // #png, and a name without a dot gives #unknown.
        if (dot != std::string::npos) for (char ch : rel.substr(dot + 1)) ext += (char)tolower((unsigned char)ch);
        Val fmt; fmt.type = RES_TAG; fmt.tag = ext.empty() ? "unknown" : ext;
        d.dict.emplace_back("Format", fmt);
        Val data; data.type = RES_OPAQUE; data.bytes = read_file(rel);
        d.dict.emplace_back("Data", data);
        return d;
    }
};

// ---- writing the values ------------------------------------------------------
GlxTag tag_of(const std::string& n) { return glx_InternTag(n.c_str()); }

void write_value(const Val& v, ResourceId parent, GlxTag tag);

// Calls write_value, which calls back for nested dictionaries; the parser's nesting limit bounds
// the depth.
void write_children(const Entries& d, ResourceId dict) {
    for (size_t i = 0; i < d.size(); i++) write_value(d.vals[i], dict, tag_of(d.keys[i]));
}

// Arrays and untyped values have no case here, since array() has refused both as elements.
void write_element(const Val& e, ResourceId arr, uint32_t i) {
    const ResourceOps* ops = res_ops(arr);
    switch (e.type) {
    case RES_DICTIONARY: {
        ResourceId d = ops->insert_element(arr, i, RES_DICTIONARY);
        write_children(e.dict, d);
        break;
    }
    case RES_TAG: ops->set_element_tag(arr, i, e.null_tag ? nullptr : tag_of(e.tag)); break;
    case RES_INTEGER: ops->set_element_integer(arr, i, (int32_t)e.i); break;
    case RES_FIXED: ops->set_element_fixed(arr, i, (ResFixed)e.i); break;
    case RES_FLOAT: ops->set_element_float(arr, i, e.f); break;
    case RES_STRING: ops->set_element_wide_string(arr, i, e.s.data(), e.s.size()); break;
    case RES_CHARACTER: ops->set_element_character(arr, i, (GlxChar)e.i); break;
    case RES_BOOLEAN: ops->set_element_boolean(arr, i, (int32_t)e.i); break;
    case RES_OPAQUE: ops->set_element_opaque(arr, i, e.bytes.data(), e.bytes.size()); break;
    default: break;
    }
}

void write_value(const Val& v, ResourceId parent, GlxTag tag) {
    const ResourceOps* ops = res_ops(parent);
    switch (v.type) {
    case RES_UNTYPED: ops->add_typed_child(parent, tag, RES_UNTYPED); break;
    case RES_DICTIONARY: {
        ResourceId d = ops->add_typed_child(parent, tag, RES_DICTIONARY);
        write_children(v.dict, d);
        break;
    }
    case RES_ARRAY: {
        ResourceId a = ops->add_typed_array(parent, tag, v.etype, (uint32_t)v.arr.size());
        for (size_t i = 0; i < v.arr.size(); i++) write_element(v.arr[i], a, (uint32_t)i);
        break;
    }
    case RES_TAG: ops->set_tag(parent, tag, v.null_tag ? nullptr : tag_of(v.tag)); break;
    // The cast loses nothing, as number() has already held i to 32 bits.
    case RES_INTEGER: ops->set_integer(parent, tag, (int32_t)v.i); break;
    case RES_FIXED: ops->set_fixed(parent, tag, (ResFixed)v.i); break;
    case RES_FLOAT: ops->set_float(parent, tag, v.f); break;
    case RES_STRING: ops->set_wide_string(parent, tag, v.s.data(), v.s.size()); break;
    case RES_CHARACTER: ops->set_character(parent, tag, (GlxChar)v.i); break;
    case RES_BOOLEAN: ops->set_boolean(parent, tag, (int32_t)v.i); break;
    case RES_OPAQUE: ops->set_opaque(parent, tag, v.bytes.data(), v.bytes.size()); break;
    default: break;
    }
}

// ---- the order of the keys ------------------------------------------------------
// A B-tree file lists a dictionary's children in the order of their tags'
// numbers, one numbering for the whole file.  The keys are numbered before
// anything is written, in an order that keeps every dictionary's keys in
// the order the text gives them: the keys are sorted so that each key
// comes after the one written before it in the same dictionary, and among
// the keys free to come next the one met first in the text goes first.
// Dictionaries that give two keys in contrary orders cannot all be kept;
// the key met first then goes first.  The lister's text gives every
// dictionary in one order, so it compiles to the same numbering.
struct KeyGraph {
    std::unordered_map<std::string, size_t> index;   // key -> place of first appearance
    std::vector<std::string> names;
    std::vector<std::vector<size_t>> after;          // key -> keys written right after it
    std::vector<size_t> before;                      // key -> number of keys it must follow
    // Gives a key its number at first sight and the same one afterwards. All four containers grow
    // together here, so a number is a valid index into names, after and before.
    size_t id(const std::string& k) {
        auto it = index.find(k);
        if (it != index.end()) return it->second;
        index.emplace(k, names.size());
        names.push_back(k);
        after.emplace_back();
        before.push_back(0);
        return names.size() - 1;
    }
};

void collect_keys(const Val& v, KeyGraph* g);

void collect_keys(const Entries& d, KeyGraph* g) {
    // SIZE_MAX means that no key has come yet. Only neighbours in one dictionary are linked, which
    // is enough to fix the order of all its keys.
    size_t prev = SIZE_MAX;
    for (size_t i = 0; i < d.size(); i++) {
        size_t k = g->id(d.keys[i]);
        if (prev != SIZE_MAX && prev != k) {
            // The same pair in another dictionary adds both a second link and a second count.
            // key_order takes them off one by one, so they stay in balance.
            g->after[prev].push_back(k);
            g->before[k]++;
        }
        prev = k;
        // Nested keys are numbered right after the key that holds them, so the numbers follow the
        // text.
        collect_keys(d.vals[i], g);
    }
}

void collect_keys(const Val& v, KeyGraph* g) {
    if (v.type == RES_DICTIONARY) collect_keys(v.dict, g);
    for (const Val& e : v.arr) collect_keys(e, g);
}

// Places keys that wait for no other, lowest number first. In x: {a: 1 b: 2} y: {c: 3 b: 4} the
// keys are met as x a b y c; b has to wait for both a and c, so the order becomes x a y c b.
std::vector<GlxTag> key_order(const Entries& root) {
    KeyGraph g;
    collect_keys(root, &g);
    size_t n = g.names.size();
    std::vector<GlxTag> out;
    out.reserve(n);
    std::vector<bool> placed(n, false);
    // std::greater puts the smallest number on top, which is the key met first.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> ready;
    for (size_t k = 0; k < n; k++)
        if (g.before[k] == 0) ready.push(k);
    size_t oldest = 0;   // every key before it is placed
    while (out.size() < n) {
        size_t k;
        if (!ready.empty()) {
            k = ready.top();
            ready.pop();
            if (placed[k]) continue;
        } else {
            // Contrary orders: the first key not yet placed goes next.
            while (placed[oldest]) oldest++;
            // With {a b} in one dictionary and {b a} in another, each waits for the other. Placing
            // a, the first met, takes the link to b off and frees it. The search stays in range
            // because fewer than n keys are placed.
            k = oldest;
        }
        placed[k] = true;
        out.push_back(tag_of(g.names[k]));
        // Each link is taken off once. A key already placed out of turn is not queued again when
        // its count reaches zero.
        for (size_t a : g.after[k])
            if (g.before[a] > 0 && --g.before[a] == 0 && !placed[a]) ready.push(a);
    }
    return out;
}

// ---- printing -------------------------------------------------------------------
bool plain_name(const char* s) {
    if (!*s) return false;
    for (const char* p = s; *p; p++)
        if (!is_name_char(*p)) return false;
    return true;
}

// Reverses decode_utf8: 0xE9 gives C3 A9, from 0xC0 | 3 and 0x80 | 0x29.
void put_utf8(std::string* o, uint32_t cp) {
    if (cp < 0x80) *o += (char)cp;
    else if (cp < 0x800) { *o += (char)(0xC0 | cp >> 6); *o += (char)(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) {
        *o += (char)(0xE0 | cp >> 12); *o += (char)(0x80 | ((cp >> 6) & 0x3F)); *o += (char)(0x80 | (cp & 0x3F));
    } else {
        *o += (char)(0xF0 | cp >> 18); *o += (char)(0x80 | ((cp >> 12) & 0x3F));
        *o += (char)(0x80 | ((cp >> 6) & 0x3F)); *o += (char)(0x80 | (cp & 0x3F));
    }
}

// Only the quote in use is escaped, so an apostrophe stays plain inside a string and a double
// quote inside a character.
void quote_chars(std::string* o, const GlxChar* s, size_t n, char q) {
    *o += q;
    for (size_t i = 0; i < n; i++) {
        uint32_t c = s[i];
        if (c == (uint32_t)q || c == '\\') { *o += '\\'; *o += (char)c; }
        else if (c == '\n') *o += "\\n";
        else if (c == '\r') *o += "\\r";
        else if (c == '\t') *o += "\\t";
        else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second unit is then
            // stepped over.
            put_utf8(o, 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            i++;
        } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000)) {
            // A lone surrogate has no valid UTF-8 form, but as an escape it reads back as the same
            // unit. Other control characters take the same way.
            char b[8];
            snprintf(b, sizeof b, "\\u%04X", c);
            *o += b;
        } else {
            put_utf8(o, c);
        }
    }
    *o += q;
}

std::string quote_ascii(const char* s) {
    std::string o = "\"";
    for (const char* p = s; *p; p++) {
        if (*p == '"' || *p == '\\') o += '\\';
        o += *p;
    }
    return o + "\"";
}

std::string key_text(GlxTag t) {
    const char* n = glx_TagName(t);
    return plain_name(n) ? std::string(n) : quote_ascii(n);
}

std::string tag_text(GlxTag t) {
    // A null tag has no name to look up, and the parser turns #"" back into a null tag.
    if (!t) return "#\"\"";
    const char* n = glx_TagName(t);
    return plain_name(n) ? std::string("#") + n : "#" + quote_ascii(n);
}

std::string float_text(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char b[40];
    // Nine significant digits are enough to tell any two 32-bit floats apart.
    snprintf(b, sizeof b, "%.9g", d);
    std::string s = b;
    // A bare 3 would be read back as an integer, so it becomes 3.0; 1e+20 is already known by its
    // e.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string fixed_text(ResFixed raw) {
    char b[48];
    double d = raw / 65536.0;
    snprintf(b, sizeof b, "%.6f", d);
    std::string s = b;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // 2.000000 has been cut down to "2." and gets one zero back.
    if (!s.empty() && s.back() == '.') s += '0';
    // The shortened text is used if it leads back to raw: 98304 prints as 1.5, and 1.5 * 65536 is
    // 98304.
    if ((int64_t)std::llround(strtod(s.c_str(), nullptr) * 65536.0) == raw) return "fixed(" + s + ")";
    snprintf(b, sizeof b, "fixed(0x%X)", (uint32_t)raw);
    return b;
}

std::string bytes_text(const uint8_t* b, size_t n, const std::string& indent) {
    if (n == 0) return "bytes()";
    std::string o = "bytes(hex";
    for (size_t i = 0; i < n; i++) {
        // Up to 32 bytes stay on one line. Longer data starts a new line and string every 32
        // bytes, so 33 bytes give two strings, the second holding one byte.
        if (i % 32 == 0) o += (n > 32 ? "\n" + indent + "    \"" : " \"");
        char h[4];
        snprintf(h, sizeof h, "%02x", b[i]);
        o += h;
        if (i % 32 == 31 || i + 1 == n) o += '"';
    }
    return o + ")";
}

std::string string_text(GlxScribe* sc) {
    std::string o;
    quote_chars(&o, glx_ScribeChars(sc), glx_ScribeLength(sc), '"');
    // Takes over the scribe and frees it once its characters are copied, so callers can pass a
    // fresh one straight in.
    glx_ScribeFree(sc);
    return o;
}

void list_dict(ResourceId dict, const std::string& indent, std::string* out, int depth);

std::string value_text(ResourceId parent, GlxTag tag, const std::string& indent, int depth) {
    const ResourceOps* ops = res_ops(parent);
    switch (ops->get_type(parent, tag)) {
    case RES_UNTYPED: return "untyped";
    case RES_DICTIONARY: {
        ResourceId d = ops->child_id(parent, tag);
        if (ops->child_count(d) == 0) return "{ }";
        std::string o = "{\n";
        // list_dict ends each entry with a line break, so the closing brace needs only the outer
        // indent.
        list_dict(d, indent + "    ", &o, depth + 1);
        return o + indent + "}";
    }
    case RES_ARRAY: {
        ResourceId a = ops->child_id(parent, tag);
        uint32_t n = ops->child_count(a);
        int et = ops->element_type(a);
        // Indexed by the element type's number, so the order of the words has to follow the
        // numbers of the resource types.
        static const char* const prefix[] = {"untyped", "dict", "array", "tag", "integer", "fixed",
                                             "float", "string", "char", "bool", "bytes"};
        // An empty array has to name its element type; otherwise the parser takes the type from
        // the first element.
        if (n == 0 || et == RES_UNTYPED || et == RES_ARRAY) return std::string(prefix[et > 10 ? 0 : et]) + "[]";
        bool multiline = et == RES_DICTIONARY || et == RES_OPAQUE || et == RES_STRING;
        std::string o = "[";
        std::string inner = indent + "    ";
        for (uint32_t i = 0; i < n; i++) {
            o += multiline ? "\n" + inner : " ";
            switch (et) {
            case RES_DICTIONARY: {
                ResourceId e = ops->element_id(a, i);
                // When the top bit of the array's id is clear, an element id whose low 24 bits are
                // zero is printed as empty without being opened. The string and opaque cases do
                // the same.
                if ((e & 0xFFFFFF) == 0 && !(a >> 31)) { o += "{ }"; break; }
                if (ops->child_count(e) == 0) { o += "{ }"; break; }
                o += "{\n";
                list_dict(e, inner + "    ", &o, depth + 1);
                o += inner + "}";
                break;
            }
            case RES_TAG: o += tag_text(ops->get_element_tag(a, i)); break;
            case RES_INTEGER: o += std::to_string(ops->get_element_integer(a, i)); break;
            case RES_FIXED: o += fixed_text(ops->get_element_fixed(a, i)); break;
            case RES_FLOAT: o += float_text(ops->get_element_float(a, i)); break;
            case RES_STRING: {
                ResourceId e = ops->element_id(a, i);
                if ((e & 0xFFFFFF) == 0 && !(a >> 31)) { o += "\"\""; break; }
                o += string_text(ops->get_element_string(a, i));
                break;
            }
            case RES_CHARACTER: {
                GlxChar c = ops->get_element_character(a, i);
                quote_chars(&o, &c, 1, '\'');
                break;
            }
            case RES_BOOLEAN: o += ops->get_element_boolean(a, i) ? "true" : "false"; break;
            case RES_OPAQUE: {
                ResourceId e = ops->element_id(a, i);
                if ((e & 0xFFFFFF) == 0 && !(a >> 31)) { o += "bytes()"; break; }
                size_t len = 0;
                void* b = ops->get_element_opaque(a, i, &len);
                o += bytes_text((const uint8_t*)b, len, inner);
                // The buffer from get_element_opaque is this function's to free once its bytes are
                // text.
                glx_MemFree(b);
                break;
            }
            default: break;
            }
        }
        return o + (multiline ? "\n" + indent + "]" : " ]");
    }
    case RES_TAG: return tag_text(ops->get_tag(parent, tag));
    case RES_INTEGER: return std::to_string(ops->get_integer(parent, tag));
    case RES_FIXED: return fixed_text(ops->get_fixed(parent, tag));
    case RES_FLOAT: return float_text(ops->get_float(parent, tag));
    case RES_STRING: return string_text(ops->get_string(parent, tag));
    case RES_CHARACTER: {
        GlxChar c = ops->get_character(parent, tag);
        std::string o;
        quote_chars(&o, &c, 1, '\'');
        return o;
    }
    case RES_BOOLEAN: {
        int32_t b = ops->get_boolean(parent, tag);
        // A value other than 0 and 1 would lose its number as a plain word, so 7 is written as
        // bool(7), which the parser keeps as 7.
        return b == 1 ? "true" : b == 0 ? "false" : "bool(" + std::to_string(b) + ")";
    }
    case RES_OPAQUE: {
        size_t len = 0;
        void* b = ops->get_opaque(parent, tag, &len);
        std::string o = bytes_text((const uint8_t*)b, len, indent);
        glx_MemFree(b);
        return o;
    }
    default: return "untyped";
    }
}

void list_dict(ResourceId dict, const std::string& indent, std::string* out, int depth) {
    // list_dict and value_text call each other, one level deeper for each dictionary, so an overly
    // deep tree ends in an exception and not in an exhausted stack.
    if (depth > MAX_NESTING) glx_Raise(&glx_ExModule, "Resource tree too deep");
    const ResourceOps* ops = res_ops(dict);
    uint32_t n = ops->child_count(dict);
    for (uint32_t i = 0; i < n; i++) {
        GlxTag t = ops->dict_tag_at(dict, i);
        *out += indent + key_text(t) + ": " + value_text(dict, t, indent, depth) + "\n";
    }
}

}  // namespace

bool res_text_compile(const std::string& text, ResourceId root, const char* source_name, const char* base_dir,
                      std::string* error) {
    std::string name = source_name ? source_name : "<text>";
    try {
        Parser p(text, base_dir ? base_dir : "");
        auto entries = p.file();
        std::vector<GlxTag> keys = key_order(entries);
        // Root changes from here on. If a later call raises, the function returns false and does
        // not undo what was already written.
        res_number_tags(root, keys.data(), keys.size());
        write_children(entries, root);
        return true;
    } catch (const ParseError& e) {
        // Only errors in the text have a line and column; failures of resource calls are reported
        // with the source name alone.
        if (error) *error = name + ":" + std::to_string(e.line) + ":" + std::to_string(e.col) + ": " + e.msg;
    } catch (const GlxException& e) {
        if (error) *error = name + ": " + e.message();
    }
    return false;
}

// Starts without indent or braces, which is the form Parser::file() reads. Exceptions raised while
// reading the tree pass on to the caller.
std::string res_text_list(ResourceId dict) {
    std::string out;
    list_dict(dict, "", &out, 0);
    return out;
}
