quelm_add_test(velmora_dsp_lookahead_delay_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lookahead_delay_test.cpp
  LIBS velmora-dsp)
