# The reader's core: records, allocation, strings, address and date text, attribute
# words and options, the configuration file with its keywords, areas, area lists and
# charset maps, and the loader, as one static library for the reader's later parts;
# and the reader program itself.
set(KORVO_CORE_DIR ${CMAKE_CURRENT_LIST_DIR})
ftn_library(korvo_core SOURCES
  ${KORVO_CORE_DIR}/addrtext.cpp
  ${KORVO_CORE_DIR}/arealist.cpp
  ${KORVO_CORE_DIR}/areas.cpp
  ${KORVO_CORE_DIR}/attrname.cpp
  ${KORVO_CORE_DIR}/cfgfile.cpp
  ${KORVO_CORE_DIR}/cfgkeys.cpp
  ${KORVO_CORE_DIR}/charset.cpp
  ${KORVO_CORE_DIR}/datetext.cpp
  ${KORVO_CORE_DIR}/dllist.cpp
  ${KORVO_CORE_DIR}/fecfg145.cpp
  ${KORVO_CORE_DIR}/gestr120.cpp
  ${KORVO_CORE_DIR}/groups.cpp
  ${KORVO_CORE_DIR}/loadcfg.cpp
  ${KORVO_CORE_DIR}/msgrec.cpp
  ${KORVO_CORE_DIR}/options.cpp
  ${KORVO_CORE_DIR}/vldareas.cpp
  ${KORVO_CORE_DIR}/records.cpp
  ${KORVO_CORE_DIR}/strutil.cpp
  ${KORVO_CORE_DIR}/switches.cpp
  ${KORVO_CORE_DIR}/xalloc.cpp
  LIBS ferronlib korvo_platform)

# The keywords hand console settings to the build's platform layer.
set(KORVO_PLATFORM_LIB korvo_platform_dos)

ftn_program(korvo SOURCES ${KORVO_CORE_DIR}/main.cpp LIBS korvo_core ${KORVO_PLATFORM_LIB})

file(GLOB KORVO_CORE_TESTS CONFIGURE_DEPENDS ${KORVO_CORE_DIR}/tests/*_test.cpp)
ftn_test(korvo_core_tests SOURCES ${KORVO_CORE_TESTS} ${KORVO_CORE_DIR}/tests/cfgfixture.cpp
  LIBS korvo_core ${KORVO_PLATFORM_LIB})

# Whole-program runs of `korvo -I` on fixture configurations.
ftn_test(korvo_run_tests SOURCES ${KORVO_CORE_DIR}/tests/korvo_run.cpp
  ${KORVO_CORE_DIR}/tests/cfgfixture.cpp LIBS korvo_core ${KORVO_PLATFORM_LIB})
if(TARGET korvo_run_tests)
  add_dependencies(korvo_run_tests korvo)
endif()

ftn_fuzz(korvo_core_fuzz_text SOURCES ${KORVO_CORE_DIR}/tests/fuzz_text.cpp LIBS korvo_core)
ftn_fuzz(korvo_core_fuzz_config SOURCES ${KORVO_CORE_DIR}/tests/fuzz_config.cpp
  LIBS korvo_core ${KORVO_PLATFORM_LIB})
ftn_bench(korvo_config_bench SOURCES ${KORVO_CORE_DIR}/tests/bench_config.cpp
  LIBS korvo_core ${KORVO_PLATFORM_LIB})
