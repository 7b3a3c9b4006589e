// qxdr_shared.cpp - shared records (written once, referred to by id after)
// and shared arrays and vectors, whose arrays of 4-byte words move in
// blocks.
#include "core/qxdr.h"
#include <cerrno>
#include <cstring>
#include "core/bytes.h"
#include "kit/glx_mem.h"
#include "core/dbg.h"
#include "core/qxdr_internal.h"
#include "core/qxdr_inline.h"

#define FAIL(st) KV_DAMAGE("qxdr", (st))

// ---- shared records -------------------------------------------------------------------
int qxdr_reference(QxdrStream* s, void** pp, size_t size, QxdrCoder coder) {
    int32_t seen;
    uint32_t id;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE: {
        void* p = *pp;
        if (known_id(s, p, &id)) return put_seen(s, id);
        seen = 0;
        if ((r = qxdr_bool(s, &seen))) return r;
        // Registered before the coder runs, so that a record that refers
        // back to itself is written as a back-reference.
        if (!new_entry(s, p, s->next_id, 0, (const void*)coder, size)) return FAIL(QXDR_ERR_NOMEM);
        s->next_id++;
        return coder(s, p);
    }
    case QXDR_DECODE: {
        if ((r = qxdr_bool(s, &seen))) return r;
        if (seen) {
            if ((r = qxdr_u_int(s, &id))) return r;
            void* obj = nullptr;
            if (qxdr_lookup_kind(s, &obj, &id, nullptr, (const void*)coder, size) != 0)
                return FAIL(QXDR_ERR_RECORD_ID);
            *pp = obj;
            return 0;
        }
        const uint32_t first_id = s->next_id;
        void* p = glx_MemTryAllocZeroed(size);
        if (!p) return FAIL(QXDR_ERR_NOMEM);
        IdEntry* e = new_entry(s, p, s->next_id, 0, (const void*)coder, size, true);
        if (!e) {
            glx_MemFree(p);
            *pp = nullptr;
            return FAIL(QXDR_ERR_NOMEM);
        }
        s->next_id++;
        *pp = p;
        e->building = 1;
        r = coder(s, p);
        e->building = 0;
        if (r) {
            QxdrCleanupFloor floor(s, first_id);
            s->dir = QXDR_FREE;
            qxdr_reference(s, pp, size, coder);
            *pp = nullptr;
            s->dir = QXDR_DECODE;
        }
        return r;
    }
    default: {
        void* p = *pp;
        if ((r = claim_free(s, p))) return r > 0 ? 0 : r;
        if ((r = coder(s, p))) return r;
        glx_MemFree(p);
        *pp = nullptr;
        return 0;
    }
    }
}

// ---- shared arrays and vectors ------------------------------------------------------------
// Arrays of 4-byte integers and floats move in blocks, their byte order
// swapped on the way between the array and the stdio buffer (see
// code_words).  The bytes on the wire are those of one primitive per
// element.
static bool is_word_coder(QxdrCoder coder) {
    return coder == (QxdrCoder)qxdr_int || coder == (QxdrCoder)qxdr_u_int ||
           coder == (QxdrCoder)qxdr_float || coder == (QxdrCoder)qxdr_enum;
}

// The words move between the array and the stdio buffer directly, swapped
// on the way, as far as the buffer reaches; a word that straddles the
// buffer's end, and whatever stdio must fetch or flush, goes through the
// byte functions one word at a time, which refills or empties the buffer.
static int code_words(QxdrStream* s, uint32_t* words, uint32_t count) {
    if (count == 0) return 0;
    if (s->dir != QXDR_DECODE && s->dir != QXDR_ENCODE) return 0;
    FILE* f = s->file;
    for (uint32_t done = 0; done < count;) {
        uint32_t left = count - done;
#ifdef __GLIBC__
        ptrdiff_t room = s->dir == QXDR_DECODE ? f->_IO_read_end - f->_IO_read_ptr : f->_IO_write_end - f->_IO_write_ptr;
        uint32_t n = room / 4 < (ptrdiff_t)left ? (uint32_t)(room / 4) : left;
        if (n > 0) {
            if (s->dir == QXDR_DECODE) {
                qxdr_swap_words(words + done, reinterpret_cast<const uint32_t*>(f->_IO_read_ptr), n);
                f->_IO_read_ptr += (size_t)n * 4;
            } else {
                qxdr_swap_words(reinterpret_cast<uint32_t*>(f->_IO_write_ptr), words + done, n);
                f->_IO_write_ptr += (size_t)n * 4;
            }
            s->count += n * 4;
            done += n;
            continue;
        }
#endif
        if (s->dir == QXDR_DECODE && left >= 2048) {
            // Nothing buffered: a long run is read straight into the array
            // and swapped there, as stdio reads a large request directly.
            uint32_t run = left & ~2047u;
            if (get(s, words + done, (size_t)run * 4)) return QXDR_ERR_IO;
            qxdr_swap_words(words + done, words + done, run);
            done += run;
            continue;
        }
        uint32_t v = words[done];
        if (int r = qxdr_code32_slow(s, &v)) return r;
        words[done++] = v;
    }
    return 0;
}

