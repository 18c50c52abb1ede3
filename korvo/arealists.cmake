# Tests and fuzz targets of the area lists the reader reads itself: a FastEcho 1.45
# binary configuration, GEcho's setup.ge and areafile.ge, and the Veldra configuration
# (their sources are part of korvo_core).
if(TARGET korvo_core)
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
