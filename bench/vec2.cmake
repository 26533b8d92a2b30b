# Two-lane exp/log/tanh against two scalar libm calls; see vec2_bench.cpp.
quelm_add_bench(vec2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/vec2_bench.cpp LIBS velmora-dsp)
