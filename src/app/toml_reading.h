// Reading the TOML files of problems and integrations: every value checked
// for its kind and range, every fault reported as one line that names the
// file, and the line and column where there is one.
#ifndef OCCLP_TOML_READING_H
#define OCCLP_TOML_READING_H

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "occlp/expression/expression.h"
#include "occlp/interval/decimal_bounds.h"
#include "occlp/interval/interval.h"

namespace occlp {

// Bad input in a file: "FILE:LINE:COLUMN: what" or "FILE: what", always one
// line: control characters that the file's text brings into the message are
// written as escapes (\n, \x01).
class file_error : public std::invalid_argument {
public:
    explicit file_error(const std::string& message);
};

class toml_reader {
public:
    // The file, read whole: missing, unreadable, too large (over 1 MiB) or not
    // TOML throws file_error.
    static toml_reader from_file(const std::string& path);
    // The text as if read from a file of that name.
    static toml_reader from_text(std::string_view text, const std::string& source_name);

    const toml::table& root() const { return root_; }
    const std::string& source_name() const { return source_; }

    [[noreturn]] void fail(const toml::node& where, const std::string& what) const;
    [[noreturn]] void fail(const std::string& what) const;

    // Refuses a key of the table that is not among `known`; `table_name` says
    // which table (empty for the top level).
    void refuse_unknown_keys(const toml::table& table, std::initializer_list<std::string_view> known,
                             const std::string& table_name) const
    {
        refuse_unknown_keys(table, std::vector<std::string>(known.begin(), known.end()), table_name);
    }
    void refuse_unknown_keys(const toml::table& table, const std::vector<std::string>& known,
                             const std::string& table_name) const;
    // The value of a key that must be there.
    const toml::node& required(const toml::table& table, std::string_view key, const std::string& table_name) const;
    // A sub-table, required or not.
    const toml::table& table(const toml::table& parent, std::string_view key, const std::string& table_name) const;
    const toml::table* optional_table(const toml::table& parent, std::string_view key) const;

    // A finite number (an integer is taken as the double nearest to it).
    double number(const toml::node& node, const std::string& what) const;
    // The number as the file writes it, a decimal or an integer, exactly:
    // its text, which reads as that number wherever a formula or a
    // decimal_interval reads it.
    std::string number_text(const toml::node& node, const std::string& what) const;
    // A whole number in [lowest, highest].
    long whole(const toml::node& node, const std::string& what, long lowest, long highest) const;
    std::string text(const toml::node& node, const std::string& what) const;
    // One of the words.
    std::string word(const toml::node& node, const std::string& what,
                     std::initializer_list<std::string_view> words) const;
    // [lo, hi] of two finite numbers with lo <= hi, as the file writes
    // them: the doubles around and inside.
    decimal_interval bounds(const toml::node& node, const std::string& what) const;
    // A number (a point) or [lo, hi].
    decimal_interval point_or_bounds(const toml::node& node, const std::string& what) const;
    // A name that files are named after: letters, digits, "_" and "-", at
    // most 64, so that it can never leave output/.
    std::string file_name(const toml::node& node, const std::string& what) const;
    // An expression in a string, parsed quietly; its variables must be among
    // `allowed`, which `allowed_text` names for the message ("the state x or
    // the time t"). Its text keeps no white space, which the scanner would
    // copy to standard output when the expression is combined with others.
    expression formula(const toml::node& node, const std::string& what, const std::vector<std::string>& allowed,
                       const std::string& allowed_text) const;
    // The same for a part of the node's string (a side of an inequality).
    expression formula_in(const toml::node& node, const std::string& source, const std::string& what,
                          const std::vector<std::string>& allowed, const std::string& allowed_text) const;

    // The keys of a table in the order the file gives them.
    static std::vector<std::string> keys_in_file_order(const toml::table& table);
    // A variable name: as the expressions spell them, and none of their
    // function names; "t" is time.
    void check_variable_name(const toml::node& where, const std::string& name, const std::string& what) const;

private:
    toml_reader(toml::table root, std::string source, std::string_view text)
        : root_(std::move(root)), source_(std::move(source)), text_(text)
    {
    }
    toml::table root_;
    std::string source_;
    std::string text_; // the file, for the digits of its numbers
};

} // namespace occlp

#endif
