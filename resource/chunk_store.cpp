// chunk_store.cpp - the chunk resource store (see chunk_store.h): handles,
// dictionaries, arrays and typed values.  Rows, classes and element
// vectors are in chunk_store_values.cpp, the tables in chunks in
// chunk_store_tables.cpp; the byte layouts of all of them are these.
//
// Layouts (packed numbers unless said otherwise):
//   root record: version 1, flags 0, tag-table, class-table, index-set address
//   index set:   version 1, flags 0, row count, columns 3, then each row
//                (a free row is the single number 0x80000000)
//   tag table:   version, flags, count, next number, longest, then per tag
//                in name order: number, length (flags: shared prefix), rest
//   class table: version, flags, next id, count, then per class in use:
//                id, tag count, reference count, (tag number, type byte)...
//   element vector: format byte (width code, used bits), packed elements
//   string chunk: character set byte (2 = UTF-16 big-endian), characters
// Everything read from a file is checked against what remains before use;
// damaged tables raise "Arg" ("Chunk file is damaged ...").
#include "resource/chunk_store_int.h"

using namespace crs;

// ===========================================================================
// Handles
// ===========================================================================
CrHandle cres_index(ChunkResFile* s, uint32_t r) {
    // A handle holds no value or address, only where to look: a row, a row and tag, or a row and
    // index. Later calls look the slot up again, so an array handle names whatever is at its index
    // by then.
    if (!row_valid(s, r)) glx_Raise(&glx_ExState, "Improper resource ID.");
    return CrHandle{CRH_INDEX, r, nullptr, 0};
}

CrHandle cres_dict_element(ChunkResFile* s, uint32_t r, GlxTag tag) {
    // The row is checked before its type, because row_type is only asked about a row known to
    // exist.
    if (!row_valid(s, r) || row_type(s, r) != RES_DICTIONARY) raise_arg("Not a dictionary resource.");
    // A null tag is turned away before the class is searched; a negative position means the class
    // has no such tag.
    if (!tag || pos_in_class(s, dict_class(s, r), tag) < 0)
        glx_Raise(&glx_ExArgTag, "Tag not found in dictionary.");
    return CrHandle{CRH_DICT, r, tag, 0};
}

CrHandle cres_array_element(ChunkResFile* s, uint32_t r, uint32_t index) {
    if (!row_valid(s, r) || row_type(s, r) != RES_ARRAY) raise_arg("Not an array resource.");
    // The bound is the length of the stored element vector, so the last valid index is one less
    // than its size and an empty array accepts none.
    if (index >= cres_vec_read(s->cf, (uint32_t)row(s, r)[2], nullptr).size())
        glx_Raise(&glx_ExRange, "Array index out of bounds.");
    return CrHandle{CRH_ARRAY, r, nullptr, index};
}

int cres_type(ChunkResFile* s, const CrHandle& h) {
    if (h.kind == CRH_INDEX) return row_type(s, h.row);
    Slot sl = slot_of(s, h);
    // CR_ROWREF marks an element that has a row of its own. The slot's value is then a row number,
    // and the type callers want is that of the row. CR_ROWREF itself is not returned from here for
    // such an element.
    if (sl.type == CR_ROWREF) return row_type(s, (uint32_t)sl.value);
    return sl.type;
}

int32_t cres_value(ChunkResFile* s, const CrHandle& h) {
    if (h.kind == CRH_INDEX) return row(s, h.row)[2];
    Slot sl = slot_of(s, h);
    // As in cres_type, a row reference is followed once, so the caller gets the value column of
    // the row and not the row number.
    if (sl.type == CR_ROWREF) return row(s, (uint32_t)sl.value)[2];
    return sl.value;
}

void cres_set_value(ChunkResFile* s, const CrHandle& h, int32_t v) {
    // Only the number is replaced. The old value is not freed here, so a caller storing a new
    // chunk address must first have freed or resized the old chunk, as cres_set_string does. Row
    // changes set ndx_changed.
    if (h.kind == CRH_INDEX) { row(s, h.row)[2] = v; s->ndx_changed = true; return; }
    Slot sl = slot_of(s, h);
    if (sl.type == CR_ROWREF) { row(s, (uint32_t)sl.value)[2] = v; s->ndx_changed = true; return; }
    // An inline element lives in its container's element vector, so it goes through store_slot and
    // not through the row.
    store_slot(s, h, v);
}

