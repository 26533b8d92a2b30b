# Run under the validation layer when it is installed: the faults this test
# is for are only visible to the layer.
if(EXISTS /usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json)
  quelm_imvex_add_test(quelm_imvex_swapchain_recreation_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/swapchain_recreation_test.cpp
    LIBS X11::X11
    LABELS x11 gpu
    ENV VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation
    TIMEOUT 300)
else()
  quelm_imvex_add_test(quelm_imvex_swapchain_recreation_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/swapchain_recreation_test.cpp
    LIBS X11::X11
    LABELS x11 gpu
    TIMEOUT 300)
endif()
# Its window would cover the one the pixel-reading tests look at.
if(TEST quelm_imvex_swapchain_recreation_test)
  set_tests_properties(quelm_imvex_swapchain_recreation_test PROPERTIES RESOURCE_LOCK quelm_x11_screen)
endif()
