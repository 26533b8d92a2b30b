quelm_add_test(quelm_standalone_options_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parse_options_test.cpp
  LIBS quelm-standalone)
quelm_add_test(quelm_standalone_output_callback_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_callback_test.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_counter.cpp
  LIBS quelm-standalone gyrastel)
target_include_directories(quelm_standalone_output_callback_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
quelm_add_test(quelm_standalone_audio_types_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/channel_spec_test.cpp
  LIBS quelm-standalone gyrastel)
