// The data files a scenario's models read, for a run's identity and
// provenance: a results record that does not name them cannot tell two
// experiments apart when only a data file changed between them.
#ifndef CELLSIM_CAMPAIGN_DATA_FILES_H
#define CELLSIM_CAMPAIGN_DATA_FILES_H

#include <string>
#include <utility>
#include <vector>

#include "cellsim/scenario.h"

namespace cellsim::campaign {

struct DataFile {
    std::string name;                  // as the scenario writes it ("gaps.txt")
    std::string path;                  // where a run finds it; "" when nowhere
    std::string sha256;                // of its bytes; "" when it is not found or cannot be read
    std::vector<std::string> used_at;  // the attributes naming it ("net.source.Call Interarrival Time")
};

// The file a distribution text names when it is in the scripted form
// ("scripted gaps.txt", split as the models split it), found where the
// models' data-file reads find it (find_model_file over `model_dirs`, then
// the current directory); false for any other text.
bool data_file_of(const std::string& text, const std::vector<std::string>& model_dirs, DataFile& out);

// The files the module attributes of `sc` name (data_file_of over the
// scenario's model directories). Each name once, in name order.
std::vector<DataFile> scenario_data_files(const Scenario& sc);

// runAttr entries of a run's data files: "data file <name>" (its path) and
// "data file hash <name>" (its SHA-256, or "not found").
std::vector<std::pair<std::string, std::string>> data_file_attrs(const std::vector<DataFile>& files);

// Lines of a campaign's scenario identity: "data file <name> = <SHA-256>".
std::string data_file_identity(const std::vector<DataFile>& files);

}  // namespace cellsim::campaign

#endif
