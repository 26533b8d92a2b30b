quelm_imvex_add_test(quelm_imvex_render_thread_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_thread_test.cpp
  LABELS tsan)
