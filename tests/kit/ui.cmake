# The kit's user interface and drawing: a second test program.
kv_test(test_kitui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_draw.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_objects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_dialog.cpp
  LIBS kv_kit)
# Where the expected pictures live and where outputs go, for runs that do
# not pass KV_TEST_DATA / KV_BUILD_DIR in the environment.
target_compile_definitions(test_kitui PRIVATE
  KV_KITUI_DATA="${CMAKE_SOURCE_DIR}/tests/data" KV_KITUI_BUILD="${CMAKE_BINARY_DIR}")
