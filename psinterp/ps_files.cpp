// ps_files.cpp - file and output operators, and the class system (sending
// messages to dictionaries that act as classes and instances).
//
// `file` is the interpreter's only way out to the file system and runs
// untrusted programs: it opens only the paths the host allowed (compared
// by their resolved real paths), only for reading, and never deletes
// anything.  "%stdin" is the process's standard input, which is always
// an empty stream, so reading it never blocks.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "psinterp/ps_core.h"

// Supplies the operators that PostScript programs use for files, printing and message sending.
// Each handler checks its operands while they are still on the operand stack, works on the
// PsStream behind a file object or on the dictionary stack, then replaces or pops the operands. A
// send lays the receiver's ancestors, class and the receiver itself on the dictionary stack, runs
// the message, and undoes this through a continuation frame that holds the previous context. The
// fields send_base, self_index and dfloor describe the send in progress, so the class operators
// must change them together. The two functions at the end enter the handlers in a dictionary.
const std::vector<std::string>& ps_AllowedFiles();

// Must come before any ps_Top in a handler, since it proves that the operands exist. Both macros
// return from the enclosing function and expect a local named p.
#define NEED(n) \
    if (p->otop < uint32_t(n)) return ps_OpError(p, PSERR_STACKUNDERFLOW)
#define FAIL(code) return ps_OpError(p, code)

