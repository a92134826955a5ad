#include "occlp/sweep/sweep_table_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "occlp/sweep/sweep_csv.h"

namespace occlp {

namespace {

std::runtime_error cannot(const std::string& what, const std::string& path)
{
    return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

} // namespace

sweep_table_file::sweep_table_file(std::string path, const sweep_grid& grid, bool resume)
    : path_(std::move(path)), grid_(grid)
{
    if (resume) {
        std::ifstream old(path_);
        if (old) {
            try {
                rows_ = read_sweep_rows(old, grid_);
            } catch (const std::invalid_argument& error) {
                throw std::invalid_argument(path_ + " was written by another sweep: " + error.what() +
                                            "; move it away, or run without --resume");
            }
            if (old.bad()) throw cannot("read", path_);
            kept_ = rows_.size();
        }
    }
    // The rows kept, without a line that a stop cut short, before any is
    // appended: written aside, then put in place.
    const std::string fresh = path_ + ".part";
    write_all(fresh);
    if (std::rename(fresh.c_str(), path_.c_str()) != 0) throw cannot("write", path_);
    out_.open(path_, std::ios::app);
    if (!out_) throw cannot("append to", path_);
}

std::vector<std::size_t> sweep_table_file::missing() const
{
    std::vector<std::size_t> points;
    for (std::size_t point = 0; point < grid_.size(); ++point)
        if (!rows_.count(point)) points.push_back(point);
    return points;
}

void sweep_table_file::add(std::size_t point, const std::string& row)
{
    rows_[point] = row;
    out_ << row << std::flush;
}

void sweep_table_file::finish()
{
    out_.close();
    const std::string ordered = path_ + ".part";
    write_all(ordered);
    if (std::rename(ordered.c_str(), path_.c_str()) != 0) throw cannot("write", path_);
}

void sweep_table_file::write_all(const std::string& path) const
{
    std::ofstream out(path, std::ios::trunc);
    out << sweep_csv_header(grid_);
    for (const auto& row : rows_) out << row.second;
    out.close();
    if (!out) throw cannot("write", path);
}

} // namespace occlp
