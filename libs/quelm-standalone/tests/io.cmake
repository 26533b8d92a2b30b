# Tests of MIDI input, microphone capture and the launch preset actions.
quelm_add_test(quelm_standalone_midi_message_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/midi_message_test.cpp
  LIBS quelm-standalone)

quelm_add_test(quelm_standalone_midi_jack_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/midi_session_jack_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/input_jack_peer.cpp
  LIBS quelm-standalone PkgConfig::JACK
  LABELS jack
  TIMEOUT 120)

quelm_add_test(quelm_standalone_input_control_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/input_control_test.cpp
  LIBS quelm-standalone)

quelm_add_test(quelm_standalone_microphone_jack_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/microphone_jack_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/input_jack_peer.cpp
  LIBS quelm-standalone PkgConfig::JACK
  LABELS jack
  TIMEOUT 120)

quelm_add_test(quelm_standalone_preset_actions_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/preset_actions_test.cpp
  LIBS quelm-standalone gyrastel-params)

# End to end: the product program (and the whole audio side in-process)
# under a private JACK server, one per test program.
if(TARGET gyrastel-params AND QUELM_BUILD_TESTS)
  quelm_add_test(quelm_standalone_io_program_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/microphone_program_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/microphone_live_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/midi_program_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/input_jack_peer.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/input_child_process.cpp
    LIBS quelm-standalone gyrastel PkgConfig::JACK
    LABELS jack
    TIMEOUT 300)
  target_compile_definitions(quelm_standalone_io_program_test PRIVATE
    QUELM_TEST_PROGRAM="$<TARGET_FILE:gyrastel_standalone>")
  add_dependencies(quelm_standalone_io_program_test gyrastel_standalone)
endif()

# Hot paths of the MIDI and microphone callbacks; prints ns and allocations.
quelm_add_bench(standalone_io SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/midi_input_bench.cpp
  LIBS quelm-standalone quelm-core-allocation-counter)
