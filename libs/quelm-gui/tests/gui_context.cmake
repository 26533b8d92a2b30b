quelm_add_test(quelm_gui_context_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_context_test.cpp
  LIBS quelm-gui
  LABELS tsan)
