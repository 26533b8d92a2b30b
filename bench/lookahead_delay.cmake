# First-touch cost of the delay lines with and without the background
# memory worker; see lookahead_delay_bench.cpp for what it prints.
quelm_add_bench(lookahead_delay
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lookahead_delay_bench.cpp
  LIBS velmora-dsp)
