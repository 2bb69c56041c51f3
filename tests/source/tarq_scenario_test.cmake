# cellsim_scenario_test(<target>): a test program that runs scenarios of the
# TARQ_subnet-scenario1 plug-in through the kernel's C++ API. It links no
# model code itself; the plug-in is built first and loaded at run time.
include_guard(GLOBAL)
function(cellsim_scenario_test target)
  target_link_libraries(${target} PRIVATE cellsim_kernel GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    CELLSIM_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    CELLSIM_SCENARIOS="${PROJECT_SOURCE_DIR}/scenarios"
    CELLSIM_PLUGIN_DIR="${CELLSIM_PLUGIN_DIR}")
  add_dependencies(${target} TARQ_subnet-scenario1)
endfunction()
