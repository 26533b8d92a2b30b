quelm_add_test(quelm_core_denormal_guard_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/denormal_guard_test.cpp
  LIBS quelm-core)
