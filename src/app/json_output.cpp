/*
 * Builds one JSON object as text, piece by piece. Each add turns its value into JSON and ends in
 * add_raw, which appends the member to members_; the braces come only in text(), so more can be
 * added after a call to it.
 */
#include "json_output.h"

#include <cmath>
#include <cstdio>

namespace occlp {

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            // The cast keeps UTF-8 bytes from 0x80 up out of this branch: as a signed char they
            // are negative and would pass for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c; // UTF-8 passes as it is
            }
        }
    }
    return out + '"';
}

std::string json_number(double value)
{
    if (!std::isfinite(value)) return "null";
    // Enough for the longest result, 24 characters as in -1.7976931348623157e+308.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Only the key is escaped here, so json must already be valid JSON. A key added twice is written
// twice.
json_object& json_object::add_raw(const std::string& key, const std::string& json)
{
    if (!members_.empty()) members_ += ", ";
    members_ += json_string(key) + ": " + json;
    return *this;
}

json_object& json_object::add(const std::string& key, const std::string& text) { return add_raw(key, json_string(text)); }
// Without this overload a string literal would convert to bool and print as true.
json_object& json_object::add(const std::string& key, const char* text) { return add(key, std::string(text)); }
json_object& json_object::add(const std::string& key, double value) { return add_raw(key, json_number(value)); }
json_object& json_object::add(const std::string& key, int value) { return add_raw(key, std::to_string(value)); }
json_object& json_object::add(const std::string& key, bool value) { return add_raw(key, value ? "true" : "false"); }
json_object& json_object::add_null(const std::string& key) { return add_raw(key, "null"); }

json_object& json_object::add(const std::string& key, const std::optional<double>& value)
{
    return value ? add(key, *value) : add_null(key);
}

// An empty vector gives [].
json_object& json_object::add(const std::string& key, const std::vector<std::string>& texts)
{
    std::string list = "[";
    for (std::size_t k = 0; k < texts.size(); ++k) list += (k ? ", " : "") + json_string(texts[k]);
    return add_raw(key, list + "]");
}

std::string json_object::text() const { return "{" + members_ + "}"; }

} // namespace occlp
