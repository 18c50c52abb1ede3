# The seven vld2* converters: the shared frame, one program per converter, and their
# tests (the writers on records built in code, and the programs on one fixture).
ftn_library(vldframe SOURCES ${CMAKE_CURRENT_LIST_DIR}/vldframe.cpp LIBS veldra ferronlib)

set(VLD2_CONVERTERS vld2tornado vld2binkd vld2fidogate vld2golded vld2korvo vld2squish vld2aquaed)
foreach(conv ${VLD2_CONVERTERS})
  ftn_program(${conv} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${conv}.cpp LIBS vldframe veldra ferronlib)
endforeach()

# The writers without their main functions, for the tests.
set(VLD2_WRITER_SOURCES)
foreach(conv ${VLD2_CONVERTERS})
  list(APPEND VLD2_WRITER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${conv}.cpp)
endforeach()
ftn_library(vld2writers SOURCES ${VLD2_WRITER_SOURCES} LIBS vldframe)
target_compile_definitions(vld2writers PRIVATE VLD2_LIBRARY)

ftn_test(vld2_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/vld2writers_test.cpp LIBS vld2writers ftn_testsupport)

# The programs on the shared fixture in converters/tests/vld2/.
ftn_test(vld2_program_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/vld2programs_test.cpp LIBS ftn_testsupport)
if(TARGET vld2_program_tests)
  add_dependencies(vld2_program_tests ${VLD2_CONVERTERS})
endif()
