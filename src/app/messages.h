// The program's messages are one line each, whatever text from a file or
// the command line they quote.
#ifndef OCCLP_MESSAGES_H
#define OCCLP_MESSAGES_H

#include <string>

namespace occlp {

// The text with its control characters written as escapes (\n, \t, \x01).
std::string one_line(const std::string& text);

} // namespace occlp

#endif
