// JSON as `occlp solve --json` prints it: one object, its keys in the
// order written. Strings are escaped (quotes, backslashes, control
// characters, as \uXXXX where JSON has no shorter escape); numbers have 17
// significant digits, so that they read back as the same doubles, and a
// number that is not finite, which JSON cannot write, is null, as a value
// that is absent is.
#ifndef OCCLP_JSON_OUTPUT_H
#define OCCLP_JSON_OUTPUT_H

#include <optional>
#include <string>
#include <vector>

namespace occlp {

std::string json_string(const std::string& text);
std::string json_number(double value);

class json_object {
public:
    json_object& add(const std::string& key, const std::string& text);
    json_object& add(const std::string& key, const char* text);
    json_object& add(const std::string& key, double value);
    json_object& add(const std::string& key, int value);
    json_object& add(const std::string& key, bool value);
    json_object& add(const std::string& key, const std::optional<double>& value);
    json_object& add(const std::string& key, const std::vector<std::string>& texts);
    json_object& add_null(const std::string& key);

    // "{...}" on one line.
    std::string text() const;

private:
    json_object& add_raw(const std::string& key, const std::string& json);
    std::string members_;
};

} // namespace occlp

#endif
