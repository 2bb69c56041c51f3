# The layering check: fails when a file includes from a layer it may not.
#
#   cmake -DSOURCE_DIR=<tree> -P cmake/check_layers.cmake
#
# Runs at every build (the check_layers target) and on a fixture tree with
# an upward include (tests/layers). A quoted include names its directory by
# its first component: a top-level directory ("runtime/process_model.h"),
# the kernel's plug-in ABI ("kernel/api/..."), the kernel's C++ API
# ("cellsim/..."); anything else of the kernel ("kernel/core/...", or
# "core/...", "support/..." from inside it) is the kernel's own. Includes
# without a directory are the including file's neighbours.
#
# The layers, lowest first; each may include only what its line names, and
# every one may include common (header-only pieces needing nothing beyond fmt):
#   common                 nothing
#   kernel                 itself (kernel-abi and cellsim are its faces)
#   runtime                kernel-abi
#   dist, link             runtime, kernel-abi
#   source, cellctl        dist, runtime, kernel-abi
#   dualmode               cellctl, source, dist, runtime, kernel-abi
#   theory                 dualmode (its table of network types, plain data), cellsim
#   analysis               cellsim
#   terminal               nothing
#   campaign               analysis, terminal, cellsim
#   steady                 analysis, cellsim
#   report                 analysis, campaign, steady, theory, cellctl (its grid geometry, its
#                          scalar names), dualmode (its table of network types), cellsim
#   cli                    analysis, terminal, campaign, steady, theory, report, cellsim
# tests, bench and scripts may include anything.
set(allowed_common "")
set(allowed_kernel kernel kernel-abi cellsim common)
set(allowed_runtime kernel-abi common)
set(allowed_dist runtime kernel-abi common)
set(allowed_link runtime kernel-abi common)
set(allowed_source dist runtime kernel-abi common)
set(allowed_cellctl dist runtime kernel-abi common)
set(allowed_dualmode cellctl source dist runtime kernel-abi common)
set(allowed_theory dualmode cellsim common)
set(allowed_analysis cellsim common)
set(allowed_terminal common)
set(allowed_campaign analysis terminal cellsim common)
set(allowed_steady analysis cellsim common)
set(allowed_report analysis campaign steady theory cellctl dualmode cellsim common)
set(allowed_cli analysis terminal campaign steady theory report cellsim common)
set(layers common kernel runtime dist link source cellctl dualmode theory analysis terminal campaign steady report cli)
set(kernel_parts api core support random scenario results)

cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: set SOURCE_DIR")
endif()

# The layer an include names, or "" when it is not one of ours.
function(layer_of include out)
  string(REGEX MATCH "^[^/]+" first "${include}")
  if(include MATCHES "^kernel/api/")
    set(layer kernel-abi)
  elseif(first STREQUAL "kernel" OR first IN_LIST kernel_parts)
    set(layer kernel)
  elseif(first STREQUAL "cellsim")
    set(layer cellsim)
  elseif(first IN_LIST layers AND include MATCHES "/")
    set(layer ${first})
  else()
    set(layer "")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cc" "${SOURCE_DIR}/${layer}/*.c")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" include "${line}")
      layer_of("${include}" to)
      if(to STREQUAL "" OR to STREQUAL layer)
        continue()
      endif()
      # The kernel's own directories name themselves from inside it only.
      if(layer STREQUAL "kernel" AND include MATCHES "^(common|runtime|dist|link|source|cellctl|dualmode|theory|analysis|terminal|campaign|steady|report|cli)/")
        set(to ${CMAKE_MATCH_1})
      endif()
      if(NOT to IN_LIST allowed_${layer})
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
        string(APPEND faults "  ${rel}: #include \"${include}\" (${layer} may include ${allowed_${layer}})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "check_layers: includes across the layering (cmake/check_layers.cmake lists what each layer may include):\n${faults}")
endif()
