// ps_ops.cpp - the core operator families: arithmetic and mathematics;
// arrays, strings and container access; dictionaries; relational, boolean
// and stack operators; types and conversions; decrypt.
//
// Conventions of every operator: check the operand count (stackunderflow),
// then types (typecheck), then values (rangecheck, limitcheck,
// undefinedresult); on an error leave the operands in place and raise it
// with ps_OpError.  Results replace operands from the deepest slot up.
// Counts and lengths are checked before any allocation: nothing is ever
// written outside a body, and no count above 65535 reaches a window.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "psinterp/ps_core.h"

// Carries out PostScript operators on a process's operand stack, where p->otop counts the objects
// in p->os and ps_Top(p, i) is the slot i below the top. Strings, arrays and dictionaries are
// small objects that hold a counted reference to a shared body, so a handler must either move a
// slot's reference, add one with ps_ObjectRef or release it with ps_ObjectUnref. Families of
// operators share helpers such as arith, relop, bitop and define_in, and hand back 1 on success.
// Loops made by forall live in a frame of the execution stack and advance one element per call.
// The ps_Register functions at the end enter the handlers by name in a dictionary, and
// ps_RegisterMathOperators must run before sin, cos or atan, as it also computes their angle
// factors.
#define NEED(n) \
    if (p->otop < uint32_t(n)) return ps_OpError(p, PSERR_STACKUNDERFLOW)
// Like NEED, this returns from the enclosing function, so a temporary or an extra reference must
// be released before it is used. Both macros expect the process to be called p.
#define FAIL(code) return ps_OpError(p, code)

