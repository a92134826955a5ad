// Helpers shared by the tests: standard output capture and boxes.
#ifndef OCCLP_TEST_SUPPORT_H
#define OCCLP_TEST_SUPPORT_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "occlp/interval/domain.h"

namespace occlp {

// Doubles in order as integers: the distance in ulps is a difference.
inline std::int64_t ordinal(double x)
{
    std::int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits < 0 ? -(bits & std::numeric_limits<std::int64_t>::max()) : bits;
}

// Everything written to file descriptor `fd` (C stdio and iostreams) while `body` runs.
inline std::string captured_output(int fd, const std::function<void()>& body)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    char path[] = "/tmp/occlp-output-XXXXXX";
    const int file = mkstemp(path);
    const int saved = dup(fd);
    dup2(file, fd);
    // Put the descriptor back even when the body throws, so that the test
    // reports the failure where it can be read.
    struct restore {
        int fd, saved, file;
        ~restore()
        {
            std::cout.flush();
            std::cerr.flush();
            std::fflush(nullptr);
            dup2(saved, fd);
            close(saved);
            close(file);
        }
    };
    {
        const restore on_exit{fd, saved, file};
        body();
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}

inline std::string captured_stdout(const std::function<void()>& body) { return captured_output(1, body); }
inline std::string captured_stderr(const std::function<void()>& body) { return captured_output(2, body); }

// A box from (name, interval) pairs.
inline domain box(std::initializer_list<std::pair<const char*, interval>> vars)
{
    domain d;
    for (const auto& [name, x] : vars) d[name] = x;
    return d;
}

// A box over the names: each lower end uniform in [lowest, lowest + spread],
// each width uniform in [0, max_width].
inline domain random_box(const std::set<std::string>& names, std::mt19937& rng, double lowest, double spread,
                         double max_width)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    domain d;
    for (const std::string& name : names) {
        const double a = lowest + spread * unit(rng);
        d[name] = interval(a, a + max_width * unit(rng));
    }
    return d;
}

// A point of the box, each coordinate uniform in its interval.
inline domain random_point(const domain& b, std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    domain point;
    for (const auto& [name, range] : b) point[name] = interval(range.inf() + (range.sup() - range.inf()) * unit(rng));
    return point;
}

} // namespace occlp

#endif
