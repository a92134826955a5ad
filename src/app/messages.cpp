/*
 * Escapes text byte by byte, so that a quoted line break cannot split a message.
 */
#include "messages.h"

#include <cstdio>

namespace occlp {

std::string one_line(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes, 0x80 and above, do not test as below 0x20.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace occlp
