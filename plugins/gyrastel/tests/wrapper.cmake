# Processor wrapper, instance and plugin contract of the effect.
quelm_add_test(gyrastel_wrapper_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wrapper_test.cpp ${CMAKE_CURRENT_LIST_DIR}/lib_plugin_test.cpp
  LIBS gyrastel)
# Its own binary: it counts every allocation of the process.
quelm_add_test(gyrastel_wrapper_alloc_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wrapper_alloc_test.cpp
  LIBS gyrastel quelm-core-allocation-counter)
quelm_add_bench(wrapper_denormal
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wrapper_denormal_bench.cpp
  LIBS gyrastel)
# Its own binary: it starts the process-wide task pool.
quelm_add_test(gyrastel_wrapper_tasks_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wrapper_tasks_test.cpp
  LIBS gyrastel
  LABELS tsan)
