// qxdr_internal.h - shared pieces of the serialiser's own modules
// (internal): the forms under which containers are registered, so that a
// decoded id can only name a thing of the form its reader expects.
#pragma once
#include <cstddef>
#include <cstdint>

// IdEntry::size carries the record or element size for records; the
// container forms carry one of these (never a real size).
enum : uint64_t {
    QXDR_FORM_ARRAY = 1ull << 56,      // | element size
    QXDR_FORM_LIST  = (1ull << 57) | 1,
    QXDR_FORM_HASH  = (1ull << 57) | 2,
    QXDR_FORM_DICT  = (1ull << 57) | 3,
    QXDR_FORM_PMAP  = (1ull << 57) | 4,
    QXDR_FORM_GROW  = 1ull << 58,      // | element size
};
