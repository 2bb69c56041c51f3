// The distribution operations of TARQ_subnet-scenario1, opened as
// `cellsim dist` opens them (ModelLibrary), for the harnesses that load
// distribution texts.
#ifndef CELLSIM_FUZZ_DIST_API_H
#define CELLSIM_FUZZ_DIST_API_H

#include "cellsim/model_library.h"

struct DistHandle;  // the library's own type, only passed back to it

namespace cellsim_fuzz {

struct DistApi {
    DistHandle* (*load)(const char*);
    double (*outcome)(DistHandle*);
    double (*mean)(DistHandle*);
    double (*variance)(DistHandle*);
};

inline const DistApi& dist_api() {
    static const DistApi a = [] {
        const cellsim::ModelLibrary& lib = cellsim::ModelLibrary::open("TARQ_subnet-scenario1",
                                                                       cellsim::plugin_search_path());
        return DistApi{lib.entry<DistHandle* (*)(const char*)>("oms_dist_load_from_string"),
                       lib.entry<double (*)(DistHandle*)>("oms_dist_outcome"),
                       lib.entry<double (*)(DistHandle*)>("oms_dist_mean_compute"),
                       lib.entry<double (*)(DistHandle*)>("oms_dist_variance_compute")};
    }();
    return a;
}

}  // namespace cellsim_fuzz

#endif
