// The scenario a run is a replication of. Two runs are replications of one
// experiment when their recorded scenario texts (after --set, a campaign's
// values and the expressions) are equal but for the seed and the derived
// metrics, which are computed anew when read, and the data files they read
// have the same contents. `run` refuses to add a run of
// another scenario to a file, and the readers never average runs whose
// identities differ.
#ifndef CELLSIM_CAMPAIGN_SCENARIO_IDENTITY_H
#define CELLSIM_CAMPAIGN_SCENARIO_IDENTITY_H

#include <string>
#include <utility>
#include <vector>

#include "campaign/campaign_db.h"

namespace cellsim::campaign {

// A scenario text (scenario_text(), the runAttr "scenario") less its seed
// line and its "metric ..." lines.
std::string replication_identity(const std::string& scenario_text);

// Of a stored run, from its runAttr "scenario" and its data files' hashes
// (as replication_identity(text) + data_file_identity() of the run's
// scenario); "" for a run that carries none (made by a cellsim that did not
// record it).
std::string replication_identity(const StoredRun& run);

// The "key = value" lines of a scenario text or identity as pairs, in order
// (a line without " = " has an empty value).
std::vector<std::pair<std::string, std::string>> identity_entries(const std::string& text);

// A value of an identity entry as a parameter's value reads: a quoted
// string without its quotes and escapes, anything else as it is.
std::string entry_value_text(const std::string& value);

}  // namespace cellsim::campaign

#endif
