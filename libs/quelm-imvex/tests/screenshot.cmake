quelm_imvex_add_test(quelm_imvex_screenshot_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screenshot_test.cpp ${CMAKE_CURRENT_LIST_DIR}/editor_screenshot_test.cpp
  LIBS gyrastel-params
  LABELS gpu)
# The same drawing under the Khronos validation layer: every error it
# reports fails the run.
if(TARGET quelm_imvex_screenshot_test AND EXISTS /usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json)
  add_test(NAME quelm_imvex_screenshot_validation_test COMMAND quelm_imvex_screenshot_test)
  set_tests_properties(quelm_imvex_screenshot_validation_test PROPERTIES LABELS gpu TIMEOUT 300
    ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;${QUELM_IMVEX_GPU_ENV}")
endif()
