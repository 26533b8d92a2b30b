# The widgets driven through the input record over the effect's parameter
# set, and their painters' geometry (no GPU needed).
quelm_add_test(velmora_gui_widgets_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/knob_test.cpp ${CMAKE_CURRENT_LIST_DIR}/layered_pot_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/meter_test.cpp ${CMAKE_CURRENT_LIST_DIR}/param_slider_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widget_shapes_test.cpp
  LIBS velmora-gui gyrastel-params)
