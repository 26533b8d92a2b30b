# The widget kit's frame cost: a GUI pass plus tessellation of a grid of
# knobs, pots, toggles and meters. See widget_kit.cpp for what it prints.
if(TARGET velmora-gui AND TARGET gyrastel-editor)
  quelm_add_bench(widget_kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/widget_kit.cpp
    LIBS velmora-gui gyrastel-editor gyrastel-params fmt::fmt)
endif()
