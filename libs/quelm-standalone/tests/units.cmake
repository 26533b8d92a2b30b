quelm_add_test(quelm_standalone_options_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parse_options_test.cpp
  LIBS quelm-standalone)
quelm_add_test(quelm_standalone_output_callback_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_callback_test.cpp
  LIBS quelm-standalone gyrastel quelm-core-allocation-counter)
target_include_directories(quelm_standalone_output_callback_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
quelm_add_test(quelm_standalone_audio_types_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/channel_spec_test.cpp
  LIBS quelm-standalone gyrastel)
quelm_add_test(quelm_standalone_audio_start_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_start_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_audio_host.cpp
  LIBS quelm-standalone gyrastel quelm-core-allocation-counter
  LABELS tsan)
quelm_add_bench(standalone_output_callback
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_callback_bench.cpp
  LIBS quelm-standalone gyrastel)
if(TARGET bench_standalone_output_callback)
  target_include_directories(bench_standalone_output_callback PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
endif()
quelm_add_test(quelm_standalone_device_choice_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_choice_test.cpp
  LIBS quelm-standalone)
quelm_add_test(quelm_standalone_host_menu_model_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_menu_model_test.cpp
  LIBS quelm-standalone)
target_include_directories(quelm_standalone_host_menu_model_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
quelm_add_test(quelm_standalone_preset_menu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/preset_menu_test.cpp
  LIBS quelm-standalone gyrastel)
target_include_directories(quelm_standalone_preset_menu_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src
  ${CMAKE_CURRENT_LIST_DIR}/../../quelm-utils/tests)
if(QUELM_BUILD_TESTS)
  # The menus on a real GTK window under Xvfb, driven through XTest, over a
  # real audio session on the JACK server.
  find_package(X11 REQUIRED)
  quelm_add_test(quelm_standalone_host_menus_gui_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_menus_gui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/input_jack_peer.cpp
    LIBS quelm-standalone gyrastel quelm_standalone_test_support PkgConfig::GTK3 X11::X11 X11::Xtst
    LABELS jack x11
    TIMEOUT 300)
  target_include_directories(quelm_standalone_host_menus_gui_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
  target_compile_definitions(quelm_standalone_host_menus_gui_test PRIVATE
    QUELM_TEST_ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/artifacts")
  set_tests_properties(quelm_standalone_host_menus_gui_test PROPERTIES
    RESOURCE_LOCK "quelm_x11_screen;quelm_standalone_program")
endif()
if(QUELM_BUILD_TESTS)
  quelm_add_test(quelm_standalone_host_menus_stream_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_menus_stream_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_audio_host.cpp
    LIBS quelm-standalone gyrastel PkgConfig::GTK3 X11::X11 X11::Xtst
    LABELS x11
    TIMEOUT 120)
  target_include_directories(quelm_standalone_host_menus_stream_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
  target_compile_definitions(quelm_standalone_host_menus_stream_test PRIVATE
    QUELM_TEST_ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/artifacts")
  set_tests_properties(quelm_standalone_host_menus_stream_test PROPERTIES RESOURCE_LOCK quelm_x11_screen)
endif()
quelm_add_bench(standalone_preset_menu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/preset_menu_bench.cpp
  LIBS quelm-standalone gyrastel fmt::fmt)
if(TARGET bench_standalone_preset_menu)
  target_include_directories(bench_standalone_preset_menu PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
endif()
if(QUELM_BUILD_TESTS)
  # The menus end to end in the windowed run of the window tests' plugin.
  find_package(PNG REQUIRED)
  quelm_add_test(quelm_standalone_window_menus_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_menus_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/private_x_server.cpp
            ${CMAKE_CURRENT_LIST_DIR}/input_jack_peer.cpp
    LIBS quelm_standalone_test_support quelm-standalone quelm-gui gyrastel X11::X11 X11::Xtst PNG::PNG
    LABELS jack x11 gpu
    TIMEOUT 300)
  target_compile_definitions(quelm_standalone_window_menus_test PRIVATE
    QUELM_WINDOW_TEST_HOST="$<TARGET_FILE:quelm_standalone_window_test_host>"
    QUELM_TEST_ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/artifacts")
  add_dependencies(quelm_standalone_window_menus_test quelm_standalone_window_test_host)
  set_tests_properties(quelm_standalone_window_menus_test PROPERTIES RESOURCE_LOCK quelm_standalone_program)
endif()
