# fecfg2vld: the FastEcho 1.46 reader, the Veldra text writer and the program.
ftn_library(fecfg146 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fecfg146.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vldwrite.cpp
  LIBS fastecho ferronlib)
ftn_program(fecfg2vld SOURCES ${CMAKE_CURRENT_LIST_DIR}/fecfg2vld.cpp LIBS fecfg146 ferronlib)

ftn_test(fecfg2vld_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/fecfgfix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/fecfg146_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/fecfgwrite_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/fecfg2vld_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/fecfgload_test.cpp
  LIBS fecfg146 veldra ftn_testsupport)
if(TARGET fecfg2vld_tests)
  add_dependencies(fecfg2vld_tests fecfg2vld)
endif()

ftn_fuzz(fecfg146_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fecfg_fuzz.cpp LIBS fecfg146)
