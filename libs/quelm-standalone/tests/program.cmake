# Tests that run the real program (gyrastel_standalone, defined later in
# plugins/gyrastel-standalone; targets resolve at generate time).
if(QUELM_BUILD_TESTS)
  add_library(quelm_standalone_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/program_runner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jack_test_client.cpp)
  target_compile_definitions(quelm_standalone_test_support
    PRIVATE QUELM_TEST_PROGRAM="$<TARGET_FILE:gyrastel_standalone>")
  target_include_directories(quelm_standalone_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(quelm_standalone_test_support PUBLIC PkgConfig::JACK Threads::Threads PRIVATE quelm_warnings)
  add_dependencies(quelm_standalone_test_support gyrastel_standalone)

  quelm_add_test(quelm_standalone_command_line_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
    LIBS quelm_standalone_test_support)
endif()
if(QUELM_BUILD_TESTS)
  quelm_add_test(quelm_standalone_jack_program_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/jack_program_test.cpp
    LIBS quelm_standalone_test_support
    LABELS jack
    TIMEOUT 240)
  # Runs of the program share the JACK server's client names: one at a time.
  set_tests_properties(quelm_standalone_jack_program_test quelm_standalone_command_line_test
    PROPERTIES RESOURCE_LOCK quelm_standalone_program)
endif()
if(QUELM_BUILD_TESTS)
  quelm_add_test(quelm_standalone_jack_host_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/jack_host_test.cpp
    LIBS quelm-standalone gyrastel quelm_standalone_test_support
    LABELS jack
    TIMEOUT 120)
  set_tests_properties(quelm_standalone_jack_host_test PROPERTIES RESOURCE_LOCK quelm_standalone_program)
endif()
