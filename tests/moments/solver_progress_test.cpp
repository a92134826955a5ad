// CSDP's iterations as the solver reads them while it runs, and the line
// that shows them on a terminal.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "control_problems.h"
#include "occlp/moments/csdp_solver.h"
#include "occlp/moments/moment_elimination.h"
#include "occlp/moments/moment_relaxation.h"
#include "occlp/moments/scaled_problem.h"
#include "occlp/moments/semidefinite_program.h"
#include "occlp/moments/solver_progress.h"

using namespace occlp;

namespace {

TEST(SolverProgress, IterationLinesAndNoOthers)
{
    const auto at =
        csdp_iteration_line("Iter: 27 Ap: 1.00e+00 Pobj:  9.7829320e-01 Ad: 1.00e+00 Dobj:  9.9109489e-01 ");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->iteration, 27);
    EXPECT_EQ(at->dual, 9.7829320e-01);   // CSDP's Pobj: of the Gram matrices
    EXPECT_EQ(at->primal, 9.9109489e-01); // CSDP's Dobj: of the moments
    for (const char* other : {"CSDP 6.2.0", "Success: SDP solved", "Primal objective value: 9.8152690e-01 ",
                              "Iter:  3 Ap: 1.00e+00 Pobj: -1.9", ""})
        EXPECT_FALSE(csdp_iteration_line(other)) << other;
}

TEST(SolverProgress, TheReaderTakesOnlyEndedLinesAsTheyCome)
{
    char name[] = "/tmp/occlp-progress-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream out(name);
    csdp_output_reader reader(name);
    EXPECT_FALSE(reader.latest());
    out << "CSDP 6.2.0\nIter:  0 Ap: 0.00e+00 Pobj: -7.2e+04 Ad: 0.00e+00 Dobj:  0.0e+00 \n"
        << "Iter:  1 Ap: 8.03e-01 Pobj: -1.1e+05 Ad: 5.06e-01 Dobj:  1.5e+02 \nIter:  2 Ap: 1.00e+00 Pob" << std::flush;
    auto at = reader.latest();
    ASSERT_TRUE(at);
    EXPECT_EQ(at->iteration, 1);
    EXPECT_FALSE(reader.latest()); // nothing new
    out << "j: -2.0e+05 Ad: 7.95e-01 Dobj:  2.8e+01 \n" << std::flush;
    at = reader.latest();
    ASSERT_TRUE(at);
    EXPECT_EQ(at->iteration, 2);
    EXPECT_EQ(at->dual, -2.0e+05);
    std::remove(name);
}

TEST(SolverProgress, TextOfTheLine)
{
    sdp_iterate at;
    at.iteration = 27;
    at.primal = 1.4463535349;
    at.dual = 1.44635212;
    at.seconds = 5.31;
    EXPECT_EQ(progress_text(3, at, 60.0), "occlp: order 3, SDP iteration 27: primal 1.446354, dual 1.446352, 5.3 s, "
                                          "54.7 s left");
    EXPECT_EQ(progress_text(3, at), "occlp: order 3, SDP iteration 27: primal 1.446354, dual 1.446352, 5.3 s");
    at.seconds = 70.0;
    EXPECT_EQ(progress_text(10, at, 60.0),
              "occlp: order 10, SDP iteration 27: primal 1.446354, dual 1.446352, 70.0 s, 0.0 s left");
    EXPECT_EQ(progress_text(4, at, HUGE_VAL, 8),
              "occlp: order 4, 8 slabs, SDP iteration 27: primal 1.446354, dual 1.446352, 70.0 s");
}

// A short solve with the line forced on (no delay): every iteration CSDP
// wrote that the solver read rewrites one line in place, and the line is
// blanked at the end; a stream that is not a terminal gets nothing.
TEST(SolverProgress, AShortSolveOnATerminalAndOffOne)
{
    const control_problem P = problem("tanh", "u", "x^2 + u^2", "0", interval(-1.5, 1.5), interval(-3.0, 3.0), 1.0,
                                      interval(1.0), interval(-1.5, 1.5), std::tanh(1.0));
    const scaled_problem S = scaled_problem_at_order(P, 3);
    const moment_program program = moment_relaxation(S, 3);
    const eliminated_unknowns E = eliminate(program.rows, program.rhs, static_cast<int>(program.unknowns.size()));
    const semidefinite_program sdp = semidefinite_form(program, E);
    for (const bool terminal : {true, false}) {
        std::ostringstream shown;
        std::vector<sdp_iterate> seen;
        sdp_solution solution;
        {
            progress_line line(shown, terminal, 3, 30.0, 0.0);
            csdp_settings settings;
            settings.threads = 1;
            settings.observer = [&](const sdp_iterate& at) {
                seen.push_back(at);
                line.show(at);
            };
            solution = solve_with_csdp(sdp, settings);
        }
        ASSERT_TRUE(solution.usable()) << solution.status;
        EXPECT_EQ(solution.threads, 1);
        ASSERT_FALSE(seen.empty());
        // The last iteration is the answer's, in the program's terms.
        EXPECT_NEAR(seen.back().primal, solution.value, 1e-6);
        EXPECT_NEAR(seen.back().dual, solution.value, 1e-6);
        const std::string text = shown.str();
        if (!terminal) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_EQ(text.find('\n'), std::string::npos) << "the line never ends: the order's line replaces it";
        ASSERT_EQ(text.rfind("\rocclp: order 3, SDP iteration ", 0), 0u) << text;
        EXPECT_EQ(text.back(), '\r');
        const std::string last = progress_text(3, seen.back(), 30.0);
        EXPECT_NE(text.find("\r" + last), std::string::npos) << text;
        // Blanked: the final stretch is spaces over the longest line.
        const std::size_t blank = text.rfind('\r', text.size() - 2);
        EXPECT_EQ(text.find_first_not_of(' ', blank + 1), text.size() - 1);
        EXPECT_GE(text.size() - blank - 2, last.size());
    }
}

} // namespace
