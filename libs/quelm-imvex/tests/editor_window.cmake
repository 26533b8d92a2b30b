quelm_imvex_add_test(quelm_imvex_editor_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_window_test.cpp)
