# The reader's message handling: the base drivers (*.MSG, Hudson, Squish and JAM),
# reading and writing messages, with its tests, fuzz target and benchmark.
set(KORVO_MSG_DIR ${CMAKE_CURRENT_LIST_DIR})
ftn_library(korvo_msg SOURCES
  ${KORVO_MSG_DIR}/dialogs.cpp
  ${KORVO_MSG_DIR}/msg.cpp
  ${KORVO_MSG_DIR}/msgdrv.cpp
  ${KORVO_MSG_DIR}/quick.cpp
  ${KORVO_MSG_DIR}/readmsg.cpp
  ${KORVO_MSG_DIR}/sqjam.cpp
  ${KORVO_MSG_DIR}/writemsg.cpp
  LIBS korvo_lines korvo_core zbase ferronlib)

# Named without "_test": the core's test glob takes every *_test.cpp of this folder.
file(GLOB KORVO_MSG_TESTS CONFIGURE_DEPENDS
  ${KORVO_MSG_DIR}/tests/msgdrv_*.cpp ${KORVO_MSG_DIR}/tests/msgdir_*.cpp
  ${KORVO_MSG_DIR}/tests/quick_*.cpp ${KORVO_MSG_DIR}/tests/sqjam_*.cpp
  ${KORVO_MSG_DIR}/tests/readmsg_*.cpp ${KORVO_MSG_DIR}/tests/writemsg_*.cpp)
list(REMOVE_ITEM KORVO_MSG_TESTS ${KORVO_MSG_DIR}/tests/msgdrv_fixture.cpp
  ${KORVO_MSG_DIR}/tests/msgdrv_bench.cpp ${KORVO_MSG_DIR}/tests/msgdrv_fuzz_read.cpp)
ftn_test(korvo_msg_tests SOURCES ${KORVO_MSG_TESTS} ${KORVO_MSG_DIR}/tests/msgdrv_fixture.cpp
  ${PROJECT_SOURCE_DIR}/zbase/tests/peers.cpp LIBS korvo_msg korvo_core zbase ${KORVO_PLATFORM_LIB})

ftn_fuzz(korvo_msg_fuzz_read SOURCES ${KORVO_MSG_DIR}/tests/msgdrv_fuzz_read.cpp
  ${KORVO_MSG_DIR}/tests/msgdrv_fixture.cpp LIBS korvo_msg korvo_core zbase ${KORVO_PLATFORM_LIB})
ftn_bench(korvo_msg_bench SOURCES ${KORVO_MSG_DIR}/tests/msgdrv_bench.cpp
  ${KORVO_MSG_DIR}/tests/msgdrv_fixture.cpp LIBS korvo_msg korvo_core zbase ${KORVO_PLATFORM_LIB})
