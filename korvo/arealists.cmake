# The area lists of other tossers that the reader reads itself: a FastEcho 1.45 binary
# configuration, GEcho's setup.ge and areafile.ge, and the Veldra configuration. They
# join the reader's core in place of its stand-ins.
if(TARGET korvo_core)
  target_sources(korvo_core PRIVATE
    ${KORVO_CORE_DIR}/fecfg145.cpp
    ${KORVO_CORE_DIR}/gestr120.cpp
    ${KORVO_CORE_DIR}/vldareas.cpp)
  get_target_property(_korvo_core_sources korvo_core SOURCES)
  list(REMOVE_ITEM _korvo_core_sources ${KORVO_CORE_DIR}/arealist_pending.cpp)
  set_target_properties(korvo_core PROPERTIES SOURCES "${_korvo_core_sources}")

  set(KORVO_LIST_TESTS ${KORVO_CORE_DIR}/tests)
  ftn_test(korvo_arealists_tests SOURCES
    ${KORVO_LIST_TESTS}/fe145_fixture.cpp
    ${KORVO_LIST_TESTS}/fe145_reading.cpp
    ${KORVO_LIST_TESTS}/gecho_fixture.cpp
    ${KORVO_LIST_TESTS}/gecho_reading.cpp
    ${KORVO_LIST_TESTS}/vldareas_reading.cpp
    ${KORVO_LIST_TESTS}/cfgfixture.cpp
    LIBS korvo_core ${KORVO_PLATFORM_LIB})
  if(TARGET korvo_arealists_tests)
    add_dependencies(korvo_arealists_tests korvo)
  endif()

  ftn_fuzz(korvo_fuzz_fe145 SOURCES ${KORVO_LIST_TESTS}/fe145_fuzz.cpp
    ${KORVO_LIST_TESTS}/fe145_fixture.cpp LIBS korvo_core ${KORVO_PLATFORM_LIB})
  ftn_fuzz(korvo_fuzz_gecho SOURCES ${KORVO_LIST_TESTS}/gecho_fuzz.cpp
    ${KORVO_LIST_TESTS}/gecho_fixture.cpp LIBS korvo_core ${KORVO_PLATFORM_LIB})
endif()
