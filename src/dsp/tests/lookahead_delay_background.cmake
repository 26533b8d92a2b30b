# Background release runs a thread; thread creation hangs under the
# user-mode ARM64 emulator on these machines, so the emulated run skips it.
quelm_add_test(velmora_dsp_lookahead_delay_background_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lookahead_delay_background_test.cpp
  LIBS velmora-dsp
  LABELS slow-emulated)
