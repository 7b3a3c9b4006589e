# The kit's user interface and drawing over Qt 6 (Core, Gui, Widgets only).
# Qt headers appear only in these .cpp files, never in a kit header.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
target_sources(kv_kit PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/glx_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_resmemo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_numformat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_color.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_color_try.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_font_glyphs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_draw_raster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_draw_raster_stroke.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_draw_raster_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_spans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_flatten.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_pathclip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_window_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_tilepaint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_listscroll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_itemtip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_colorchooser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glx_signal.cpp)
# Private: no other folder gets Qt's include paths; static users still link it.
target_link_libraries(kv_kit PRIVATE Qt6::Widgets Qt6::Gui Qt6::Core)