static int code_elements(QxdrStream* s, void* array, uint32_t count, size_t elem_size, QxdrCoder coder) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "block coding swaps little-endian words");
    if (elem_size == 4 && is_word_coder(coder) && ((uintptr_t)array & 3) == 0)
        return code_words(s, (uint32_t*)array, count);
    char* p = (char*)array;
    for (uint32_t i = 0; i < count; ++i) {
        int r = coder(s, p + (size_t)i * elem_size);
        if (r) return r;
    }
    return 0;
}

int qxdr_shared_array(QxdrStream* s, void** pp, uint32_t* count, uint32_t max_count,
                      size_t elem_size, QxdrCoder coder) {
    int32_t seen;
    uint32_t id, n;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE: {
        void* p = *pp;
        uint32_t known = 0;
        if (qxdr_lookup_kind(s, &p, &id, &known, nullptr, 0) == 0) {
            if (known != *count) return FAIL(QXDR_ERR_ARRAY);
            return put_seen(s, id);
        }
        n = *count;
        if (max_count && n > max_count) {
            seen = 0;
            if ((r = qxdr_bool(s, &seen))) return r;
            return FAIL(QXDR_ERR_BOUND);
        }
        unsigned char head[5];
        head[0] = 0;
        kv_store_be32(head + 1, n);
        if ((r = put(s, head, 5))) return r;
        if ((r = qxdr_register_kind(s, p, n, (const void*)coder, elem_size | QXDR_FORM_ARRAY)))
            return FAIL(r);
        return code_elements(s, p, n, elem_size, coder);
    }
    case QXDR_DECODE: {
        if ((r = qxdr_bool(s, &seen))) return r;
        if (seen) {
            if ((r = qxdr_u_int(s, &id))) return r;
            void* obj = nullptr;
            if (qxdr_lookup_kind(s, &obj, &id, &n, (const void*)coder, elem_size | QXDR_FORM_ARRAY) != 0)
                return FAIL(QXDR_ERR_ARRAY);
            if (max_count && n > max_count) return FAIL(QXDR_ERR_BOUND);
            *pp = obj;
            *count = n;
            return 0;
        }
        if ((r = qxdr_u_int(s, &n))) return r;
        if (max_count && n > max_count) return FAIL(QXDR_ERR_BOUND);
        if ((uint64_t)n * elem_size > QXDR_MAX_ALLOC) return FAIL(QXDR_ERR_BOUND);
        if (!qxdr_can_hold(s, n)) return FAIL(QXDR_ERR_IO);
        const uint32_t first_id = s->next_id;
        // Words are all overwritten and hold no pointers for a clean-up to
        // follow, so they need no zeroing first; other elements do.
        const bool words = elem_size == 4 && is_word_coder(coder);
        void* p = words ? glx_MemTryAlloc((size_t)n * elem_size) : glx_MemTryAllocZeroed((size_t)n * elem_size);
        if (!p) return FAIL(QXDR_ERR_NOMEM);
        IdEntry* e = new_entry(s, p, s->next_id, n, (const void*)coder, elem_size | QXDR_FORM_ARRAY, true);
        if (!e) {
            glx_MemFree(p);
            *pp = nullptr;
            return FAIL(QXDR_ERR_NOMEM);
        }
        s->next_id++;
        *pp = p;
        *count = n;
        e->building = 1;
        r = code_elements(s, p, n, elem_size, coder);
        e->building = 0;
        if (r) {
            QxdrCleanupFloor floor(s, first_id);
            s->dir = QXDR_FREE;
            qxdr_shared_array(s, pp, count, max_count, elem_size, coder);
            *pp = nullptr;
            *count = 0;
            s->dir = QXDR_DECODE;
        }
        return r;
    }
    default: {
        void* p = *pp;
        if ((r = claim_free(s, p))) return r > 0 ? 0 : r;
        if ((r = code_elements(s, p, *count, elem_size, coder))) return r;
        glx_MemFree(p);
        *pp = nullptr;
        *count = 0;
        return 0;
    }
    }
}

int qxdr_vector(QxdrStream* s, void* array, uint32_t count, size_t elem_size, QxdrCoder coder) {
    uint32_t n = count;
    int r = qxdr_u_int(s, &n);
    if (r) return r;
    if (s->dir == QXDR_DECODE && n != count) return FAIL(QXDR_ERR_ARRAY);
    const uint32_t first_id = s->next_id;
    r = code_elements(s, array, count, elem_size, coder);
    if (r && s->dir == QXDR_DECODE) {
        QxdrCleanupFloor floor(s, first_id);
        s->dir = QXDR_FREE;
        code_elements(s, array, count, elem_size, coder);
        s->dir = QXDR_DECODE;
    }
    return r;
}
