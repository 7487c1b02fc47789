# Read by ctest before a folder's test programs are listed (kv_add_gtest): the programs with
# windows list their cases without a screen too.
if(NOT DEFINED ENV{QT_QPA_PLATFORM})
  set(ENV{QT_QPA_PLATFORM} offscreen)
endif()
