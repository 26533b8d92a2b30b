# The body's sections: their numbers (no GPU), edits through real pointer
# input in the editor's GUI context, and screenshots on lavapipe with
# pixel probes on the sections' layout and the gain graph's curve.
if(TARGET gyrastel-editor)
  find_package(PNG REQUIRED)
  set(_gyrastel_sections_env)
  if(EXISTS /usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
    set(_gyrastel_sections_env VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
  endif()
  quelm_add_test(gyrastel_editor_sections_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_sections_maths_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/editor_sections_input_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/editor_sections_screenshot_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/editor_sections_host_test.cpp
    LIBS gyrastel-editor gyrastel PNG::PNG
    LABELS gpu
    ENV ${_gyrastel_sections_env})
  if(TARGET gyrastel_editor_sections_test)
    target_include_directories(gyrastel_editor_sections_test PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/../src ${PROJECT_SOURCE_DIR}/libs/quelm-imvex/tests)
    target_compile_definitions(gyrastel_editor_sections_test PRIVATE
      QUELM_TEST_ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/artifacts")
  endif()
endif()

# The running program's window: the gain graphs' live dots with a tone
# through the test JACK server, under a private X server with a window
# manager.
if(TARGET gyrastel-editor AND QUELM_BUILD_TESTS)
  find_package(X11 REQUIRED)
  quelm_add_test(gyrastel_editor_sections_window_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_sections_window_test.cpp
            ${PROJECT_SOURCE_DIR}/libs/quelm-standalone/tests/private_x_server.cpp
    LIBS quelm_standalone_test_support gyrastel-editor gyrastel X11::X11 X11::Xtst PNG::PNG
    LABELS jack x11 gpu
    ENV ${_gyrastel_sections_env}
    TIMEOUT 300)
  if(TARGET gyrastel_editor_sections_window_test)
    target_include_directories(gyrastel_editor_sections_window_test PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/../src)
    target_compile_definitions(gyrastel_editor_sections_window_test PRIVATE
      QUELM_TEST_ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/artifacts")
    set_tests_properties(gyrastel_editor_sections_window_test PROPERTIES
      RESOURCE_LOCK quelm_standalone_program)
  endif()
endif()
