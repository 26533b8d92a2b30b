# Its own binary: it links the counting allocation operators.
quelm_add_test(quelm_core_realtime_check_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/realtime_check_test.cpp
  LIBS quelm-core-allocation-counter)
