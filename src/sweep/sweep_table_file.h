// The table of a sweep on disk. Every finished point is appended at once
// and flushed, so that a sweep that is stopped loses no finished point; at
// the end the table is written again in point order, through a temporary
// file and a rename, so that it is the same whatever the order in which
// points finished.
//
// Beside it, "TABLE.id" names what its rows were solved from (the problem
// and the options, not the sweep's keys): a table is resumed only by the
// same, so that rows of another problem never mix in. A sweep of more
// values that holds the old ones resumes with the rows it has.
#ifndef OCCLP_SWEEP_TABLE_FILE_H
#define OCCLP_SWEEP_TABLE_FILE_H

#include <cstddef>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "occlp/sweep/sweep_grid.h"

namespace occlp {

class sweep_table_file {
public:
    // A new table with its header, or, resuming, the whole rows of the table
    // at `path` (a missing one is begun afresh) written again without what a
    // stop cut short. `source` names what the rows are solved from. Throws
    // std::invalid_argument when the table there is another sweep's (another
    // source, a header or row of another grid), and std::runtime_error when
    // a file cannot be read or written.
    sweep_table_file(std::string path, const sweep_grid& grid, bool resume, const std::string& source);

    // The points that have no row yet, in order.
    std::vector<std::size_t> missing() const;
    // The rows kept from before.
    std::size_t kept() const { return kept_; }
    // The row of a point (with its newline), appended and flushed; throws
    // std::runtime_error when it cannot be written.
    void add(std::size_t point, const std::string& row);
    // The table in point order. Throws std::runtime_error when it cannot be
    // written; the appended table is then left as it is.
    void finish();

private:
    void resume_from(const std::string& source);
    void put_in_place() const;

    std::string path_;
    const sweep_grid& grid_;
    std::map<std::size_t, std::string> rows_;
    std::size_t kept_ = 0;
    std::ofstream out_;
};

// A short fingerprint of a text (64-bit FNV-1a, in hexadecimal).
std::string fingerprint(const std::string& text);

} // namespace occlp

#endif
