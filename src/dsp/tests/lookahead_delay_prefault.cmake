# Runs the background memory worker; thread creation hangs under the
# user-mode ARM64 emulator on these machines, so the emulated run skips it.
quelm_add_test(velmora_dsp_lookahead_delay_prefault_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lookahead_delay_prefault_test.cpp
  LIBS velmora-dsp
  LABELS tsan slow-emulated)
