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
    int version = 0;  // the schema version of the file's layout (a read-only file is not upgraded)
};

}  // namespace cellsim

#endif