namespace {
// Filled in by ps_RegisterMathOperators. Until then they are zero, and sin and cos would treat any
// angle as 0.
double g_pi, g_deg2rad, g_rad2deg;

inline bool is_int(const PsObject& o) { return ps_Type(o) == PS_INTEGER; }
inline bool is_str(const PsObject& o) { return ps_Type(o) == PS_STRING; }
// False for PS_PROC, which is a type value of its own; copy_composite tests for both where either
// will do.
inline bool is_arr(const PsObject& o) { return ps_Type(o) == PS_ARRAY; }

// Overwrites the slot without releasing anything, so it fits only slots already known to hold a
// number. The value is computed in double and narrowed to float here.
void set_real(PsObject& o, double v) {
    ps_SetType(o, PS_REAL);
    o.v.f = float(v);
}
void set_int(PsObject& o, int32_t v) {
    ps_SetType(o, PS_INTEGER);
    o.v.i = v;
}
// Releases the old operand first, since the slot may hold a string, array or dictionary. The flag
// arrives by value, so a test on that same operand is finished before it is released.
void set_bool(PsObject& o, bool v) {
    ps_ObjectUnref(&o);
    o = ps_MakeBool(v);
}

// ---- arithmetic -------------------------------------------------------------------------
enum ArithOp { A_ADD, A_SUB, A_MUL, A_DIV };
// The result replaces the deeper operand a and b is dropped; numbers own no body, so lowering otop
// is enough.
int arith(PsProcess* p, ArithOp op) {
    NEED(2);
    PsObject &a = ps_Top(p, 1), &b = ps_Top(p);
    if (!ps_IsNumber(b) || !ps_IsNumber(a)) FAIL(PSERR_TYPECHECK);
    // Two integers stay integer except for div, which works in reals: 7 2 div gives 3.5. A single
    // real operand sends the other operators to the real branch as well.
    if (op != A_DIV && is_int(a) && is_int(b)) {
        // Computing in unsigned makes overflow wrap modulo 2^32 instead of being undefined:
        // 2147483647 1 add gives -2147483648.
        uint32_t x = uint32_t(a.v.i), y = uint32_t(b.v.i);
        uint32_t r = op == A_ADD ? x + y : op == A_SUB ? x - y : x * y;
        a.v.i = int32_t(r);
    } else {
        double x = ps_Num(a), y = ps_Num(b), r;
        switch (op) {
        case A_ADD: r = x + y; break;
        case A_SUB: r = x - y; break;
        case A_MUL: r = x * y; break;
        default: r = x / y; break;
        }
        set_real(a, r);
    }
    p->otop--;
    return 1;
}
int op_add(PsProcess* p) { return arith(p, A_ADD); }
int op_sub(PsProcess* p) { return arith(p, A_SUB); }
int op_mul(PsProcess* p) { return arith(p, A_MUL); }
int op_div(PsProcess* p) { return arith(p, A_DIV); }

int int_div(PsProcess* p, bool mod) {
    NEED(2);
    PsObject &a = ps_Top(p, 1), &b = ps_Top(p);
    if (!is_int(a) || !is_int(b)) FAIL(PSERR_TYPECHECK);
    // Both cases are undefined in C++ and would stop the program on common processors. The
    // quotient of INT32_MIN and -1 would be 2147483648, one more than an int32_t holds, and the
    // remainder is computed with the same division.
    if (b.v.i == 0 || (a.v.i == INT32_MIN && b.v.i == -1)) FAIL(PSERR_UNDEFINEDRESULT);
    // C++ truncates towards zero and the remainder takes the sign of the dividend: -7 2 idiv gives
    // -3 and -7 2 mod gives -1.
    a.v.i = mod ? a.v.i % b.v.i : a.v.i / b.v.i;
    p->otop--;
    return 1;
}
int op_idiv(PsProcess* p) { return int_div(p, false); }
int op_mod(PsProcess* p) { return int_div(p, true); }

template <typename F>
int unary(PsProcess* p, F f, bool int_unchanged) {
    NEED(1);
    PsObject& a = ps_Top(p);
    if (!ps_IsNumber(a)) FAIL(PSERR_TYPECHECK);
    if (is_int(a) && int_unchanged) return 1;
    a.v.f = float(f(double(a.v.f)));
    return 1;
}

int op_abs(PsProcess* p) {
    NEED(1);
    PsObject& a = ps_Top(p);
    if (!ps_IsNumber(a)) FAIL(PSERR_TYPECHECK);
    if (is_int(a)) {
        // INT32_MIN is left as it is, because its positive counterpart does not fit in 32 bits and
        // negating it would overflow.
        if (a.v.i < 0 && a.v.i != INT32_MIN) a.v.i = -a.v.i;
    } else if (a.v.f < 0) {
        a.v.f = -a.v.f;
    }
    return 1;
}
int op_neg(PsProcess* p) {
    NEED(1);
    PsObject& a = ps_Top(p);
    if (!ps_IsNumber(a)) FAIL(PSERR_TYPECHECK);
    // Unsigned subtraction keeps this defined for INT32_MIN, which comes back unchanged; 5 becomes
    // -5.
    if (is_int(a)) a.v.i = int32_t(0u - uint32_t(a.v.i));
    else a.v.f = -a.v.f;
    return 1;
}
int op_ceiling(PsProcess* p) { return unary(p, [](double x) { return std::ceil(x); }, true); }
int op_floor(PsProcess* p) { return unary(p, [](double x) { return std::floor(x); }, true); }
// Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
int op_round(PsProcess* p) { return unary(p, [](double x) { return std::floor(x + 0.5); }, true); }
int op_truncate(PsProcess* p) {
    return unary(p, [](double x) {
        // NaN has to leave before the integer casts below, which are undefined for it.
        if (x != x) return x;
        double t = std::trunc(x);
        // The bounds lie just inside the range of int64_t, so the cast that follows is defined;
        // anything beyond them becomes 0.
        if (t >= 9.2e18 || t <= -9.2e18) return 0.0;
        // Keeps the low 32 bits of the whole part, read as signed. Within the int32_t range that
        // changes nothing, so -3.7 gives -3, while 4294967808.0, which is 2^32 + 512, gives 512.
        return double(int32_t(uint32_t(uint64_t(int64_t(t)))));
    }, true);
}

// Shared body of the functions whose result is a real even for an integer operand: 4 sqrt gives
// 2.0. f works in double and only its result is rounded to float.
template <typename F>
int to_real1(PsProcess* p, F f) {
    NEED(1);
    PsObject& a = ps_Top(p);
    if (!ps_IsNumber(a)) FAIL(PSERR_TYPECHECK);
    set_real(a, f(ps_Num(a)));
    return 1;
}
int op_sqrt(PsProcess* p) { return to_real1(p, [](double x) { return std::sqrt(x); }); }
int op_cos(PsProcess* p) { return to_real1(p, [](double x) { return std::cos(x * g_deg2rad); }); }
int op_sin(PsProcess* p) { return to_real1(p, [](double x) { return std::sin(x * g_deg2rad); }); }
int op_ln(PsProcess* p) { return to_real1(p, [](double x) { return std::log(x); }); }
int op_log(PsProcess* p) { return to_real1(p, [](double x) { return std::log10(x); }); }

int op_atan(PsProcess* p) {
    NEED(2);
    PsObject &a = ps_Top(p, 1), &b = ps_Top(p);
    if (!ps_IsNumber(a) || !ps_IsNumber(b)) FAIL(PSERR_TYPECHECK);
    // The deeper operand is the numerator and the top one the denominator, so 1 0 atan gives 90
    // degrees. Passing both to atan2 avoids a division and keeps the quadrant.
    set_real(a, std::atan2(ps_Num(a), ps_Num(b)) * g_rad2deg);
    p->otop--;
    return 1;
}
int op_exp(PsProcess* p) {
    NEED(2);
    PsObject &a = ps_Top(p, 1), &b = ps_Top(p);
    if (!ps_IsNumber(a) || !ps_IsNumber(b)) FAIL(PSERR_TYPECHECK);
    // The deeper operand is the base: 9 0.5 exp gives 3.0.
    set_real(a, std::pow(ps_Num(a), ps_Num(b)));
    p->otop--;
    return 1;
}
int op_rand(PsProcess* p) {
    // The mask limits the result to 0..32767 whatever RAND_MAX is. The generator is the C
    // library's, so its sequence is shared with other callers of std::rand in the program.
    ps_Push(p, ps_MakeInt(std::rand() & 0x7FFF));
    return 1;
}
int op_srand(PsProcess* p) {
    NEED(1);
    if (!is_int(ps_Top(p))) FAIL(PSERR_TYPECHECK);
    std::srand(unsigned(ps_Top(p).v.i));
    p->otop--;
    return 1;
}

// ---- arrays and strings --------------------------------------------------------------------
int op_array(PsProcess* p) {
    NEED(1);
    PsObject& n = ps_Top(p);
    if (!is_int(n)) FAIL(PSERR_TYPECHECK);
    if (n.v.i < 0) FAIL(PSERR_RANGECHECK);
    if (n.v.i > 65535) FAIL(PSERR_LIMITCHECK);
    // The count is read before the slot is overwritten, and an integer holds no reference, so
    // there is nothing to release.
    n = ps_MakeArray(uint32_t(n.v.i));
    return 1;
}

int op_string(PsProcess* p) {
    NEED(1);
    PsObject& n = ps_Top(p);
    if (!is_int(n)) FAIL(PSERR_TYPECHECK);
    if (n.v.i < 0) FAIL(PSERR_RANGECHECK);
    if (n.v.i > 65535) FAIL(PSERR_LIMITCHECK);
    // A literal string, as in every PostScript: an executable one would run
    // its zero bytes as a program wherever a program names its buffer.
    n = ps_MakeString(nullptr, size_t(n.v.i));
    return 1;
}

// Collects the objects above the topmost mark into a new array that takes the mark's place. For
// mark 1 2 3 the stack has otop 4; the scan stops at i = 1, one past the mark, n is 3, os[1..3]
// are copied and the array lands in os[0].
int op_endarray(PsProcess* p) {
    uint32_t i = p->otop;
    while (i > 0 && ps_Type(p->os[i - 1]) != PS_MARK) --i;
    // The failed search still walked the whole stack, so it is charged before the error is raised.
    // As elsewhere in these operators, a refused charge returns 1 without raising an error here.
    if (i == 0 && !ps_ChargeWork(p->otop / 16)) return 1;
    if (i == 0) FAIL(PSERR_UNMATCHEDMARK);
    uint32_t n = p->otop - i;
    if (!ps_ChargeWork(n / 16)) return 1;
    if (n > 65535) FAIL(PSERR_LIMITCHECK);
    PsObject a = ps_MakeArray(n);
    // A raw copy moves the references from the stack into the array. No counts change, because
    // lowering otop below makes the old slots dead.
    if (n) std::memcpy(ps_ArrayData(&a), &p->os[i], sizeof(PsObject) * n);
    p->otop = i;
    p->os[i - 1] = a;
    return 1;
}

// Spreads the elements over the stack and puts the array back on top. The local a is a copy of the
// object and carries its reference, which is needed because element 0 overwrites the slot the
// array came from.
int op_aload(PsProcess* p) {
    NEED(1);
    PsObject a = ps_Top(p);
    if (!is_arr(a)) FAIL(PSERR_TYPECHECK);
    uint32_t n = ps_Len(a);
    // For an empty array the expected result, the array alone, is already on the stack.
    if (n == 0) return 1;
    if (!ps_ChargeWork(n / 16)) return 1;
    // Room is made before anything moves, for n elements and the array itself.
    ps_GrowOperandStack(p, n + 1);
    p->otop--;
    PsObject* e = ps_ArrayData(&a);
    for (uint32_t i = 0; i < n; ++i) {
        p->os[p->otop] = e[i];
        // The array keeps its elements, so the copy on the stack needs a reference of its own.
        ps_ObjectRef(&p->os[p->otop]);
        p->otop++;
    }
    p->os[p->otop++] = a;
    return 1;
}

// The reverse of aload: moves n objects from below the array into it. With three objects and a
// three-element array, otop is 4 and base is 0, so os[0..2] fill elements 0 to 2 and the array
// returns to os[0].
int op_astore(PsProcess* p) {
    NEED(1);
    PsObject a = ps_Top(p);
    if (!is_arr(a)) FAIL(PSERR_TYPECHECK);
    uint32_t n = ps_Len(a);
    // n comes from the array, so the depth can be checked only after the type. The extra one is
    // the array itself.
    if (p->otop < n + 1) FAIL(PSERR_STACKUNDERFLOW);
    if (!ps_ChargeWork(n / 16)) return 1;
    PsObject* e = ps_ArrayData(&a);
    uint32_t base = p->otop - 1 - n;
    for (uint32_t i = 0; i < n; ++i) {
        // The new element is stored before the old one is released, so the array does not hold a
        // released object in between. The new one's reference moves from the stack and needs no
        // count.
        PsObject old = e[i];
        e[i] = p->os[base + i];
        ps_ObjectUnref(&old);
    }
    p->otop = base;
    p->os[p->otop++] = a;
    return 1;
}

int op_get(PsProcess* p) {
    NEED(2);
    PsObject &c = ps_Top(p, 1), &k = ps_Top(p);
    PsObject result;
    if (ps_IsDictLike(c)) {
        PsObject* v = ps_DictLookup(&c, &k);
        if (!v) FAIL(PSERR_UNDEFINED);
        // The stored entry is passed through ps_ReadValue together with its dictionary, and that
        // step can fail; the operands are still untouched then.
        int r = ps_ReadValue(p, v, &c, &result);
        if (r) FAIL(r);
    } else if (is_str(c) || is_arr(c)) {
        if (!is_int(k)) FAIL(PSERR_TYPECHECK);
        // The sign is tested first, because a negative index cast to unsigned would turn into a
        // huge one. Valid indexes run from 0 to the length minus 1, so an empty container has
        // none.
        if (k.v.i < 0 || uint32_t(k.v.i) >= ps_Len(c)) FAIL(PSERR_RANGECHECK);
        if (is_str(c)) {
            result = ps_MakeInt(ps_StringData(&c)[k.v.i]);
        } else {
            result = ps_ArrayData(&c)[k.v.i];
            // The element needs its own reference before the container is released below, as that
            // may be the last thing keeping the element alive.
            ps_ObjectRef(&result);
        }
    } else {
        FAIL(PSERR_TYPECHECK);
    }
    // The key may be a string with a body of its own when the container is a dictionary, so it is
    // released too.
    ps_ObjectUnref(&k);
    ps_ObjectUnref(&c);
    p->otop--;
    ps_Top(p) = result;
    return 1;
}

int op_put(PsProcess* p) {
    NEED(3);
    PsObject &c = ps_Top(p, 2), &k = ps_Top(p, 1), &v = ps_Top(p);
    if (ps_IsDictLike(c)) {
        // The dictionary's own table is asked first; the wider ps_DictLookup follows only for the
        // types ps_TypeDict accepts. The result decides between a PS_MAGIC entry, which is handled
        // by a call, and a plain definition.
        PsObject* cur = ps_TableLookup(static_cast<PsDictBody*>(c.b.body)->table, &k);
        if (!cur && ps_TypeDict(ps_Type(c))) cur = ps_DictLookup(&c, &k);
        if (cur && ps_Type(*cur) == PS_MAGIC) {
            // A PS_MAGIC entry takes the new value through its handler instead of being
            // overwritten. On failure the operands are kept; on success the key and value are
            // released here, as nothing has taken them over.
            int r = cur->b.magic(p, 2 * cur->v.i, &c, &v);
            if (r) FAIL(r);
            ps_ObjectUnref(&k);
            ps_ObjectUnref(&v);
        } else {
            // The limit applies to new keys, so an existing entry can still be replaced in a full
            // dictionary.
            if (!cur && uint32_t(static_cast<PsDictBody*>(c.b.body)->count) >= ps_limits.dict_entries) FAIL(PSERR_LIMITCHECK);
            // ps_DictDefine takes over the references of key and value, which is why they are not
            // released afterwards.
            PsObject key = k, val = v;
            ps_DictDefine(&c, &key, &val);
        }
    } else if (is_str(c)) {
        if (!is_int(k) || !is_int(v)) FAIL(PSERR_TYPECHECK);
        if (k.v.i < 0 || uint32_t(k.v.i) >= ps_Len(c) || v.v.i < 0 || v.v.i > 255) FAIL(PSERR_RANGECHECK);
        // The body is changed in place, so other strings whose window covers this byte see the new
        // value.
        ps_StringData(&c)[k.v.i] = static_cast<unsigned char>(v.v.i);
    } else if (is_arr(c)) {
        if (!is_int(k)) FAIL(PSERR_TYPECHECK);
        if (k.v.i < 0 || uint32_t(k.v.i) >= ps_Len(c)) FAIL(PSERR_RANGECHECK);
        PsObject* e = &ps_ArrayData(&c)[k.v.i];
        PsObject old = *e;
        *e = v;
        ps_ObjectUnref(&old);
    } else {
        FAIL(PSERR_TYPECHECK);
    }
    // Key and value have been handed over or released by now, so just the container's own
    // reference is left to drop.
    PsObject cont = c;
    p->otop -= 3;
    ps_ObjectUnref(&cont);
    return 1;
}

int op_length(PsProcess* p) {
    NEED(1);
    PsObject& c = ps_Top(p);
    int32_t n;
    // This is the number of entries present, not the capacity that maxlength reports.
    if (ps_IsDictLike(c)) n = static_cast<PsDictBody*>(c.b.body)->count;
    else if (is_str(c) || is_arr(c)) n = int32_t(ps_Len(c));
    else if (ps_Type(c) == PS_NAME) n = int32_t(std::strlen(c.v.name));
    else FAIL(PSERR_TYPECHECK);
    // The length is already in n, since releasing the operand may free the body it was read from.
    ps_ObjectUnref(&c);
    c = ps_MakeInt(n);
    return 1;
}

// forall frames: slot 0 container, slot 1 procedure, slot 2 position.
int op_dict_forall(PsProcess* p);
// One round of a loop: push the next element, schedule this frame again, then push the procedure
// on top of it. The procedure thus runs first, and control comes back here for the following
// element. Returning without ps_Repush ends the loop.
int forall_step(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    // Only the frames `forall` builds: phase 3, a container in slot 0, a
    // position (or a dictionary's snapshot) in slot 2.
    bool dict = ps_IsDictLike(f->slot[0]);
    if (f->phase != 3 || !f->slot[0].b.body ||
        (dict ? ps_Type(f->slot[2]) != PS_OBPTR || f->handler != op_dict_forall
              : !(is_str(f->slot[0]) || is_arr(f->slot[0])) || !is_int(f->slot[2]))) {
        // Slots 0 and 1 own references only in a frame that forall has set up; in any other phase
        // they are simply cleared.
        if (f->phase == 3) {
            ps_ObjectUnref(&f->slot[1]);
            ps_ObjectUnref(&f->slot[0]);
        }
        f->phase = 0;
        // With the cleanup removed and the slots zeroed, nothing that looks at this frame later
        // can release the same objects again.
        f->cleanup = nullptr;
        std::memset(f->slot, 0, sizeof f->slot);
        FAIL(PSERR_TYPECHECK);
    }
    // Two operands is the most a round pushes, a key and its value.
    ps_GrowOperandStack(p, 2);
    ps_GrowExecStack(p, 2);
    // Fetched again after the growth, because a frame pointer taken before it may no longer hold;
    // c is bound only now for the same reason.
    f = ps_OwnFrame(p);
    PsObject& c = f->slot[0];
    if (f->handler != nullptr && ps_IsDictLike(c)) {
        auto* snap = static_cast<PsDictSnapshot*>(f->slot[2].v.ptr);
        // End of the pairs, which an empty dictionary reaches in the first round without running
        // the procedure.
        if (!snap || snap->next >= snap->count) {
            ps_DictSnapshotFree(snap);
            // The snapshot and the slots are given up here, so the cleanup must not run on them a
            // second time.
            f->cleanup = nullptr;
            ps_ObjectUnref(&f->slot[1]);
            ps_ObjectUnref(&f->slot[0]);
            return 1;
        }
        // Keys and values alternate: pair 3 has its key at index 6 and its value at 7.
        PsObject key = snap->pairs[2 * snap->next], val;
        int r = ps_ReadValue(p, &snap->pairs[2 * snap->next + 1], &c, &val);
        // Advanced before the error test, so a loop that continues after a failed read goes on
        // with the next pair.
        snap->next++;
        // The snapshot keeps its own reference to the key, so the pushed copy needs one. The value
        // from ps_ReadValue is pushed as it comes.
        ps_ObjectRef(&key);
        ps_Push(p, key);
        if (r) {
            // The loop's frame goes back on the execution stack before the error is raised, so the
            // loop is still there for whatever handles it. The key has been pushed, the value has
            // not.
            ps_Repush(p);
            ps_RaiseError(p, r);
            return 1;
        }
        ps_Push(p, val);
    } else {
        uint32_t i = uint32_t(f->slot[2].v.i);
        // The length is that of the window in slot 0. An empty string or array stops here in the
        // first round.
        if (i >= ps_Len(c)) {
            ps_ObjectUnref(&f->slot[1]);
            ps_ObjectUnref(&f->slot[0]);
            return 1;
        }
        PsObject e;
        if (is_str(c)) {
            e = ps_MakeInt(ps_StringData(&c)[i]);
        } else {
            e = ps_ArrayData(&c)[i];
            ps_ObjectRef(&e);
        }
        // The position is stored before the procedure runs, since the next round starts from the
        // frame alone.
        f->slot[2].v.i = int32_t(i + 1);
        ps_Push(p, e);
    }
    f = ps_OwnFrame(p);
    PsObject proc = f->slot[1];
    // The execution stack gets a reference of its own, while slot 1 keeps one for the rounds to
    // come.
    ps_ObjectRef(&proc);
    ps_Repush(p);
    ps_PushExec(p, proc);
    return 1;
}
int op_dict_forall(PsProcess* p) { return forall_step(p); }
int op_string_forall(PsProcess* p) { return forall_step(p); }
int op_array_forall(PsProcess* p) { return forall_step(p); }

// Cleanup that forall installs for dictionary loops, for a frame that goes away before forall_step
// reaches the end. It works on es[etop], so etop must stand at that frame when it is called.
void dict_forall_release(PsProcess* p) {
    PsFrame* f = &p->es[p->etop];
    ps_DictSnapshotFree(static_cast<PsDictSnapshot*>(f->slot[2].v.ptr));
    f->slot[2].v.ptr = nullptr;
    ps_ObjectUnref(&f->slot[1]);
    ps_ObjectUnref(&f->slot[0]);
}

// Turns the operator's own frame into a loop frame and schedules it; forall_step does the rounds.
// The handler chosen here must match the container, as forall_step checks the two against each
// other for dictionaries.
int op_forall(PsProcess* p) {
    NEED(2);
    PsObject &c = ps_Top(p, 1), &proc = ps_Top(p);
    PsFrame* f = ps_OwnFrame(p);
    if (ps_IsDictLike(c)) {
        f->handler = op_dict_forall;
        f->cleanup = dict_forall_release;
        f->slot[2] = {};
        f->slot[2].type = PS_OBPTR;
        // The loop walks a snapshot, so entries that the procedure adds or removes do not disturb
        // the walk.
        f->slot[2].v.ptr = ps_DictSnapshot(&c, true);
    } else if (is_str(c)) {
        f->handler = op_string_forall;
        f->slot[2] = ps_MakeInt(0);
    } else if (is_arr(c)) {
        f->handler = op_array_forall;
        f->slot[2] = ps_MakeInt(0);
    } else {
        FAIL(PSERR_TYPECHECK);
    }
    // The references move from the operand stack into the frame, so no counts change when otop is
    // lowered.
    f->slot[0] = c;
    f->slot[1] = proc;
    // The value forall_step demands before it trusts the slots.
    f->phase = 3;
    f->key = PS_KEY_LOOP;
    p->otop -= 2;
    ps_Repush(p);
    return 1;
}

// Narrows the window and copies no elements: the result shares the body with the original, and a
// write through one shows in the other. From offset 0 and length 10, the operands 4 3 give offset
// 4 and length 3.
int op_getinterval(PsProcess* p) {
    NEED(3);
    PsObject &c = ps_Top(p, 2), &i = ps_Top(p, 1), &n = ps_Top(p);
    if (!is_int(i) || !is_int(n)) FAIL(PSERR_TYPECHECK);
    if (!is_str(c) && !is_arr(c)) FAIL(PSERR_TYPECHECK);
    int64_t len = ps_Len(c);
    // The sum is taken in 64 bits because a large count would overflow 32. An index equal to the
    // length is accepted with a count of 0 and gives an empty interval.
    if (i.v.i < 0 || i.v.i > len || n.v.i < 0 || int64_t(i.v.i) + n.v.i > len) FAIL(PSERR_RANGECHECK);
    ps_SetWin(c, ps_Off(c) + uint32_t(i.v.i), uint32_t(n.v.i));
    p->otop -= 2;
    return 1;
}

int op_putinterval(PsProcess* p) {
    NEED(3);
    PsObject &d = ps_Top(p, 2), &i = ps_Top(p, 1), &s = ps_Top(p);
    if (!is_int(i)) FAIL(PSERR_TYPECHECK);
    if (i.v.i < 0) FAIL(PSERR_RANGECHECK);
    if (is_str(d)) {
        if (!is_str(s)) FAIL(PSERR_TYPECHECK);
        // Compared in 64 bits, so a huge index cannot wrap round and pass the test.
        if (int64_t(i.v.i) + ps_Len(s) > ps_Len(d)) FAIL(PSERR_RANGECHECK);
        // memmove, because both strings may be windows on the same body and overlap.
        std::memmove(ps_StringData(&d) + i.v.i, ps_StringData(&s), ps_Len(s));
    } else if (is_arr(d)) {
        if (!is_arr(s)) FAIL(PSERR_TYPECHECK);
        if (int64_t(i.v.i) + ps_Len(s) > ps_Len(d)) FAIL(PSERR_RANGECHECK);
        uint32_t n = ps_Len(s);
        if (!ps_ChargeWork(n / 16)) return 1;
        // Through a copy: source and destination may share the body.
        PsObject* tmp = static_cast<PsObject*>(ps_Alloc(sizeof(PsObject) * (n ? n : 1)));
        if (n) std::memcpy(tmp, ps_ArrayData(&s), sizeof(PsObject) * n);
        // References are taken for all the copies before the first old element is released. An
        // element present in both ranges could otherwise be freed while it is still to be stored.
        for (uint32_t k = 0; k < n; ++k) ps_ObjectRef(&tmp[k]);
        PsObject* de = ps_ArrayData(&d) + i.v.i;
        for (uint32_t k = 0; k < n; ++k) {
            PsObject old = de[k];
            de[k] = tmp[k];
            ps_ObjectUnref(&old);
        }
        ps_Free(tmp);
    } else {
        FAIL(PSERR_TYPECHECK);
    }
    // The destination was changed in place and nothing is returned, so both operands are released.
    // A caller sees the change through another reference to that body.
    PsObject a = d, b = s;
    p->otop -= 3;
    ps_ObjectUnref(&b);
    ps_ObjectUnref(&a);
    return 1;
}

// Joins two strings into a new one, or adds to an array either the elements of another array or
// one object of a different type.
int op_append(PsProcess* p) {
    NEED(2);
    PsObject &a = ps_Top(p, 1), &b = ps_Top(p);
    if (is_str(a)) {
        if (!is_str(b)) FAIL(PSERR_TYPECHECK);
        size_t n = size_t(ps_Len(a)) + ps_Len(b);
        if (n > 65535) FAIL(PSERR_LIMITCHECK);
        // Strings go to a fresh body in every case, so neither operand is altered and both can be
        // released after the copy.
        PsObject r = ps_MakeString(nullptr, n);
        std::memcpy(ps_StringData(&r), ps_StringData(&a), ps_Len(a));
        std::memcpy(ps_StringData(&r) + ps_Len(a), ps_StringData(&b), ps_Len(b));
        ps_ObjectUnref(&b);
        ps_ObjectUnref(&a);
        p->otop--;
        ps_Top(p) = r;
        return 1;
    }
    if (!is_arr(a)) FAIL(PSERR_TYPECHECK);
    uint32_t add = is_arr(b) ? ps_Len(b) : 1;
    uint32_t len = ps_Len(a);
    if (!ps_ChargeWork((size_t(len) + add) / 16)) return 1;
    if (size_t(len) + add > 65535) FAIL(PSERR_LIMITCHECK);
    // A single object is treated as a one-element source that lies in its own stack slot, so both
    // forms share the loops below.
    const PsObject* src = is_arr(b) ? ps_ArrayData(&b) : &b;
    auto* body = static_cast<PsArrayBody*>(a.b.body);
    // Grows in place when no one else holds the body, the body has room behind the window, and b
    // is not a window on it. For [1 2 3 4] 0 2 getinterval 9 append, offset 0 + length 2 + 1 fits
    // in 4, so the 9 overwrites the third element and the window becomes 3 long.
    if (body->refs == 1 && size_t(ps_Off(a)) + len + add <= body->count && !(is_arr(b) && b.b.body == a.b.body)) {
        PsObject* e = ps_ArrayData(&a) + len;
        for (uint32_t k = 0; k < add; ++k) {
            PsObject old = e[k];
            e[k] = src[k];
            // The new element is counted before the old one is released. The operand b keeps its
            // own reference until it is released after the loop.
            ps_ObjectRef(&e[k]);
            ps_ObjectUnref(&old);
        }
        ps_SetWin(a, ps_Off(a), len + add);
        ps_ObjectUnref(&b);
        p->otop--;
        return 1;
    }
    // Otherwise the result is a new array of the exact length. Elements of a and b are shared with
    // their old owners, hence a reference for each copy.
    PsObject r = ps_MakeArray(len + add);
    PsObject* e = ps_ArrayData(&r);
    const PsObject* ae = ps_ArrayData(&a);
    for (uint32_t k = 0; k < len; ++k) {
        e[k] = ae[k];
        ps_ObjectRef(&e[k]);
    }
    for (uint32_t k = 0; k < add; ++k) {
        e[len + k] = src[k];
        ps_ObjectRef(&e[len + k]);
    }
    ps_ObjectUnref(&b);
    ps_ObjectUnref(&a);
    p->otop--;
    ps_Top(p) = r;
    return 1;
}

// ---- dictionaries ----------------------------------------------------------------------------
int op_dict(PsProcess* p) {
    NEED(1);
    // The requested size is checked for its type and then not used, as dictionaries grow when
    // entries are added.
    if (!is_int(ps_Top(p))) FAIL(PSERR_TYPECHECK);
    ps_Top(p) = ps_MakeDict();
    return 1;
}
int op_begin(PsProcess* p) {
    ps_GrowDictStack(p, 1);
    NEED(1);
    if (!ps_IsDictLike(ps_Top(p))) FAIL(PSERR_TYPECHECK);
    // Moves the reference from one stack to the other, so the dictionary is not counted again.
    p->ds[p->dtop++] = p->os[--p->otop];
    return 1;
}
int op_end(PsProcess* p) {
    // Dictionaries below dfloor cannot be removed by end or by cleardictstack.
    if (p->dtop == 0 || p->dtop <= p->dfloor) FAIL(PSERR_DICTSTACKUNDERFLOW);
    ps_ObjectUnref(&p->ds[--p->dtop]);
    return 1;
}
// Shared by def and store. It returns an error code instead of raising it, so that the caller does
// so with both operands still in place. On success the references of k and v have been consumed,
// and the caller merely lowers otop by 2.
int define_in(PsProcess* p, PsObject* dict, PsObject& k, PsObject& v) {
    // The lookup shows whether the key has a PS_MAGIC entry, whose handler must receive the value,
    // and whether the entry limit applies, which it does to new keys only.
    PsObject* cur = ps_DictLookup(dict, &k);
    if (cur && ps_Type(*cur) == PS_MAGIC) {
        int r = cur->b.magic(p, 2 * cur->v.i, dict, &v);
        if (r) return r;
        ps_ObjectUnref(&k);
        ps_ObjectUnref(&v);
        return 0;
    }
    if (!cur && uint32_t(static_cast<PsDictBody*>(dict->b.body)->count) >= ps_limits.dict_entries) return PSERR_LIMITCHECK;
    PsObject key = k, val = v;
    ps_DictDefine(dict, &key, &val);
    return 0;
}
int op_def(PsProcess* p) {
    NEED(2);
    if (p->dtop == 0) FAIL(PSERR_DICTSTACKUNDERFLOW);
    int r = define_in(p, &p->ds[p->dtop - 1], ps_Top(p, 1), ps_Top(p));
    if (r) FAIL(r);
    p->otop -= 2;
    return 1;
}
int op_load(PsProcess* p) {
    NEED(1);
    // Any key, as `get` takes: producers' procedure sets keep procedures
    // under integers and load them by number.
    PsObject& k = ps_Top(p);
    // Receives the dictionary in which the key was found, which ps_ReadValue needs along with the
    // value.
    PsObject holder = {};
    PsObject* v = ps_LookupName(p, &k, &holder);
    if (!v) FAIL(PSERR_UNDEFINED);
    PsObject out;
    int r = ps_ReadValue(p, v, &holder, &out);
    if (r) FAIL(r);
    // The key is released after the value has been read, so a failure leaves it on the stack.
    ps_ObjectUnref(&k);
    k = out;
    return 1;
}
int op_store(PsProcess* p) {
    NEED(2);
    // Looks for the dictionary that already defines the key, so store changes the existing entry
    // where def would add one to the current dictionary. Without such an entry it falls back to
    // the top of the dictionary stack.
    PsObject* where = ps_WhereDict(p, &ps_Top(p, 1));
    if (!where) {
        if (p->dtop == 0) FAIL(PSERR_DICTSTACKUNDERFLOW);
        where = &p->ds[p->dtop - 1];
    }
    int r = define_in(p, where, ps_Top(p, 1), ps_Top(p));
    if (r) FAIL(r);
    p->otop -= 2;
    return 1;
}
int op_undef(PsProcess* p) {
    NEED(2);
    if (!ps_IsDictLike(ps_Top(p, 1))) FAIL(PSERR_TYPECHECK);
    ps_DictUndef(&ps_Top(p, 1), &ps_Top(p));
    ps_PopN(p, 2);
    return 1;
}
int op_known(PsProcess* p) {
    NEED(2);
    if (!ps_IsDictLike(ps_Top(p, 1))) FAIL(PSERR_TYPECHECK);
    // The lookup has to finish before ps_PopN drops the key. The dictionary's slot then takes the
    // result, and set_bool releases the dictionary.
    bool k = ps_DictLookup(&ps_Top(p, 1), &ps_Top(p)) != nullptr;
    ps_PopN(p, 1);
    set_bool(ps_Top(p), k);
    return 1;
}
int op_where(PsProcess* p) {
    NEED(1);
    ps_GrowOperandStack(p, 2);
    // d points to the dictionary found, not to a copy, so its object is copied to the operand
    // stack and counted below.
    PsObject* d = ps_WhereDict(p, &ps_Top(p));
    ps_ObjectUnref(&ps_Top(p));
    if (d) {
        ps_Top(p) = *d;
        ps_ObjectRef(d);
        ps_Push(p, ps_MakeBool(true));
    } else {
        ps_Top(p) = ps_MakeBool(false);
    }
    return 1;
}
// Callers check the depth first. Index 0 is systemdict, 1 is userdict and dtop - 1 the current
// dictionary.
int push_dict_at(PsProcess* p, uint32_t i) {
    PsObject d = p->ds[i];
    ps_ObjectRef(&d);
    ps_Push(p, d);
    return 1;
}
int op_currentdict(PsProcess* p) {
    if (p->dtop == 0) FAIL(PSERR_DICTSTACKUNDERFLOW);
    return push_dict_at(p, p->dtop - 1);
}
int op_systemdict(PsProcess* p) {
    if (p->dtop == 0) FAIL(PSERR_DICTSTACKUNDERFLOW);
    return push_dict_at(p, 0);
}
int op_userdict(PsProcess* p) {
    if (p->dtop < 2) FAIL(PSERR_DICTSTACKUNDERFLOW);
    return push_dict_at(p, 1);
}
int op_countdictstack(PsProcess* p) {
    ps_Push(p, ps_MakeInt(int32_t(p->dtop)));
    return 1;
}
int op_dictstack(PsProcess* p) {
    if (!ps_ChargeWork(p->dtop / 16)) return 1;
    // Takes no operand and returns a new array as long as the stack is deep. Element 0 is the
    // bottom dictionary.
    PsObject a = ps_MakeArray(p->dtop);
    PsObject* e = ps_ArrayData(&a);
    for (uint32_t i = 0; i < p->dtop; ++i) {
        e[i] = p->ds[i];
        ps_ObjectRef(&e[i]);
    }
    ps_Push(p, a);
    return 1;
}
int op_cleardictstack(PsProcess* p) {
    while (p->dtop > p->dfloor) ps_ObjectUnref(&p->ds[--p->dtop]);
    return 1;
}

// ---- relational, boolean and stack -----------------------------------------------------------
int compare(PsProcess* p, int* out) {
    PsObject &a = ps_Top(p, 1), &b = ps_Top(p);
    if (ps_IsNumber(a) && ps_IsNumber(b)) {
        if (is_int(a) && is_int(b)) *out = a.v.i == b.v.i ? 0 : a.v.i < b.v.i ? -1 : 1;
        else {
            double x = ps_Num(a), y = ps_Num(b);
            *out = x == y ? 0 : x < y ? -1 : x > y ? 1 : 2;   // 2: unordered (NaN)
        }
    } else if ((is_str(a) || ps_Type(a) == PS_NAME) && (is_str(b) || ps_Type(b) == PS_NAME) &&
               (is_str(a) || is_str(b))) {
        // Strings compare by their characters, as in every PostScript (and
        // a string equals the name of the same text).
        const unsigned char* x = is_str(a) ? ps_StringData(&a) : reinterpret_cast<const unsigned char*>(a.v.name);
        const unsigned char* y = is_str(b) ? ps_StringData(&b) : reinterpret_cast<const unsigned char*>(b.v.name);
        size_t nx = is_str(a) ? ps_Len(a) : std::strlen(a.v.name);
        size_t ny = is_str(b) ? ps_Len(b) : std::strlen(b.v.name);
        // The result of the charge is not used: the comparison is carried through either way.
        ps_ChargeWork((nx < ny ? nx : ny) / 64);
        // Compares the common length, and on a tie the shorter text comes first: (abc) against
        // (abcd) ties over three bytes and gives -1. If either is empty, the lengths alone decide.
        int c = (nx && ny) ? std::memcmp(x, y, nx < ny ? nx : ny) : 0;
        if (c == 0) c = nx == ny ? 0 : nx < ny ? -1 : 1;
        *out = c < 0 ? -1 : c > 0 ? 1 : 0;
    } else {
        *out = -ps_CompareObjects(&b, &a);
        *out = *out < 0 ? -1 : *out > 0 ? 1 : 0;
    }
    return 0;
}
// Compares before popping, as compare reads both slots and may follow them into string bodies. f
// then turns the code into the answer.
template <typename F>
int relop(PsProcess* p, F f) {
    NEED(2);
    int c;
    compare(p, &c);
    ps_PopN(p, 1);
    set_bool(ps_Top(p), f(c));
    return 1;
}
int op_eq(PsProcess* p) { return relop(p, [](int c) { return c == 0; }); }
int op_ne(PsProcess* p) { return relop(p, [](int c) { return c != 0; }); }
// Written as a list of codes rather than c >= 0, because the unordered code 2 must give false.
// With a NaN operand ne is thus the one operator of the six that answers true.
int op_ge(PsProcess* p) { return relop(p, [](int c) { return c == 0 || c == 1; }); }
int op_gt(PsProcess* p) { return relop(p, [](int c) { return c == 1; }); }
int op_le(PsProcess* p) { return relop(p, [](int c) { return c == 0 || c == -1; }); }
int op_lt(PsProcess* p) { return relop(p, [](int c) { return c == -1; }); }

int bitop(PsProcess* p, int kind) {
    NEED(2);
    PsObject &a = ps_Top(p, 1), &b = ps_Top(p);
    // Two booleans or two integers are accepted, not a mixture. Both types keep their value in
    // v.i, so one bitwise operation serves them: 12 10 gives 8 for and, 14 for or, 6 for xor.
    bool bools = ps_Type(a) == PS_BOOLEAN && ps_Type(b) == PS_BOOLEAN;
    if (!bools && !(is_int(a) && is_int(b))) FAIL(PSERR_TYPECHECK);
    uint32_t x = uint32_t(a.v.i), y = uint32_t(b.v.i);
    a.v.i = int32_t(kind == 0 ? x & y : kind == 1 ? x | y : x ^ y);
    p->otop--;
    return 1;
}
int op_and(PsProcess* p) { return bitop(p, 0); }
int op_or(PsProcess* p) { return bitop(p, 1); }
int op_xor(PsProcess* p) { return bitop(p, 2); }
int op_not(PsProcess* p) {
    NEED(1);
    PsObject& a = ps_Top(p);
    // A boolean needs the logical form to stay 0 or 1, since ~1 would be -2. For integers 5 not
    // gives -6.
    if (ps_Type(a) == PS_BOOLEAN) a.v.i = !a.v.i;
    else if (is_int(a)) a.v.i = ~a.v.i;
    else FAIL(PSERR_TYPECHECK);
    return 1;
}
int op_true(PsProcess* p) {
    ps_Push(p, ps_MakeBool(true));
    return 1;
}
int op_false(PsProcess* p) {
    ps_Push(p, ps_MakeBool(false));
    return 1;
}
int op_pop(PsProcess* p) {
    NEED(1);
    // ps_PopN is needed here rather than a bare otop--, because the operand may own a reference.
    ps_PopN(p, 1);
    return 1;
}
int op_exch(PsProcess* p) {
    NEED(2);
    // Swaps whole objects; the references travel with them, so no counts change.
    PsObject t = ps_Top(p);
    ps_Top(p) = ps_Top(p, 1);
    ps_Top(p, 1) = t;
    return 1;
}
int op_dup(PsProcess* p) {
    NEED(1);
    PsObject t = ps_Top(p);
    // A composite object is not duplicated: both slots refer to the same body, which therefore
    // needs a second reference.
    ps_ObjectRef(&t);
    ps_Push(p, t);
    return 1;
}
// Composite copy: a1 a2 copy and s1 s2 copy put the first's elements at
// the start of the second and leave that part of it; d1 d2 copy defines
// the first's entries in the second and leaves it.
int copy_composite(PsProcess* p) {
    NEED(2);
    PsObject &a = ps_Top(p, 1), &b = ps_Top(p);
    auto arrayish = [](const PsObject& o) { return is_arr(o) || ps_Type(o) == PS_PROC; };
    if (ps_IsDictLike(a) && ps_IsDictLike(b)) {
        // The entries are taken from a snapshot because defining them may change the table being
        // read, as when both operands are the same dictionary.
        PsDictSnapshot* snap = ps_DictSnapshot(&a, false);
        if (!ps_ChargeWork(snap->count / 4)) {
            ps_DictSnapshotFree(snap);
            return 1;
        }
        for (uint32_t i = 0; i < snap->count; ++i) {
            PsObject k = snap->pairs[2 * i], v = snap->pairs[2 * i + 1];
            // ps_DictDefine takes over the references it is given, while the snapshot still owns
            // its own until it is freed.
            ps_ObjectRef(&k);
            ps_ObjectRef(&v);
            ps_DictDefine(&b, &k, &v);
        }
        ps_DictSnapshotFree(snap);
    } else if ((is_str(a) && is_str(b)) || (arrayish(a) && arrayish(b))) {
        const uint32_t n = ps_Len(a);
        // Nothing has been written yet, so both operands are intact when the error is raised.
        if (n > ps_Len(b)) FAIL(PSERR_RANGECHECK);
        if (is_str(a)) {
            std::memmove(ps_StringData(&b), ps_StringData(&a), n);
        } else {
            if (!ps_ChargeWork(n / 16)) return 1;
            // Through a copy: both may share the body.
            PsObject* tmp = static_cast<PsObject*>(ps_Alloc(sizeof(PsObject) * (n ? n : 1)));
            if (n) std::memcpy(tmp, ps_ArrayData(&a), sizeof(PsObject) * n);
            // As in putinterval, the copies are counted before any element of the destination is
            // released.
            for (uint32_t k = 0; k < n; ++k) ps_ObjectRef(&tmp[k]);
            PsObject* de = ps_ArrayData(&b);
            for (uint32_t k = 0; k < n; ++k) {
                PsObject old = de[k];
                de[k] = tmp[k];
                ps_ObjectUnref(&old);
            }
            ps_Free(tmp);
        }
        // The result is narrowed to the part just written: (abc) (12345) copy leaves abc45 in the
        // second body and returns a window that reads abc.
        ps_SetWin(b, ps_Off(b), n);
    } else {
        FAIL(PSERR_TYPECHECK);
    }
    // The second operand moves down into the first one's slot, and the first is released when the
    // stack is consistent again.
    PsObject first = ps_Top(p, 1);
    ps_Top(p, 1) = ps_Top(p);
    p->otop--;
    ps_ObjectUnref(&first);
    return 1;
}

int op_copy(PsProcess* p) {
    NEED(1);
    PsObject& n = ps_Top(p);
    // A top operand that is not an integer selects the composite form.
    if (!is_int(n)) return copy_composite(p);
    if (n.v.i < 0) FAIL(PSERR_RANGECHECK);
    uint32_t k = uint32_t(n.v.i);
    // The count itself is not one of the objects to copy. NEED(1) above keeps otop - 1 from
    // wrapping.
    if (p->otop - 1 < k) FAIL(PSERR_STACKUNDERFLOW);
    if (!ps_ChargeWork(k / 16)) return 1;
    ps_GrowOperandStack(p, k);
    p->otop--;
    // Source and target are adjacent blocks of k objects and cannot overlap. For 1 2 2 copy, otop
    // falls to 2 and os[0..1] are copied to os[2..3], the first of which held the count.
    std::memcpy(&p->os[p->otop], &p->os[p->otop - k], sizeof(PsObject) * k);
    for (uint32_t i = 0; i < k; ++i) ps_ObjectRef(&p->os[p->otop + i]);
    p->otop += k;
    return 1;
}
int op_index(PsProcess* p) {
    NEED(1);
    PsObject& n = ps_Top(p);
    if (!is_int(n)) FAIL(PSERR_TYPECHECK);
    if (n.v.i < 0) FAIL(PSERR_RANGECHECK);
    // Index n needs n + 1 objects below the index operand, hence the 2: 0 index wants two slots
    // and duplicates the object under the 0.
    if (uint64_t(p->otop) < uint64_t(n.v.i) + 2) FAIL(PSERR_STACKUNDERFLOW);
    PsObject v = ps_Top(p, uint32_t(n.v.i) + 1);
    ps_ObjectRef(&v);
    ps_Top(p) = v;
    return 1;
}
int op_clear(PsProcess* p) {
    ps_PopN(p, p->otop);
    return 1;
}
int op_count(PsProcess* p) {
    ps_Push(p, ps_MakeInt(int32_t(p->otop)));
    return 1;
}
int op_mark(PsProcess* p) {
    PsObject m = {};
    m.type = PS_MARK;
    ps_Push(p, m);
    return 1;
}
// Returns the index of the topmost mark, or -1. It charges for the slots scanned but does not act
// on a refusal, so callers get a result in any case.
int find_mark(PsProcess* p) {
    for (uint32_t i = p->otop; i-- > 0;)
        if (ps_Type(p->os[i]) == PS_MARK) {
            ps_ChargeWork((p->otop - i) / 16);
            return int(i);
        }
    ps_ChargeWork(p->otop / 16);
    return -1;
}
int op_counttomark(PsProcess* p) {
    int m = find_mark(p);
    if (m < 0) FAIL(PSERR_UNMATCHEDMARK);
    // Counts the objects above the mark: for mark 7 8, otop is 3 and the mark is at 0, which gives
    // 2.
    ps_Push(p, ps_MakeInt(int32_t(p->otop - uint32_t(m) - 1)));
    return 1;
}
int op_cleartomark(PsProcess* p) {
    int m = find_mark(p);
    if (m < 0) FAIL(PSERR_UNMATCHEDMARK);
    // One more than counttomark reports, so the mark goes as well.
    ps_PopN(p, p->otop - uint32_t(m));
    return 1;
}
// Rotates the top cnt objects by j places, towards the top for a positive j. Only positions
// change, so the references need no attention.
int op_roll(PsProcess* p) {
    NEED(2);
    PsObject &n = ps_Top(p, 1), &j = ps_Top(p);
    if (!is_int(n) || !is_int(j)) FAIL(PSERR_TYPECHECK);
    if (n.v.i < 0) FAIL(PSERR_RANGECHECK);
    uint32_t cnt = uint32_t(n.v.i);
    if (p->otop - 2 < cnt) FAIL(PSERR_STACKUNDERFLOW);
    int32_t jj = j.v.i;
    p->otop -= 2;
    if (cnt == 0) return 1;
    // Reduces j to 0..cnt-1 so that the loop handles one direction. With cnt 3, a j of -1 becomes
    // 2 and a j of 4 becomes 1.
    int64_t d = int64_t(jj) % int64_t(cnt);
    if (d < 0) d += cnt;
    if (d == 0) return 1;
    if (!ps_ChargeWork(cnt / 16)) return 1;
    PsObject* base = &p->os[p->otop - cnt];
    PsObject* tmp = static_cast<PsObject*>(ps_Alloc(sizeof(PsObject) * cnt));
    // Element i goes to place (i + d) mod cnt: for a b c 3 1 roll, a goes to 1, b to 2 and c to 0,
    // giving c a b.
    for (uint32_t i = 0; i < cnt; ++i) tmp[(i + uint64_t(d)) % cnt] = base[i];
    std::memcpy(base, tmp, sizeof(PsObject) * cnt);
    ps_Free(tmp);
    return 1;
}

// ---- types and conversions ---------------------------------------------------------------------
int op_type(PsProcess* p) {
    NEED(1);
    PsObject& o = ps_Top(p);
    // The name is made from the type before the operand is released and its slot reused.
    PsObject n = ps_MakeName(ps_TypeName(ps_Type(o)), false);
    ps_ObjectUnref(&o);
    o = n;
    return 1;
}
int op_cvlit(PsProcess* p) {
    NEED(1);
    // The executable flag is a bit in the object's own type word. Changing it here leaves other
    // objects that share the body as they were.
    ps_Top(p).type &= ~uint32_t(PS_EXEC);
    return 1;
}
int op_cvx(PsProcess* p) {
    NEED(1);
    ps_Top(p).type |= PS_EXEC;
    return 1;
}
int op_xcheck(PsProcess* p) {
    NEED(1);
    set_bool(ps_Top(p), ps_IsExec(ps_Top(p)));
    return 1;
}
// The text of a string operand, zero-terminated; false when too long.
bool string_text(const PsObject& s, char* buf, size_t size) {
    uint32_t n = ps_Len(s);
    // One byte is kept for the terminator, so a buffer of 128 takes at most 127 characters.
    if (n >= size) return false;
    std::memcpy(buf, ps_StringData(&s), n);
    buf[n] = 0;
    return true;
}
int op_cvi(PsProcess* p) {
    NEED(1);
    PsObject& o = ps_Top(p);
    if (is_int(o)) return 1;
    if (ps_Type(o) == PS_REAL) {
        double d = double(o.v.f);
        // Tested before the cast, which is undefined for NaN and for values outside int32_t. The
        // lower bound is one less than INT32_MIN because truncation brings anything above it back
        // into range.
        if (d != d || d >= 2147483648.0 || d <= -2147483649.0) FAIL(PSERR_RANGECHECK);
        set_int(o, int32_t(d));
        return 1;
    }
    if (!is_str(o)) FAIL(PSERR_TYPECHECK);
    char buf[128];
    if (!string_text(o, buf, sizeof buf)) FAIL(PSERR_LIMITCHECK);
    // Reads the leading integer, so (12.7) gives 12. Parsing in 64 bits lets the next line detect
    // numbers too large for an int32_t; strtoll stops at the ends of its own range, which fail
    // that test too.
    long long v = std::strtoll(buf, nullptr, 10);
    if (v > INT32_MAX || v < INT32_MIN) FAIL(PSERR_RANGECHECK);
    ps_ObjectUnref(&o);
    o = ps_MakeInt(int32_t(v));
    return 1;
}
int op_cvr(PsProcess* p) {
    NEED(1);
    PsObject& o = ps_Top(p);
    if (is_int(o)) {
        // A float holds 24 significant bits, so large integers are rounded: 16777217 becomes
        // 16777216.0.
        set_real(o, double(o.v.i));
        return 1;
    }
    if (ps_Type(o) == PS_REAL) return 1;
    if (!is_str(o)) FAIL(PSERR_TYPECHECK);
    char buf[128];
    if (!string_text(o, buf, sizeof buf)) FAIL(PSERR_LIMITCHECK);
    double v = std::atof(buf);
    ps_ObjectUnref(&o);
    o = ps_MakeReal(float(v));
    return 1;
}
int op_cvn(PsProcess* p) {
    NEED(1);
    PsObject& o = ps_Top(p);
    if (!is_str(o)) FAIL(PSERR_TYPECHECK);
    // ps_MakeName is given zero-terminated text, which a string body need not be, hence the copy.
    // It sets a limit of 255 characters.
    char buf[256];
    if (!string_text(o, buf, sizeof buf)) FAIL(PSERR_LIMITCHECK);
    PsObject n = ps_MakeName(buf, false);
    ps_ObjectUnref(&o);
    o = n;
    return 1;
}
// Copies text into the string operand: the result string or rangecheck.
int put_text(PsProcess* p, const char* text, size_t n, uint32_t operands) {
    // s is a copy of the object because its slot is given up before it is pushed again, and it
    // carries the reference along.
    PsObject s = ps_Top(p);
    uint32_t len = ps_Len(s);
    unsigned char* d = ps_StringData(&s);
    // A string that is too short is filled with as much text as fits and replaces the operands
    // before the error is raised.
    if (len < n) {
        std::memcpy(d, text, len);
        for (uint32_t i = 1; i < operands; ++i) ps_ObjectUnref(&ps_Top(p, i));
        p->otop -= operands;
        p->os[p->otop++] = s;
        FAIL(PSERR_RANGECHECK);
    }
    // For cvs of a string, text points into the operand's body, which may be the body of s too.
    // That calls for memmove here and for releasing the other operands only after the copy.
    std::memmove(d, text, n);
    ps_SetWin(s, ps_Off(s), uint32_t(n));
    // Starts at 1 because operand 0 is s itself, whose reference goes back on the stack.
    for (uint32_t i = 1; i < operands; ++i) ps_ObjectUnref(&ps_Top(p, i));
    p->otop -= operands;
    p->os[p->otop++] = s;
    return 1;
}
int op_cvrs(PsProcess* p) {
    NEED(3);
    PsObject &n = ps_Top(p, 2), &r = ps_Top(p, 1), &s = ps_Top(p);
    if (!ps_IsNumber(n) || !is_int(r) || !is_str(s)) FAIL(PSERR_TYPECHECK);
    if (r.v.i < 2 || r.v.i > 36) FAIL(PSERR_RANGECHECK);
    int64_t v;
    if (is_int(n)) v = n.v.i;
    else {
        double d = double(n.v.f);
        // A real outside the int32_t range, or NaN, is converted as 0.
        v = (d != d || d >= 2147483648.0 || d <= -2147483649.0) ? 0 : int64_t(d);
    }
    char digits[40];
    int k = 0;
    bool neg = v < 0;
    // v has 64 bits, so even -2147483648 can be negated.
    uint64_t u = uint64_t(neg ? -v : v);
    // Produces the digits from the last to the first, and one digit even for 0. For 255 in base 16
    // both remainders are 15, giving FF. The longest case, -2147483648 in base 2, takes 32 digits
    // and a sign, which fits in 40.
    do {
        int dgt = int(u % uint64_t(r.v.i));
        digits[k++] = char(dgt < 10 ? '0' + dgt : 'A' + dgt - 10);
        u /= uint64_t(r.v.i);
    } while (u);
    if (neg) digits[k++] = '-';
    char text[40];
    for (int i = 0; i < k; ++i) text[i] = digits[k - 1 - i];
    return put_text(p, text, size_t(k), 3);
}
int op_cvs(PsProcess* p) {
    NEED(2);
    PsObject &o = ps_Top(p, 1), &s = ps_Top(p);
    if (!is_str(s)) FAIL(PSERR_TYPECHECK);
    char buf[132];
    const char* text = buf;
    size_t n;
    switch (ps_Type(o)) {
    case PS_INTEGER: n = size_t(std::snprintf(buf, sizeof buf, "%d", o.v.i)); break;
    case PS_REAL: {
        // As few digits as say the number (six significant), with a point.
        n = size_t(std::snprintf(buf, sizeof buf, "%g", double(o.v.f)));
        // 3.0 prints as 3 and becomes 3.0 here. The letters in the set leave exponents such as
        // 1e+10, and inf and nan, without an added point.
        if (n < sizeof buf - 2 && !std::strpbrk(buf, ".eni")) {
            buf[n++] = '.';
            buf[n++] = '0';
            buf[n] = 0;
        }
        break;
    }
    case PS_BOOLEAN: text = o.v.i ? "true" : "false"; n = std::strlen(text); break;
    // Points straight into the operand's body, which is why put_text copies before it releases
    // anything.
    case PS_STRING: text = reinterpret_cast<const char*>(ps_StringData(&o)); n = ps_Len(o); break;
    case PS_NAME: text = o.v.name ? o.v.name : ""; n = std::strlen(text); break;
    case PS_OPERATOR: text = o.b.opname ? o.b.opname : "--nostringval--"; n = std::strlen(text); break;
    default: text = "--nostringval--"; n = std::strlen(text); break;
    }
    if (n >= sizeof buf && text == buf) n = sizeof buf - 1;
    return put_text(p, text, n, 2);
}

// ---- operators that files of common producers use ---------------------------------------------
// Access attributes are not kept: every object stays readable and
// writable, so the access operators hand their operand back and the
// checks answer true.
int op_access_noop(PsProcess* p) {
    NEED(1);
    int t = ps_Type(ps_Top(p));
    if (t != PS_STRING && t != PS_ARRAY && !ps_IsDictLike(ps_Top(p)) && t != PS_FILE) FAIL(PSERR_TYPECHECK);
    return 1;
}
int op_access_check(PsProcess* p) {
    NEED(1);
    set_bool(ps_Top(p), true);
    return 1;
}
// A dictionary grows as entries come, up to the limit of one dictionary:
// its capacity is that limit.
int op_maxlength(PsProcess* p) {
    NEED(1);
    PsObject& d = ps_Top(p);
    if (!ps_IsDictLike(d)) FAIL(PSERR_TYPECHECK);
    ps_ObjectUnref(&d);
    d = ps_MakeInt(int32_t(ps_limits.dict_entries));
    return 1;
}
int op_bitshift(PsProcess* p) {
    NEED(2);
    PsObject &a = ps_Top(p, 1), &n = ps_Top(p);
    if (!is_int(a) || !is_int(n)) FAIL(PSERR_TYPECHECK);
    // Left: zeros come in and what leaves the 32 bits is gone; right: the
    // sign is kept, as Ghostscript shifts.
    uint32_t v = uint32_t(a.v.i);
    int32_t k = n.v.i;
    // Shifting a 32-bit value by 32 or more is undefined in C++, so those counts are settled
    // first. Otherwise 1 4 gives 16 and -16 -2 gives -4; a right shift of 32 or more leaves -1 or
    // 0, according to the sign.
    if (k >= 32) v = 0;
    else if (k >= 0) v <<= k;
    else if (k <= -32) v = a.v.i < 0 ? UINT32_MAX : 0;
    else v = uint32_t(a.v.i >> -k);
    a.v.i = int32_t(v);
    p->otop--;
    return 1;
}
// string seek search → post match pre true | string false;
// anchorsearch: the match only at the start (→ post match true).
int search_op(PsProcess* p, bool anchored) {
    NEED(2);
    PsObject &s = ps_Top(p, 1), &k = ps_Top(p);
    if (!is_str(s) || !is_str(k)) FAIL(PSERR_TYPECHECK);
    uint32_t n = ps_Len(s), m = ps_Len(k);
    const unsigned char* d = ps_StringData(&s);
    const unsigned char* q = ps_StringData(&k);
    int64_t at = -1;
    // A seek string longer than the text cannot match, and without this test n - m would wrap
    // round.
    if (m <= n) {
        // The last start at which m bytes still fit, so memcmp stays inside the window. An empty
        // seek string matches at 0.
        uint32_t last = anchored ? 0 : n - m;
        for (uint32_t i = 0; i <= last; ++i)
            if (m == 0 || std::memcmp(d + i, q, m) == 0) {
                at = i;
                break;
            }
        // The product is formed in 64 bits, since two lengths near 65535 would overflow 32. The
        // charge is not acted on, as the search is already done.
        ps_ChargeWork(uint64_t(at < 0 ? last : uint32_t(at)) * (m ? m : 1) / 64);
    }
    if (at < 0) {
        ps_ObjectUnref(&k);
        // Without a match the searched string stays where it is, and false takes the seek string's
        // slot.
        ps_Top(p) = ps_MakeBool(false);
        return 1;
    }
    ps_GrowOperandStack(p, 2);
    PsObject str = ps_Top(p, 1);
    PsObject post = str, match = str, pre = str;
    // The three results are windows on one body. For (abbc) (bb) search, at is 1, m is 2 and n is
    // 4: post starts at 3 with length 1, match at 1 with length 2, pre at 0 with length 1.
    ps_SetWin(post, ps_Off(str) + uint32_t(at) + m, n - uint32_t(at) - m);
    ps_SetWin(match, ps_Off(str) + uint32_t(at), m);
    ps_SetWin(pre, ps_Off(str), uint32_t(at));
    ps_ObjectUnref(&ps_Top(p));   // the seek string
    p->otop -= 2;
    // The string's own reference serves one result and this adds the second; pre needs a third,
    // taken below.
    ps_ObjectRef(&str);           // post, match (and pre) share the body
    p->os[p->otop++] = post;
    p->os[p->otop++] = match;
    if (!anchored) {
        ps_ObjectRef(&str);
        p->os[p->otop++] = pre;
    }
    p->os[p->otop++] = ps_MakeBool(true);
    return 1;
}
int op_search(PsProcess* p) { return search_op(p, false); }
int op_anchorsearch(PsProcess* p) { return search_op(p, true); }
// any0 ... anyn-1 n packedarray → array: a literal array of the n objects.
int op_packedarray(PsProcess* p) {
    NEED(1);
    PsObject& n = ps_Top(p);
    if (!is_int(n)) FAIL(PSERR_TYPECHECK);
    if (n.v.i < 0) FAIL(PSERR_RANGECHECK);
    if (n.v.i > 65535) FAIL(PSERR_LIMITCHECK);
    uint32_t k = uint32_t(n.v.i);
    // The count operand is not one of the objects, hence otop - 1.
    if (p->otop - 1 < k) FAIL(PSERR_STACKUNDERFLOW);
    if (!ps_ChargeWork(k / 16)) return 1;
    PsObject a = ps_MakeArray(k);
    // Moves the references into the array; lowering otop by k + 1 then drops the old slots and the
    // count without releasing anything.
    if (k) std::memcpy(ps_ArrayData(&a), &p->os[p->otop - 1 - k], sizeof(PsObject) * k);
    p->otop -= k + 1;
    p->os[p->otop++] = a;
    return 1;
}

// ---- decrypt -------------------------------------------------------------------------------------
int op_decrypt(PsProcess* p) {
    NEED(1);
    PsObject& s = ps_Top(p);
    if (!is_str(s)) FAIL(PSERR_TYPECHECK);
    uint16_t r = 55665;
    unsigned char* d = ps_StringData(&s);
    for (uint32_t i = 0; i < ps_Len(s); ++i) {
        // The encrypted byte is saved before it is overwritten, because the next key is computed
        // from it and not from the decrypted byte.
        unsigned char c = d[i];
        // The upper half of the key masks the byte: the first one is combined with 55665 >> 8,
        // which is 217.
        d[i] = static_cast<unsigned char>(c ^ (r >> 8));
        // The cast keeps the key modulo 65536, as the chain of keys requires. The unsigned
        // constants keep the product out of signed overflow.
        r = uint16_t((c + r) * 52845u + 22719u);
    }
    return 1;
}
}  // namespace

