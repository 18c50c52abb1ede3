# Nodelist and user-list lookup (korvo_lookup, message handling) and the help compiler,
# decompiler and viewer (korvo_help, screens), each with its tests and fuzz target.
set(KORVO_LOOKHELP_DIR ${CMAKE_CURRENT_LIST_DIR})

ftn_library(korvo_lookup SOURCES
  ${KORVO_LOOKHELP_DIR}/msg/nodelist.cpp
  ${KORVO_LOOKHELP_DIR}/msg/userlist.cpp
  LIBS korvo_msg korvo_core)

ftn_test(korvo_lookup_tests SOURCES
  ${KORVO_LOOKHELP_DIR}/msg/tests/v7fixture.cpp
  ${KORVO_LOOKHELP_DIR}/msg/tests/nodelist_test.cpp
  ${KORVO_LOOKHELP_DIR}/msg/tests/userlist_test.cpp
  ${KORVO_LOOKHELP_DIR}/tests/cfgfixture.cpp
  LIBS korvo_lookup korvo_core korvo_platform_dos)

ftn_fuzz(korvo_lookup_fuzz SOURCES
  ${KORVO_LOOKHELP_DIR}/msg/tests/nodelist_fuzz.cpp
  ${KORVO_LOOKHELP_DIR}/msg/tests/v7fixture.cpp
  LIBS korvo_lookup korvo_core korvo_platform_dos)

ftn_library(korvo_help SOURCES
  ${KORVO_LOOKHELP_DIR}/reader/help.cpp
  ${KORVO_LOOKHELP_DIR}/reader/helpcmp.cpp
  ${KORVO_LOOKHELP_DIR}/reader/helpfile.cpp
  LIBS korvo_ui korvo_core)

ftn_test(korvo_help_tests SOURCES
  ${KORVO_LOOKHELP_DIR}/reader/tests/helpcmp_test.cpp
  ${KORVO_LOOKHELP_DIR}/reader/tests/help_test.cpp
  ${KORVO_LOOKHELP_DIR}/ui/tests/fixture.cpp
  ${KORVO_LOOKHELP_DIR}/tests/cfgfixture.cpp
  LIBS korvo_help korvo_ui korvo_platform_dos)

ftn_fuzz(korvo_help_fuzz SOURCES ${KORVO_LOOKHELP_DIR}/reader/tests/help_fuzz.cpp
  LIBS korvo_help korvo_ui korvo_platform_dos)
