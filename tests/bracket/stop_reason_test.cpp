/*
 * Checks the sentence that stop_reason builds from a method's own stopping reason, its lower bound
 * and an upper bound. A table pairs each input with whether the word "converged" may appear and
 * with a fragment the sentence must contain; one loop runs all the cases at the tolerance 1e-6.
 */
#include <string>

#include <gtest/gtest.h>

#include "occlp/bracket/stop_reason.h"

using namespace occlp;

namespace {

upper_bound_result proved_upper(double value)
{
    upper_bound_result upper;
    upper.proved = true;
    upper.value = value;
    return upper;
}

// A report says the run converged only where the proved bounds are within
// the tolerance, whatever the method estimated; otherwise it says what
// happened and what the upper side gave.
TEST(StopReason, ConvergedOnlyWhereTheProvedBoundsAreWithinTheTolerance)
{
    // proved is not set here, so the cases that use this rely on the struct's default.
    upper_bound_result none;
    none.why_not = "the state x may leave its bounds";
    const upper_bound_result near = proved_upper(4.4444), far = proved_upper(4.6), zero = proved_upper(0.0);
    struct stop_case {
        const char* name;
        const char* reason; // the method's
        // True where the method stopped on its own estimate, which alone must not count as
        // convergence.
        bool by_estimate;
        double estimated_gap, lower;
        // Null while the upper bound is still to be sought; a result that is not proved means it
        // was sought without success.
        const upper_bound_result* upper;
        bool converged;
        const char* says; // a part of the reason
    };
    const char* const estimate = "the estimated gap is below the tolerance";
    const char* const stall = "the proved bound stopped rising";
    // The gap is divided by |upper|: 1e-6 below 4.4444 gives 1e-6 / 4.4444 = 2.25e-07, within the
    // tolerance, while 4.4444 against 4.6 gives about 0.034, far beyond it.
    const stop_case cases[] = {
        {"an estimate and no upper bound", estimate, true, 7.45e-7, 1.98, &none, false,
         "the estimated gap 7.45e-07 is not proved; no upper bound to compare"},
        {"an estimate, the upper bound still sought", estimate, true, 7.45e-7, 1.98, nullptr, false,
         "; the upper bound is sought next"},
        {"an estimate that the bracket refutes", estimate, true, 7.45e-7, 4.4444, &far, false,
         "apart relative to the upper, more than the tolerance 1e-06"},
        {"an estimate that the bracket confirms", estimate, true, 1e-7, 4.4444 - 1e-6, &near, true,
         "converged: the proved bounds are 2.25e-07 apart"},
        {"a stall, no upper bound", stall, false, 0.03, 4.4, &none, false,
         "the proved bound stopped rising; the estimated gap 0.03 is not proved"},
        {"a stall within the tolerance of the upper", stall, false, 0.03, 4.4444 - 1e-7, &near, true,
         "the proved bound stopped rising; the run converged: "},
        {"no lower bound", "the time limit passed", false, NAN, -HUGE_VAL, &near, false,
         "the time limit passed; no upper bound to compare"},
        // Relative to |upper|, absolute where it is 0.
        {"an upper bound of 0", "x", false, NAN, -1e-7, &zero, true, "converged: the proved bounds are 1e-07 apart, within"},
        {"an upper bound of 0, far", "x", false, NAN, -1e-3, &zero, false, "the proved bounds are 0.001 apart, more than"},
    };
    for (const stop_case& c : cases) {
        const std::string reason = stop_reason({c.reason, c.by_estimate, c.estimated_gap, c.lower, 1e-6}, c.upper);
        // The search covers the whole sentence, so a refusal must not use the word even in a
        // phrase such as "not converged".
        EXPECT_EQ(reason.find("converged") != std::string::npos, c.converged) << c.name << ": " << reason;
        // The estimate's own reason holds this phrase, so passing it through unchanged would fail
        // here, even where the bounds do confirm it.
        EXPECT_EQ(reason.find("below the tolerance"), std::string::npos) << c.name << ": " << reason;
        EXPECT_NE(reason.find(c.says), std::string::npos) << c.name << ": " << reason;
    }
}

} // namespace
