# Writes a linker dynamic list naming every symbol that the static library ARCHIVE defines with
# global binding (template instances of other code, which are weak, left out): a program that
# loads plug-ins exports exactly that layer and nothing else it links.
# Run as: cmake -DNM=... -DARCHIVE=... -DOUTPUT=... -P KvExportList.cmake
execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${ARCHIVE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${ARCHIVE}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(list "{\n")
foreach(line IN LISTS lines)
  # posix format: NAME TYPE [VALUE SIZE]; archive member headers end with ":"
  if(line MATCHES "^([^ ]+) ([TDBRC]) ")
    string(APPEND list "  ${CMAKE_MATCH_1};\n")
  endif()
endforeach()
string(APPEND list "};\n")
file(WRITE ${OUTPUT}.tmp "${list}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
