quelm_add_test(quelm_standalone_queue_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bounded_queue_test.cpp
  LIBS quelm-standalone
  LABELS tsan)
