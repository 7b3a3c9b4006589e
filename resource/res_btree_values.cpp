// res_btree_values.cpp - typed values of the B-tree resource back end:
// child and element getters, queries, setters and inserting setters, the
// size questions, resource objects, and the back end's operation table.
//
// Strings are stored as 16-bit units (storage type 12, little-endian as on
// the system's own platform) and read from types 7 (Windows-1252), 11
// (Mac OS Roman) and 12; characters are stored as type 14 and read from
// 8, 13 and 14.  A scalar record must be of exactly the stored type the
// kind names, in the short or the long form.
#include "resource/res_btree_int.h"
#include <cstring>
#include <string>

namespace rbt {
namespace {

// ===========================================================================
// Reading records
// ===========================================================================
bool child_rec(ResourceId id, GlxTag tag, BtreeResFile** fo, ResourceId* cid, Rec* r) {
    // The three steps fail alike: a file that is not open, a child that does not exist and a
    // record that cannot be read all give false. The outputs fo and cid are written after the last
    // step, so a caller must not use them when the answer is false.
    BtreeResFile* f = file_of(id);
    if (!f) return false;
    ResourceId c;
    if (!child_lookup(f, id, tag, &c)) return false;
    if (!read_rec(f, num(c), r)) return false;
    if (fo) *fo = f;
    if (cid) *cid = c;
    return true;
}

// The short form packs the value into the upper 24 bits of the first word, above type and form:
// 0x00002A13 is type 3, form 1, value 0x2A = 42. It is not sign-extended, so a negative integer
// can come from the long form alone, where the value is the fourth word and the record must have
// 16 bytes. Any other form gives false and leaves *v unset.
bool scalar_of(const Rec& r, uint32_t* v) {
    if (r.form() == 1) { *v = r.w(0) >> 8; return true; }
    if (r.form() == 0 && r.size() >= 16) { *v = r.w(3); return true; }
    return false;
}

// The type is tested first, so *v stays unset on a mismatch as well as on an unreadable form.
bool scalar_typed(const Rec& r, uint32_t st, uint32_t* v) { return r.type() == st && scalar_of(r, v); }

// Turns a stored code into a character by its storage type. The two byte types use the low 8 bits
// of the code; a wide character is taken as it stands.
GlxChar char_of(uint32_t st, uint32_t code) {
    if (st == RES_CHARACTER) return glx_CharFromNative((unsigned char)code);
    if (st == ST_MACCHAR) {
        char b = (char)(code & 0xFF);
        // Mac OS Roman is converted through a string of one character, so the character must be
        // taken out before the string is freed. A null result gives character 0.
        GlxChar* s = glx_StringFromCharset(&b, 1, GLX_CHARSET_MACROMAN);
        GlxChar c = s ? s[0] : 0;
        glx_StringFree(s);
        return c;
    }
    return (GlxChar)code;
}

bool is_char_storage(uint32_t st) { return st == RES_CHARACTER || st == ST_MACCHAR || st == ST_WIDECHAR; }
bool is_string_storage(uint32_t st) { return st == RES_STRING || st == ST_MACSTRING || st == ST_WIDESTRING; }

// Both forms begin with the type word and the parent word; the long form has one word more. Any
// form other than 1 counts as long here, so string_of and opaque_of check the form themselves
// before they rely on this.
size_t header_size(const Rec& r) { return r.is_short() ? 8 : 12; }

// The characters of a string record.
bool string_of(const Rec& r, std::u16string* out) {
    // False means that the record is not a string at all. An empty string is a success with *out
    // cleared, so callers can tell the two apart.
    if (!is_string_storage(r.type()) || (r.form() != 0 && r.form() != 1)) return false;
    size_t h = header_size(r);
    out->clear();
    // A record that ends with its header has not even a terminator and reads as an empty string.
    // The test also keeps the subtraction below from wrapping around.
    if (r.size() <= h) return true;
    const uint8_t* p = r.b.data() + h;
    size_t payload = r.size() - h;
    if (r.type() == ST_WIDESTRING) {
        // The last whole unit is dropped without being looked at, and an odd last byte is ignored:
        // a payload of 8 bytes gives 3 characters, and so does one of 9.
        size_t n = payload / 2;
        if (n) n--;   // the terminator
        // The low byte comes first here, unlike the big-endian words of the header, so Rec::w
        // cannot be used for the text.
        for (size_t i = 0; i < n; i++) out->push_back((GlxChar)(p[2 * i] | p[2 * i + 1] << 8));
    } else if (r.type() == RES_STRING) {
        // The bound i + 1 < payload leaves out the ending byte: a payload of 5 gives 4 characters.
        for (size_t i = 0; i + 1 < payload; i++) out->push_back(glx_CharFromNative(p[i]));
    } else if (payload > 1) {
        // The converted text is copied into out before the temporary string is freed. A payload of
        // one byte is the terminator alone and leaves out empty.
        GlxChar* s = glx_StringFromCharset((const char*)p, payload - 1, GLX_CHARSET_MACROMAN);
        out->assign(s, glx_StringLength(s));
        glx_StringFree(s);
    }
    return true;
}

// *bytes points into the record's own buffer, so it holds only while r exists and is unchanged.
// Callers that hand the data on copy it with copy_block first.
bool opaque_of(const Rec& r, const uint8_t** bytes, size_t* len) {
    if (r.type() != RES_OPAQUE || (r.form() != 0 && r.form() != 1)) return false;
    size_t h = header_size(r);
    if (r.size() <= h) { *bytes = nullptr; *len = 0; return true; }
    size_t payload = r.size() - h;
    // In the short form the last 4 bytes of the payload do not count as data: a record of 20 bytes
    // has a header of 8, a payload of 12 and 8 bytes of data. A payload below 4 gives length 0
    // instead of wrapping around.
    if (r.is_short()) payload = payload >= 4 ? payload - 4 : 0;
    *bytes = r.b.data() + h;
    *len = payload;
    return true;
}

// The string made here only carries the characters to glx_ScribeString and is freed at once; the
// caller gets the scribe alone.
GlxScribe* scribe_of(const std::u16string& s) {
    GlxChar* k = glx_StringCreate(s.data(), s.size());
    GlxScribe* sc = glx_ScribeString(k);
    glx_StringFree(k);
    return sc;
}

// One unit of the capacity is kept back and not written: with 10 characters, start 4 and capacity
// 5, min(6, 4) = 4 characters are copied. The returned count tells the caller where the text ends.
// A start at or past the end gives 0, which also keeps the subtraction from wrapping.
size_t copy_chars(const std::u16string& s, size_t start, GlxChar* buffer, size_t capacity) {
    if (!buffer || capacity == 0 || start >= s.size()) return 0;
    size_t n = std::min(s.size() - start, capacity - 1);
    memcpy(buffer, s.data() + start, n * sizeof(GlxChar));
    return n;
}

// The caller owns the block. At least one byte is requested, so that empty data still asks for a
// real block, and memcpy is skipped then because bytes may be null.
void* copy_block(const uint8_t* bytes, size_t len) {
    void* b = glx_MemAlloc(len ? len : 1);
    if (len) memcpy(b, bytes, len);
    return b;
}

// The stored word is the bit pattern of a 32-bit float, not a number to convert: 0x3FC00000 is
// 1.5.
float float_of(uint32_t bits) { float f; memcpy(&f, &bits, 4); return f; }
// The double is rounded to a float first, so a value may read back changed: 0.1 returns as about
// 0.100000001.
uint32_t bits_of(double d) { float f = (float)d; uint32_t b; memcpy(&b, &f, 4); return b; }

// Being noreturn, this lets the getters below return a local that was not initialized: they reach
// the return only after the query has filled it.
[[noreturn]] void missing() { glx_Raise(&glx_ExArg, "Non-existent resource"); }

// ===========================================================================
// Child getters and queries
// ===========================================================================
bool q_tag(ResourceId id, GlxTag tag, GlxTag* out) {
    // A tag is stored as its number in this file, and the same number may mean another tag
    // elsewhere. The file found by child_rec is therefore needed to turn it back into a GlxTag.
    BtreeResFile* f;
    Rec r;
    uint32_t v;
    if (!child_rec(id, tag, &f, nullptr, &r) || !scalar_typed(r, RES_TAG, &v)) return false;
    GlxTag t = tag_of_number(f, v);
    if (out) *out = t;
    return true;
}
// The storage type is fixed at compile time and must match exactly: a fixed value is not found as
// an integer. Unlike the queries built on it, this one needs an out that is not null.
template <uint32_t ST>
bool q_scalar(ResourceId id, GlxTag tag, uint32_t* out) {
    Rec r;
    uint32_t v;
    if (!child_rec(id, tag, nullptr, nullptr, &r) || !scalar_typed(r, ST, &v)) return false;
    *out = v;
    return true;
}
// A null out makes this a plain test for a child of the right type, as in the queries after it.
// The cast restores the sign: 0xFFFFFFFF gives -1.
bool q_integer(ResourceId id, GlxTag tag, int32_t* out) {
    uint32_t v;
    if (!q_scalar<RES_INTEGER>(id, tag, &v)) return false;
    if (out) *out = (int32_t)v;
    return true;
}
bool q_fixed(ResourceId id, GlxTag tag, ResFixed* out) {
    uint32_t v;
    if (!q_scalar<RES_FIXED>(id, tag, &v)) return false;
    if (out) *out = (ResFixed)v;
    return true;
}
bool q_float(ResourceId id, GlxTag tag, double* out) {
    uint32_t v;
    if (!q_scalar<RES_FLOAT>(id, tag, &v)) return false;
    if (out) *out = float_of(v);
    return true;
}
// The stored word is returned unchanged, so a true value need not be 1; ge_boolean, by contrast,
// folds it to 0 or 1.
bool q_boolean(ResourceId id, GlxTag tag, int32_t* out) {
    uint32_t v;
    if (!q_scalar<RES_BOOLEAN>(id, tag, &v)) return false;
    if (out) *out = (int32_t)v;
    return true;
}
// Three storage types are accepted, so q_scalar with its single type does not fit. The type found
// is passed on to char_of, which needs it to choose the character set.
bool q_character(ResourceId id, GlxTag tag, GlxChar* out) {
    Rec r;
    uint32_t v;
    if (!child_rec(id, tag, nullptr, nullptr, &r) || !is_char_storage(r.type()) || !scalar_of(r, &v)) return false;
    if (out) *out = char_of(r.type(), v);
    return true;
}
// False covers both a missing child and a child that is not a string; the string queries below do
// not tell these apart.
bool child_string(ResourceId id, GlxTag tag, std::u16string* s) {
    Rec r;
    return child_rec(id, tag, nullptr, nullptr, &r) && string_of(r, s);
}
// With a null out no scribe is made, so a mere test leaves nothing behind.
bool q_string(ResourceId id, GlxTag tag, GlxScribe** out) {
    std::u16string s;
    if (!child_string(id, tag, &s)) return false;
    if (out) *out = scribe_of(s);
    return true;
}
// A new string is made for the caller at every successful call with an out, and it is the caller's
// to free.
bool q_string_copy(ResourceId id, GlxTag tag, GlxChar** out) {
    std::u16string s;
    if (!child_string(id, tag, &s)) return false;
    if (out) *out = glx_StringCreate(s.data(), s.size());
    return true;
}
// The answer says whether the string exists, not whether anything was copied: a start past the
// end, or a null buffer, gives true with a count of 0.
bool q_string_buffer(ResourceId id, GlxTag tag, size_t start, GlxChar* buffer, size_t capacity, size_t* count) {
    std::u16string s;
    if (!child_string(id, tag, &s)) return false;
    size_t n = copy_chars(s, start, buffer, capacity);
    if (count) *count = n;
    return true;
}
// The block is allocated only when asked for, so a caller can learn the length alone by passing a
// null block. The copy is needed because b points into r, which ends with this call.
bool q_opaque(ResourceId id, GlxTag tag, void** block, size_t* length) {
    Rec r;
    const uint8_t* b;
    size_t n;
    if (!child_rec(id, tag, nullptr, nullptr, &r) || !opaque_of(r, &b, &n)) return false;
    if (block) *block = copy_block(b, n);
    if (length) *length = n;
    return true;
}
// Every element is widened to an intptr_t. Tag numbers become GlxTag pointers; other values are
// sign-extended from 32 bits, so 0xFFFFFFFF becomes -1. Floats are not converted: a caller gets
// their bit patterns and must decode them as float_of does.
bool q_array(ResourceId id, GlxTag tag, intptr_t** block, size_t* count) {
    BtreeResFile* f;
    Rec r;
    Arr a;
    if (!child_rec(id, tag, &f, nullptr, &r) || !decode_array(r, &a)) return false;
    // An empty array still asks for room for one entry, so that the caller has a block to free.
    auto* out = (intptr_t*)glx_MemAlloc(sizeof(intptr_t) * (a.e.size() ? a.e.size() : 1));
    for (size_t i = 0; i < a.e.size(); i++)
        out[i] = a.etype == RES_TAG ? (intptr_t)tag_of_number(f, a.e[i]) : (intptr_t)(int32_t)a.e[i];
    // The block is built before it is known to be wanted; when the caller asks for the count
    // alone, it must be freed here.
    if (block) *block = out; else glx_MemFree(out);
    if (count) *count = a.e.size();
    return true;
}

// The g_ getters wrap the q_ queries and turn false into an exception. The message is the same
// whether the child is missing or has another type; code that must not raise uses the query
// instead.
GlxTag g_tag(ResourceId id, GlxTag tag) { GlxTag t; if (!q_tag(id, tag, &t)) missing(); return t; }
int32_t g_integer(ResourceId id, GlxTag tag) { int32_t v; if (!q_integer(id, tag, &v)) missing(); return v; }
ResFixed g_fixed(ResourceId id, GlxTag tag) { ResFixed v; if (!q_fixed(id, tag, &v)) missing(); return v; }
double g_float(ResourceId id, GlxTag tag) { double v; if (!q_float(id, tag, &v)) missing(); return v; }
GlxScribe* g_string(ResourceId id, GlxTag tag) { GlxScribe* s; if (!q_string(id, tag, &s)) missing(); return s; }
size_t g_string_buffer(ResourceId id, GlxTag tag, size_t start, GlxChar* buffer, size_t capacity) {
    size_t n;
    if (!q_string_buffer(id, tag, start, buffer, capacity, &n)) missing();
    return n;
}
int32_t g_boolean(ResourceId id, GlxTag tag) { int32_t v; if (!q_boolean(id, tag, &v)) missing(); return v; }
// The block is new and belongs to the caller. A null length is allowed, since q_opaque tests it
// before writing.
void* g_opaque(ResourceId id, GlxTag tag, size_t* length) {
    void* b;
    if (!q_opaque(id, tag, &b, length)) missing();
    return b;
}
GlxChar g_character(ResourceId id, GlxTag tag) { GlxChar c; if (!q_character(id, tag, &c)) missing(); return c; }
// The entries have the encoding that q_array gives them, and the caller frees the block.
intptr_t* g_array(ResourceId id, GlxTag tag, size_t* count) {
    intptr_t* b;
    if (!q_array(id, tag, &b, count)) missing();
    return b;
}

// ===========================================================================
// Element getters
// ===========================================================================
// The value of element index for the getters of plain values.
uint32_t element_value(ResourceId id, uint32_t index, bool (*kind_ok)(uint32_t), BtreeResFile** fo,
                       uint32_t* etype) {
    // The checks run in a fixed order: root, array, index, kind. An index that is too large is
    // thus reported even when the kind is wrong too. The root is the id whose low 24 bits are 0.
    if (num(id) == 0) glx_Raise(&glx_ExArg, "Cannot perform operation on root");
    BtreeResFile* f = file_of(id);
    // The pointer belongs to the file's array cache and lasts until another array is read or the
    // file is written. The element is therefore returned by value, and callers may read further
    // records afterwards.
    const Arr* a = f ? cached_array(f, num(id)) : nullptr;
    if (!a) glx_Raise(&glx_ExArg, "Fell off end of world");
    if (index >= a->e.size()) glx_Raise(&glx_ExArg, "Illegal array index");
    if (!kind_ok(a->etype)) glx_Raise(&glx_ExArg, "Fell off end of world");
    if (fo) *fo = f;
    if (etype) *etype = a->etype;
    return a->e[index];
}
// These predicates are passed to element_value to say which element types a getter accepts. Each
// takes a single storage type except k_string, which takes all three string types.
bool k_tag(uint32_t k) { return k == RES_TAG; }
bool k_int(uint32_t k) { return k == RES_INTEGER; }
bool k_fixed(uint32_t k) { return k == RES_FIXED; }
bool k_float(uint32_t k) { return k == RES_FLOAT; }
bool k_string(uint32_t k) { return is_string_storage(k); }
bool k_opaque(uint32_t k) { return k == RES_OPAQUE; }

// The element is a tag number of this file, so the file comes back from element_value along with
// it.
GlxTag ge_tag(ResourceId id, uint32_t index) {
    BtreeResFile* f;
    uint32_t v = element_value(id, index, k_tag, &f, nullptr);
    return tag_of_number(f, v);
}
int32_t ge_integer(ResourceId id, uint32_t index) { return (int32_t)element_value(id, index, k_int, nullptr, nullptr); }
ResFixed ge_fixed(ResourceId id, uint32_t index) { return (ResFixed)element_value(id, index, k_fixed, nullptr, nullptr); }
double ge_float(ResourceId id, uint32_t index) { return float_of(element_value(id, index, k_float, nullptr, nullptr)); }

// An element's record; an element 0 (no record) raises "Arg" with `none`.
Rec element_record(ResourceId id, uint32_t index, bool opaque, const char* none) {
    // For strings and opaque data the element is not the value but the number of a record that
    // holds it, so a second read is needed.
    BtreeResFile* f;
    uint32_t v = element_value(id, index, opaque ? k_opaque : k_string, &f, nullptr);
    // The text goes through "%s" so that a percent sign in it could not be taken as a format.
    if (v == 0) glx_Raise(&glx_ExArg, "%s", none);
    Rec r;
    if (!read_rec(f, v, &r)) missing();
    return r;
}
// The element type has been checked by now, but the record it names carries a type of its own,
// which string_of checks again.
GlxScribe* ge_string(ResourceId id, uint32_t index) {
    Rec r = element_record(id, index, false, "Missing array");
    std::u16string s;
    if (!string_of(r, &s)) glx_Raise(&glx_ExArg, "Non-existent array resource");
    return scribe_of(s);
}
size_t ge_string_buffer(ResourceId id, uint32_t index, size_t start, GlxChar* buffer, size_t capacity) {
    Rec r = element_record(id, index, false, "Non-existent array resource");
    std::u16string s;
    if (!string_of(r, &s)) glx_Raise(&glx_ExArg, "Non-existent array resource");
    return copy_chars(s, start, buffer, capacity);
}
// This getter decodes the array into its own copy instead of using element_value, and its messages
// differ: a closed file, a missing array and a wrong element type all give the same one.
int32_t ge_boolean(ResourceId id, uint32_t index) {
    BtreeResFile* f = file_of(id);
    Arr a;
    if (!f || !read_array(f, num(id), &a) || a.etype != RES_BOOLEAN)
        glx_Raise(&glx_ExArg, "Non-existent array resource");
    if (index >= a.e.size()) glx_Raise(&glx_ExArg, "Malformed array");
    return a.e[index] ? 1 : 0;
}
// The local r must outlive copy_block, because b points into its buffer.
void* ge_opaque(ResourceId id, uint32_t index, size_t* length) {
    Rec r = element_record(id, index, true, "Non-existent array resource");
    const uint8_t* b;
    size_t n;
    if (!opaque_of(r, &b, &n)) glx_Raise(&glx_ExArg, "Non-existent array resource");
    if (length) *length = n;
    return copy_block(b, n);
}
GlxChar ge_character(ResourceId id, uint32_t index) {
    BtreeResFile* f = file_of(id);
    Arr a;
    if (!f || !read_array(f, num(id), &a) || !is_char_storage(a.etype))
        glx_Raise(&glx_ExArg, "Non-existent array resource");
    // An index out of range raises glx_ExRange here, where the other element getters raise
    // glx_ExArg; a handler that tells them apart depends on this.
    if (index >= a.e.size()) glx_Raise(&glx_ExRange, "Illegal array index");
    return char_of(a.etype, a.e[index]);
}

// ===========================================================================
// Setters
// ===========================================================================
template <class Build>
void set_child_record(ResourceId id, GlxTag tag, Build build) {
    // There are three cases: no tag replaces the resource id itself, a known tag replaces that
    // child, and a new tag makes a record and enters it in the dictionary. The callback build gets
    // the file and the parent's number and returns the whole new record.
    BtreeResFile* f = open_file_of(id);
    require_writable(f);
    if (!tag) {
        if (num(id) == 0) glx_Raise(&glx_ExArg, "Cannot perform operation on root");
        Rec r;
        // The parent is taken from the old record, so that the replacement stays attached where it
        // was. Reading into r first keeps it at hand after the contents are cleared.
        if (!read_rec(f, num(id), &r)) missing();
        clear_contents(f, num(id), 0);
        put_rec(f, num(id), build(f, r.parent()));
        return;
    }
    ResourceId c;
    // The child keeps its number: the dictionary entry needs no change, and ids that callers hold
    // still name this child. The old contents are cleared before the record that leads to them is
    // overwritten.
    if (child_lookup(f, id, tag, &c)) {
        clear_contents(f, num(c), 0);
        put_rec(f, num(c), build(f, num(id)));
        return;
    }
    Rec d;
    // The parent is checked before anything is built or numbered, so a wrong parent raises with
    // nothing added to the file. An untyped resource may take a child as well as a dictionary.
    if (!read_rec(f, num(id), &d)) glx_Raise(&glx_ExModule, "Non-existent resource");
    if (d.type() != RES_UNTYPED && d.type() != RES_DICTIONARY) glx_Raise(&glx_ExArg, "Not a dictionary");
    // The build step may itself write to the file, as s_tag does for a new tag. It runs before
    // new_number, so that an exception in it does not use up a resource number.
    std::vector<uint8_t> rec = build(f, num(id));
    uint32_t n = new_number(f);
    // The record is stored before the dictionary names it, so no entry points to a missing record.
    // The id joins the file's root and the number: root 0x02000000 and n 5 give 0x02000005. Since
    // d is passed as the dictionary's current record, nothing after its reading may change that
    // record.
    put_rec(f, n, rec);
    add_dict_entry(f, id, tag, f->root | n, &d);
}

// The value is interned in the file that receives the record, which is why this callback uses f; a
// number from another file would name a different tag.
void s_tag(ResourceId id, GlxTag tag, GlxTag value) {
    set_child_record(id, tag, [&](BtreeResFile* f, uint32_t p) {
        return scalar_record(RES_TAG, p, tag_number(f, value, true));
    });
}
void s_integer(ResourceId id, GlxTag tag, int32_t v) {
    set_child_record(id, tag, [&](BtreeResFile*, uint32_t p) { return scalar_record(RES_INTEGER, p, (uint32_t)v); });
}
void s_fixed(ResourceId id, GlxTag tag, ResFixed v) {
    set_child_record(id, tag, [&](BtreeResFile*, uint32_t p) { return scalar_record(RES_FIXED, p, (uint32_t)v); });
}
// The value is narrowed to 32 bits, so q_float may return a slightly different double.
void s_float(ResourceId id, GlxTag tag, double v) {
    set_child_record(id, tag, [&](BtreeResFile*, uint32_t p) { return scalar_record(RES_FLOAT, p, bits_of(v)); });
}
void s_boolean(ResourceId id, GlxTag tag, int32_t v) {
    set_child_record(id, tag, [&](BtreeResFile*, uint32_t p) { return scalar_record(RES_BOOLEAN, p, (uint32_t)v); });
}
void s_character(ResourceId id, GlxTag tag, GlxChar v) {
    set_child_record(id, tag, [&](BtreeResFile*, uint32_t p) { return scalar_record(ST_WIDECHAR, p, v); });
}
void s_wide_string(ResourceId id, GlxTag tag, const GlxChar* chars, size_t count) {
    set_child_record(id, tag, [&](BtreeResFile*, uint32_t p) { return wide_string_record(p, chars, count); });
}
// A null scribe is written as a string of no characters; it does not remove the child.
void s_string(ResourceId id, GlxTag tag, const GlxScribe* v) {
    s_wide_string(id, tag, v ? glx_ScribeChars(v) : nullptr, v ? glx_ScribeLength(v) : 0);
}
void s_opaque(ResourceId id, GlxTag tag, const void* bytes, size_t length) {
    set_child_record(id, tag, [&](BtreeResFile*, uint32_t p) { return opaque_record(p, bytes, length); });
}

// With insert false the element at index is replaced; the ap_ functions pass true to insert a new
// one there.
void se_scalar(ResourceId id, uint32_t index, uint32_t kind, uint32_t v, bool insert) {
    BtreeResFile* f = open_file_of(id);
    store_element(f, id, index, kind, v, insert);
}
void se_tag(ResourceId id, uint32_t index, GlxTag v) {
    BtreeResFile* f = open_file_of(id);
    // Writing must be permitted before tag_number is called, because that call may already add a
    // new tag to the file.
    require_writable(f);
    store_element(f, id, index, RES_TAG, tag_number(f, v, true), false);
}
void se_integer(ResourceId id, uint32_t i, int32_t v) { se_scalar(id, i, RES_INTEGER, (uint32_t)v, false); }
void se_fixed(ResourceId id, uint32_t i, ResFixed v) { se_scalar(id, i, RES_FIXED, (uint32_t)v, false); }
void se_float(ResourceId id, uint32_t i, double v) { se_scalar(id, i, RES_FLOAT, bits_of(v), false); }
void se_boolean(ResourceId id, uint32_t i, int32_t v) { se_scalar(id, i, RES_BOOLEAN, (uint32_t)v, false); }
void se_character(ResourceId id, uint32_t i, GlxChar v) { se_scalar(id, i, ST_WIDECHAR, v, false); }

// The array, its type and the index are checked before a number is taken, so a refused call leaves
// no record that nothing refers to.
void se_record(ResourceId id, uint32_t index, uint32_t kind, const std::vector<uint8_t>& rec) {
    BtreeResFile* f = open_file_of(id);
    require_writable(f);
    Arr a;
    if (!read_array(f, num(id), &a)) glx_Raise(&glx_ExArg, "Missing array");
    // The type must match exactly. An array whose etype is 7 or 11 is refused by se_wide_string,
    // although element_record would read it.
    if (a.etype != kind) glx_Raise(&glx_ExArg, "Malformed array");
    if (index >= a.e.size()) glx_Raise(&glx_ExArg, "Illegal array index");
    uint32_t n = new_number(f);
    // As with a new child, the record is stored first and the element is pointed at it afterwards.
    put_rec(f, n, rec);
    store_element(f, id, index, kind, f->root | n, false);
}
// The record names the array as its parent, hence num(id). It is built in memory, so nothing is
// written if se_record refuses the call.
void se_wide_string(ResourceId id, uint32_t index, const GlxChar* chars, size_t count) {
    se_record(id, index, ST_WIDESTRING, wide_string_record(num(id), chars, count));
}
void se_string(ResourceId id, uint32_t index, const GlxScribe* v) {
    se_wide_string(id, index, v ? glx_ScribeChars(v) : nullptr, v ? glx_ScribeLength(v) : 0);
}
void se_opaque(ResourceId id, uint32_t index, const void* bytes, size_t length) {
    se_record(id, index, RES_OPAQUE, opaque_record(num(id), bytes, length));
}

void ap_tag(ResourceId id, uint32_t index, GlxTag v) {
    BtreeResFile* f = open_file_of(id);
    require_writable(f);
    // A null tag is stored as number 0 and is not interned.
    store_element(f, id, index, RES_TAG, v ? tag_number(f, v, true) : 0, true);
}
void ap_integer(ResourceId id, uint32_t i, int32_t v) { se_scalar(id, i, RES_INTEGER, (uint32_t)v, true); }
void ap_fixed(ResourceId id, uint32_t i, ResFixed v) { se_scalar(id, i, RES_FIXED, (uint32_t)v, true); }
void ap_float(ResourceId id, uint32_t i, double v) { se_scalar(id, i, RES_FLOAT, bits_of(v), true); }
void ap_boolean(ResourceId id, uint32_t i, int32_t v) { se_scalar(id, i, RES_BOOLEAN, (uint32_t)v, true); }
void ap_character(ResourceId id, uint32_t i, GlxChar v) { se_scalar(id, i, ST_WIDECHAR, v, true); }

// ===========================================================================
// Sizes
// ===========================================================================
size_t data_size(ResourceId id) {
    // A closed file or an unreadable record gives size 0, while a type without a size, such as an
    // integer, raises.
    BtreeResFile* f = file_of(id);
    Rec r;
    if (!f || !read_rec(f, num(id), &r)) return 0;
    size_t h = header_size(r);
    // A record no longer than its header counts as an empty payload; the plain subtraction would
    // wrap around.
    size_t payload = r.size() > h ? r.size() - h : 0;
    switch (r.type()) {
    case RES_STRING:
    case ST_MACSTRING: return payload ? payload - 1 : 0;
    // The size is in bytes without the terminator: a payload of 8 gives 6 here, while
    // string_length gives 3 characters.
    case ST_WIDESTRING: return payload >= 2 ? payload - 2 : 0;
    case RES_OPAQUE: {
        const uint8_t* b;
        size_t n;
        opaque_of(r, &b, &n);
        return n;
    }
    default: glx_Raise(&glx_ExArg, "Unknown resource type");
    }
}
size_t string_length(ResourceId id) {
    BtreeResFile* f = file_of(id);
    Rec r;
    if (!f || !read_rec(f, num(id), &r)) return 0;
    size_t h = header_size(r);
    size_t payload = r.size() > h ? r.size() - h : 0;
    switch (r.type()) {
    case RES_STRING:
    case ST_MACSTRING: return payload ? payload - 1 : 0;
    // Halving first ignores an odd last byte, which agrees with the count in string_of: a payload
    // of 7 gives 3 - 1 = 2. The byte strings above have one character to a byte, so their length
    // equals their data size.
    case ST_WIDESTRING: return payload >= 2 ? payload / 2 - 1 : 0;
    default: glx_Raise(&glx_ExArg, "Unknown resource type");
    }
}

// ===========================================================================
// Resource objects
// ===========================================================================
ResObject* new_object(int kind, ResourceId id, ResourceId array, uint32_t index) {
    // An object takes one of two shapes: a resource has its id, with array 0; an element has array
    // and index, with id 0. Code that reads these fields must look at kind first.
    auto* o = (ResObject*)glx_MemAllocZeroed(sizeof(ResObject));
    o->kind = kind;
    o->id = id;
    o->array = array;
    o->index = index;
    return o;
}
ResObject* g_object(ResourceId id, GlxTag tag) {
    ResourceId c = bt_child_id(id, tag);
    return new_object(RES_OBJECT_RESOURCE, c, 0, 0);
}
bool q_object(ResourceId id, GlxTag tag, ResObject** out) {
    ResourceId c;
    if (!bt_query_child_id(id, tag, &c)) return false;
    if (out) *out = new_object(RES_OBJECT_RESOURCE, c, 0, 0);
    return true;
}
ResObject* ge_object(ResourceId id, uint32_t index) {
    // Elements of these types have resources of their own and can be named by id. Any other
    // element is a bare value inside the array and is named by array and index; the value is not
    // held, so copy_scrap reads whatever stands at that index at the time of the copy.
    int et = bt_element_type(id);
    if (et == RES_DICTIONARY || et == RES_STRING || et == RES_OPAQUE)
        return new_object(RES_OBJECT_RESOURCE, bt_element_id(id, index), 0, 0);
    return new_object(RES_OBJECT_ELEMENT, 0, id, index);
}
}  // namespace

// Copies the value a scrap object stands for into a child (tag) or, with
// an array, into an element.
void copy_scrap(const ResObject* scrap, ResourceId id, GlxTag tag, bool element, uint32_t index);

namespace {
void s_scrap(ResourceId id, GlxTag tag, const ResObject* scrap) { copy_scrap(scrap, id, tag, false, 0); }
void se_scrap(ResourceId id, uint32_t index, const ResObject* scrap) { copy_scrap(scrap, id, nullptr, true, index); }
// A null object gives 0, and so does an element object, which has no id of its own;
// element_array_id and element_index serve for that shape.
ResourceId id_of_object(const ResObject* o) { return o ? o->id : 0; }
ResourceId element_array_id(const ResObject* o) { return o ? o->array : 0; }
uint32_t element_index(const ResObject* o) { return o ? o->index : 0; }
}  // namespace

void copy_scrap(const ResObject* scrap, ResourceId id, GlxTag tag, bool element, uint32_t index) {
    if (!scrap) glx_Raise(&glx_ExNull, "No scrap");
    // Source and destination each go through their own operation table, so the two may belong to
    // different back ends.
    const ResourceOps* dst = res_ops(id);
    if (scrap->kind != RES_OBJECT_ELEMENT) {
        // A whole resource going to a child can be copied in one call. An element needs the steps
        // below, since a plain value must be written into the array itself.
        if (!element) { res_copy_resource(scrap->id, nullptr, id, tag); return; }
        // The null tag asks about the resource itself, not about a child of it.
        int t = res_ops(scrap->id)->get_type(scrap->id, nullptr);
        switch (t) {
        // The tag passes between the tables as a GlxTag, not as a number, so it keeps its meaning
        // when the two files number their tags differently.
        case RES_TAG: dst->set_element_tag(id, index, res_ops(scrap->id)->get_tag(scrap->id, nullptr)); break;
        case RES_INTEGER: dst->set_element_integer(id, index, res_ops(scrap->id)->get_integer(scrap->id, nullptr)); break;
        case RES_FIXED: dst->set_element_fixed(id, index, res_ops(scrap->id)->get_fixed(scrap->id, nullptr)); break;
        case RES_FLOAT: dst->set_element_float(id, index, res_ops(scrap->id)->get_float(scrap->id, nullptr)); break;
        case RES_BOOLEAN: dst->set_element_boolean(id, index, res_ops(scrap->id)->get_boolean(scrap->id, nullptr)); break;
        case RES_CHARACTER: dst->set_element_character(id, index, res_ops(scrap->id)->get_character(scrap->id, nullptr)); break;
        default: {
            // The element gets a resource of its own (an empty element has
            // none), which then receives the copy.
            ResourceId e = dst->insert_element(id, index, t == RES_UNTYPED ? RES_DICTIONARY : t);
            // An id of 0 means there is no resource to copy into.
            if (!e) glx_Raise(&glx_ExArg, "Malformed array");
            res_copy_into(scrap->id, e);
            break;
        }
        }
        return;
    }
    // From here the source is a single array element. The flag element chooses the destination:
    // true uses index and ignores tag, false uses tag and ignores index.
    const ResourceOps* src = res_ops(scrap->array);
    ResourceId a = scrap->array;
    uint32_t i = scrap->index;
    switch (src->element_type(a)) {
    case RES_TAG: element ? dst->set_element_tag(id, index, src->get_element_tag(a, i))
                          : dst->set_tag(id, tag, src->get_element_tag(a, i)); break;
    case RES_INTEGER: element ? dst->set_element_integer(id, index, src->get_element_integer(a, i))
                              : dst->set_integer(id, tag, src->get_element_integer(a, i)); break;
    case RES_FIXED: element ? dst->set_element_fixed(id, index, src->get_element_fixed(a, i))
                            : dst->set_fixed(id, tag, src->get_element_fixed(a, i)); break;
    case RES_FLOAT: element ? dst->set_element_float(id, index, src->get_element_float(a, i))
                            : dst->set_float(id, tag, src->get_element_float(a, i)); break;
    case RES_BOOLEAN: element ? dst->set_element_boolean(id, index, src->get_element_boolean(a, i))
                              : dst->set_boolean(id, tag, src->get_element_boolean(a, i)); break;
    case RES_CHARACTER: element ? dst->set_element_character(id, index, src->get_element_character(a, i))
                                : dst->set_character(id, tag, src->get_element_character(a, i)); break;
    // Strings, opaque data and dictionaries do not get here from ge_object, which wraps such
    // elements as resources; an element object of another type is refused.
    default: glx_Raise(&glx_ExArg, "Unknown resource type");
    }
}

}  // namespace rbt

