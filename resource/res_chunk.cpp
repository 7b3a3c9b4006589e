// res_chunk.cpp - the chunk back end's operation table (ids with bit 31
// set).  Every slot raises "Unimplemented" until the chunk store is in.
#include "resource/res.h"

namespace {
template <class F> struct Unavailable;
template <class R, class... A> struct Unavailable<R (*)(A...)> {
    static R fn(A...) { glx_Raise(&glx_ExUnimplemented, "Chunk resource files are not available"); }
};
#define UNAVAILABLE(slot) .slot = Unavailable<decltype(ResourceOps::slot)>::fn
}  // namespace

void res_chunk_start() {}
void res_chunk_close_all() {}
bool res_chunk_was_unclean(ResourceId) { return false; }

// ORDER: slots 0 to 100.
const ResourceOps res_chunk_ops = {
    UNAVAILABLE(open_file), UNAVAILABLE(open_memory), UNAVAILABLE(create_file), UNAVAILABLE(create_memory),
    UNAVAILABLE(load_into_memory), UNAVAILABLE(save_as), UNAVAILABLE(copy_file), UNAVAILABLE(close_file),
    UNAVAILABLE(close_file_alias), UNAVAILABLE(flush_file), UNAVAILABLE(dump_as_c), UNAVAILABLE(file_stream),
    UNAVAILABLE(no_op), UNAVAILABLE(add_child), UNAVAILABLE(add_typed_child), UNAVAILABLE(add_array),
    UNAVAILABLE(add_typed_array), UNAVAILABLE(insert_element), UNAVAILABLE(remove_child),
    UNAVAILABLE(remove_element), UNAVAILABLE(child_id), UNAVAILABLE(get_tag), UNAVAILABLE(get_integer),
    UNAVAILABLE(get_fixed), UNAVAILABLE(get_float), UNAVAILABLE(get_string), UNAVAILABLE(get_string_buffer),
    UNAVAILABLE(get_boolean), UNAVAILABLE(get_opaque), UNAVAILABLE(get_character), UNAVAILABLE(get_array),
    UNAVAILABLE(get_object), UNAVAILABLE(query_child_id), UNAVAILABLE(query_tag), UNAVAILABLE(query_integer),
    UNAVAILABLE(query_fixed), UNAVAILABLE(query_float), UNAVAILABLE(query_string_copy), UNAVAILABLE(query_string),
    UNAVAILABLE(query_string_buffer), UNAVAILABLE(query_boolean), UNAVAILABLE(query_opaque),
    UNAVAILABLE(query_character), UNAVAILABLE(query_array), UNAVAILABLE(query_object), UNAVAILABLE(element_id),
    UNAVAILABLE(get_element_tag), UNAVAILABLE(get_element_integer), UNAVAILABLE(get_element_fixed),
    UNAVAILABLE(get_element_float), UNAVAILABLE(get_element_string), UNAVAILABLE(get_element_string_buffer),
    UNAVAILABLE(get_element_boolean), UNAVAILABLE(get_element_opaque), UNAVAILABLE(get_element_character),
    UNAVAILABLE(get_element_object), UNAVAILABLE(set_tag), UNAVAILABLE(set_integer), UNAVAILABLE(set_fixed),
    UNAVAILABLE(set_float), UNAVAILABLE(set_string), UNAVAILABLE(set_wide_string), UNAVAILABLE(set_boolean),
    UNAVAILABLE(set_opaque), UNAVAILABLE(set_character), UNAVAILABLE(set_scrap), UNAVAILABLE(set_element_tag),
    UNAVAILABLE(set_element_integer), UNAVAILABLE(set_element_fixed), UNAVAILABLE(set_element_float),
    UNAVAILABLE(set_element_string), UNAVAILABLE(set_element_wide_string), UNAVAILABLE(set_element_boolean),
    UNAVAILABLE(set_element_opaque), UNAVAILABLE(set_element_character), UNAVAILABLE(set_element_scrap),
    UNAVAILABLE(append_element), UNAVAILABLE(append_tag), UNAVAILABLE(append_integer), UNAVAILABLE(append_fixed),
    UNAVAILABLE(append_float), UNAVAILABLE(append_boolean), UNAVAILABLE(append_character), UNAVAILABLE(find),
    UNAVAILABLE(locate), UNAVAILABLE(child_count), UNAVAILABLE(dict_child_at), UNAVAILABLE(dict_tag_at),
    UNAVAILABLE(rename_child), UNAVAILABLE(parent_id), UNAVAILABLE(root_id), UNAVAILABLE(data_size),
    UNAVAILABLE(string_length), UNAVAILABLE(get_type), UNAVAILABLE(element_type), UNAVAILABLE(set_array_length),
    UNAVAILABLE(number_of), UNAVAILABLE(id_of_number), UNAVAILABLE(id_of_object), UNAVAILABLE(element_array_id),
    UNAVAILABLE(element_index),
};
