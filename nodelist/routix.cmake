# routix: the routing statement generator. Of the family it links only the utility library, for
# the file that replaces the destination.
set(ROUTIX_DIR ${CMAKE_CURRENT_SOURCE_DIR}/routix)

ftn_library(routix_core SOURCES
  ${ROUTIX_DIR}/config.cpp
  ${ROUTIX_DIR}/table.cpp
  ${ROUTIX_DIR}/trunkway.cpp
  ${ROUTIX_DIR}/output.cpp
  ${ROUTIX_DIR}/formats.cpp
  ${ROUTIX_DIR}/textio.cpp
  LIBS ferronlib)

ftn_program(routix SOURCES ${ROUTIX_DIR}/main.cpp LIBS routix_core)

ftn_test(routix_tests SOURCES
  ${ROUTIX_DIR}/tests/fixture.cpp
  ${ROUTIX_DIR}/tests/config_test.cpp
  ${ROUTIX_DIR}/tests/table_test.cpp
  ${ROUTIX_DIR}/tests/trunkway_test.cpp
  ${ROUTIX_DIR}/tests/output_test.cpp
  ${ROUTIX_DIR}/tests/program_test.cpp
  LIBS routix_core ftn_testsupport)
if(TARGET routix_tests)
  add_dependencies(routix_tests routix)
endif()

ftn_fuzz(routix_fuzz SOURCES ${ROUTIX_DIR}/tests/fuzz_config.cpp LIBS routix_core)

ftn_bench(routix_bench SOURCES ${ROUTIX_DIR}/bench/bench.cpp LIBS routix_core)
