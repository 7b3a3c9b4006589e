// txt_wire.h - writing records in blocks, and records kept out of the id
// tables, for the encoders of texts and drawings.
//
// TxtWireOut gathers encoded words (big-endian, as the serialiser's
// primitives write them) in a buffer on the stack and hands them to the
// stream's file in blocks; the stream's byte count grows as the
// primitives make it.  Flush before any other coder writes, so the order
// of bytes holds.  A failed flush keeps its status; what is gathered after
// it is dropped, and the caller returns the status.
//
// Owned records.  The serialiser gives ids in order of first appearance
// (from 1) and never writes them for new records, so writer and reader
// agree only while both count the same records.  A record that no later
// reference can name (one whose every reader refuses a back-reference, and
// that the model gives each holder its own copy of) need not be entered in
// the stream's tables: TxtWireOut::new_owned writes the head of a new shared
// record (the seen flag 0) and takes the record's id (txt_QxdrTakeId)
// without entering its address, so every id given after it is the one a
// registered record would have left, and the bytes are those of
// qxdr_reference.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "core/bytes.h"
#include "core/qxdr.h"
#include "kit/glx_string.h"
#include "text/txt_color.h"

// Takes the next id of an encode stream for a record not entered in its
// tables.  0, or QXDR_ERR_NOMEM when the ids are spent (where an entry
// could not be made either).
inline int txt_QxdrTakeId(QxdrStream* s) {
    if (s->next_id == UINT32_MAX) return QXDR_ERR_NOMEM;
    s->next_id++;
    return 0;
}

struct TxtWireOut {
    QxdrStream* s;
    size_t n = 0;
    int status = 0;
    unsigned char b[1024];

    explicit TxtWireOut(QxdrStream* stream) : s(stream) {}
    TxtWireOut(const TxtWireOut&) = delete;
    TxtWireOut& operator=(const TxtWireOut&) = delete;

    int flush() {
        if (n && status == 0) status = qxdr_put_encoded(s, b, n) == 0 ? 0 : QXDR_ERR_IO;
        n = 0;
        return status;
    }
    void room(size_t k) {
        if (n + k > sizeof b) flush();
    }
    void u8(uint8_t v) {
        room(1);
        b[n++] = v;
    }
    void u16(uint16_t v) {
        room(2);
        kv_store_be16(b + n, v);
        n += 2;
    }
    void u32(uint32_t v) {
        room(4);
        kv_store_be32(b + n, v);
        n += 4;
    }
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    // A shared-record reference to nothing: the seen flag and id 0.
    void null_ref() {
        u8(1);
        u32(0);
    }
    // A counted text: present byte, then byte count and characters.
    void counted(const GlxChar* text, uint32_t chars) {
        u8(text ? 1 : 0);
        if (!text) return;
        u32(chars * 2);
        characters(text, chars);
    }
    // Big-endian 16-bit characters, as many at a time as the block holds.
    void characters(const GlxChar* text, uint32_t chars) {
        while (chars > 0) {
            if (n + 2 > sizeof b) flush();
            uint32_t k = std::min<uint32_t>(chars, uint32_t((sizeof b - n) / 2));
            for (uint32_t i = 0; i < k; i++) kv_store_be16(b + n + 2 * i, uint16_t(text[i]));
            n += 2 * size_t(k);
            text += k;
            chars -= k;
        }
    }
    // A colour value as pres_QxdrColor and rdr_QxdrColor encode it: the kind,
    // then RGB's three bytes, CMYK's four, HSV's hue (16 bits) and two
    // bytes, or an index byte; any other kind writes the kind alone.
    void color(const ColorValue& c) {
        u32(uint32_t(c.kind));
        switch (c.kind) {
        case CLR_RGB:
            for (int i = 1; i <= 3; i++) u8(c.c.bytes[i]);
            break;
        case CLR_CMYK:
            for (int i = 0; i < 4; i++) u8(c.c.bytes[i]);
            break;
        case CLR_HSV:
            u16(uint16_t(c.c.bytes[0] | c.c.bytes[1] << 8));
            u8(c.c.bytes[2]);
            u8(c.c.bytes[3]);
            break;
        case CLR_INDEX:
            u8(c.index);
            break;
        default:
            break;
        }
    }
    // The head of a new owned record (see above): the seen flag 0, and the
    // record's id taken.
    int new_owned() {
        u8(0);
        if (int st = txt_QxdrTakeId(s)) status = status ? status : st;
        return status;
    }
};
