# The editor context runs over the effect's real parameter set.
quelm_add_test(quelm_core_editor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_context_test.cpp ${CMAKE_CURRENT_LIST_DIR}/editor_size_test.cpp
  LIBS quelm-core gyrastel-params)
