/*
 * Reads a TOML text into typed values and refuses what does not fit, with a file_error that names
 * the file and, where known, the line and column. Text enters by from_file, which ends in
 * from_text; the getters then take nodes of the parsed tree and pass every refusal to the two fail
 * overloads. These throw and do not return, and the getters rely on that: the code after a failed
 * check uses the value as good. Numbers can be had as the nearest double or as the decimal text in
 * the file, which intervals are built from. Formulas are parsed, then searched for constants and
 * variables that cannot be used.
 */
#include "toml_reading.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "messages.h"
#include "power_readings.h"

namespace occlp {

namespace {

// In bytes, 1048576. A file of exactly this size is still taken, since both checks compare with >.
constexpr std::uintmax_t largest_file = 1 << 20;

// For messages only: a stream's default precision keeps six significant digits, so 1234567 shows
// as 1.23457e+06.
std::string shown(double x)
{
    std::ostringstream text;
    text << x;
    return text.str();
}

std::string without_white_space(std::string text)
{
    // The cast matters: isspace is undefined for a negative char, which a byte of UTF-8 can be.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
               text.end());
    return text;
}

} // namespace

// A file_error is also a std::invalid_argument, so where both are caught its handler must stand
// first, as read_plan does.
file_error::file_error(const std::string& message) : std::invalid_argument(one_line(message)) {}

toml_reader toml_reader::from_file(const std::string& path)
{
    // With an error code these calls do not throw the library's own exception, so a failure
    // reaches the caller as a file_error.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw file_error(path + ": no such file");
    if (std::filesystem::is_directory(status)) throw file_error(path + ": is a directory, not a file");
    // A device or a pipe could be endless.
    if (!std::filesystem::is_regular_file(status)) throw file_error(path + ": is not a regular file");
    // Asked before reading, so that a huge file is not loaded just to be refused.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > largest_file) throw file_error(path + ": larger than 1 MiB, which no problem file needs");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw file_error(path + ": cannot be read (" + std::strerror(errno) + ")");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw file_error(path + ": cannot be read");
    // Checked again on what was read: the size may not have been known above, or the file may have
    // grown since.
    if (text.size() > largest_file) throw file_error(path + ": larger than 1 MiB, which no problem file needs");
    return from_text(text, path);
}

toml_reader toml_reader::from_text(std::string_view text, const std::string& source_name)
{
    try {
        // The reader gets the text besides the parsed tree because number_text goes back to the
        // digits, which the tree does not keep.
        return toml_reader(toml::parse(text, source_name), source_name, text);
    } catch (const toml::parse_error& error) {
        const toml::source_position at = error.source().begin;
        throw file_error(source_name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                         ": not TOML: " + std::string(error.description()));
    }
}

void toml_reader::fail(const toml::node& where, const std::string& what) const
{
    const toml::source_position at = where.source().begin;
    if (at.line == 0) fail(what);
    throw file_error(source_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + what);
}

void toml_reader::fail(const std::string& what) const { throw file_error(source_ + ": " + what); }

// Stops at the first unknown key in the table's own order, which need not be the file's. An empty
// table_name stands for the top level and leaves out the "in [...]" part.
void toml_reader::refuse_unknown_keys(const toml::table& table, const std::vector<std::string>& known,
                                      const std::string& table_name) const
{
    for (const auto& [key, value] : table) {
        if (std::find(known.begin(), known.end(), key.str()) != known.end()) continue;
        std::string list;
        for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
        fail(value, "unknown key \"" + std::string(key.str()) + "\"" +
                        (table_name.empty() ? "" : " in [" + table_name + "]") + " (known: " + list + ")");
    }
}

// The reference points into the parsed tree, so it must not outlive it.
const toml::node& toml_reader::required(const toml::table& table, std::string_view key,
                                        const std::string& table_name) const
{
    const toml::node* value = table.get(key);
    if (!value) {
        const std::string what = "the key \"" + std::string(key) + "\" is missing" +
                                 (table_name.empty() ? "" : " in [" + table_name + "]");
        // At the top level there is no table header to point at, so only the file is named. This
        // call throws, and the next is for named tables alone.
        if (table_name.empty()) fail(what);
        fail(table, what);
    }
    return *value;
}

const toml::table& toml_reader::table(const toml::table& parent, std::string_view key,
                                      const std::string& table_name) const
{
    const toml::node& value = required(parent, key, table_name);
    if (!value.is_table()) fail(value, "\"" + std::string(key) + "\" must be a table");
    return *value.as_table();
}

// A missing key gives null and is no error; a key that is there with another type is refused, not
// treated as missing.
const toml::table* toml_reader::optional_table(const toml::table& parent, std::string_view key) const
{
    const toml::node* value = parent.get(key);
    if (value && !value->is_table()) fail(*value, "\"" + std::string(key) + "\" must be a table");
    return value ? value->as_table() : nullptr;
}