using namespace rbt;

// ORDER: slots 0 to 100.
const ResourceOps res_btree_ops = {
    .open_file = bt_open_file,
    .open_memory = bt_open_memory,
    .create_file = bt_create_file,
    .create_memory = bt_create_memory,
    .load_into_memory = bt_load_into_memory,
    .save_as = bt_save_as,
    .copy_file = bt_copy_file,
    .close_file = bt_close_file,
    .close_file_alias = bt_close_file,
    .flush_file = bt_flush_file,
    .dump_as_c = bt_dump_as_c,
    .file_stream = bt_file_stream,
    .no_op = bt_no_op,
    .add_child = bt_add_child,
    .add_typed_child = bt_add_typed_child,
    .add_array = bt_add_array,
    .add_typed_array = bt_add_typed_array,
    .insert_element = bt_insert_element,
    .remove_child = bt_remove_child,
    .remove_element = bt_remove_element,
    .child_id = bt_child_id,
    .get_tag = g_tag,
    .get_integer = g_integer,
    .get_fixed = g_fixed,
    .get_float = g_float,
    .get_string = g_string,
    .get_string_buffer = g_string_buffer,
    .get_boolean = g_boolean,
    .get_opaque = g_opaque,
    .get_character = g_character,
    .get_array = g_array,
    .get_object = g_object,
    .query_child_id = bt_query_child_id,
    .query_tag = q_tag,
    .query_integer = q_integer,
    .query_fixed = q_fixed,
    .query_float = q_float,
    .query_string_copy = q_string_copy,
    .query_string = q_string,
    .query_string_buffer = q_string_buffer,
    .query_boolean = q_boolean,
    .query_opaque = q_opaque,
    .query_character = q_character,
    .query_array = q_array,
    .query_object = q_object,
    .element_id = bt_element_id,
    .get_element_tag = ge_tag,
    .get_element_integer = ge_integer,
    .get_element_fixed = ge_fixed,
    .get_element_float = ge_float,
    .get_element_string = ge_string,
    .get_element_string_buffer = ge_string_buffer,
    .get_element_boolean = ge_boolean,
    .get_element_opaque = ge_opaque,
    .get_element_character = ge_character,
    .get_element_object = ge_object,
    .set_tag = s_tag,
    .set_integer = s_integer,
    .set_fixed = s_fixed,
    .set_float = s_float,
    .set_string = s_string,
    .set_wide_string = s_wide_string,
    .set_boolean = s_boolean,
    .set_opaque = s_opaque,
    .set_character = s_character,
    .set_scrap = s_scrap,
    .set_element_tag = se_tag,
    .set_element_integer = se_integer,
    .set_element_fixed = se_fixed,
    .set_element_float = se_float,
    .set_element_string = se_string,
    .set_element_wide_string = se_wide_string,
    .set_element_boolean = se_boolean,
    .set_element_opaque = se_opaque,
    .set_element_character = se_character,
    .set_element_scrap = se_scrap,
    .append_element = bt_append_element,
    .append_tag = ap_tag,
    .append_integer = ap_integer,
    .append_fixed = ap_fixed,
    .append_float = ap_float,
    .append_boolean = ap_boolean,
    .append_character = ap_character,
    .find = bt_find,
    .locate = bt_locate,
    .child_count = bt_child_count,
    .dict_child_at = bt_dict_child_at,
    .dict_tag_at = bt_dict_tag_at,
    .rename_child = bt_rename_child,
    .parent_id = bt_parent_id,
    .root_id = bt_root_id,
    .data_size = data_size,
    .string_length = string_length,
    .get_type = bt_get_type,
    .element_type = bt_element_type,
    .set_array_length = bt_set_array_length,
    .number_of = bt_number_of,
    .id_of_number = bt_id_of_number,
    .id_of_object = id_of_object,
    .element_array_id = element_array_id,
    .element_index = element_index,
};
