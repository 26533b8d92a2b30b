# The effect's editor (src/gui): the factory, the wrapper with its size
# rules, the root layout and the panels. The plugin's editor() returns it.
quelm_glob_library(gyrastel-editor DIR src/gui
  DEPS gyrastel-params quelm-imvex quelm-gui quelm-core velmora-dsp fmt::fmt)
target_link_libraries(gyrastel PUBLIC gyrastel-editor)
target_compile_definitions(gyrastel PRIVATE GYRASTEL_WITH_EDITOR=1)
# The widget kit (knob, pot, toggle, meter, stereo link) the panels draw with.
target_link_libraries(gyrastel-editor PUBLIC velmora-gui)
