quelm_add_test(velmora_dsp_parse_leading_number_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parse_leading_number_test.cpp
  LIBS velmora-dsp)
