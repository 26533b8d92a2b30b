# The effect's link table and the widget kit's stereo link over it (the
# editor library exists only in full builds).
if(TARGET gyrastel-editor)
  quelm_add_test(gyrastel_link_table_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/link_table_test.cpp
    LIBS gyrastel-editor gyrastel-params)
  if(TARGET gyrastel_link_table_test)
    target_include_directories(gyrastel_link_table_test PRIVATE ${PROJECT_SOURCE_DIR}/src/gui/tests)
  endif()
endif()
