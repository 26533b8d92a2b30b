quelm_add_test(quelm_gui_widgets_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/widgets_test.cpp
  LIBS quelm-gui)
