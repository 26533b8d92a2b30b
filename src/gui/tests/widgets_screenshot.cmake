# The widgets drawn offscreen on a real Vulkan device, PNGs under the
# build's artifacts folder.
if(COMMAND quelm_imvex_add_test)
  quelm_imvex_add_test(velmora_gui_widgets_screenshot_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/widgets_screenshot_test.cpp
    LIBS velmora-gui gyrastel-params
    LABELS gpu)
  if(TARGET velmora_gui_widgets_screenshot_test)
    target_include_directories(velmora_gui_widgets_screenshot_test PRIVATE
      ${PROJECT_SOURCE_DIR}/libs/quelm-imvex/tests)
  endif()
endif()