// Takes integers and floats alike. An integer beyond 2^53 may be rounded: 9007199254740993 becomes
// 9007199254740992. Where the exact value counts, use number_text.
double toml_reader::number(const toml::node& node, const std::string& what) const
{
    double value = 0.0;
    if (const auto* integer = node.as_integer())
        value = static_cast<double>(integer->get());
    else if (const auto* floating = node.as_floating_point())
        value = floating->get();
    else
        fail(node, what + " must be a number");
    // TOML itself allows inf and nan as floats, so the parser lets them through and they are
    // stopped here.
    if (!std::isfinite(value)) fail(node, what + " must be a finite number, not " + shown(value));
    return value;
}

namespace {

// The text at a position of the file (line and column count from 1, the
// column in code points, as the TOML parser counts them).
std::string_view text_from(std::string_view text, const toml::source_position& at)
{
    // Lines are skipped by their newlines; a position past the last line gives an empty text,
    // which number_text then refuses.
    std::size_t offset = 0;
    for (toml::source_index line = 1; line < at.line; ++line) {
        const std::size_t end = text.find('\n', offset);
        if (end == std::string_view::npos) return {};
        offset = end + 1;
    }
    for (toml::source_index column = 1; column < at.column && offset < text.size(); ++column) {
        // One column is one code point: step over its first byte, then over the continuation bytes
        // 10xxxxxx. In the line "é" = 1, quotes included, the 1 is at column 7, so six steps pass
        // seven bytes.
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    }
    return text.substr(offset);
}

} // namespace

// Gives the decimal as written, so 0.1 stays "0.1" and is not yet rounded to a double. Calling
// number first refuses other types, inf and nan.
std::string toml_reader::number_text(const toml::node& node, const std::string& what) const
{
    const double value = number(node, what);
    // An integer is exact in the tree, so its text is made anew; this also turns 0x10 into "16"
    // and 1_000 into "1000".
    if (const auto* integer = node.as_integer()) return std::to_string(integer->get());
    // A TOML float: digits, a sign, a point, an exponent and underscores
    // between digits, which strtod does not read.
    const std::string_view from = text_from(text_, node.source().begin);
    // The text runs on to the end of the file, so the loop stops at the first character no float
    // holds: from "1_000.5, 2]" it keeps "1000.5".
    std::string digits;
    for (const char c : from) {
        if (c == '_') continue;
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            break;
        digits += c;
    }
    // The text must be the number the parser read, or it is not its text.
    const decimal_enclosure read = enclosure_of_decimal(digits.c_str());
    // The parser's double must lie within the enclosure of the digits, ends included. Empty digits
    // are refused whatever enclosure they gave.
    if (digits.empty() || !(read.below <= value && value <= read.above))
        fail(node, what + ": its digits cannot be read from the file");
    return digits;
}

// Both limits are included. A float is refused even where its value is whole, such as 3.0.
long toml_reader::whole(const toml::node& node, const std::string& what, long lowest, long highest) const
{
    const auto* integer = node.as_integer();
    if (!integer) fail(node, what + " must be a whole number");
    const std::int64_t value = integer->get();
    // Compared as 64 bits, before the cast to long, which may be narrower on some platforms and
    // would then change the value.
    if (value < lowest || value > highest)
        fail(node, what + " must be from " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not " +
                       std::to_string(value));
    return static_cast<long>(value);
}

std::string toml_reader::text(const toml::node& node, const std::string& what) const
{
    const auto* string = node.as_string();
    if (!string) fail(node, what + " must be a string");
    return string->get();
}

// The match is exact, case included. No return follows the last fail, because it throws.
std::string toml_reader::word(const toml::node& node, const std::string& what,
                              std::initializer_list<std::string_view> words) const
{
    const std::string value = text(node, what);
    if (std::find(words.begin(), words.end(), value) != words.end()) return value;
    std::string list;
    // For the words a and b the list reads "a" or "b", each in its quotes.
    for (const std::string_view w : words) list += (list.empty() ? "\"" : " or \"") + std::string(w) + "\"";
    fail(node, what + " must be " + list + ", not \"" + value + "\"");
}

decimal_interval toml_reader::bounds(const toml::node& node, const std::string& what) const
{
    const auto* pair = node.as_array();
    if (!pair || pair->size() != 2) fail(node, what + " must be [lower, upper]");
    const std::string lower = number_text(*pair->get(0), what + "'s lower end"),
                      upper = number_text(*pair->get(1), what + "'s upper end");
    // The doubles serve only to compare the ends and to show them; the interval is made from the
    // decimal texts. Equal ends pass, so [0.5, 0.5] is a single point.
    const double nearest_lower = number(*pair->get(0), what), nearest_upper = number(*pair->get(1), what);
    if (nearest_lower > nearest_upper)
        fail(node, what + ": the lower end " + shown(nearest_lower) + " is above the upper end " + shown(nearest_upper));
    return decimal_interval::of_decimals(lower.c_str(), upper.c_str());
}

