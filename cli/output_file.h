// Where a subcommand's results database goes: by default under results/
// in the current directory, named after the scenario; its directory is
// created before anything runs, so a bad --out costs no run.
//
// Outputs (pages, exports, the console) are written only to regular files
// or new paths: a symbolic link, a directory, a FIFO, a device or a socket
// at the path is refused before any work, so that no output replaces or
// writes through what is there; "-" is standard output where a command
// says so.
#ifndef CELLSIM_CLI_OUTPUT_FILE_H
#define CELLSIM_CLI_OUTPUT_FILE_H

#include <fstream>
#include <ostream>
#include <string>

namespace cellsim::cli {

// "results/<scenario stem><suffix>", e.g. suffix "-seed1.db".
std::string default_output(const std::string& scenario_path, const std::string& suffix);

// Creates the directory of `out` if needed; throws UsageError naming
// --out when it cannot.
void create_output_dir(const std::string& out);

// Throws UsageError naming `option` and what is at `path` unless it is a
// regular file or nothing (or "-").
void check_output_path(const std::string& path, const std::string& option);

// A directory that outputs go into (report --figures): an existing
// directory (not a symbolic link to one) or a new path, which is created
// with its parents. Throws UsageError naming `option` otherwise.
void make_output_dir(const std::string& path, const std::string& option);

// The same for a results database, which may be reached through a
// symbolic link: what the link leads to must be a regular file or nothing.
void check_database_path(const std::string& path, const std::string& option);

// A file written whole, then put in place: written to a new temporary file
// beside it and renamed over it on commit, so a reader never sees half of
// it and nothing is left when writing fails. A file with other hard links
// is written in place instead, so that every link shows the new content.
// "-" writes to standard output.
class OutputFile {
public:
    // Checks the path (check_output_path) and opens the file to write.
    OutputFile(const std::string& path, const std::string& option);
    ~OutputFile();  // without commit: the temporary file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream();
    // Flushes and puts the file in place; throws std::runtime_error naming
    // the file when it could not be written whole.
    void commit();

private:
    std::string path_;
    std::string tmp_;  // empty: written in place (or standard output)
    std::ofstream file_;
    bool to_stdout_ = false;
};

// An OutputFile of `content`, committed.
void write_output_file(const std::string& path, const std::string& content, const std::string& option);

}  // namespace cellsim::cli

namespace cellsim::cli {

// `path` when nothing is there, else the first free "<stem>-<n><ext>"
// (n = 2, 3, ...) beside it whose campaign directory is free too.
std::string fresh_file_beside(const std::string& path);

}  // namespace cellsim::cli

#endif
