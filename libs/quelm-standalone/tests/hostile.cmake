# The real program under hostile conditions (closed consoles, huge buffers,
# escapes, a JACK server that dies, never answers or changes its period),
# each on a private JACK server.
if(TARGET gyrastel-params AND QUELM_BUILD_TESTS)
  quelm_add_test(quelm_standalone_hostile_run_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/hostile_run_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/input_jack_peer.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/input_child_process.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/jack_test_client.cpp
    LIBS quelm-standalone PkgConfig::JACK
    LABELS jack
    TIMEOUT 300)
  target_compile_definitions(quelm_standalone_hostile_run_test PRIVATE
    QUELM_TEST_PROGRAM="$<TARGET_FILE:gyrastel_standalone>")
  add_dependencies(quelm_standalone_hostile_run_test gyrastel_standalone)
endif()

# The test services against a wedged JACK database, in a private mount
# namespace (skipped where there is none).
add_test(NAME quelm_standalone_jack_services_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/jack_services_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(quelm_standalone_jack_services_test PROPERTIES
  LABELS jack SKIP_RETURN_CODE 77 TIMEOUT 120)

# The microphone's latency through the real program on a JACK server of its
# own; prints frames and milliseconds per run.
if(QUELM_BUILD_BENCH)
  quelm_add_bench(standalone_microphone_latency
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/microphone_latency_bench.cpp
    LIBS PkgConfig::JACK)
  target_compile_definitions(bench_standalone_microphone_latency PRIVATE
    QUELM_TEST_PROGRAM="$<TARGET_FILE:gyrastel_standalone>")
  add_dependencies(bench_standalone_microphone_latency gyrastel_standalone)
endif()
