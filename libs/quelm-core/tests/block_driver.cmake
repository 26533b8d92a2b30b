# The driver runs over the effect's real parameter set.
quelm_add_test(quelm_core_block_driver_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/block_driver_test.cpp
  LIBS quelm-core gyrastel-params)
quelm_add_bench(block_driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/block_driver_bench.cpp
  LIBS quelm-core gyrastel-params)