void ps_RegisterMathOperators(PsObject* dict) {
    // atan(1) is a quarter of pi. The two factors derived from it have to be in place before a
    // trigonometric operator runs.
    g_pi = 4.0 * std::atan(1.0);
    g_deg2rad = g_pi / 180.0;
    g_rad2deg = 180.0 / g_pi;
    struct { const char* n; PsHandler f; } ops[] = {
        {"add", op_add}, {"sub", op_sub}, {"mul", op_mul}, {"div", op_div}, {"idiv", op_idiv},
        {"mod", op_mod}, {"abs", op_abs}, {"neg", op_neg}, {"ceiling", op_ceiling},
        {"floor", op_floor}, {"round", op_round}, {"truncate", op_truncate}, {"sqrt", op_sqrt},
        {"atan", op_atan}, {"cos", op_cos}, {"sin", op_sin}, {"exp", op_exp}, {"ln", op_ln},
        {"log", op_log}, {"rand", op_rand}, {"srand", op_srand}};
    for (auto& o : ops) ps_RegisterOperator(dict, o.n, o.f);
}

void ps_RegisterStringOperators(PsObject* dict) { ps_RegisterOperator(dict, "string", op_string); }

void ps_RegisterArrayOperators(PsObject* dict) {
    // Closes what the bracket operator registered in ps_RegisterStackOperators opens: that one
    // pushes a mark, and op_endarray searches for it.
    ps_RegisterOperator(dict, "]", op_endarray);
    ps_RegisterOperator(dict, "aload", op_aload);
    ps_RegisterOperator(dict, "astore", op_astore);
    ps_RegisterOperator(dict, "array", op_array);
}

