# The engine's tests.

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

# Lowers the process's address-space limit to make the line mappings fail
# for real: not under ASan (its shadow memory needs the address space) nor
# under qemu-user (the limit would apply to the emulator's own mappings).
quelm_add_test(gyrastel_engine_growth_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_growth_test.cpp
  LIBS gyrastel-engine
  LABELS no-asan slow-emulated)

quelm_add_test(gyrastel_engine_orders_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_orders_test.cpp
  LIBS gyrastel-engine)
