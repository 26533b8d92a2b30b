quelm_add_test(quelm-utils-state-blob-test SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_blob_test.cpp LIBS quelm-utils)
quelm_add_test(quelm-utils-preset-file-test SOURCES ${CMAKE_CURRENT_LIST_DIR}/preset_file_test.cpp LIBS quelm-utils)
quelm_add_test(quelm-utils-preset-names-test SOURCES ${CMAKE_CURRENT_LIST_DIR}/preset_names_test.cpp LIBS quelm-utils)
quelm_add_test(quelm-utils-preset-library-test SOURCES ${CMAKE_CURRENT_LIST_DIR}/preset_library_test.cpp LIBS quelm-utils)
