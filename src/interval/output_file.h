// Files that the toolbox writes for other programs. A file that cannot be
// opened is skipped, as it always was, but no longer silently: one line on
// standard error names it.
#ifndef OCCLP_OUTPUT_FILE_H
#define OCCLP_OUTPUT_FILE_H

#include <fstream>
#include <iostream>
#include <string>

namespace occlp {

// Opens `stream` on `path` for output with `mode` (truncating by default);
// true when it is open, otherwise the failure is reported on standard error.
template <class Stream>
bool open_output(Stream& stream, const std::string& path, std::ios::openmode mode = std::ios::trunc)
{
    stream.open(path, std::ios::out | mode);
    if (stream.is_open()) return true;
    std::cerr << "occlp: cannot write \"" << path << "\"\n";
    return false;
}

} // namespace occlp

#endif
