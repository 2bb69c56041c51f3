# cellsim_model_library(NAME <deliverable> EXPORTS <file.map> SOURCES ... LIBS ...)
#
# Builds one plug-in: a shared library named exactly after the deliverable
# (no "lib" prefix), placed in the plug-in directory, exporting only what
# its version script lists. Model code is built with floating-point
# contraction off so the compiler never fuses the specified steps.
function(cellsim_model_library)
  cmake_parse_arguments(ML "" "NAME;EXPORTS" "SOURCES;LIBS" ${ARGN})
  add_library(${ML_NAME} MODULE ${ML_SOURCES})
  set_target_properties(${ML_NAME} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${ML_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${CELLSIM_PLUGIN_DIR}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${ML_EXPORTS})
  target_compile_options(${ML_NAME} PRIVATE -ffp-contract=off)
  target_link_options(${ML_NAME} PRIVATE -Wl,--version-script=${ML_EXPORTS})
  # Under clang's sanitizers the runtime comes with the program that loads
  # the plug-in, so its symbols are undefined here.
  if(NOT CELLSIM_FUZZ)
    target_link_options(${ML_NAME} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_libraries(${ML_NAME} PRIVATE cellsim_kernel ${ML_LIBS})
endfunction()

# Model subsystems are static libraries of PIC objects compiled into each
# plug-in that carries them, so every plug-in keeps its own copy of their
# per-library state.
function(cellsim_model_objects name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${name} PRIVATE -ffp-contract=off)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# cellsim_plugin_from_parts(NAME <deliverable> PARTS <subsystem> ...)
#
# Builds a plug-in from its subsystems. Each subsystem <dir> provides a
# static library `cellsim_<dir>` and the names it exports in
# <dir>/exports.txt (one per line).
function(cellsim_plugin_from_parts)
  cmake_parse_arguments(PP "" "NAME" "PARTS" ${ARGN})
  set(libs "")
  set(names "")
  foreach(part IN LISTS PP_PARTS)
    list(APPEND libs cellsim_${part})
    set(list_file ${PROJECT_SOURCE_DIR}/${part}/exports.txt)
    file(STRINGS ${list_file} part_names REGEX "^[A-Za-z_]")
    list(APPEND names ${part_names})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  endforeach()
  set(map "{\n")
  if(names)
    string(APPEND map "  global:\n")
  endif()
  foreach(n IN LISTS names)
    string(APPEND map "    ${n};\n")
  endforeach()
  string(APPEND map "  local: *;\n};\n")
  set(map_file ${CMAKE_CURRENT_BINARY_DIR}/${PP_NAME}.map)
  file(WRITE ${map_file}.in "${map}")
  configure_file(${map_file}.in ${map_file} COPYONLY)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${PP_NAME}.exports "${names}")
  # A module library needs at least one source file.
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/${PP_NAME}_plugin.cc)
  file(WRITE ${stub} "// ${PP_NAME}: assembled from its subsystems.\n")
  cellsim_model_library(NAME ${PP_NAME} EXPORTS ${map_file} SOURCES ${stub}
    LIBS -Wl,--whole-archive ${libs} -Wl,--no-whole-archive)
endfunction()
