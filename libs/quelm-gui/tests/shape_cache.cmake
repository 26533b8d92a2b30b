quelm_add_test(quelm_gui_shape_cache_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shape_cache_test.cpp
  LIBS quelm-gui)
