quelm_add_test(velmora_gui_assets_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/assets_test.cpp
  LIBS velmora-gui PNG::PNG)
quelm_add_test(velmora_gui_generator_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/generator_test.cpp
  LIBS velmora-gui)
if(TARGET velmora_gui_generator_test)
  add_dependencies(velmora_gui_generator_test velmora-art)
  target_compile_definitions(velmora_gui_generator_test PRIVATE
    VELMORA_ART_EXE="$<TARGET_FILE:velmora-art>"
    VELMORA_FONTS_DIR="/usr/share/fonts/truetype/roboto/unhinted")
endif()
