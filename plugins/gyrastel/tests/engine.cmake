# The engine's own build settings and tests.
# No fused multiply-add in the engine either: x86-64 and ARM64 must give
# the same bits (GCC contracts a*b+c by default where FMA exists).
target_compile_options(gyrastel-engine PRIVATE -ffp-contract=off)

quelm_add_test(gyrastel_engine_kernels_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_kernels_test.cpp
  LIBS gyrastel-engine)

quelm_add_test(gyrastel_engine_prepare_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_prepare_test.cpp
  LIBS gyrastel-engine)

quelm_add_test(gyrastel_engine_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_process_test.cpp
  LIBS gyrastel-engine
  LABELS slow-emulated)

quelm_add_test(gyrastel_engine_meters_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_meters_test.cpp
  LIBS gyrastel-engine)
