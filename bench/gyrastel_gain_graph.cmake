# The gain graph's curve cache: a frame that finds the curve of unchanged
# settings against one that rebuilds it. See gyrastel_gain_graph_cache.cpp.
if(TARGET gyrastel-editor)
  quelm_add_bench(gyrastel_gain_graph_cache
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gyrastel_gain_graph_cache.cpp
    LIBS gyrastel-editor)
  if(TARGET bench_gyrastel_gain_graph_cache)
    target_include_directories(bench_gyrastel_gain_graph_cache PRIVATE
      ${PROJECT_SOURCE_DIR}/plugins/gyrastel/src)
  endif()
endif()
