// res.h - the resource layer: resource ids, types, the 101-slot
// operation table of the two back ends, and the layer's own functions.
//
// A resource file is a tree of typed resources named by 32-bit ids:
//   bit 31     back end: 0 B-tree ("VSX\n" files), 1 chunk (D0 0B ED 00)
//   bits 24-30 slot of the open file in that back end's file table
//   bits 0-23  number of the resource within the file
// The root's id is also the handle of the open file.  Every operation on
// an existing id goes to the table that bit 31 selects (res_ops()); only
// opening and creating a file choose a table by hand.
//
// Every failure is a kit exception of a named class ("Arg", "Range",
// "Null", "Limit", "Module", "State", "Unimplemented", "B-Tree Manager",
// "File not properly closed").  Getters come in pairs: get_X raises when
// the value is missing, query_X answers false.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kit/glx.h"

typedef uint32_t ResourceId;
typedef int32_t ResFixed;            // 16.16 fixed point, kept as its bit pattern

// ORDER: type codes.
enum ResourceType {
    RES_UNTYPED = 0,
    RES_DICTIONARY = 1,
    RES_ARRAY = 2,
    RES_TAG = 3,
    RES_INTEGER = 4,
    RES_FIXED = 5,
    RES_FLOAT = 6,
    RES_STRING = 7,
    RES_CHARACTER = 8,
    RES_BOOLEAN = 9,
    RES_OPAQUE = 10,
};

// Open modes of open_file, create_file and save_as.
enum { RES_MODE_READ = 1, RES_MODE_READWRITE = 2 };

// A resource object (the kit's view of one resource or array element).
enum { RES_OBJECT_RESOURCE = 0, RES_OBJECT_ELEMENT = 1, RES_OBJECT_VRES = 2 };
struct ResObject {
    int kind;            // RES_OBJECT_*
    ResourceId id;       // the resource (RESOURCE, VRES)
    ResourceId array;    // the array (ELEMENT)
    uint32_t index;      // the element index (ELEMENT)
};
void res_object_destroy(ResObject* object);
// The typed view of an object: its ResourceType, or -1 for none.
int  res_object_view(const ResObject* object);
// Gives an untyped resource the type of a scrap kind (the ResourceType
// codes); false when the resource already has a type.
bool res_object_convert(ResObject* object, int type);
// Whether an object stands for a chunk resource (the kit's "vres" objects).
bool res_is_vres_object(const ResObject* object);

