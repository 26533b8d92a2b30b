quelm_add_test(quelm_gui_painter_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/painter_test.cpp
  LIBS quelm-gui)
