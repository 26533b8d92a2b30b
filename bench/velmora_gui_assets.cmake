# The widget kit's one-time asset cost per GUI context: decoding the
# embedded PNGs, building the texture sets, and uploading them on the
# machine's Vulkan device. See velmora_gui_assets_bench.cpp.
if(TARGET velmora-gui AND TARGET quelm-imvex)
  find_package(Vulkan REQUIRED)
  quelm_add_bench(velmora_gui_assets SOURCES ${CMAKE_CURRENT_LIST_DIR}/velmora_gui_assets_bench.cpp
    LIBS velmora-gui quelm-imvex Vulkan::Vulkan)
  if(TARGET bench_velmora_gui_assets)
    # The renderer is private to the editor bridge; the benchmark drives it directly.
    target_include_directories(bench_velmora_gui_assets PRIVATE ${PROJECT_SOURCE_DIR}/libs/quelm-imvex/src)
  endif()
endif()
