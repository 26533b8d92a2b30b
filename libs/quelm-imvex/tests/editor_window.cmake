# The frame loop drives a real render thread over a backend that fails on
# demand, so it runs under ThreadSanitizer too.
quelm_imvex_add_test(quelm_imvex_editor_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_window_test.cpp
  LABELS tsan)
