quelm_add_test(quelm_core_task_pool_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bounded_queue_test.cpp ${CMAKE_CURRENT_LIST_DIR}/task_pool_test.cpp
  LIBS quelm-core
  LABELS tsan)
