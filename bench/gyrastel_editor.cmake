# The effect's editor per frame: its GUI pass plus tessellation on the CPU
# at 100 % and 200 % zoom, and the renderer's frame on the machine's Vulkan
# device. See gyrastel_editor_frame.cpp for what it prints.
if(TARGET gyrastel-editor)
  find_package(Vulkan REQUIRED)
  quelm_add_bench(gyrastel_editor_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/gyrastel_editor_frame.cpp
    LIBS gyrastel-editor quelm-imvex Vulkan::Vulkan)
  if(TARGET bench_gyrastel_editor_frame)
    # The renderer is private to quelm-imvex, the editor's panels to the
    # effect's editor library; the benchmark drives both directly.
    target_include_directories(bench_gyrastel_editor_frame PRIVATE
      ${PROJECT_SOURCE_DIR}/libs/quelm-imvex/src ${PROJECT_SOURCE_DIR}/plugins/gyrastel/src)
  endif()
endif()
