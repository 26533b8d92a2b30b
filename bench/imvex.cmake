# The editor's frame cost: the GUI pass plus tessellation on the CPU, and
# one frame of the Vulkan renderer on the machine's device (lavapipe in
# CI). See imvex_frame.cpp for what it prints.
if(TARGET quelm-imvex)
  find_package(Vulkan REQUIRED)
  quelm_add_bench(imvex_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/imvex_frame.cpp LIBS quelm-imvex Vulkan::Vulkan)
  if(TARGET bench_imvex_frame)
    # The renderer is private to the library; the benchmark drives it directly.
    target_include_directories(bench_imvex_frame PRIVATE ${PROJECT_SOURCE_DIR}/libs/quelm-imvex/src)
  endif()
endif()
