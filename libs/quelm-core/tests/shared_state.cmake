quelm_add_test(quelm_core_shared_state_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shared_state_bytes_test.cpp ${CMAKE_CURRENT_LIST_DIR}/poison_mutex_test.cpp
  LIBS quelm-core
  LABELS tsan)