bool cres_entype(ChunkResFile* s, const CrHandle& h, int type) {
    int t = cres_type(s, h);
    // Asking for no type, or for the type already there, is a quiet no. This test must come before
    // the next one, which would otherwise raise for a typed resource asked to become what it is.
    if (type == RES_UNTYPED || type == t) return false;
    if (t != RES_UNTYPED) raise_arg("Only untyped resources can be entyped.");
    set_type(s, h, type);
    return true;
}

void cres_retype(ChunkResFile* s, const CrHandle& h, int type) {
    // A plain value that already has the type is kept. Dictionaries and arrays go to set_type even
    // when the type matches.
    if (cres_type(s, h) != type || type == RES_DICTIONARY || type == RES_ARRAY) set_type(s, h, type);
}

uint32_t cres_row(ChunkResFile* s, const CrHandle& h) { return promote(s, h); }

uint32_t cres_parent(ChunkResFile* s, const CrHandle& h) {
    // Column 1 of a row is its parent's row number, 0 for the root. For an element handle the
    // parent is the container that the handle names.
    if (h.kind == CRH_INDEX) return (uint32_t)row(s, h.row)[1];
    return h.row;
}

void cres_delete(ChunkResFile* s, const CrHandle& h) {
    if (h.kind == CRH_DICT) {
        // The vector held in memory for this row is dropped before the values are read and
        // rewritten as a whole below.
        dict_vec_drop(s, h.row);
        uint32_t k = dict_class(s, h.row);
        Slot sl = slot_of(s, h);
        free_value(s, sl.type, sl.value, 0);
        // A class's pairs and a dictionary's values run in parallel, so this position must come
        // from the old class, before the pair is removed. With values 10, 20, 30 and the tag at
        // position 1, the erase leaves 10, 30, matching the two pairs left.
        int i = pos_in_class(s, k, h.tag);
        if (i < 0) glx_Raise(&glx_ExArgTag, "Tag not found in dictionary.");
        int code;
        std::vector<int32_t> vec = dict_values(s, h.row, k, &code);
        vec.erase(vec.begin() + i);
        uint32_t k2 = class_remove_pair(s, k, h.tag);
        // class_remove_pair may answer with another class number, so the class and the new vector
        // address are put in the row together.
        set_dict(s, h.row, k2, cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code));
        return;
    }
    if (h.kind == CRH_ARRAY) {
        // Deleting an array element does not shorten the array: the element goes back to a default
        // value and the others keep their indexes. cres_array_remove is the call that closes the
        // gap.
        int et = array_etype(s, h.row);
        Slot sl = slot_of(s, h);
        int32_t def;
        if (et == CR_ROWREF) {
            std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], nullptr);
            if (vec.empty()) CHUNK_CORRUPT("element vector too short");
            // Element 0's row supplies the type for the replacement row. It is read before
            // anything is freed, since element 0 may be the one being deleted.
            int t0 = row_type(s, (uint32_t)vec[0]);
            uint32_t r = alloc_row(s);
            // Row numbers start at 1, hence r - 1. Type and parent are filled in before
            // default_value is called with the new row's number.
            s->rows[r - 1] = {t0, (int32_t)h.row, 0};
            s->rows[r - 1][2] = default_value(s, t0, r);
            def = (int32_t)r;
        } else {
            def = default_value(s, et, h.row);
        }
        // The slot gets its new value before the old one is freed, so the array does not refer to
        // a freed value in between; sl still holds the old type and value.
        store_slot(s, h, def);
        free_value(s, sl.type, sl.value, 0);
        return;
    }
    // A row is deleted through its parent: the tag or index that refers to it is searched for, and
    // the call repeats with an element handle, which takes one of the branches above. The root has
    // parent 0 and nothing refers to it that way.
    uint32_t parent = (uint32_t)row(s, h.row)[1];
    if (parent == 0) raise_arg("Cannot delete root resource.");
    int pt = row_type(s, parent);
    if (pt == RES_DICTIONARY) {
        cres_delete(s, CrHandle{CRH_DICT, parent, cres_dict_tag_of_row(s, parent, h.row), 0});
    } else if (pt == RES_ARRAY) {
        cres_delete(s, CrHandle{CRH_ARRAY, parent, nullptr, cres_array_index_of_row(s, parent, h.row)});
    } else {
        glx_Raise(&glx_ExState, "Parent is not a container type.");
    }
}

