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
  target_link_options(${ML_NAME} PRIVATE
    -Wl,--version-script=${ML_EXPORTS} -Wl,--no-undefined)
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
