// Integration files: an ODE in TOML, its initial box and how to integrate it.
//
//   name = "rotation"         # names the output files
//   [field]
//   x = "y"                   # the states, in this order in the output
//   y = "-x"
//   [initial]
//   x = [0.9, 1.0]            # a number, or [lo, hi]
//   y = [0.0, 0.1]
//   [integrate]
//   time = 50.0
//   steps = 100               # optional: boxes at k time / steps
//   order = 20                # optional; 1: the first-order method
//   method = "taylor"         # or "monotone" (two states x and y)
//
// The field may read the time "t", which runs from 0.
#ifndef OCCLP_INTEGRATION_FILE_H
#define OCCLP_INTEGRATION_FILE_H

#include <optional>
#include <string>
#include <vector>

#include "occlp/interval/domain.h"
#include "occlp/ode/vector_field.h"
#include "toml_reading.h"

namespace occlp {

enum class integration_method { taylor, monotone };

struct integration_problem {
    std::string name;
    std::vector<std::string> states; // in the file's order
    vector_field field;
    domain initial; // the states only
    double time = 0.0;
    std::optional<int> steps;
    int order = 20;
    integration_method method = integration_method::taylor;
};

// One enclosure of the states at a time.
struct timed_box {
    double t;
    domain box;
};

// The enclosures of the problem's integration: at t = 0 and at every step's
// time, or at t = 0 and the end without steps. The integrators' listings on
// standard output are muted. Throws as the integrator does:
// std::invalid_argument for what it cannot take, std::runtime_error when no
// validated step advances the time any more.
std::vector<timed_box> integrate(integration_problem& problem);

// Throws file_error, naming the file and where it can the line and column,
// for anything that is not such an integration.
integration_problem read_integration_file(const toml_reader& file);
integration_problem read_integration_file(const std::string& path);

} // namespace occlp

#endif
