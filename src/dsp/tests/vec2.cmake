# Two-lane exp/log/tanh against a long double reference, with the denormal
# guard off and on (so it links quelm-core for the guard).
quelm_add_test(velmora_dsp_vec2_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vec2_test.cpp
  LIBS velmora-dsp quelm-core)