void ps_RegisterAccessOperators(PsObject* dict) {
    struct { const char* n; PsHandler f; } ops[] = {
        {"get", op_get}, {"put", op_put}, {"length", op_length}, {"forall", op_forall},
        {"getinterval", op_getinterval},
        {"putinterval", op_putinterval}, {"append", op_append}};
    for (auto& o : ops) ps_RegisterOperator(dict, o.n, o.f);
}

void ps_RegisterDictOperators(PsObject* dict) {
    struct { const char* n; PsHandler f; } ops[] = {
        {"dict", op_dict}, {"begin", op_begin}, {"end", op_end}, {"def", op_def},
        {"load", op_load}, {"store", op_store}, {"undef", op_undef}, {"known", op_known},
        {"where", op_where}, {"currentdict", op_currentdict}, {"systemdict", op_systemdict},
        {"userdict", op_userdict}, {"countdictstack", op_countdictstack},
        {"dictstack", op_dictstack}, {"cleardictstack", op_cleardictstack}};
    for (auto& o : ops) ps_RegisterOperator(dict, o.n, o.f);
}

void ps_RegisterRelationalOperators(PsObject* dict) {
    struct { const char* n; PsHandler f; } ops[] = {
        {"eq", op_eq}, {"ne", op_ne}, {"ge", op_ge}, {"gt", op_gt}, {"le", op_le}, {"lt", op_lt},
        {"and", op_and}, {"or", op_or}, {"xor", op_xor}, {"not", op_not}, {"false", op_false},
        {"true", op_true}};
    for (auto& o : ops) ps_RegisterOperator(dict, o.n, o.f);
}

