# Shared compile settings and helpers for every target of the project.

add_library(quelm_warnings INTERFACE)
target_compile_options(quelm_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion
  $<$<BOOL:${QUELM_WERROR}>:-Werror>)
# Never -ffast-math: NaN and infinity handling is part of the contract.
target_compile_options(quelm_warnings INTERFACE -fno-fast-math)

if(QUELM_SANITIZE)
  string(REPLACE ";" "," _quelm_san "${QUELM_SANITIZE}")
  add_compile_options(-fsanitize=${_quelm_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_quelm_san})
endif()

# quelm_add_library(<target> [INTERFACE])
#   A library laid out as include/<target>/ (public headers) and src/.
#   Sources are listed by the caller with target_sources.
function(quelm_add_library name)
  cmake_parse_arguments(ARG "INTERFACE" "" "" ${ARGN})
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  else()
    add_library(${name} STATIC)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE quelm_warnings)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

# quelm_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [ENV ...])
#   One GoogleTest executable, registered with ctest as a whole so that a
#   crash in one case still reports. LABELS lets .ci/run select groups
#   (for example "tsan", "jack", "x11", "gpu").
function(quelm_add_test name)
  if(NOT QUELM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock quelm_warnings Threads::Threads)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(_cmd ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
  else()
    set(_cmd $<TARGET_FILE:${name}>)
  endif()
  add_test(NAME ${name} COMMAND ${_cmd})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    # Tests on the shared JACK server run one at a time: jackd's client
    # registry is a machine-wide resource, and dozens of clients coming and
    # going at once from parallel test programs only measure jackd's own
    # races, not ours.
    if("jack" IN_LIST ARG_LABELS)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK quelm_jack_server)
    endif()
  endif()
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()

# quelm_glob_library(<target> [DIR <subdir>] [DEPS ...] [PRIVATE_DEPS ...])
#   A static library made of every .cpp below <subdir> (default: src) of
#   the current folder, with include/ as its public header folder. The
#   test fragments tests/*.cmake of the folder are included after it, so
#   each unit adds its own tests without touching a shared file.
function(quelm_glob_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR src)
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(NOT _srcs)
    set(_stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_stub} "// no sources yet\n")
    set(_srcs ${_stub})
  endif()
  quelm_add_library(${name})
  target_sources(${name} PRIVATE ${_srcs})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# Includes every tests/*.cmake fragment of the current folder.
macro(quelm_include_test_fragments)
  if(QUELM_BUILD_TESTS)
    file(GLOB _frags CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cmake)
    list(SORT _frags)
    foreach(_f IN LISTS _frags)
      include(${_f})
    endforeach()
  endif()
endmacro()

# quelm_add_bench(<name> SOURCES ... LIBS ...)
#   A benchmark program named bench_<name>, built by default, never run by
#   ctest; scripts/bench runs every one and prints what it measures.
function(quelm_add_bench name)
  if(NOT QUELM_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} quelm_warnings Threads::Threads)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
