// What a model library's ELF file declares, read from the file's dynamic
// symbol table without loading it, so a refused library's code never runs:
// the release marker it was built against and the process models it
// exports (model_library.cc).
#ifndef CELLSIM_CORE_ELF_SYMBOLS_H
#define CELLSIM_CORE_ELF_SYMBOLS_H

#include <string>
#include <vector>

namespace cellsim {

// The undefined kernel release markers the ELF file at `path` references
// (entries of its dynamic symbol table named
// This_File_Was_Compiled_With_Kernel_Release_N). Empty for a file that is
// not a 64-bit ELF library.
std::vector<std::string> referenced_release_markers(const std::string& path);

// The process models the ELF library at `path` exports, sorted: the names
// it defines together with their _init, _diag, _terminate and _svar entry
// points.
std::vector<std::string> exported_process_models(const std::string& path);

}  // namespace cellsim

#endif
