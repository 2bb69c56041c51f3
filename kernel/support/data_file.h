// prim_prg_gdf_read: a model data file as a list of text entries.
#ifndef CELLSIM_KERNEL_SUPPORT_DATA_FILE_H
#define CELLSIM_KERNEL_SUPPORT_DATA_FILE_H

#include <optional>
#include <string>
#include <vector>

namespace cellsim::support {

// The entries (see data_entries) of the file `name` found by
// find_model_file in the run's model directories; nothing when no such
// file can be read.
std::optional<std::vector<std::string>> read_data_file(const std::string& name);

}  // namespace cellsim::support

#endif
