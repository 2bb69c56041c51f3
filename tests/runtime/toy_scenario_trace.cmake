# cmake -DCELLSIM=<cellsim> -DSCENARIO=<toy.toml> -DWORK=<dir> -P toy_scenario_trace.cmake
#
# Runs the toy model inside a scenario with `cellsim run --trace`, tracing
# only net.a so that net.b is a restricted process, and compares the trace
# lines (module and text; the time and the kernel's layout aside).
cmake_policy(SET CMP0007 NEW)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(
  COMMAND "${CELLSIM}" run "${SCENARIO}" --trace --trace-file trace.txt --trace-module net.a
          --out toy.db --console none --quiet
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cellsim run failed with status ${rc}:\n${err}")
endif()

file(STRINGS "${WORK}/trace.txt" raw)
set(got "")
foreach(line IN LISTS raw)
  if(line MATCHES "^ *[0-9.]+ (net\\.[ab]) . (.*)$")
    list(APPEND got "${CMAKE_MATCH_1}: ${CMAKE_MATCH_2}")
  endif()
endforeach()

set(want
  "net.a: invoking process (\"toy\")"
  "net.a: state (init): enter executives"
  "net.a: state (init): exit executives"
  "net.a: transition from state (init) to state (idle)"
  "net.a: condition: \"default\""
  "net.a: state (idle): enter executives"
  "net.a: returning from process (\"toy\")"
  "net.b: invoking process (\"toy\")"
  "net.b: <restricted process; tracing inhibited>"
  "net.b: transition from state (init) to state (idle)"
  "net.b: condition: \"default\""
  "net.b: returning from process (\"toy\")"
  "net.a: invoking process (\"toy\")"
  "net.a: state (idle): exit executives"
  "net.a: transition from state (idle) to state (idle)"
  "net.a: condition: \"default\""
  "net.a: state (idle): enter executives"
  "net.a: returning from process (\"toy\")"
  "net.b: invoking process (\"toy\")"
  "net.b: <restricted process; tracing inhibited>"
  "net.b: transition from state (idle) to state (idle)"
  "net.b: condition: \"default\""
  "net.b: returning from process (\"toy\")")
if(NOT got STREQUAL want)
  string(REPLACE ";" "\n  " got_text "${got}")
  string(REPLACE ";" "\n  " want_text "${want}")
  message(FATAL_ERROR "trace lines differ\ngot:\n  ${got_text}\nwant:\n  ${want_text}")
endif()
