# The inversion and the power product of the admission tests, as the static
# library `cellsim_inva`. Included by the cell controller's CMakeLists.txt
# (which removes CELLSIM_INVA_SOURCES from its own glob and links
# cellsim_inva) and by the tests and benchmarks; the first include defines
# the target.
set(CELLSIM_INVA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/matrix_inverse.cc
  ${CMAKE_CURRENT_LIST_DIR}/matrix_inverse_groups.cc
  ${CMAKE_CURRENT_LIST_DIR}/matrix_inverse_portable.cc
  ${CMAKE_CURRENT_LIST_DIR}/matrix_inverse_scratch.cc
  ${CMAKE_CURRENT_LIST_DIR}/power_product.cc)
set(CELLSIM_INVA_AVX2_SOURCES "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(CELLSIM_INVA_AVX2_SOURCES ${CMAKE_CURRENT_LIST_DIR}/matrix_inverse_avx2.cc)
endif()
list(APPEND CELLSIM_INVA_SOURCES ${CELLSIM_INVA_AVX2_SOURCES})

if(NOT TARGET cellsim_inva)
  cellsim_model_objects(cellsim_inva ${CELLSIM_INVA_SOURCES})
  if(CELLSIM_INVA_AVX2_SOURCES)
    # Only this file may use AVX2 and FMA; it runs only when the processor
    # has both. Never fast-math: the bits are fixed.
    set_source_files_properties(${CELLSIM_INVA_AVX2_SOURCES}
      TARGET_DIRECTORY cellsim_inva PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
    target_compile_definitions(cellsim_inva PRIVATE CELLSIM_INVA_HAVE_AVX2=1)
  endif()
endif()
