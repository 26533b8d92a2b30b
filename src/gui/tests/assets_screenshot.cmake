# On the software Vulkan driver when it is there, so the test never picks a
# hardware driver that cannot start here.
set(_velmora_gui_gpu_env)
if(EXISTS /usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
  set(_velmora_gui_gpu_env VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
endif()
quelm_add_test(velmora_gui_assets_screenshot_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/assets_screenshot_test.cpp
  LIBS velmora-gui quelm-imvex PNG::PNG
  LABELS gpu
  ENV ${_velmora_gui_gpu_env})
if(TARGET velmora_gui_assets_screenshot_test)
  target_compile_definitions(velmora_gui_assets_screenshot_test PRIVATE
    VELMORA_GUI_ARTIFACT_DIR="${VELMORA_GUI_ARTIFACT_DIR}")
endif()
