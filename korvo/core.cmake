# The reader's core: records, allocation, strings, address and date text, attribute
# words and options, as one static library for the reader's later parts.
set(KORVO_CORE_DIR ${CMAKE_CURRENT_LIST_DIR})
ftn_library(korvo_core SOURCES
  ${KORVO_CORE_DIR}/addrtext.cpp
  ${KORVO_CORE_DIR}/attrname.cpp
  ${KORVO_CORE_DIR}/datetext.cpp
  ${KORVO_CORE_DIR}/dllist.cpp
  ${KORVO_CORE_DIR}/msgrec.cpp
  ${KORVO_CORE_DIR}/options.cpp
  ${KORVO_CORE_DIR}/records.cpp
  ${KORVO_CORE_DIR}/strutil.cpp
  ${KORVO_CORE_DIR}/xalloc.cpp
  LIBS ferronlib)

file(GLOB KORVO_CORE_TESTS CONFIGURE_DEPENDS ${KORVO_CORE_DIR}/tests/*_test.cpp)
ftn_test(korvo_core_tests SOURCES ${KORVO_CORE_TESTS} LIBS korvo_core)

ftn_fuzz(korvo_core_fuzz_text SOURCES ${KORVO_CORE_DIR}/tests/fuzz_text.cpp LIBS korvo_core)
