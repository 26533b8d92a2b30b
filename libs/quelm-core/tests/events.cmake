quelm_add_test(quelm_core_events_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_list_test.cpp ${CMAKE_CURRENT_LIST_DIR}/bus_layout_test.cpp
  LIBS quelm-core)
