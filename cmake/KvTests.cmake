# kv_add_gtest(<name> <target> [NOENGINE] [SHARED_ENGINE] [PROPERTIES <property> <value> ...])
# Every case of the GoogleTest program <target> becomes a test of its own, <name>.<Suite>.<Case>,
# so that ctest -j spreads the cases of one program over the processors. The cases are listed
# when ctest runs, not at build time: listing starts the program, which may need a screen.
# PROPERTIES apply to each case, each with one value (a list would be split on the way).
# NOENGINE: the program needs no browser engine; it is labelled noengine and built by the target
# kv_noengine_tests, which the sanitizer builds build and run alone.
# SHARED_ENGINE: the program's cases share one browser engine started once per program; the
# program stays one test <name>, as each case on its own would start the engine again (seconds
# a case, more than spreading them gains on two processors).
include(GoogleTest)
set(kv_listing_environment ${CMAKE_CURRENT_LIST_DIR}/KvListingEnvironment.cmake)

function(kv_add_gtest name target)
  cmake_parse_arguments(PARSE_ARGV 2 arg "NOENGINE;SHARED_ENGINE" "" "PROPERTIES")
  set(properties ${arg_PROPERTIES})
  if(arg_NOENGINE)
    list(APPEND properties LABELS noengine)
    add_dependencies(kv_noengine_tests ${target})
  endif()
  if(arg_SHARED_ENGINE)
    add_test(NAME ${name} COMMAND ${target})
    if(properties)
      set_tests_properties(${name} PROPERTIES ${properties})
    endif()
    return()
  endif()
  # Listing a program's cases starts it, before any test's own environment applies.
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  if(NOT kv_listing_environment IN_LIST includes)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kv_listing_environment})
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
endfunction()
