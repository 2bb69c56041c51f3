// A run's provenance as its record keeps it (runAttr): the scenario as run
// and its hash, cellsim's version and source revision, the model
// libraries' files and their hashes, the data files the models read and
// their hashes.
#ifndef CELLSIM_CAMPAIGN_PROVENANCE_H
#define CELLSIM_CAMPAIGN_PROVENANCE_H

#include <string>
#include <utility>
#include <vector>

#include "campaign/campaign_db.h"

namespace cellsim::campaign {

// Whether a runAttr name is part of the provenance.
bool is_provenance_attr(const std::string& name);

// The run's provenance entries, in the order stored.
std::vector<std::pair<std::string, std::string>> provenance_of(const StoredRun& r);

}  // namespace cellsim::campaign

#endif
