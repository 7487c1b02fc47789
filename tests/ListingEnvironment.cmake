# Read by ctest before the tests are listed: the programs with windows list their cases without a
# screen too.
if(NOT DEFINED ENV{QT_QPA_PLATFORM})
  set(ENV{QT_QPA_PLATFORM} offscreen)
endif()
