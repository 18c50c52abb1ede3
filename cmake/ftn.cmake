# Shared build helpers: warnings, sanitizers, and one function per kind of target.

set(FTN_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(FTN_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests)

add_library(ftn_options INTERFACE)
target_compile_options(ftn_options INTERFACE -Wall -Wextra)
# g++ 12 reports overlaps inside std::string's own copies at -O2 and above that cannot
# happen (its -Wrestrict analysis of inlined library code); the warning stays on for clang.
target_compile_options(ftn_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
if(FTN_WERROR)
  target_compile_options(ftn_options INTERFACE -Werror)
endif()
if(FTN_SANITIZE)
  target_compile_options(ftn_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(ftn_options INTERFACE -fsanitize=address,undefined)
endif()
if(FTN_FUZZ)
  # Coverage for libFuzzer in every library the targets link.
  target_compile_options(ftn_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(ftn_options INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(ftn_options INTERFACE ${PROJECT_SOURCE_DIR})

# ftn_library(name SOURCES ... [LIBS ...]): a static library of the family.
function(ftn_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ftn_options ${A_LIBS})
endfunction()

# ftn_program(name SOURCES ... [LIBS ...]): a deliverable, built into build/bin/.
function(ftn_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ftn_options ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FTN_BIN_DIR})
endfunction()

# ftn_test(name SOURCES ... [LIBS ...]): a GoogleTest binary run by CTest.
# Tests find the deliverables through FTN_BIN_DIR and their data through FTN_SOURCE_DIR.
function(ftn_test name)
  if(NOT FTN_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ftn_options ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    FTN_BIN_DIR="${FTN_BIN_DIR}" FTN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FTN_TEST_BIN_DIR})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 300)
endfunction()

# ftn_fuzz(name SOURCES ... [LIBS ...]): a libFuzzer target, built only with FTN_FUZZ.
function(ftn_fuzz name)
  if(NOT FTN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ftn_options ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# ftn_bench(name SOURCES ... [LIBS ...]): a Google Benchmark binary, built only with FTN_BENCH.
function(ftn_bench name)
  if(NOT FTN_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ftn_options ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# ftn_bench_tool(name SOURCES ... [LIBS ...]): a program that the whole-process speed
# comparisons of `./run bench` time beside plain tools; built only with FTN_BENCH, into
# bench-tools/ (bench/ holds the Google Benchmark binaries that `./run bench` runs).
function(ftn_bench_tool name)
  if(NOT FTN_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ftn_options ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-tools)
endfunction()
