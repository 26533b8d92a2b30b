quelm_add_test(gyrastel_params_table_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/params_table_test.cpp
  LIBS gyrastel-params)
quelm_add_test(gyrastel_params_operations_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/params_operations_test.cpp
  LIBS gyrastel-params)
quelm_add_test(gyrastel_params_threads_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/params_threads_test.cpp
  LIBS gyrastel-params LABELS tsan)
quelm_add_test(gyrastel_params_realtime_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/params_realtime_test.cpp
  LIBS gyrastel-params quelm-core-allocation-counter)
quelm_add_bench(gyrastel_params
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/params_bench.cpp
  LIBS gyrastel-params fmt::fmt)
quelm_add_test(gyrastel_params_side_view_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/params_side_view_test.cpp
  LIBS gyrastel-params)
