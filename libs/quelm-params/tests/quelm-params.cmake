quelm_add_test(quelm_params_range_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/param_range_test.cpp
  LIBS quelm-params)
quelm_add_test(quelm_params_format_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/format_param_value_test.cpp
  LIBS quelm-params)
quelm_add_test(quelm_params_holders_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/holders_test.cpp
  LIBS quelm-params)
quelm_add_test(quelm_params_ids_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/param_ids_test.cpp
  LIBS quelm-params)
quelm_add_test(quelm_params_value_cells_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/value_cells_test.cpp
  LIBS quelm-params LABELS tsan)
quelm_add_test(quelm_params_fatal_stops_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/fatal_stops_test.cpp
  LIBS quelm-params)
