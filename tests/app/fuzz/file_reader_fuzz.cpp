// Fuzz target of the problem and integration file readers: arbitrary bytes
// are read as both kinds of file. Oracles, beyond "no crash": a fault is a
// file_error of one line that names the file; nothing reaches standard
// output; what is accepted holds what the readers promise (a checked
// problem, expressions that read only their variables, boxes in order), and
// its expressions can be enclosed over its boxes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <string_view>

#include "integration_file.h"
#include "problem_file.h"

using namespace occlp;

namespace {

void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "oracle failed: %s: %s\n", what, detail.c_str());
    std::abort();
}

void check_message(const file_error& error)
{
    const std::string message = error.what();
    if (message.rfind("fuzz.toml", 0) != 0) fail("the message does not name the file", message);
    if (message.find('\n') != std::string::npos) fail("the message is not one line", message);
}

void check_problem(const problem_file& read)
{
    const control_problem& P = read.problem;
    P.check(); // throws, and so aborts, if the reader let a bad problem through
    if (P.name.empty() || P.name.find('/') != std::string::npos) fail("a name that leaves output/", P.name);
    domain box;
    box[P.states[0].name] = P.states[0].bounds;
    box[P.control] = P.control_bounds;
    P.states[0].dynamics.Evalue(box);
    P.running_cost.Evalue(box);
    P.terminal_cost.Evalue(box);
}

void check_integration(const integration_problem& read)
{
    if (read.states.empty() || read.states.size() != read.field.components.size())
        fail("the states and the field differ", read.name);
    if (!(read.time > 0.0)) fail("a time that is not positive", read.name);
    domain box = read.initial;
    box["t"] = interval(0.0, read.time);
    for (const std::string& state : read.states) {
        const interval x = read.initial.at_or_zero(state);
        if (x.isEmpty() || x.inf() > x.sup()) fail("an empty initial box", state);
        read.field.components.at(state).Evalue(box);
    }
}

} // namespace

// Standard output goes to a file of its own, whose length shows whether a
// reading wrote anything.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char path[] = "/tmp/file_reader_fuzz_stdout_XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0 || !std::freopen(path, "w+", stdout)) return 1;
    std::remove(path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::fflush(stdout);
    const long before = std::ftell(stdout);
    try {
        const toml_reader file = toml_reader::from_text(text, "fuzz.toml");
        try {
            check_problem(read_problem_file(file));
        } catch (const file_error& error) {
            check_message(error);
        }
        try {
            check_integration(read_integration_file(file));
        } catch (const file_error& error) {
            check_message(error);
        }
    } catch (const file_error& error) {
        check_message(error);
    }
    std::fflush(stdout);
    if (before >= 0 && std::ftell(stdout) != before) fail("something reached standard output", std::string(text));
    return 0;
}
