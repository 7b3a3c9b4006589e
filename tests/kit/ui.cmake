# The kit's user interface and drawing: a second test program.
kv_test(test_kitui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_draw.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_objects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ui_dialog.cpp
  LIBS kv_kit)
