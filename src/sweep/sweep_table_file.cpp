/*
 * Keeps a sweep's rows in memory, ordered by point, and in a file that grows as points finish.
 * Construction loads the old rows when resuming, rewrites the table and its id, and only then
 * opens the table for appending. Callers solve what missing() lists, pass each row to add(), and
 * end with finish(), which rewrites the file from memory. The grid is held by reference and must
 * outlive the object.
 */
#include "occlp/sweep/sweep_table_file.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "occlp/sweep/sweep_csv.h"

namespace occlp {

namespace {

std::runtime_error cannot(const std::string& what, const std::string& path)
{
    return std::runtime_error("cannot " + what + " " + path);
}

std::string id_path(const std::string& table) { return table + ".id"; }

// A file that is absent or cannot be opened gives an empty line, which matches no id, so a table
// without its id file is not resumed.
std::string read_line(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Writes the text to a temporary file beside `path`, then puts it in place.
void write_in_place(const std::string& path, const std::string& text)
{
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        out << text;
        // Closing flushes what is still buffered, so a full disk shows in the stream's state
        // before the rename replaces the old file.
        out.close();
        if (out) {
            std::error_code error;
            std::filesystem::rename(part, path, error);
            if (!error) return;
        }
    }
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    throw cannot("write", path);
}

} // namespace

std::string fingerprint(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    // The bytes must be unsigned: a negative char would be sign-extended and change the upper bits
    // of the hash as well.
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
    return hex;
}

sweep_table_file::sweep_table_file(std::string path, const sweep_grid& grid, bool resume, const std::string& source)
    : path_(std::move(path)), grid_(grid)
{
    std::error_code error;
    const bool there = std::filesystem::exists(path_, error);
    // A path that cannot be examined is not taken for a missing table, which would be begun afresh
    // over the old one.
    if (error) throw cannot("read", path_);
    if (resume && there) resume_from(source);
    // The rows kept, without a line that a stop cut short, before any is
    // appended; then what they are solved from (a stop in between leaves a
    // table that is not resumed, rather than one resumed by another source).
    put_in_place();
    write_in_place(id_path(path_), "occlp sweep of " + fingerprint(source) + "\n");
    // Opened after the rename; a stream opened earlier could still refer to the file that was
    // replaced.
    out_.open(path_, std::ios::app);
    if (!out_) throw cannot("append to", path_);
}

void sweep_table_file::resume_from(const std::string& source)
{
    const std::string another = path_ + " was written by another sweep: ";
    const std::string remedy = "; move it away, or run without --resume";
    if (read_line(id_path(path_)) != "occlp sweep of " + fingerprint(source))
        throw std::invalid_argument(another + "the problem file or the options have changed since" + remedy);
    std::ifstream old(path_);
    if (!old) throw cannot("read", path_);
    try {
        rows_ = read_sweep_rows(old, grid_);
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(another + error.what() + remedy);
    }
    // A read error also ends the reading early. Unnoticed, it would make the remaining rows look
    // missing, and the rewrite would drop them.
    if (old.bad()) throw cannot("read", path_);
    kept_ = rows_.size();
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
    // Stored before the append, so memory holds the row even if the write fails. A point added
    // twice keeps its last row here, while the file holds both lines until finish().
    rows_[point] = row;
    out_ << row << std::flush;
    if (!out_) throw cannot("append to", path_);
}

void sweep_table_file::finish()
{
    // The appended file is closed first because the rename puts another in its place.
    out_.close();
    put_in_place();
}

void sweep_table_file::put_in_place() const
{
    std::string text = sweep_csv_header(grid_);
    for (const auto& row : rows_) text += row.second;
    write_in_place(path_, text);
}

} // namespace occlp
