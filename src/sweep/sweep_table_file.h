// The table of a sweep on disk. Every finished point is appended at once
// and flushed, so that a sweep that is stopped loses no finished point; at
// the end the table is written again in point order, through a temporary
// file and a rename, so that it is the same whatever the order in which
// points finished.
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
    // stop cut short. Throws std::invalid_argument when the table there was
    // written for another sweep, and std::runtime_error when the file cannot
    // be read or written.
    sweep_table_file(std::string path, const sweep_grid& grid, bool resume);

    // The points that have no row yet, in order.
    std::vector<std::size_t> missing() const;
    // The rows kept from before.
    std::size_t kept() const { return kept_; }
    // The row of a point (with its newline), appended and flushed.
    void add(std::size_t point, const std::string& row);
    // The table in point order. Throws std::runtime_error when it cannot be
    // written; the appended table is then left as it is.
    void finish();

private:
    void write_all(const std::string& path) const;

    std::string path_;
    const sweep_grid& grid_;
    std::map<std::size_t, std::string> rows_;
    std::size_t kept_ = 0;
    std::ofstream out_;
};

} // namespace occlp

#endif
