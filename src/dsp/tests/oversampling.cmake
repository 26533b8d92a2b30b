quelm_add_test(velmora_dsp_oversampling_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oversampling_test.cpp
  LIBS velmora-dsp)
if(TARGET velmora_dsp_oversampling_test)
  # The plain model must round exactly like the library.
  target_compile_options(velmora_dsp_oversampling_test PRIVATE -ffp-contract=off)
endif()
