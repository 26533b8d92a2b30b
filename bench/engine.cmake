# The engine through the block driver; see engine_bench.cpp for what it prints.
if(TARGET gyrastel)
  quelm_add_bench(engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp
    LIBS gyrastel quelm-core-allocation-counter)
endif()
