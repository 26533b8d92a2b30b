quelm_add_bench(dsp_oversampling
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dsp_oversampling.cpp
  LIBS velmora-dsp)