// ===========================================================================
// Dictionaries
// ===========================================================================
void cres_dict_add_child(ChunkResFile* s, const CrHandle& h0, GlxTag tag, int type) {
    CrHandle h = container_handle(s, h0, RES_DICTIONARY);
    uint32_t r = h.row;
    uint32_t k = dict_class(s, r);
    int i = pos_in_class(s, k, tag);
    int code;
    if (i < 0) {
        // The pair count is taken before class_add_pair, because the values stored so far match
        // the old count and dict_values is told to read that many.
        size_t before = cls(s, k)->pairs.size();
        uint32_t k2 = class_add_pair(s, k, tag, type);
        int j = pos_in_class(s, k2, tag);
        // The class already has the new pair while the vector does not, hence the minus 1: with 5
        // tags before, the class now has 6 and the vector 5.
        if (CrDictVec* dv = dict_vec(s, r, cls(s, k2)->pairs.size() - 1)) {
            // This path does not read the old chunk, so the visit stands in for that read without
            // forcing an owed payload to be written.
            if (row(s, r)[2]) chunk_visit(s->cf, (uint32_t)row(s, r)[2]);
            int32_t def = default_value(s, type, r);
            // The width code can only grow here: a default that needs more room raises it, a
            // smaller one leaves it. The length passed is the one after the insertion, which the
            // callback carries out.
            dict_vec_store(s, r, dv, std::max(dv->code, code_for(def)), dv->vals.size() + 1,
                           [&] { dv->vals.insert((size_t)j, def); });
            // The class number sits above the low type byte, so class 5 is stored as 0x500 plus
            // the dictionary type code.
            row(s, r)[0] = (int32_t)(k2 << 8 | RES_DICTIONARY);
            return;
        }
        std::vector<int32_t> vec = dict_values(s, r, before, &code);
        int32_t def = default_value(s, type, r);
        // The position comes from the new class k2, so that the value lands beside its pair.
        vec.insert(vec.begin() + j, def);
        set_dict(s, r, k2, cres_vec_write(s->cf, (uint32_t)row(s, r)[2], vec, code));
        return;
    }
    CrHandle e{CRH_DICT, r, tag, 0};
    Slot sl = slot_of(s, e);
    // The tag exists already, so its old value is freed and replaced. The number of elements does
    // not change.
    free_value(s, sl.type, sl.value, 0);
    if (sl.type != type) {
        // Changing the type means taking the pair out and adding it again. The element vector's
        // address is passed on as it was, which relies on the tag coming back at the same
        // position.
        uint32_t k2 = class_remove_pair(s, k, tag);
        k2 = class_add_pair(s, k2, tag, type);
        set_dict(s, r, k2, (uint32_t)row(s, r)[2]);
    }
    // The handle finds its slot by tag, so it still works after the class number has changed.
    store_slot(s, e, default_value(s, type, r));
}

bool cres_dict_ensure_child(ChunkResFile* s, const CrHandle& h0, GlxTag tag, int type) {
    CrHandle h = container_handle(s, h0, RES_DICTIONARY);
    int i = pos_in_class(s, dict_class(s, h.row), tag);
    if (i >= 0) {
        Slot sl = slot_of(s, CrHandle{CRH_DICT, h.row, tag, 0});
        // RES_UNTYPED accepts a child of whatever type. Otherwise the type must match the slot's
        // or, for a row reference, the row's. A child of another type falls through and is
        // replaced, its old value lost.
        if (type == RES_UNTYPED || sl.type == type ||
            (sl.type == CR_ROWREF && row_type(s, (uint32_t)sl.value) == type))
            return false;
    }
    cres_dict_add_child(s, h, tag, type);
    return true;
}

