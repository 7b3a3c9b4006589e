// pres_try.h - one step of a model constructor that may run out of memory.
//
// The model's constructors allocate their own records, strings and colours
// through the kit's non-raising calls, and the text engine's calls report
// a failure by null or a status, which the model checks.  A few steps
// still go through calls of other layers that raise the kit's "Memory"
// class when memory runs out (the kit's paths, a label whose font keeps a
// face name, the image and drawing decoders reached through hooks); such
// a step runs inside pres_TryStep, which turns that one class (and
// std::bad_alloc) into a false result, so the caller frees what it made
// and reports the failure.  Every other exception passes through untouched.
#pragma once
#include <memory>
#include <new>
#include "kit/glx_except.h"
#include "kit/glx_path.h"
#include "kit/glx_string.h"

// How many steps ended in a raise so far (for tests: a failure that came
// from a raising call of another layer, rather than from a null result).
inline long& pres_TryStepRaises() {
    static long count = 0;
    return count;
}

template <class Fn>
bool pres_TryStep(Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const GlxException& e) {
        if (!glx_ExceptionIsA(e, &glx_ExMemory)) throw;
    } catch (const std::bad_alloc&) {
    }
    pres_TryStepRaises()++;
    return false;
}

// Kit strings and paths held by a step, freed however the step ends.
struct PresStringFree {
    void operator()(GlxChar* s) const { glx_StringFree(s); }
};
struct PresPathFree {
    void operator()(GlxPath* p) const { glx_PathDestroy(p); }
};
using PresHeldString = std::unique_ptr<GlxChar, PresStringFree>;
using PresHeldPath = std::unique_ptr<GlxPath, PresPathFree>;