// ---- the operation table ----------------------------------------------------
// ORDER: slots 0 to 100.  Every slot is required in both tables.
struct ResourceOps {
    // files
    ResourceId (*open_file)(const GlxPath* path, int mode);                        // 0
    ResourceId (*open_memory)(const void* image);                                  // 1
    ResourceId (*create_file)(const GlxPath* path, int mode);                      // 2
    ResourceId (*create_memory)();                                                 // 3
    ResourceId (*load_into_memory)(const GlxPath* path);                           // 4
    ResourceId (*save_as)(ResourceId id, const GlxPath* path, int mode);           // 5
    void (*copy_file)(ResourceId source, ResourceId destination);                  // 6
    void (*close_file)(ResourceId id);                                             // 7
    void (*close_file_alias)(ResourceId id);                                       // 8
    void (*flush_file)(ResourceId id);                                             // 9
    void (*dump_as_c)(ResourceId id, GlxFileStream* out, const GlxChar* name);     // 10
    GlxFileStream* (*file_stream)(ResourceId id);                                  // 11
    void (*no_op)();                                                               // 12
    // structure
    ResourceId (*add_child)(ResourceId id, GlxTag tag);                            // 13
    ResourceId (*add_typed_child)(ResourceId id, GlxTag tag, int type);            // 14
    ResourceId (*add_array)(ResourceId id, GlxTag tag, int etype, uint32_t length);        // 15
    ResourceId (*add_typed_array)(ResourceId id, GlxTag tag, int etype, uint32_t length);  // 16
    ResourceId (*insert_element)(ResourceId id, uint32_t index, int type);         // 17
    void (*remove_child)(ResourceId id, GlxTag tag);                               // 18
    void (*remove_element)(ResourceId id, uint32_t index);                         // 19
    ResourceId (*child_id)(ResourceId id, GlxTag tag);                             // 20
    // child getters
    GlxTag (*get_tag)(ResourceId id, GlxTag tag);                                  // 21
    int32_t (*get_integer)(ResourceId id, GlxTag tag);                             // 22
    ResFixed (*get_fixed)(ResourceId id, GlxTag tag);                              // 23
    double (*get_float)(ResourceId id, GlxTag tag);                                // 24
    GlxScribe* (*get_string)(ResourceId id, GlxTag tag);                           // 25
    size_t (*get_string_buffer)(ResourceId id, GlxTag tag, size_t start, GlxChar* buffer,
                                size_t capacity);                                  // 26
    int32_t (*get_boolean)(ResourceId id, GlxTag tag);                             // 27
    void* (*get_opaque)(ResourceId id, GlxTag tag, size_t* length);                // 28
    GlxChar (*get_character)(ResourceId id, GlxTag tag);                           // 29
    intptr_t* (*get_array)(ResourceId id, GlxTag tag, size_t* count);              // 30
    ResObject* (*get_object)(ResourceId id, GlxTag tag);                           // 31
    // queries
    bool (*query_child_id)(ResourceId id, GlxTag tag, ResourceId* out);            // 32
    bool (*query_tag)(ResourceId id, GlxTag tag, GlxTag* out);                     // 33
    bool (*query_integer)(ResourceId id, GlxTag tag, int32_t* out);                // 34
    bool (*query_fixed)(ResourceId id, GlxTag tag, ResFixed* out);                 // 35
    bool (*query_float)(ResourceId id, GlxTag tag, double* out);                   // 36
    bool (*query_string_copy)(ResourceId id, GlxTag tag, GlxChar** out);           // 37
    bool (*query_string)(ResourceId id, GlxTag tag, GlxScribe** out);              // 38
    bool (*query_string_buffer)(ResourceId id, GlxTag tag, size_t start, GlxChar* buffer,
                                size_t capacity, size_t* count);                   // 39
    bool (*query_boolean)(ResourceId id, GlxTag tag, int32_t* out);                // 40
    bool (*query_opaque)(ResourceId id, GlxTag tag, void** block, size_t* length); // 41
    bool (*query_character)(ResourceId id, GlxTag tag, GlxChar* out);              // 42
    bool (*query_array)(ResourceId id, GlxTag tag, intptr_t** block, size_t* count); // 43
    bool (*query_object)(ResourceId id, GlxTag tag, ResObject** out);              // 44
    // element getters
    ResourceId (*element_id)(ResourceId id, uint32_t index);                       // 45
    GlxTag (*get_element_tag)(ResourceId id, uint32_t index);                      // 46
    int32_t (*get_element_integer)(ResourceId id, uint32_t index);                 // 47
    ResFixed (*get_element_fixed)(ResourceId id, uint32_t index);                  // 48
    double (*get_element_float)(ResourceId id, uint32_t index);                    // 49
    GlxScribe* (*get_element_string)(ResourceId id, uint32_t index);               // 50
    size_t (*get_element_string_buffer)(ResourceId id, uint32_t index, size_t start,
                                        GlxChar* buffer, size_t capacity);         // 51
    int32_t (*get_element_boolean)(ResourceId id, uint32_t index);                 // 52
    void* (*get_element_opaque)(ResourceId id, uint32_t index, size_t* length);    // 53
    GlxChar (*get_element_character)(ResourceId id, uint32_t index);               // 54
    ResObject* (*get_element_object)(ResourceId id, uint32_t index);               // 55
    // child setters
    void (*set_tag)(ResourceId id, GlxTag tag, GlxTag value);                      // 56
    void (*set_integer)(ResourceId id, GlxTag tag, int32_t value);                 // 57
    void (*set_fixed)(ResourceId id, GlxTag tag, ResFixed value);                  // 58
    void (*set_float)(ResourceId id, GlxTag tag, double value);                    // 59
    void (*set_string)(ResourceId id, GlxTag tag, const GlxScribe* value);         // 60
    void (*set_wide_string)(ResourceId id, GlxTag tag, const GlxChar* chars, size_t count); // 61
    void (*set_boolean)(ResourceId id, GlxTag tag, int32_t value);                 // 62
    void (*set_opaque)(ResourceId id, GlxTag tag, const void* bytes, size_t length);// 63
    void (*set_character)(ResourceId id, GlxTag tag, GlxChar value);               // 64
    void (*set_scrap)(ResourceId id, GlxTag tag, const ResObject* scrap);          // 65
    // element setters
    void (*set_element_tag)(ResourceId id, uint32_t index, GlxTag value);          // 66
    void (*set_element_integer)(ResourceId id, uint32_t index, int32_t value);     // 67
    void (*set_element_fixed)(ResourceId id, uint32_t index, ResFixed value);      // 68
    void (*set_element_float)(ResourceId id, uint32_t index, double value);        // 69
    void (*set_element_string)(ResourceId id, uint32_t index, const GlxScribe* value);   // 70
    void (*set_element_wide_string)(ResourceId id, uint32_t index, const GlxChar* chars,
                                    size_t count);                                 // 71
    void (*set_element_boolean)(ResourceId id, uint32_t index, int32_t value);     // 72
    void (*set_element_opaque)(ResourceId id, uint32_t index, const void* bytes,
                               size_t length);                                     // 73
    void (*set_element_character)(ResourceId id, uint32_t index, GlxChar value);   // 74
    void (*set_element_scrap)(ResourceId id, uint32_t index, const ResObject* scrap);    // 75
    // inserting
    ResourceId (*append_element)(ResourceId id, uint32_t index, int type);         // 76
    void (*append_tag)(ResourceId id, uint32_t index, GlxTag value);               // 77
    void (*append_integer)(ResourceId id, uint32_t index, int32_t value);          // 78
    void (*append_fixed)(ResourceId id, uint32_t index, ResFixed value);           // 79
    void (*append_float)(ResourceId id, uint32_t index, double value);             // 80
    void (*append_boolean)(ResourceId id, uint32_t index, int32_t value);          // 81
    void (*append_character)(ResourceId id, uint32_t index, GlxChar value);        // 82
    // navigation and sizes
    void (*find)(ResourceId id, ResourceId* parent, GlxTag* tag);                  // 83
    void (*locate)(ResourceId id, ResourceId* dict, GlxTag* tag, uint32_t* index); // 84
    uint32_t (*child_count)(ResourceId id);                                        // 85
    ResourceId (*dict_child_at)(ResourceId id, uint32_t index, GlxTag* tag);       // 86
    GlxTag (*dict_tag_at)(ResourceId id, uint32_t index);                          // 87
    void (*rename_child)(ResourceId id, GlxTag old_tag, GlxTag new_tag);           // 88
    ResourceId (*parent_id)(ResourceId id);                                        // 89
    ResourceId (*root_id)(ResourceId id);                                          // 90
    size_t (*data_size)(ResourceId id);                                            // 91
    size_t (*string_length)(ResourceId id);                                        // 92
    int (*get_type)(ResourceId id, GlxTag tag);                                    // 93
    int (*element_type)(ResourceId id);                                            // 94
    void (*set_array_length)(ResourceId id, uint32_t length);                      // 95
    uint32_t (*number_of)(ResourceId id);                                          // 96
    ResourceId (*id_of_number)(ResourceId root, uint32_t number);                  // 97
    ResourceId (*id_of_object)(const ResObject* object);                           // 98
    ResourceId (*element_array_id)(const ResObject* object);                       // 99
    uint32_t (*element_index)(const ResObject* object);                            // 100
};
constexpr int RES_SLOT_COUNT = 101;
static_assert(sizeof(ResourceOps) == RES_SLOT_COUNT * sizeof(void*), "ResourceOps has 101 slots");