namespace {
// The result is borrowed from the file object and can be null, which the read and write operators
// test before use.
PsStream* stream_of(const PsObject& f) { return static_cast<PsFileBody*>(f.b.body)->stream; }
PsStream* out_of(PsProcess* p) { return stream_of(p->std_out); }

// Copies by length, so a NUL inside the string survives into the result and op_file can detect it.
std::string window_text(const PsObject& s) {
    return std::string(reinterpret_cast<const char*>(ps_StringData(&s)), ps_Len(s));
}

// An EPS file with a binary header (C5 D0 D3 C6, then the offset and
// length of its PostScript section, little-endian): the stream reads that
// section only, never the preview pictures around it.
void dos_eps_section(PsStream* s) {
    unsigned char h[12];
    if (std::fread(h, 1, 12, s->fp) != 12 || h[0] != 0xC5 || h[1] != 0xD0 || h[2] != 0xD3 || h[3] != 0xC6) {
        // Goes back to the first byte, because the probe has already consumed up to 12 bytes of an
        // ordinary file. It also clears the end-of-file state that a shorter file has just set.
        std::rewind(s->fp);
        return;
    }
    auto u32 = [&](int at) {
        // Lowest byte first: 1E 01 00 00 gives 0x1E + 0x100 = 286. Each byte is widened before
        // shifting so the top one cannot overflow a signed int.
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
    };
    s->limited = true;
    s->remaining = 0;   // a section that cannot be reached reads as empty
    if (std::fseek(s->fp, long(u32(4)), SEEK_SET) == 0) s->remaining = u32(8);
}

// Resolving both sides lets different spellings of one file match, for example a path through a
// symbolic link and the direct path.
bool path_allowed(const std::string& name) {
    char real[PATH_MAX];
    if (!realpath(name.c_str(), real)) {
        // A missing file: allowed only under the very name the host gave.
        for (const std::string& a : ps_AllowedFiles())
            if (a == name) return true;
        // The result for a missing file decides the error: a listed name goes on to fopen and
        // gives undefinedfilename, while an unlisted one gives invalidaccess.
        return false;
    }
    for (const std::string& a : ps_AllowedFiles()) {
        char ra[PATH_MAX];
        if (realpath(a.c_str(), ra) && std::strcmp(ra, real) == 0) return true;
    }
    return false;
}

int op_file(PsProcess* p) {
    NEED(2);
    PsObject &n = ps_Top(p, 1), &m = ps_Top(p);
    if (ps_Type(n) != PS_STRING || ps_Type(m) != PS_STRING) FAIL(PSERR_TYPECHECK);
    std::string name = window_text(n), mode = window_text(m);
    // PostScript strings carry a length and may contain NUL, but c_str() is read only up to the
    // first one. Without this test the name checked and opened could be a shortened form of the
    // one given.
    if (name.find('\0') != std::string::npos || mode.find('\0') != std::string::npos) FAIL(PSERR_UNDEFINEDFILENAME);
    PsObject result;
    if (!name.empty() && name[0] == '%') {
        const PsObject* std = name == "%stdin" ? &p->std_in : name == "%stdout" ? &p->std_out
                             : name == "%stderr" ? &p->std_err : nullptr;
        if (!std) FAIL(PSERR_UNDEFINEDFILENAME);
        result = *std;
        // The process keeps its own reference to the standard stream, so the copy pushed for the
        // program needs another.
        ps_ObjectRef(&result);
    } else {
        if (mode != "r" && mode != "rb") FAIL(PSERR_INVALIDACCESS);
        if (!path_allowed(name)) FAIL(PSERR_INVALIDACCESS);
        FILE* fp = std::fopen(name.c_str(), "rb");
        if (!fp) FAIL(PSERR_UNDEFINEDFILENAME);
        result = {};
        ps_ObjectInit(&result, PS_FILE);
        auto* b = static_cast<PsFileBody*>(result.b.body);
        b->stream = ps_StreamFile(fp, true, false, true);
        dos_eps_section(b->stream);
        b->name = ps_Strdup(name.c_str());
        b->mode = ps_Strdup("r");
    }
    // The operands are popped only once the result is complete, so every failure above leaves both
    // in place.
    ps_PopN(p, 2);
    ps_Push(p, result);
    return 1;
}

int op_currentfile(PsProcess* p) {
    ps_GrowOperandStack(p, 1);
    // Searches from the innermost frame outwards, so with nested files the one being executed most
    // recently is found.
    for (uint32_t i = p->etop; i-- > 0;) {
        if (p->es[i].handler == ps_op_file_exec) {
            PsObject f = p->es[i].slot[0];
            // Only the copy loses the executable flag; the frame's own object stays as it was. The
            // copy also takes its own reference, as the frame still holds the file.
            f.type &= ~uint32_t(PS_EXEC);
            ps_ObjectRef(&f);
            ps_Push(p, f);
            return 1;
        }
    }
    return 1;
}

// file closefile → : the file reads as ended from now on (its stream is
// closed when the last reference goes, so a frame still reading it is
// never left with a closed stream).
int op_closefile(PsProcess* p) {
    NEED(1);
    if (ps_Type(ps_Top(p)) != PS_FILE) FAIL(PSERR_TYPECHECK);
    if (PsStream* s = stream_of(ps_Top(p))) {
        // A memory stream ends by its position, a readable file stream by a byte limit of zero.
        // Later reads then meet the end without the stream being freed.
        if (s->mem) s->pos = s->len;
        else if (s->readable) {
            s->limited = true;
            s->remaining = 0;
        }
        ps_StreamFlush(s);
    }
    ps_PopN(p, 1);
    return 1;
}

int op_read(PsProcess* p) {
    NEED(1);
    PsObject& f = ps_Top(p);
    if (ps_Type(f) != PS_FILE) FAIL(PSERR_TYPECHECK);
    PsStream* s = stream_of(f);
    if (!s || !s->readable) FAIL(PSERR_INVALIDACCESS);
    int c = ps_ReadChar(s);
    ps_ObjectUnref(&f);
    if (c < 0) {
        f = ps_MakeBool(false);
    } else {
        // The file's slot is reused for the character, and is filled before the push so that no
        // reference into the operand stack is used after it.
        f = ps_MakeInt(c);
        ps_Push(p, ps_MakeBool(true));
    }
    return 1;
}

int op_write(PsProcess* p) {
    NEED(2);
    PsObject &f = ps_Top(p, 1), &v = ps_Top(p);
    if (ps_Type(v) != PS_INTEGER || ps_Type(f) != PS_FILE) FAIL(PSERR_TYPECHECK);
    PsStream* s = stream_of(f);
    if (!s || !s->writable) FAIL(PSERR_INVALIDACCESS);
    // Keeps the low eight bits only: 321 is written as byte 65.
    unsigned char c = static_cast<unsigned char>(v.v.i);
    if (ps_StreamWrite(s, &c, 1) != 1) FAIL(PSERR_IOERROR);
    ps_PopN(p, 2);
    return 1;
}

int op_readstring(PsProcess* p) {
    NEED(2);
    PsObject &f = ps_Top(p, 1), &s = ps_Top(p);
    if (ps_Type(s) != PS_STRING || ps_Type(f) != PS_FILE) FAIL(PSERR_TYPECHECK);
    PsStream* st = stream_of(f);
    if (!st || !st->readable) FAIL(PSERR_INVALIDACCESS);
    uint32_t len = ps_Len(s);
    size_t got = len ? ps_ReadBlock(ps_StringData(&s), 1, len, st) : 0;
    PsObject str = s;
    // The result is a window on the caller's own string, not a new one. With a string of 10 and 4
    // bytes left in the file, it covers the first 4 bytes and the flag is false.
    ps_SetWin(str, ps_Off(str), uint32_t(got));
    ps_ObjectUnref(&f);
    // The string's reference moves down into the file's slot, which is why the file is released
    // first and the string is not.
    f = str;
    s = ps_MakeBool(got == len);
    return 1;
}

int op_writestring(PsProcess* p) {
    NEED(2);
    PsObject &f = ps_Top(p, 1), &s = ps_Top(p);
    if (ps_Type(s) != PS_STRING || ps_Type(f) != PS_FILE) FAIL(PSERR_TYPECHECK);
    PsStream* st = stream_of(f);
    if (!st || !st->writable) FAIL(PSERR_INVALIDACCESS);
    if (ps_StreamWrite(st, ps_StringData(&s), ps_Len(s)) != ps_Len(s)) FAIL(PSERR_IOERROR);
    ps_PopN(p, 2);
    return 1;
}

int op_readline(PsProcess* p) {
    NEED(2);
    PsObject &f = ps_Top(p, 1), &s = ps_Top(p);
    if (ps_Type(s) != PS_STRING || ps_Type(f) != PS_FILE) FAIL(PSERR_TYPECHECK);
    PsStream* st = stream_of(f);
    if (!st || !st->readable) FAIL(PSERR_INVALIDACCESS);
    uint32_t len = ps_Len(s), n = 0;
    unsigned char* d = ps_StringData(&s);
    bool more;
    for (;;) {
        int c = ps_ReadChar(st);
        if (c < 0) {
            more = false;
            break;
        }
        if (c == '\n' || c == '\r') {
            more = true;
            break;
        }
        // Tested only for a character to be stored, so a line that exactly fills the string is
        // accepted: with length 3, "abc" and a newline succeed, while the "d" of "abcd" raises
        // rangecheck. The line end itself is never stored.
        if (n >= len) FAIL(PSERR_RANGECHECK);
        d[n++] = static_cast<unsigned char>(c);
    }
    PsObject str = s;
    ps_SetWin(str, ps_Off(str), n);
    ps_ObjectUnref(&f);
    f = str;
    // False means that the input ended before a line end; the substring still holds whatever was
    // read up to there.
    s = ps_MakeBool(more);
    return 1;
}

int op_fileflush(PsProcess* p) {
    NEED(1);
    if (ps_Type(ps_Top(p)) != PS_FILE) FAIL(PSERR_TYPECHECK);
    ps_StreamFlush(stream_of(ps_Top(p)));
    ps_PopN(p, 1);
    return 1;
}

// file flushfile: an input file is read to its end (what is left of it is
// skipped), an output file flushed.
int op_flushfile(PsProcess* p) {
    NEED(1);
    if (ps_Type(ps_Top(p)) != PS_FILE) FAIL(PSERR_TYPECHECK);
    if (PsStream* s = stream_of(ps_Top(p))) {
        if (s->readable) {
            if (s->mem) s->pos = s->len;
            else {
                unsigned char buf[4096];
                // Skipping costs work like any other reading: a full block of 4096 bytes charges
                // 4096 / 32 + 1 = 129. The added 1 makes even a tiny block count. If the charge is
                // refused the file stays on the stack.
                for (size_t got; (got = ps_ReadBlock(buf, 1, sizeof buf, s)) > 0;)
                    if (!ps_ChargeWork(got / 32 + 1)) return 1;
            }
        } else {
            ps_StreamFlush(s);
        }
    }
    ps_PopN(p, 1);
    return 1;
}

int op_flush(PsProcess* p) {
    ps_StreamFlush(out_of(p));
    return 1;
}

int op_print(PsProcess* p) {
    NEED(1);
    if (ps_Type(ps_Top(p)) != PS_STRING) FAIL(PSERR_TYPECHECK);
    // Charged before anything is written, at one unit per 32 bytes, so a refused charge prints
    // nothing and keeps the operand.
    if (!ps_ChargeWork(ps_Len(ps_Top(p)) / 32)) return 1;
    ps_StreamWrite(out_of(p), ps_StringData(&ps_Top(p)), ps_Len(ps_Top(p)));
    ps_PopN(p, 1);
    return 1;
}

int print_top(PsProcess* p, int depth) {
    NEED(1);
    ps_PrintObject(out_of(p), &ps_Top(p), depth);
    ps_StreamWrite(out_of(p), "\n", 1);
    ps_PopN(p, 1);
    return 1;
}
int op_eqprint(PsProcess* p) { return print_top(p, 1); }
int op_eqeqprint(PsProcess* p) { return print_top(p, 99); }

int print_stack(PsProcess* p, int depth) {
    PsStream* s = out_of(p);
    if (p->otop == 0) {
        ps_StreamPrintf(s, "Empty stack\n");
        return 1;
    }
    // Goes from the bottom up, so the top of the stack is printed last. Nothing is popped, and a
    // fatal state set while printing ends the loop.
    for (uint32_t i = 0; i < p->otop && !p->fatal; ++i) {
        ps_PrintObject(s, &p->os[i], depth);
        ps_StreamWrite(s, " ", 1);
    }
    ps_StreamWrite(s, "\n", 1);
    return 1;
}
int op_stack(PsProcess* p) { return print_stack(p, 1); }
int op_pstack(PsProcess* p) { return print_stack(p, 5); }

// ---- class system ----------------------------------------------------------------------------
struct SavedDicts {
    uint32_t count;
    PsObject objs[1];
};

int op_send_cont(PsProcess* p);

// Undoes one send, either from op_send_cont or as the frame's cleanup. It works on the frame just
// above the execution stack's top, so that must be the send's own frame. Phase 1 marks a send
// begun with no context, phase 3 one nested in another; phase is set to 0 at the end so a second
// call does nothing.
void send_restore(PsProcess* p) {
    PsFrame* f = &p->es[p->etop];
    if (f->phase != 1 && f->phase != 3) return;   // no send of this frame to undo
    while (p->dtop > uint32_t(p->send_base) && p->dtop > 0) ps_ObjectUnref(&p->ds[--p->dtop]);
    if (f->phase == 1) {
        p->dfloor = uint32_t(f->slot[0].v.i);
        p->self_index = 0;
    } else if (f->phase == 3) {
        auto* saved = static_cast<SavedDicts*>(f->slot[0].v.ptr);
        if (saved) {
            ps_GrowDictStack(p, saved->count);
            // The entries move back with the references they had, so no counts change. Clearing
            // the slot afterwards keeps the freed block from being used again.
            std::memcpy(&p->ds[p->dtop], saved->objs, sizeof(PsObject) * saved->count);
            p->dtop += saved->count;
            ps_ArenaAuxRemove(saved);
            ps_Free(saved);
            f->slot[0].v.ptr = nullptr;
        }
        // One number restores both fields because op_send sets dfloor and self_index to the same
        // value. send_base needs no restoring: a nested send cuts the stack back to it and then
        // starts from that same place.
        p->self_index = f->slot[2].v.i;
        p->dfloor = uint32_t(f->slot[2].v.i);
    }
    f->phase = 0;
}

int op_send_cont(PsProcess* p) {
    if (ps_OwnFrame(p)->cleanup != send_restore) FAIL(PSERR_TYPECHECK);   // not a frame `send` built
    send_restore(p);
    ps_OwnFrame(p)->cleanup = nullptr;
    return 1;
}

int op_send(PsProcess* p) {
    NEED(2);
    PsObject &msg = ps_Top(p, 1), &obj = ps_Top(p);
    if (!ps_IsDictLike(obj)) FAIL(PSERR_TYPECHECK);
    // A send to the current receiver with nothing begun above it already has the right dictionary
    // stack, so the message runs directly and needs no continuation frame. An extra dictionary on
    // top makes dtop differ and takes the full path.
    if (p->self_index > 0 && p->dtop == uint32_t(p->self_index) &&
        ps_CompareObjects(&obj, &p->ds[p->self_index - 1]) == 0) {
        PsObject m = msg;
        ps_ObjectUnref(&obj);
        p->otop -= 2;
        m.type |= PS_EXEC;
        ps_ExecObject(p, m);
        return 1;
    }
    const PsObject* cls = nullptr;
    const PsObject* anc = nullptr;
    uint32_t nanc = 0;
    // ParentDictArray tells the two kinds of receiver apart. If it holds a dictionary, that is the
    // class, whose own array lists the ancestors; if it holds an array, the receiver lists its
    // ancestors directly. Missing or null means no parents.
    const PsObject* parent = ps_DictLookup(&obj, &ps_name_ParentDictArray);
    if (parent && ps_Type(*parent) != PS_NULL) {
        if (ps_IsDictLike(*parent)) {
            cls = parent;
            const PsObject* pa = ps_DictLookup(cls, &ps_name_ParentDictArray);
            if (pa && ps_Type(*pa) == PS_ARRAY) {
                anc = ps_ArrayData(pa);
                nanc = ps_Len(*pa);
            } else if (pa && ps_Type(*pa) != PS_NULL) {
                FAIL(PSERR_TYPECHECK);
            }
        } else if (ps_Type(*parent) == PS_ARRAY) {
            anc = ps_ArrayData(parent);
            nanc = ps_Len(*parent);
        } else {
            FAIL(PSERR_TYPECHECK);
        }
    }
    // The last check that can fail: up to here neither the operands nor the dictionary stack have
    // changed.
    for (uint32_t i = 0; i < nanc; ++i)
        if (!ps_IsDictLike(anc[i])) FAIL(PSERR_TYPECHECK);
    // Hold what the dictionary stack will show before the object moves.
    std::vector<PsObject> chain(anc, anc + nanc);
    if (cls) chain.push_back(*cls);
    for (PsObject& o : chain) ps_ObjectRef(&o);
    PsObject m = msg, target = obj;
    p->otop -= 2;
    ps_GrowExecStack(p, 2);
    PsFrame* f = ps_OwnFrame(p);
    f->handler = op_send_cont;
    f->cleanup = send_restore;
    // Nested send: the outer send's dictionaries are set aside, so the new receiver does not see
    // them. With send_base 2 and dtop 6, n is 4 and dtop falls back to 2. They are moved, not
    // released, because send_restore puts them back.
    if (p->self_index > 0) {
        uint32_t n = p->dtop - uint32_t(p->send_base);
        auto* saved = static_cast<SavedDicts*>(ps_Alloc(sizeof(SavedDicts) + sizeof(PsObject) * n));
        saved->count = n;
        ps_ArenaAuxAdd(saved, 0);
        std::memcpy(saved->objs, &p->ds[p->send_base], sizeof(PsObject) * n);
        p->dtop = uint32_t(p->send_base);
        f = ps_OwnFrame(p);
        f->phase = 3;
        f->slot[0] = {};
        f->slot[0].type = PS_OBPTR;
        f->slot[0].v.ptr = saved;
        f->slot[1] = ps_MakeInt(int32_t(n));
        f->slot[2] = ps_MakeInt(p->self_index);
    } else {
        f->phase = 1;
        f->slot[0] = ps_MakeInt(int32_t(p->dfloor));
    }
    p->send_base = int32_t(p->dtop);
    ps_GrowDictStack(p, uint32_t(chain.size()) + 1);
    // Ancestors go first, then the class, then the receiver on top. Lookup starts at the top, so
    // the receiver's entries hide its class's, which hide the ancestors'. With send_base 2, two
    // ancestors and a class, the receiver lands at index 5 and self_index is 6.
    for (PsObject& o : chain) p->ds[p->dtop++] = o;
    p->ds[p->dtop++] = target;
    p->dfloor = p->dtop;
    p->self_index = int32_t(p->dtop);
    // The continuation must go back on the execution stack before the message is placed there, so
    // that it runs after the message has finished.
    ps_Repush(p);
    m.type |= PS_EXEC;
    ps_ExecObject(p, m);
    return 1;
}

int op_self(PsProcess* p) {
    // self_index is the receiver's index plus one, which leaves 0 free to mean that no send is
    // active.
    if (p->self_index <= 0) FAIL(PSERR_NOSENDCONTEXT);
    PsObject s = p->ds[p->self_index - 1];
    ps_ObjectRef(&s);
    ps_Push(p, s);
    return 1;
}

int op_promote(PsProcess* p) {
    NEED(2);
    if (p->self_index <= 0) FAIL(PSERR_NOSENDCONTEXT);
    PsObject* recv = &p->ds[p->self_index - 1];
    PsObject &k = ps_Top(p, 1), &v = ps_Top(p);
    PsObject* cur = ps_DictLookup(recv, &k);
    if (cur && ps_Type(*cur) == PS_MAGIC) {
        // A key bound to a magic value is not redefined: its handler receives the new value, and a
        // nonzero result is raised as the error. The operands are then popped normally, whereas
        // below they pass into the dictionary and only otop is lowered.
        int r = cur->b.magic(p, 2 * cur->v.i, recv, &v);
        if (r) FAIL(r);
        ps_PopN(p, 2);
        return 1;
    }
    PsObject key = k, val = v;
    ps_DictDefine(recv, &key, &val);
    p->otop -= 2;
    return 1;
}

int op_supersend(PsProcess* p) {
    NEED(2);
    PsObject &name = ps_Top(p, 1), &cls = ps_Top(p);
    if (!ps_IsDictLike(cls) || ps_Type(name) != PS_NAME) FAIL(PSERR_TYPECHECK);
    int at = -1;
    // Finds the topmost place of the given class on the dictionary stack; a class that is not
    // there raises undefined.
    for (uint32_t i = p->dtop; i-- > 0;)
        if (ps_CompareObjects(&p->ds[i], &cls) == 0) {
            at = int(i);
            break;
        }
    if (at < 0) FAIL(PSERR_UNDEFINED);
    PsObject* found = nullptr;
    PsObject holder = {};
    // Looks strictly below the class: if it sits at index 4, indexes 3 down to 0 are tried and the
    // first match wins. The stack itself is not changed, so self remains the same receiver while
    // the inherited method runs.
    for (int i = at; i-- > 0;) {
        found = ps_TableLookup(static_cast<PsDictBody*>(p->ds[i].b.body)->table, &name);
        if (found) {
            holder = p->ds[i];
            break;
        }
    }
    if (!found) FAIL(PSERR_UNDEFINED);
    PsObject v;
    int r = ps_ReadValue(p, found, &holder, &v);
    if (r) FAIL(r);
    ps_PopN(p, 2);
    ps_ExecObject(p, v);
    return 1;
}

// Abandons all the active sends at once. Their frames are removed without running their cleanup,
// so this function does that work itself.
int op_clearsendcontexts(PsProcess* p) {
    if (p->self_index <= 0) return 1;
    while (p->dtop > uint32_t(p->send_base) && p->dtop > 0) ps_ObjectUnref(&p->ds[--p->dtop]);
    uint32_t first = p->etop;
    for (uint32_t i = 0; i < p->etop; ++i)
        if (p->es[i].handler == op_send_cont) {
            first = i;
            break;
        }
    // The outermost send was begun without a context, so its frame holds the dfloor from before
    // any send. It must be read before the frames are compacted.
    if (first < p->etop && p->es[first].phase == 1) p->dfloor = uint32_t(p->es[first].slot[0].v.i);
    p->self_index = 0;
    uint32_t w = first;
    for (uint32_t i = first; i < p->etop; ++i) {
        PsFrame& f = p->es[i];
        if (f.handler == op_send_cont) {
            if (f.phase == 3) {
                auto* saved = static_cast<SavedDicts*>(f.slot[0].v.ptr);
                if (saved) {
                    // These dictionaries will never return to the stack, so their references are
                    // dropped here before the block is freed.
                    for (uint32_t k = 0; k < saved->count; ++k) ps_ObjectUnref(&saved->objs[k]);
                    ps_ArenaAuxRemove(saved);
                    ps_Free(saved);
                }
            }
            continue;
        }
        // Closes the gaps and keeps the order: frames A, send, B, send, C become A, B, C, and etop
        // goes from 5 to 3.
        p->es[w++] = f;
    }
    // The running frame sits just above the top: keep it there.
    p->es[w] = p->es[p->etop];
    p->etop = w;
    return 1;
}
}  // namespace

void ps_RegisterFileOperators(PsObject* dict) {
    struct { const char* n; PsHandler f; } ops[] = {
        {"flush", op_flush}, {"print", op_print}, {"file", op_file}, {"stack", op_stack},
        {"pstack", op_pstack}, {"==", op_eqeqprint}, {"=", op_eqprint}, {"read", op_read},
        {"write", op_write}, {"readstring", op_readstring}, {"writestring", op_writestring},
        {"readline", op_readline}, {"fileflush", op_fileflush}, {"flushfile", op_flushfile}, {"currentfile", op_currentfile},
        {"closefile", op_closefile}};
    for (auto& o : ops) ps_RegisterOperator(dict, o.n, o.f);
}

// op_send_cont is left out, since it only makes sense as the handler of a frame that op_send has
// prepared.
void ps_RegisterClassOperators(PsObject* dict) {
    ps_RegisterOperator(dict, "send", op_send);
    ps_RegisterOperator(dict, "clearsendcontexts", op_clearsendcontexts);
    ps_RegisterOperator(dict, "self", op_self);
    ps_RegisterOperator(dict, "promote", op_promote);
    ps_RegisterOperator(dict, "supersend", op_supersend);
}
