// Standard output muted while a muted_output lives: for the listings that
// the toolbox writes there and that a command does not want on its own
// standard output.
#ifndef OCCLP_MUTED_OUTPUT_H
#define OCCLP_MUTED_OUTPUT_H

#include <iostream>

class muted_output {
public:
    muted_output() : saved_(std::cout.rdbuf(nullptr)) {}
    ~muted_output() { std::cout.rdbuf(saved_); }
    muted_output(const muted_output&) = delete;
    muted_output& operator=(const muted_output&) = delete;

private:
    std::streambuf* saved_;
};

#endif
