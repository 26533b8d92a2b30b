quelm_add_test(quelm_gui_raw_colors_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/raw_colors_test.cpp
  LIBS quelm-gui)
