# The effect's editor: size rules and zoom (no GPU), offscreen screenshots
# with pixel probes and edits through real input on lavapipe.
if(TARGET gyrastel-editor)
  find_package(PNG REQUIRED)
  set(_gyrastel_gpu_env)
  if(EXISTS /usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
    set(_gyrastel_gpu_env VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
  endif()
  quelm_add_test(gyrastel_editor_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_size_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/editor_screenshot_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/editor_input_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/editor_robustness_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/led_ladder_test.cpp
    LIBS gyrastel-editor gyrastel PNG::PNG
    LABELS gpu
    ENV ${_gyrastel_gpu_env})
  if(TARGET gyrastel_editor_test)
    target_include_directories(gyrastel_editor_test PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/../src ${PROJECT_SOURCE_DIR}/libs/quelm-imvex/tests)
    target_compile_definitions(gyrastel_editor_test PRIVATE
      QUELM_TEST_ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/artifacts")
  endif()
endif()