// The two tables back to back: [0] B-tree, [1] chunk.
extern const ResourceOps* const res_tables[2];
extern const ResourceOps res_btree_ops;
extern const ResourceOps res_chunk_ops;
inline const ResourceOps* res_ops(ResourceId id) { return res_tables[id >> 31]; }

// ---- layer functions ----------------------------------------------------------
typedef void (*ResOpenHook)(ResourceId root, int closing);

uint32_t res_set_default_backend(uint32_t setting);   // -> previous word
uint32_t res_backend_setting();
int      res_default_backend();                         // bit 0
int      res_sniff_stream(GlxFileStream* stream);       // 0, 1 B-tree, 2 chunk
int      res_sniff_file(const GlxPath* path);           // never raises
int      res_backend_of_file(const GlxPath* path);      // 0 or 1
int      res_is_btree_magic(const void* bytes);         // 0 when "VSX\n"
int      res_is_chunk_magic(const void* const* bytes);  // 1 when D0 0B ED 00 at 2
ResOpenHook res_set_open_hook(ResOpenHook hook);
ResOpenHook res_get_open_hook();
void     res_call_open_hook(ResourceId root, int closing);
void     res_remove_child_if_present(ResourceId id, GlxTag tag);
// Raises "Arg" for a tag whose name has bytes outside ASCII: both file
// formats store tag names as 7-bit text, and two such names could not be
// told apart once stored.
void     res_check_tag_name(GlxTag tag);
// Raises "Arg" unless name is a C identifier (the C-source dump's names).
void     res_check_c_name(const GlxChar* name);
void     res_init();
// Gives the tags not yet known in the file of `id` their numbers, in the
// order given.  A B-tree file lists a dictionary's children in the order
// of their tags' numbers, so this fixes that order before anything is
// written; a chunk file keeps the order children are added in and ignores
// it.
void     res_number_tags(ResourceId id, const GlxTag* tags, size_t count);
// Closes every open file of both back ends (the kit's shut-down).
void     res_shutdown();

