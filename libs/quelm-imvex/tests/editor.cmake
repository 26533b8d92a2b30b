quelm_imvex_add_test(quelm_imvex_editor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_test.cpp
  LIBS gyrastel-params)
