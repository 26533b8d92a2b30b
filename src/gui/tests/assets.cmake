quelm_add_test(velmora_gui_assets_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/assets_test.cpp
  LIBS velmora-gui PNG::PNG)