decimal_interval toml_reader::point_or_bounds(const toml::node& node, const std::string& what) const
{
    if (node.is_array()) return bounds(node, what);
    if (!node.is_number()) fail(node, what + " must be a number or [lower, upper]");
    const std::string text = number_text(node, what);
    // One decimal serves as both ends, so that the interval is built from the number as written
    // and not from its nearest double.
    return decimal_interval::of_decimals(text.c_str(), text.c_str());
}

std::string toml_reader::file_name(const toml::node& node, const std::string& what) const
{
    const std::string value = text(node, what);
    // With neither dot nor slash allowed, the name cannot hold a folder or an extension of its
    // own. The length counts bytes.
    const bool safe = !value.empty() && value.size() <= 64 && std::all_of(value.begin(), value.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
    if (!safe)
        fail(node, what + " names the output files: 1 to 64 letters, digits, \"_\" or \"-\", not \"" + value + "\"");
    return value;
}

expression toml_reader::formula(const toml::node& node, const std::string& what,
                                const std::vector<std::string>& allowed, const std::string& allowed_text) const
{
    return formula_in(node, text(node, what), what, allowed, allowed_text);
}

// The node only gives the place for messages; the formula comes from source, which need not be the
// node's whole string. The checks run in order, and the first that fails is the one reported.
expression toml_reader::formula_in(const toml::node& node, const std::string& source, const std::string& what,
                                   const std::vector<std::string>& allowed, const std::string& allowed_text) const
{
    expression e;
    try {
        e = expression::parsed(source);
    } catch (const syntax_error& error) {
        fail(node, what + " \"" + source + "\": " + error.reason() +
                       (error.column() > 0 ? " at character " + std::to_string(error.column()) : std::string()));
    }
    if (const auto surprise = surprising_power(source)) fail(node, what + " \"" + source + "\": " + *surprise);
    for (const Node& n : e.arbre) {
        if (n.type == 'p') fail(node, what + " \"" + source + "\" is an operator, not an expression");
        // Catches a constant that overflowed, such as 1e999, before it enters a computation as
        // infinity.
        if (n.type == 'r' && !std::isfinite(n.valeur))
            fail(node, what + " \"" + source + "\" holds a constant too large for a double");
        // Below the normal doubles a constant keeps few digits, or none.
        if (n.type == 'r' && n.inexact && std::fabs(n.valeur) < DBL_MIN)
            fail(node, what + " \"" + source + "\" holds a constant too small for a double");
        // A variable must be in the caller's list; allowed_text is that list in words, used only
        // to end the message.
        if (n.type == 'V' && std::find(allowed.begin(), allowed.end(), n.nom) == allowed.end())
            fail(node, what + " reads \"" + n.nom + "\", which is not " + allowed_text);
    }
    // Set last, so that the messages above quote the formula as it was typed; "x + 1" is kept as
    // "x+1".
    e.chaine = without_white_space(source);
    return e;
}

std::vector<std::string> toml_reader::keys_in_file_order(const toml::table& table)
{
    std::vector<std::pair<toml::source_position, std::string>> keys;
    for (const auto& [key, value] : table) keys.emplace_back(key.source().begin, std::string(key.str()));
    // Stable, so keys with equal positions keep the table's order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return a.first.line != b.first.line ? a.first.line < b.first.line : a.first.column < b.first.column;
    });
    std::vector<std::string> names;
    for (auto& key : keys) names.push_back(std::move(key.second));
    return names;
}

void toml_reader::check_variable_name(const toml::node& where, const std::string& name, const std::string& what) const
{
    // The expressions' own scanner decides what a variable name is.
    bool variable = false;
    try {
        const expression e = expression::parsed(name);
        // Comparing the name as well refuses a text that parses to one variable but is not spelled
        // as it, for instance with a space in front; "x+1" fails on the number of nodes. A syntax
        // error leaves variable false and ends in the same message.
        variable = e.arbre.size() == 1 && e.arbre[0].type == 'V' && e.arbre[0].nom == name;
    } catch (const syntax_error&) {
    }
    if (!variable)
        fail(where, what + " \"" + name + "\" is not a variable name (a letter, then letters or digits, and no "
                                          "function's name)");
    if (name == "t") fail(where, what + " cannot be named \"t\", which is time");
}

} // namespace occlp
