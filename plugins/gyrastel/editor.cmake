# The effect's editor (src/gui): the factory, the wrapper with its size
# rules, the root layout and the panels. The plugin's editor() returns it.
quelm_glob_library(gyrastel-editor DIR src/gui
  DEPS gyrastel-params velmora-gui quelm-imvex quelm-gui quelm-core velmora-dsp fmt::fmt)
target_link_libraries(gyrastel PUBLIC gyrastel-editor)
target_compile_definitions(gyrastel PRIVATE GYRASTEL_WITH_EDITOR=1)
