// Standard output muted, or sent into another stream, while a muted_output
// lives: for the listings that the toolbox writes there and that a command
// does not want on its own standard output, or not yet.
#ifndef OCCLP_MUTED_OUTPUT_H
#define OCCLP_MUTED_OUTPUT_H

#include <iostream>

namespace occlp {

class muted_output {
public:
    muted_output() : saved_(std::cout.rdbuf(nullptr)) {}
    explicit muted_output(std::ostream& into) : saved_(std::cout.rdbuf(into.rdbuf())) {}
    ~muted_output() { std::cout.rdbuf(saved_); }
    muted_output(const muted_output&) = delete;
    muted_output& operator=(const muted_output&) = delete;

private:
    std::streambuf* saved_;
};

} // namespace occlp

#endif
