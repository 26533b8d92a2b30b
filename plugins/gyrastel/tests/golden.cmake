# Golden tests: the engine through the host path, checked against values
# computed from the effect's documented formulas.
quelm_add_test(gyrastel_golden_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/golden_dynamics_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/golden_signal_test.cpp
  LIBS gyrastel
  TIMEOUT 600)  # about 80 s under qemu-user
# High factors, long tails and every stage active: minutes under emulation.
quelm_add_test(gyrastel_golden_robust_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/golden_robust_test.cpp
  LIBS gyrastel
  LABELS slow-emulated)
