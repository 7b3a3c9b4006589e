# The kit's user interface and drawing: a second test program.
kv_test(test_kitui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_draw.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_port.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_painter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_textrun.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_stroke.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_clipimage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_objects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_listscroll.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_tilepaint.cpp
  LIBS kv_kit)
# The window tests press a sub-window's caption buttons through Qt.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(test_kitui PRIVATE Qt6::Widgets)
# Where the expected pictures live and where outputs go, for runs that do
# not pass KV_TEST_DATA / KV_BUILD_DIR in the environment.
target_compile_definitions(test_kitui PRIVATE
  KV_KITUI_DATA="${CMAKE_SOURCE_DIR}/tests/data" KV_KITUI_BUILD="${CMAKE_BINARY_DIR}")

# The demonstration path through a compiled resource file, when the
# resource layer and its compiler are part of the build.
if(TARGET kv_resource AND TARGET vrc)
  set(kv_kitui_vr ${CMAKE_BINARY_DIR}/kitui/demo_dialog.vr)
  add_custom_command(
    OUTPUT ${kv_kitui_vr}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/kitui
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:vrc>
            ${CMAKE_SOURCE_DIR}/tests/data/kit/demo_dialog.vrt -o ${kv_kitui_vr}
    DEPENDS vrc ${CMAKE_SOURCE_DIR}/tests/data/kit/demo_dialog.vrt
    COMMENT "Compiling the kit's demonstration dialog"
    VERBATIM)
  add_custom_target(kv_kitui_demo DEPENDS ${kv_kitui_vr})
  target_sources(test_kitui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test_ui_demo.cpp)
  target_link_libraries(test_kitui PRIVATE kv_resource kv_core)
  add_dependencies(test_kitui kv_kitui_demo)
endif()