void cres_dict_rename(ChunkResFile* s, const CrHandle& h0, GlxTag old_tag, GlxTag new_tag) {
    CrHandle h = container_handle(s, h0, RES_DICTIONARY);
    uint32_t r = h.row;
    uint32_t k = dict_class(s, r);
    int i = pos_in_class(s, k, old_tag);
    if (i < 0) raise_arg("Attempt to rename non-existent tag");
    // Renaming a tag to itself must stop here, or the duplicate test below would find the tag and
    // raise.
    if (old_tag == new_tag) return;
    if (pos_in_class(s, k, new_tag) >= 0) raise_arg("Duplicate tag in dictionary");
    dict_vec_drop(s, r);
    int code;
    std::vector<int32_t> vec = dict_values(s, r, k, &code);
    // The stored type is carried over as it is, CR_ROWREF included, so a child with its own row
    // keeps that row and nothing is freed.
    int type = cls(s, k)->pairs[(size_t)i].second;
    int32_t v = vec[(size_t)i];
    vec.erase(vec.begin() + i);
    uint32_t k2 = class_remove_pair(s, k, old_tag);
    k2 = class_add_pair(s, k2, new_tag, type);
    // The new position is looked up only after both class changes. With values 10, 20, 30,
    // renaming the first tag leaves 20, 30; if the new tag lands at position 1, the result is 20,
    // 10, 30.
    vec.insert(vec.begin() + pos_in_class(s, k2, new_tag), v);
    set_dict(s, r, k2, cres_vec_write(s->cf, (uint32_t)row(s, r)[2], vec, code));
}

// Empties a dictionary: every element's value is freed, the row keeps its
// place with the empty class and no element vector.
void cres_dict_clear(ChunkResFile* s, const CrHandle& h0) {
    CrHandle h = container_handle(s, h0, RES_DICTIONARY);
    free_row_value(s, h.row, 0);
}

bool cres_dict_has(ChunkResFile* s, const CrHandle& h, GlxTag tag) {
    CrHandle r = resolve(s, h);
    if (cres_type(s, r) != RES_DICTIONARY) raise_arg("Resource is not of type vresDICTIONARY");
    if (r.kind != CRH_INDEX) return false;   // an inline dictionary is empty
    return pos_in_class(s, dict_class(s, r.row), tag) >= 0;
}

uint32_t cres_dict_count(ChunkResFile* s, const CrHandle& h) {
    CrHandle r = resolve(s, h);
    if (cres_type(s, r) != RES_DICTIONARY) raise_arg("Resource is not of type vresDICTIONARY");
    if (r.kind != CRH_INDEX) return 0;
    return (uint32_t)cls(s, dict_class(s, r.row))->pairs.size();
}

GlxTag cres_dict_tag_at(ChunkResFile* s, const CrHandle& h, uint32_t index) {
    CrHandle r = resolve(s, h);
    if (cres_type(s, r) != RES_DICTIONARY) raise_arg("Resource is not of type vresDICTIONARY");
    // The kind is tested first: for an inline dictionary, r.row is the container's row, and its
    // class must not be consulted.
    if (r.kind != CRH_INDEX || index >= cls(s, dict_class(s, r.row))->pairs.size())
        glx_Raise(&glx_ExRange, "Dictionary index out of range");
    return cls(s, dict_class(s, r.row))->pairs[index].first;
}

GlxTag cres_dict_tag_of_row(ChunkResFile* s, uint32_t d, uint32_t r) {
    uint32_t k = dict_class(s, d);
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, d)[2], nullptr);
    size_t i = 0;
    for (const auto& blk : cls(s, k)->pairs.blocks)
        for (const CrPair& p : blk) {
            // A vector shorter than the class ends the search. The break leaves one block only,
            // but later blocks stop at once for the same reason, and the function raises.
            if (i >= vec.size()) break;
            // The type must be tested as well as the number: an integer element with value 7 is
            // not a reference to row 7.
            if (p.second == CR_ROWREF && (uint32_t)vec[i] == r) return p.first;
            i++;
        }
    raise_arg("Resource not found in dictionary.");
}

