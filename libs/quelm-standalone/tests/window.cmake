# The host window: its editor context, keyboard and size handling in-process
# (unit), and the windowed run of a test plugin with a real framework editor
# under a private X server with a window manager and the test JACK server.
find_package(X11 REQUIRED)
find_package(PNG REQUIRED)
if(QUELM_BUILD_TESTS)
  quelm_add_test(quelm_standalone_host_window_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_editor_context_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/host_keyboard_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/host_window_test.cpp
    LIBS quelm-standalone gyrastel)
  target_include_directories(quelm_standalone_host_window_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)

  add_executable(quelm_standalone_window_test_host
    ${CMAKE_CURRENT_LIST_DIR}/window_test_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_test_plugin.cpp)
  target_link_libraries(quelm_standalone_window_test_host PRIVATE quelm-standalone quelm-imvex gyrastel quelm_warnings)

  set(_qs_gpu_env)
  if(EXISTS /usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
    set(_qs_gpu_env VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
  endif()
  quelm_add_test(quelm_standalone_window_x11_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_x11_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/private_x_server.cpp
    LIBS quelm_standalone_test_support quelm-standalone quelm-gui X11::X11 X11::Xtst PNG::PNG
    LABELS jack x11 gpu
    ENV ${_qs_gpu_env}
    TIMEOUT 300)
  target_compile_definitions(quelm_standalone_window_x11_test PRIVATE
    QUELM_WINDOW_TEST_HOST="$<TARGET_FILE:quelm_standalone_window_test_host>"
    QUELM_TEST_ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/artifacts")
  target_include_directories(quelm_standalone_window_x11_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  add_dependencies(quelm_standalone_window_x11_test quelm_standalone_window_test_host)
endif()

# Window start-up to the first drawn frame, and key press to note-on in the
# event queue; prints milliseconds (scripts/bench, with the test services).
if(QUELM_BUILD_BENCH)
  quelm_add_bench(host_window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp
            ${CMAKE_CURRENT_LIST_DIR}/window_test_plugin.cpp
            ${CMAKE_CURRENT_LIST_DIR}/private_x_server.cpp
    LIBS quelm-standalone quelm-imvex gyrastel X11::X11 X11::Xtst PNG::PNG)
  target_include_directories(bench_host_window PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endif()
