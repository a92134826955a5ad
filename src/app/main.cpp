// occlp: optimal control by occupation measures, and validated integration,
// with guaranteed (interval) arithmetic.
//
// Without arguments: the turnpike example. Minimise the integral of x + u
// over t in [0, 2] under x' = 1 + x (1 - u), u in [0, 3], x in [0, 7],
// x(0) = 0, relaxed into a linear program over occupation measures on a
// 250 x 250 grid, exported to "test.lp", solved, and drawn into
// "output/turnpike.pov"; a lower bound of the program's exact optimum,
// proved from the simplex's duals, goes to "output/bound.txt"; the data of
// the pictures follow ("output/mu.txt", "output/nu.txt", "output/vrai.pov").
// Options choose another grid, the CLP solver, whether "test.lp" is written,
// or the adaptive relaxation; `solve FILE` takes the control problem of a
// file, `sweep FILE` a family of them, and `integrate FILE` an ODE (occlp
// --help).
#include <exception>
#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "toml_reading.h"

using namespace occlp;

int main(int argc, char** argv)
{
    const std::uint64_t memory = physical_memory_bytes();
    const parsed_command_line command = parse_command_line(argc, argv, memory);
    switch (command.what) {
    case parsed_command_line::action::help:
    case parsed_command_line::action::version: std::cout << command.text; return 0;
    case parsed_command_line::action::error: std::cerr << command.text << '\n'; return 2;
    case parsed_command_line::action::run: break;
    }
    try {
        switch (command.command) {
        case command_kind::example: return run_example(command.options);
        case command_kind::solve: return run_solve(command.file, command.settings, memory, {command.json, command.pictures});
        case command_kind::sweep: return run_sweep(command.file, command.settings, command.resume);
        case command_kind::integrate: return run_integrate(command.file);
        }
    } catch (const file_error& error) {
        std::cerr << "occlp: " << error.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        // What the computation could not do (a derivation past its size
        // cap, memory): said, not a crash.
        std::cerr << "occlp: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