// ===========================================================================
// Arrays
// ===========================================================================
uint32_t cres_array_length(ChunkResFile* s, const CrHandle& h) {
    CrHandle r = resolve(s, h);
    if (cres_type(s, r) != RES_ARRAY) raise_arg("Resource is not of type vresARRAY");
    if (r.kind != CRH_INDEX) return 0;
    return (uint32_t)cres_vec_read(s->cf, (uint32_t)row(s, r.row)[2], nullptr).size();
}

int cres_array_element_type(ChunkResFile* s, const CrHandle& h) {
    CrHandle r = resolve(s, h);
    if (cres_type(s, r) != RES_ARRAY) raise_arg("Resource is not of type vresARRAY");
    if (r.kind != CRH_INDEX) return RES_UNTYPED;
    int et = array_etype(s, r.row);
    // When the elements have rows, the array's own type says only that; the type of element 0's
    // row answers for the array. With no elements there is nothing to ask, so the answer is
    // untyped.
    if (et != CR_ROWREF) return et;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, r.row)[2], nullptr);
    return vec.empty() ? RES_UNTYPED : row_type(s, (uint32_t)vec[0]);
}

void cres_array_set_element_type(ChunkResFile* s, const CrHandle& h0, int type) {
    CrHandle h = container_handle(s, h0, RES_ARRAY);
    int et = array_etype(s, h.row);
    if (et == type) return;
    int code;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], &code);
    // The length is kept but every value is lost: each is freed under the old type, then replaced
    // by a default of the new one.
    for (int32_t v : vec) free_value(s, et, v, 0);
    chunk_free(s->cf, (uint32_t)row(s, h.row)[2]);
    // The row lets go of the freed chunk before the defaults are made, and the new vector is
    // written from address 0, not over the old chunk.
    row(s, h.row)[2] = 0;
    for (auto& v : vec) v = default_value(s, type, h.row);
    set_array(s, h.row, type, cres_vec_write(s->cf, 0, vec, 0));
}

bool cres_array_entype(ChunkResFile* s, const CrHandle& h0, int type) {
    CrHandle h = container_handle(s, h0, RES_ARRAY);
    // This looks through row references, so an array whose rows are untyped still counts as
    // untyped and can be given a type.
    int et = cres_array_element_type(s, h);
    if (type == RES_UNTYPED || type == et) return false;
    if (et != RES_UNTYPED) raise_arg("Only untyped array resources can be entyped.");
    cres_array_set_element_type(s, h, type);
    return true;
}

void cres_array_set_length(ChunkResFile* s, const CrHandle& h0, uint32_t n) {
    CrHandle h = container_handle(s, h0, RES_ARRAY);
    // The longest array allowed is 16777215 elements, checked before anything is read or changed.
    if (n > 0xFFFFFF) glx_Raise(&glx_ExRange, "Array index out of bounds.");
    int et = array_etype(s, h.row);
    int code;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], &code);
    if (n == vec.size()) return;
    // The type is read before shrinking, because cutting the array to 0 also frees element 0's
    // row.
    int row0_type = et == CR_ROWREF && !vec.empty() ? row_type(s, (uint32_t)vec[0]) : RES_UNTYPED;
    while (vec.size() > n) {
        free_value(s, et, vec.back(), 0);
        vec.pop_back();
    }
    while (vec.size() < n) {
        if (et == CR_ROWREF) {
            // Each new element of a row-reference array needs its own row, made with element 0's
            // type and with the array as parent.
            uint32_t r = alloc_row(s);
            s->rows[r - 1] = {row0_type, (int32_t)h.row, 0};
            s->rows[r - 1][2] = default_value(s, row0_type, r);
            vec.push_back((int32_t)r);
        } else {
            vec.push_back(default_value(s, et, h.row));
        }
    }
    // With the last row gone nothing would remember the element type, so it moves into the array
    // itself: an array of string rows cut to 0 becomes an empty array of strings.
    if (n == 0 && et == CR_ROWREF) et = row0_type;
    set_array(s, h.row, et, cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code));
}

