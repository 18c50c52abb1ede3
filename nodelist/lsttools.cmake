# lstcheck and lstpatch: the nodelist CRC-16, the checksum test and nodediff application.
set(LST_DIR ${CMAKE_CURRENT_SOURCE_DIR})

find_package(Threads REQUIRED)
ftn_library(lstcore SOURCES ${LST_DIR}/listcrc.cpp ${LST_DIR}/nlread.cpp ${LST_DIR}/nlcheck.cpp
  ${LST_DIR}/nodediff.cpp LIBS Threads::Threads)

ftn_program(lstcheck SOURCES ${LST_DIR}/lstcheck.cpp LIBS lstcore ferronlib)
ftn_program(lstpatch SOURCES ${LST_DIR}/lstpatch.cpp LIBS lstcore ferronlib)

file(GLOB LST_TESTS CONFIGURE_DEPENDS ${LST_DIR}/tests/lst*_test.cpp)
if(LST_TESTS)
  ftn_test(lsttools_tests SOURCES ${LST_TESTS} LIBS lstcore ftn_testsupport)
  if(TARGET lsttools_tests)
    add_dependencies(lsttools_tests lstcheck lstpatch)
  endif()
endif()

file(GLOB LST_FUZZERS CONFIGURE_DEPENDS ${LST_DIR}/tests/fuzz_lst*.cpp)
foreach(src ${LST_FUZZERS})
  get_filename_component(name ${src} NAME_WE)
  ftn_fuzz(${name} SOURCES ${src} LIBS lstcore)
endforeach()

ftn_bench(lstcrc_bench SOURCES ${LST_DIR}/bench/lstcrc_bench.cpp LIBS lstcore)
