# Writes OUT (a header defining CELLSIM_SOURCE_REVISION) from the git
# revision of SOURCE_DIR: `git describe --always --dirty` when the source is
# a git checkout, "unknown" otherwise. Run at every build; the file is
# rewritten only when the revision changed, so an unchanged tree rebuilds
# nothing.
set(revision "unknown")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND NOT out STREQUAL "")
    set(revision "${out}")
  endif()
endif()
set(text "#define CELLSIM_SOURCE_REVISION \"${revision}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE "${OUT}" "${text}")
endif()