void cres_array_insert(ChunkResFile* s, const CrHandle& h0, uint32_t index) {
    CrHandle h = container_handle(s, h0, RES_ARRAY);
    int et = array_etype(s, h.row);
    int code;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], &code);
    // An index equal to the length is allowed and appends.
    if (index > vec.size()) glx_Raise(&glx_ExRange, "Array index out of bounds.");
    int32_t def;
    if (et == CR_ROWREF) {
        int t0 = vec.empty() ? RES_UNTYPED : row_type(s, (uint32_t)vec[0]);
        uint32_t r = alloc_row(s);
        s->rows[r - 1] = {t0, (int32_t)h.row, 0};
        s->rows[r - 1][2] = default_value(s, t0, r);
        def = (int32_t)r;
    } else {
        def = default_value(s, et, h.row);
    }
    vec.insert(vec.begin() + index, def);
    set_array(s, h.row, et, cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code));
}

void cres_array_remove(ChunkResFile* s, const CrHandle& h0, uint32_t index) {
    CrHandle h = container_handle(s, h0, RES_ARRAY);
    int et = array_etype(s, h.row);
    int code;
    std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, h.row)[2], &code);
    if (index >= vec.size()) glx_Raise(&glx_ExRange, "Array index out of bounds.");
    // The value is freed while the vector still holds it. The elements after it then move down by
    // one, so handles to them name their neighbours.
    free_value(s, et, vec[index], 0);
    vec.erase(vec.begin() + index);
    set_array(s, h.row, et, cres_vec_write(s->cf, (uint32_t)row(s, h.row)[2], vec, code));
}

uint32_t cres_array_index_of_row(ChunkResFile* s, uint32_t a, uint32_t r) {
    // Only row references can match a row number. Arrays with inline values skip the search and
    // raise like a failed one.
    if (array_etype(s, a) == CR_ROWREF) {
        std::vector<int32_t> vec = cres_vec_read(s->cf, (uint32_t)row(s, a)[2], nullptr);
        for (size_t i = 0; i < vec.size(); i++)
            if ((uint32_t)vec[i] == r) return (uint32_t)i;
    }
    raise_arg("Resource not found in array.");
}

// ===========================================================================
// Typed values
// ===========================================================================
void cres_check_type(ChunkResFile* s, const CrHandle& h, int type) {
    // The table is indexed by type code, so its order must follow the RES_ constants and a new
    // type needs a name here. Callers must pass one of these eleven codes.
    static const char* const names[] = {"vresUNTYPED", "vresDICTIONARY", "vresARRAY", "vresTAG",
                                        "vresINTEGER", "vresFIXED", "vresFLOAT", "vresSTRING",
                                        "vresCHARACTER", "vresBOOLEAN", "vresOPAQUE"};
    if (cres_type(s, h) != type) glx_Raise(&glx_ExArg, "Resource is not of type %s", names[type]);
}

void cres_check_writable(ChunkResFile* s) {
    if (s->read_only) raise_arg("Resource file is read only");
}

uint32_t cres_tag_number(ChunkResFile* s, GlxTag tag) {
    // A tag gets its number on first use and keeps it; later calls return the same one.
    if (const uint32_t* known = s->tag_num.find(tag, s->num_tag)) return *known;
    // The name is checked before a number is taken, so a rejected name leaves the counter and both
    // tables unchanged.
    res_check_tag_name(tag);
    uint32_t n = s->tag_next++;
    // num_tag is filled first because the insertion into tag_num is handed that table and may look
    // up the new number in it.
    s->num_tag.set(n, tag);
    s->tag_num.set(tag, n, s->num_tag);
    s->tag_longest = std::max<uint32_t>(s->tag_longest, (uint32_t)strlen(glx_TagName(tag)));
    s->tags_changed = true;
    return n;
}

GlxTag cres_tag_of(ChunkResFile* s, uint32_t n) {
    const GlxTag* t = s->num_tag.find(n);
    return t ? *t : nullptr;
}

