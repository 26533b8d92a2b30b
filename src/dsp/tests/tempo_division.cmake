quelm_add_test(velmora_dsp_tempo_division_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tempo_division_test.cpp
  LIBS velmora-dsp)
