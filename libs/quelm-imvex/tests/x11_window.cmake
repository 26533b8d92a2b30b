quelm_imvex_add_test(quelm_imvex_x11_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_window_test.cpp
  LIBS X11::X11 X11::Xtst
  LABELS x11 gpu
  TIMEOUT 120)
# The test reads the window's pixels back from the X server and moves the
# pointer through XTest: a window another test maps on the same screen
# would cover it, so the tests that map windows take turns.
if(TEST quelm_imvex_x11_window_test)
  set_tests_properties(quelm_imvex_x11_window_test PROPERTIES RESOURCE_LOCK quelm_x11_screen)
endif()
if(TARGET quelm_imvex_x11_window_test AND EXISTS /usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json)
  add_test(NAME quelm_imvex_x11_window_validation_test COMMAND quelm_imvex_x11_window_test)
  set_tests_properties(quelm_imvex_x11_window_validation_test PROPERTIES LABELS "x11;gpu" TIMEOUT 300
    RESOURCE_LOCK quelm_x11_screen ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;${QUELM_IMVEX_GPU_ENV}")
endif()