std::u16string cres_get_string(ChunkResFile* s, const CrHandle& h) {
    cres_check_type(s, h, RES_STRING);
    uint32_t addr = (uint32_t)cres_value(s, h);
    // Address 0 stands for the empty string, which has no chunk.
    if (!addr) return {};
    std::vector<uint8_t> b = read_chunk(s->cf, addr);
    if (b.empty()) return {};
    std::u16string out;
    // Byte 0 names the character set and the text starts at byte 1. Four sets are read, but
    // cres_set_string writes only set 2.
    switch (b[0]) {
    case 0: for (size_t i = 1; i < b.size(); i++) out.push_back(b[i]); break;
    // Testing i + 1 drops an odd byte at the end and does not read past it. Bytes 02 00 41 give
    // the one character 0x41.
    case 2: for (size_t i = 1; i + 1 < b.size(); i += 2) out.push_back((char16_t)kv_load_be16(&b[i])); break;
    case 3: for (size_t i = 1; i < b.size(); i++) out.push_back(glx_CharFromNative(b[i])); break;
    case 1: {
        // The kit returns a string that must be released with glx_StringFree, so its characters
        // are copied out first.
        GlxChar* k = glx_StringFromCharset((const char*)b.data() + 1, b.size() - 1, GLX_CHARSET_MACROMAN);
        out.assign(k, glx_StringLength(k));
        glx_StringFree(k);
        break;
    }
    default: glx_Raise(&glx_ExUnimplemented, "Unknown character set.");
    }
    return out;
}

void cres_set_string(ChunkResFile* s, const CrHandle& h, const GlxChar* chars, size_t n) {
    cres_check_type(s, h, RES_STRING);
    cres_check_writable(s);
    uint32_t addr = (uint32_t)cres_value(s, h);
    if (n == 0) {
        chunk_free(s->cf, addr);
        cres_set_value(s, h, 0);
        return;
    }
    // The limit of 67108864 characters also keeps 2 * n + 1 within 32 bits, so the cast below
    // loses nothing.
    if (n > (64u << 20)) glx_Raise(&glx_ExLimit, "String too long");
    // Two bytes per character plus the character set byte: 3 characters take 7 bytes. The chunk
    // may move, so the returned address replaces the old one and is stored at the end.
    addr = chunk_realloc(s->cf, addr, (uint32_t)(2 * n + 1));
    uint8_t* p = chunk_pin(s->cf, addr);
    p[0] = 2;
    for (size_t i = 0; i < n; i++) kv_store_be16(p + 1 + 2 * i, (uint16_t)chars[i]);
    // The pin is released as changed, so that the bytes written through p reach the store.
    chunk_unpin_dirty(s->cf, addr);
    cres_set_value(s, h, (int32_t)addr);
}

std::vector<uint8_t> cres_get_opaque(ChunkResFile* s, const CrHandle& h) {
    cres_check_type(s, h, RES_OPAQUE);
    uint32_t addr = (uint32_t)cres_value(s, h);
    // As with strings, address 0 means empty and no chunk is read.
    return addr ? read_chunk(s->cf, addr) : std::vector<uint8_t>{};
}

uint32_t cres_opaque_size(ChunkResFile* s, const CrHandle& h) {
    cres_check_type(s, h, RES_OPAQUE);
    return chunk_payload_size(s->cf, (uint32_t)cres_value(s, h));
}

void cres_set_opaque(ChunkResFile* s, const CrHandle& h, const void* bytes, size_t n) {
    cres_check_type(s, h, RES_OPAQUE);
    cres_check_writable(s);
    uint32_t addr = (uint32_t)cres_value(s, h);
    if (n == 0) {
        // An empty value keeps no chunk: the old one is freed and the slot set to 0, the form
        // cres_get_opaque reads as empty.
        chunk_free(s->cf, addr);
        cres_set_value(s, h, 0);
        return;
    }
    if (n > (256u << 20)) glx_Raise(&glx_ExLimit, "Opaque value too large");
    // Opaque bytes have no leading format byte, so the payload is exactly n bytes long and
    // cres_opaque_size can report the chunk's payload size as it is.
    addr = chunk_realloc(s->cf, addr, (uint32_t)n);
    uint8_t* p = chunk_pin(s->cf, addr);
    memcpy(p, bytes, n);
    chunk_unpin_dirty(s->cf, addr);
    // The address is stored even if the chunk did not move, since a value that was empty had 0
    // here until now.
    cres_set_value(s, h, (int32_t)addr);
}

