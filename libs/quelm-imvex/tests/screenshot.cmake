quelm_imvex_add_test(quelm_imvex_screenshot_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screenshot_test.cpp
  LABELS gpu)
