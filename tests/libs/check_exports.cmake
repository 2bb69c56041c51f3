# cmake -DPLUGIN=<file> -DEXPORTS=<list file> -P check_exports.cmake
#
# A plug-in's dynamic symbol table defines exactly the names of its export
# list (a CMake list, or one name per line) and nothing else, and the
# plug-in references the kernel release marker.
cmake_policy(SET CMP0007 NEW)
if(NOT EXISTS "${PLUGIN}")
  message(FATAL_ERROR "plug-in not built: ${PLUGIN}")
endif()
file(READ "${EXPORTS}" wanted)
string(REGEX REPLACE "[\n\r]+" ";" wanted "${wanted}")
list(FILTER wanted INCLUDE REGEX "^[A-Za-z_]")
list(SORT wanted)

execute_process(COMMAND nm -D --defined-only "${PLUGIN}"
  OUTPUT_VARIABLE defined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PLUGIN}")
endif()
string(REGEX REPLACE "\n$" "" defined "${defined}")
string(REPLACE "\n" ";" defined "${defined}")
set(names "")
foreach(line IN LISTS defined)
  # "<address> <type> <name>[@version]"
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^@ ]+)")
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT names)

set(extra ${names})
list(REMOVE_ITEM extra ${wanted})
set(missing ${wanted})
list(REMOVE_ITEM missing ${names})
if(extra OR missing)
  message(FATAL_ERROR "${PLUGIN}: exports differ from its list\n  not listed: ${extra}\n  missing: ${missing}")
endif()

execute_process(COMMAND nm -D --undefined-only "${PLUGIN}" OUTPUT_VARIABLE undefined)
if(NOT undefined MATCHES "This_File_Was_Compiled_With_Kernel_Release_70")
  message(FATAL_ERROR "${PLUGIN} does not reference the kernel release marker")
endif()
list(LENGTH names count)
message(STATUS "${PLUGIN}: exactly its ${count} listed names")
