// ResultsDb's state, shared by its writer and reader files.
#ifndef CELLSIM_RESULTS_DB_IMPL_H
#define CELLSIM_RESULTS_DB_IMPL_H

#include <string>

#include <sqlite3.h>

#include "cellsim/results_db.h"

namespace cellsim {

struct ResultsDb::Impl {
    std::string path;
    sqlite3* db = nullptr;
};

}  // namespace cellsim

#endif
