// Opening a results file for reading only, wherever it lies. A file a
// writer closed cleanly is in rollback-journal mode and opens as it is. A
// file still in WAL mode (a writer at work, or killed, or an earlier
// release's file) is read through its -wal and -shm files, which SQLite
// creates beside it if need be; where the directory cannot be written:
//   - with no -wal (or an empty one) and no -shm beside it, every committed
//     run is in the file itself and no writer is connected (a connected
//     writer keeps both), so it is read as an immutable file (a writer of
//     another user who starts on it during that read is not seen);
//   - otherwise the error says which file holds what cannot be read here.
// A file whose writer was killed in the middle of a write (its -journal
// left beside it) is first restored to its last whole state where it can
// be written, as any writer would; elsewhere the error says what is left.
#ifndef CELLSIM_RESULTS_READ_ONLY_OPEN_H
#define CELLSIM_RESULTS_READ_ONLY_OPEN_H

#include <string>

#include <sqlite3.h>

namespace cellsim::results_detail {

// An open read-only connection whose first read has succeeded. Throws
// std::runtime_error naming the path and what is wrong.
sqlite3* open_read_only(const std::string& path);

// "file:" URI of a path, every byte outside [A-Za-z0-9/._~-] escaped as %XX,
// so that no '?', '#' or '%' of a file name is taken as part of the URI.
std::string file_uri(const std::string& path);

}  // namespace cellsim::results_detail

#endif
