# The real program's window with the effect's editor, under a private X
# server (with a window manager) and the test JACK server, driven by XTest
# and read back as pixels and measured sound.
if(TARGET gyrastel-editor AND QUELM_BUILD_TESTS)
  find_package(X11 REQUIRED)
  find_package(PNG REQUIRED)
  set(_gyrastel_window_env)
  if(EXISTS /usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
    set(_gyrastel_window_env VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
  endif()
  quelm_add_test(gyrastel_editor_window_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_window_test.cpp
            ${PROJECT_SOURCE_DIR}/libs/quelm-standalone/tests/private_x_server.cpp
    LIBS quelm_standalone_test_support gyrastel-editor X11::X11 X11::Xtst PNG::PNG
    LABELS jack x11 gpu
    ENV ${_gyrastel_window_env}
    TIMEOUT 300)
  if(TARGET gyrastel_editor_window_test)
    target_include_directories(gyrastel_editor_window_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
    target_compile_definitions(gyrastel_editor_window_test PRIVATE
      QUELM_TEST_ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/artifacts")
    # Runs of the program share the JACK server's client names.
    set_tests_properties(gyrastel_editor_window_test PROPERTIES RESOURCE_LOCK quelm_standalone_program)
  endif()
endif()