// The names mark and [ share one handler, so counttomark and cleartomark also work on an array
// that has been opened but not closed.
void ps_RegisterStackOperators(PsObject* dict) {
    struct { const char* n; PsHandler f; } ops[] = {
        {"roll", op_roll}, {"pop", op_pop}, {"dup", op_dup}, {"exch", op_exch}, {"copy", op_copy},
        {"index", op_index}, {"clear", op_clear}, {"count", op_count}, {"mark", op_mark},
        {"[", op_mark}, {"counttomark", op_counttomark}, {"cleartomark", op_cleartomark}};
    for (auto& o : ops) ps_RegisterOperator(dict, o.n, o.f);
}

void ps_RegisterTypeOperators(PsObject* dict) {
    struct { const char* n; PsHandler f; } ops[] = {
        {"type", op_type}, {"cvlit", op_cvlit}, {"cvx", op_cvx}, {"xcheck", op_xcheck},
        {"cvi", op_cvi}, {"cvn", op_cvn}, {"cvr", op_cvr}, {"cvrs", op_cvrs}, {"cvs", op_cvs}};
    for (auto& o : ops) ps_RegisterOperator(dict, o.n, o.f);
}

void ps_RegisterDecrypt(PsObject* dict) {
    ps_RegisterOperator(dict, "decrypt", op_decrypt);
    // Operators beyond the original families that files of common
    // producers use.
    struct { const char* n; PsHandler f; } ops[] = {
        {"readonly", op_access_noop}, {"executeonly", op_access_noop}, {"noaccess", op_access_noop},
        {"rcheck", op_access_check}, {"wcheck", op_access_check}, {"maxlength", op_maxlength},
        {"bitshift", op_bitshift}, {"search", op_search}, {"anchorsearch", op_anchorsearch},
        {"packedarray", op_packedarray}};
    for (auto& o : ops) ps_RegisterOperator(dict, o.n, o.f);
}