// Convenience: open an existing file on the back end its bytes name, and
// create a new file on the default back end.
ResourceId res_open(const GlxPath* path, int mode);
ResourceId res_create(const GlxPath* path, int mode);
ResourceId res_open_native(const char* path, int mode);
ResourceId res_create_native(const char* path, int mode);
// Whether a file was opened although it was not properly closed (opened
// read only; see the back ends' open_file).
bool res_file_was_unclean(ResourceId root);

// ---- copying resources (res_copy.cpp) -----------------------------------------
void res_copy_resource(ResourceId src_parent, GlxTag src_tag, ResourceId dst_parent, GlxTag dst_tag);
void res_copy_into(ResourceId src, ResourceId dst);
void res_copy_children(ResourceId src, ResourceId dst);
void res_copy_elements(ResourceId src, ResourceId dst);

// ---- rectangles and paths (res_rect.cpp) ---------------------------------------
struct ResRect { int16_t x, y, w, h; };          // the kit's integer rectangle
struct ResFRect { float x, y, w, h; };
void res_load_rect(ResRect* out, ResourceId id);
void res_store_rect(const ResRect* rect, ResourceId id);
void res_load_frect(ResFRect* out, ResourceId id);
void res_store_frect(const ResFRect* rect, ResourceId id);
ResRect* res_load_rect_array(ResourceId id, size_t* count);   // glx_MemFree the result
void res_store_rect_array(const ResRect* rects, size_t count, ResourceId id);
// A path: type (low 3 bits: 0 relative, 1 absolute, 2 rooted), volume
// and elements.
struct ResPath {
    int type;
    GlxChar* volume;            // null when none
    GlxChar** elements;         // element strings
    size_t count;
};
void res_store_path(const ResPath* path, ResourceId id);
ResPath* res_load_path(ResourceId id);
void res_path_free(ResPath* path);
// The class tag a resource names its loader by.
GlxTag res_class_tag();

// ---- search path (res_search.cpp) ---------------------------------------------
GlxPath* res_find_in_dir(const GlxPath* dir, const GlxChar* name);
GlxPath* res_find_in_dir_links(const GlxPath* dir, const GlxChar* name);
GlxPath* res_search_file(const GlxChar* name);
GlxPath* res_search_file_guarded(GlxScribe* name);
ResourceId res_kit_file();
void res_kit_file_close();

// ---- the kit's resource provider (res_kitprov.cpp) ------------------------------
// Installs the table through which the kit reads resource trees.
void res_InstallKitProvider();
// Directory searched first by the provider's open_file (null: settings).
void res_SetKitResourceDir(const char* dir);
