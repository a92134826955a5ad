// The Python module occlp: problems read from files or dicts, solved by the
// adaptive or the moment method as `occlp solve` solves them (solve_run.h),
// with the GIL released, progress through logging ("occlp") and Ctrl-C
// stopping a solve with what it proved; sweeps as rows.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

#include "occlp/bracket/stop_reason.h"
#include "occlp/problem/stop_request.h"
#include "command_support.h"
#include "problem_file.h"
#include "solve_run.h"
#include "sweep_table.h"
#include "toml_reading.h"

namespace py = pybind11;
using namespace occlp;

namespace {

// A problem as a file gives it: its text (what a sweep reads again with
// other values) and the problem read from it.
struct py_problem {
    // Shared and const, so copies of a problem refer to one parsed text.
    std::shared_ptr<const toml_reader> reader;
    problem_file read;
};

py_problem problem_of(toml_reader reader)
{
    // The problem is read at once, so bad input fails when it is loaded and not at the first
    // solve. The reader is kept because sweep() reads the same text again with other values.
    auto shared = std::make_shared<const toml_reader>(std::move(reader));
    return {shared, read_problem_file(*shared)};
}

// A dict as the TOML table it stands for; what TOML cannot hold is said as
// the key that holds it.
toml::table table_of(const py::dict& d, const std::string& where);
// Declared ahead, as table_of is, because the three functions call each other: put_value descends
// into lists and dicts, and both of those hand their items back to it.
toml::array array_of(const py::handle& sequence, const std::string& where);

// The value as TOML, handed to `put`.
template <typename Put>
void put_value(const py::handle& value, const std::string& where, Put put)
{
    // The bool test must precede the int test: Python's bool is a subclass of int, and True would
    // otherwise be written as 1.
    if (py::isinstance<py::bool_>(value)) put(value.cast<bool>());
    else if (py::isinstance<py::int_>(value)) put(value.cast<std::int64_t>());
    else if (py::isinstance<py::float_>(value)) put(value.cast<double>());
    else if (py::isinstance<py::str>(value)) put(value.cast<std::string>());
    else if (py::isinstance<py::dict>(value)) put(table_of(value.cast<py::dict>(), where + "."));
    else if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) put(array_of(value, where));
    else
        throw std::invalid_argument(where + ": a " + py::str(value.get_type().attr("__name__")).cast<std::string>() +
                                    " has no TOML value: give a number, a string, a bool, a list or a dict");
}

// The path marks a list by "[]" without the index: a bad value under key b of a dict in the list a
// is reported as "a[].b".
toml::array array_of(const py::handle& sequence, const std::string& where)
{
    toml::array array;
    for (const py::handle item : sequence)
        put_value(item, where + "[]", [&array](auto&& v) { array.push_back(std::forward<decltype(v)>(v)); });
    return array;
}

// The prefix is empty at the top and ends with a dot below it, so that it joins directly with a
// key: "a." and "b" give "a.b".
toml::table table_of(const py::dict& d, const std::string& where)
{
    toml::table table;
    for (const auto& [key, value] : d) {
        if (!py::isinstance<py::str>(key)) throw std::invalid_argument("the keys of a problem are strings");
        const std::string name = key.cast<std::string>();
        put_value(value, where + name,
                  [&table, &name](auto&& v) { table.insert(name, std::forward<decltype(v)>(v)); });
    }
    return table;
}

// The dict written as TOML text and read as a file is: the same checks, the
// same messages, their lines those of the text.
py_problem problem_from_dict(const py::dict& d)
{
    std::ostringstream text;
    text.precision(17);
    text << table_of(d, "") << '\n';
    return problem_of(toml_reader::from_text(text.str(), "problem"));
}

// Lines written to it go to logging.getLogger("occlp").info, the GIL taken
// for each.
class logging_buffer : public std::streambuf {
public:
    // Sends a last line that had no line end. In solve_one this happens on the worker thread,
    // before the work counts as done.
    ~logging_buffer() override { emit(); }

protected:
    // The buffer has no put area, so each character written arrives here. A carriage return ends a
    // line as a newline does, so progress that rewrites one terminal line becomes separate log
    // records.
    int overflow(int c) override
    {
        // Any value other than eof reports success; returning c here would put the stream in a
        // failed state.
        if (c == traits_type::eof()) return 0;
        if (c == '\n' || c == '\r') emit();
        else line_ += static_cast<char>(c);
        return c;
    }

private:
    void emit()
    {
        // Drops empty lines, so "\r\n" logs one record and not two.
        if (line_.empty()) return;
        // Waits until the calling thread lets go of the GIL, which run_interruptibly does while it
        // waits. Work run with the GIL held elsewhere for good would hang here.
        py::gil_scoped_acquire gil;
        try {
            py::module_::import("logging").attr("getLogger")("occlp").attr("info")(line_);
        } catch (const py::error_already_set&) { // a logging handler's failure is not the solve's
        }
        // Reached after a failed handler too, so that the same text is not sent again with the
        // next line.
        line_.clear();
    }
    std::string line_;
};

// Runs the work on a thread of its own, the GIL released, while this one
// looks for Ctrl-C (Python's handler only marks it) a few times a second
// and asks the work to stop. The work's exception is thrown here; true when
// a stop was asked for.
bool run_interruptibly(const std::function<void()>& work)
{
    // A request left from before would stop the new solve at its first look at the flag.
    clear_stop_request();
    std::mutex m;
    std::condition_variable finished;
    // done is shared under the mutex. error is written by the worker before that and read here
    // after the join, so it needs no lock of its own.
    bool done = false, interrupted = false;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception that left the thread's function would end the process, so it is carried
            // over to the calling thread.
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(m);
        done = true;
        finished.notify_one();
    });
    for (;;) {
        {
            // The order of these two matters: the lock is destroyed first, so the mutex is free
            // before this thread waits for the GIL again.
            py::gil_scoped_release released;
            std::unique_lock<std::mutex> lock(m);
            if (finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) break;
        }
        // Needs the GIL, hence its place outside the block above. A nonzero result means that a
        // signal handler raised, as Ctrl-C does with KeyboardInterrupt.
        if (PyErr_CheckSignals() != 0) {
            // The exception is dropped on purpose: the interruption is reported by the return
            // value, so the caller still receives the bounds proved so far. The loop then goes on
            // waiting until the work ends.
            PyErr_Clear();
            interrupted = true;
            request_stop();
            py::module_::import("logging")
                .attr("getLogger")("occlp")
                .attr("warning")("interrupted: the solve stops with what it has proved");
        }
    }
    {
        py::gil_scoped_release released;
        worker.join();
    }
    clear_stop_request();
    // Thrown only after the join and with the GIL held again, on the thread where pybind11 can
    // translate it into a Python exception.
    if (error) std::rethrow_exception(error);
    return interrupted;
}

using numbers = py::array_t<double>;

// The values come row by row and must number rows times columns: the copy does not check the size
// of the array it fills.
numbers array_2d(std::size_t rows, std::size_t columns, const std::vector<double>& values)
{
    numbers a({rows, columns});
    std::copy(values.begin(), values.end(), a.mutable_data());
    return a;
}

// Each piece has its own two rows, so a jump shows as one time listed twice with different values:
// pieces over [0, 1] and [1, 2] give the times 0, 1, 1, 2.
struct py_control {
    std::vector<std::string> names;
    numbers times, values; // (2K,) and (2K, m): each piece's two ends
};

// Row i of lower and upper holds the state box of step i, one column per name, and goes with entry
// i of the two time arrays.
struct py_trajectory {
    std::vector<std::string> names;
    numbers start_times, end_times, lower, upper; // per validated step
};

// Keeps its own copy of the problem, which supplies the names and the dimension that the outcome's
// plain numbers lack. In a sweep this is the problem of that point.
struct py_result {
    control_problem problem;
    solve_outcome outcome;

    py::object value_function(const py::object& t, const py::object& x) const
    {
        const auto& W = outcome.moments;
        // None where no moment bound was stored, or none of its orders gave one to evaluate.
        if (!W || W->best_order == 0) return py::none();
        // Lists and integers are converted to contiguous doubles, which the raw pointers below
        // rely on. Where that fails, ensure gives an empty handle instead of raising, and the next
        // test catches it.
        const auto T = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(t);
        const auto X = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(x);
        if (!T || !X) throw std::invalid_argument("value_function takes numbers: t of shape (k,), x of shape (k, n)");
        const std::size_t n = problem.dimension(), k = T.size();
        if (T.ndim() > 1) throw std::invalid_argument("value_function: t is one time or a vector (k,) of times");
        // Only the number of entries is compared, not the shape: with one state, x may be a plain
        // vector (k,), and for a single time, x may be (n,).
        if (static_cast<std::size_t>(X.size()) != k * n)
            throw std::invalid_argument("value_function: x must hold " + std::to_string(n) + " state" +
                                        (n > 1 ? "s" : "") + " for each of the " + std::to_string(k) +
                                        " times: shape (k, n)");
        const double* tt = T.data();
        const double* xx = X.data();
        numbers values(k);
        double* out = values.mutable_data();
        // Row i of x is the entries from i n up to (i + 1) n: with n = 2, the time of index 3
        // takes entries 6 and 7.
        for (std::size_t i = 0; i < k; ++i) out[i] = value_at(*W, tt[i], std::vector<double>(xx + i * n, xx + (i + 1) * n));
        // A scalar t gets a plain float back, an array an array.
        if (T.ndim() == 0) return py::float_(out[0]);
        return std::move(values);
    }

    py::object control() const
    {
        const time_control& c = outcome.upper_side.found.control;
        if (c.pieces() == 0) return py::none();
        py_control out;
        for (const control_variable& u : problem.controls()) out.names.push_back(u.name);
        const std::size_t m = out.names.size();
        std::vector<double> times, values;
        // K pieces have K + 1 break times, and both ends of each are written out, which makes 2K
        // rows.
        for (std::size_t p = 0; p < c.pieces(); ++p) {
            times.push_back(c.times[p]);
            times.push_back(c.times[p + 1]);
            // The m values at the start and then the m at the end, in the order of the two times
            // just added: array_2d reads them as two rows.
            values.insert(values.end(), c.at_start[p].begin(), c.at_start[p].end());
            values.insert(values.end(), c.at_end[p].begin(), c.at_end[p].end());
        }
        out.times = numbers(times.size(), times.data());
        out.values = array_2d(times.size(), m, values);
        return py::cast(std::move(out));
    }

    py::object trajectory() const
    {
        const std::vector<trajectory_box>& steps = outcome.upper_side.proof.over_steps;
        // No validated steps means no proof of a trajectory to show, and Python gets None.
        if (steps.empty()) return py::none();
        py_trajectory out;
        for (const state_variable& x : problem.states) out.names.push_back(x.name);
        std::vector<double> t0, t1, lower, upper;
        for (const trajectory_box& step : steps) {
            t0.push_back(step.t0);
            t1.push_back(step.t1);
            // One entry per state and in the order of the names, or the rows of array_2d would
            // shift.
            for (const interval& x : step.states) {
                lower.push_back(x.inf());
                upper.push_back(x.sup());
            }
        }
        out.start_times = numbers(t0.size(), t0.data());
        out.end_times = numbers(t1.size(), t1.data());
        out.lower = array_2d(steps.size(), out.names.size(), lower);
        out.upper = array_2d(steps.size(), out.names.size(), upper);
        return py::cast(std::move(out));
    }

    std::optional<double> width() const
    {
        // Both bounds are needed; with one missing, Python reads None.
        if (!outcome.lower || !outcome.upper) return std::nullopt;
        return bracket_width(*outcome.lower, *outcome.upper);
    }
};

// The settings that solve's arguments give, as the command line's would.
solve_settings settings_of(const std::optional<std::string>& method, double tolerance,
                           const std::optional<double>& max_seconds, const py::kwargs& options)
{
    // What is not given here keeps its default or stays unset, for resolved() to combine with the
    // file's own settings.
    solve_settings s;
    if (method) {
        s.method = method_named(*method);
        if (!s.method) throw std::invalid_argument("method \"" + *method + "\": adaptive or moments");
    }
    // Written as a negated comparison so that a NaN is refused too. For max_seconds below an
    // infinity passes, as no limit.
    if (!(tolerance > 0.0) || !std::isfinite(tolerance))
        throw std::invalid_argument("tolerance must be a positive number");
    s.tolerance = tolerance;
    if (max_seconds) {
        if (!(*max_seconds > 0.0)) throw std::invalid_argument("max_seconds must be a positive number");
        s.max_seconds = *max_seconds;
    }
    for (const auto& [key, value] : options) {
        const std::string name = key.cast<std::string>();
        // Converts the option to an int and checks it against both limits, which are themselves
        // allowed.
        const auto whole = [&](int lowest, int highest) {
            const int v = value.cast<int>();
            if (v < lowest || v > highest)
                throw std::invalid_argument(name + " must be in [" + std::to_string(lowest) + ", " +
                                            std::to_string(highest) + "]");
            return v;
        };
        // Options apply in the order of the call and order sets both limits: order=3, max_order=5
        // gives 3 to 5, but max_order=5, order=3 gives 3 alone.
        if (name == "max_columns") s.max_columns = whole(fewest_columns, most_columns);
        else if (name == "order") s.min_order = s.max_order = whole(lowest_order, highest_order);
        else if (name == "min_order") s.min_order = whole(lowest_order, highest_order);
        else if (name == "max_order") s.max_order = whole(lowest_order, highest_order);
        else if (name == "solver_threads") s.solver_threads = whole(1, most_solver_threads);
        else if (name == "lower_share") {
            const double v = value.cast<double>();
            // Both ends are excluded, and a NaN fails the comparison as well.
            if (!(v > 0.0 && v < 1.0)) throw std::invalid_argument("lower_share must be in (0, 1)");
            s.lower_share = v;
        } else
            throw std::invalid_argument("unknown option " + name + ": max_columns, order, min_order, max_order, "
                                        "lower_share or solver_threads");
    }
    return s;
}

run_options options_for(const py_problem& p, const solve_settings& given)
{
    // The grid method is tested after this and not in settings_of, because the file itself may ask
    // for it.
    run_options options = resolved(p.read.solve, given, tightest_method(p.read.problem));
    if (options.method == method_kind::grid)
        throw std::invalid_argument("the module solves with the adaptive or the moment method, not the grid method");
    // Progress goes to a log and not to a terminal.
    options.terminal_progress = false;
    return options;
}

py_result solve_one(const control_problem& P, const run_options& options, const std::string& source)
{
    // The worker fills this by reference. It is read again only once run_interruptibly has joined
    // the thread.
    py_result result{P, {}};
    const bool interrupted = run_interruptibly([&] {
        // Local to the work, so that its destructor logs the last line while the calling thread
        // still waits with the GIL released.
        logging_buffer buffer;
        std::ostream progress(&buffer);
        try {
            result.outcome = solve_with_relaxation(P, options, progress, {false, false});
        } catch (const std::invalid_argument& error) {
            // Puts the name of the source before the message, so that data a method refuses are
            // reported like errors in reading the file.
            throw file_error(source + ": " + error.what());
        }
    });
    // Either side may know of the stop: a Ctrl-C that comes too late for the solve to notice is
    // still recorded, and so ends a sweep.
    result.outcome.interrupted = result.outcome.interrupted || interrupted;
    return result;
}

py_result solve(const py_problem& p, const std::optional<std::string>& method, double tolerance,
                const std::optional<double>& max_seconds, const py::kwargs& options)
{
    return solve_one(p.read.problem, options_for(p, settings_of(method, tolerance, max_seconds, options)),
                     p.reader->source_name());
}

// The rows of a sweep over `keys` ({key: (start, stop, count)}), or over the
// file's [sweep] table without them.
py::list sweep(const py_problem& p, const std::optional<py::dict>& keys, const std::optional<std::string>& method,
               double tolerance, const std::optional<double>& max_seconds, const py::kwargs& options)
{
    // Empty at first because the grid comes from one of two places; both branches fill it before
    // it is used.
    std::optional<sweep_grid> grid;
    if (keys) {
        std::vector<sweep_axis> axes;
        for (const auto& [key, range] : *keys) {
            // Each range must convert to two numbers and an integer count, or the cast throws
            // before anything is solved.
            const auto r = range.cast<std::tuple<double, double, int>>();
            axes.push_back({key.cast<std::string>(), std::get<0>(r), std::get<1>(r), std::get<2>(r)});
        }
        grid.emplace(std::move(axes));
    } else {
        grid.emplace(read_sweep_table(*p.reader));
    }
    // Resolved once from the problem as loaded, so every point runs with the same method and
    // limits, whatever values the sweep sets.
    const run_options run = options_for(p, settings_of(method, tolerance, max_seconds, options));
    py::list rows;
    for (std::size_t point = 0; point < grid->size(); ++point) {
        value_overrides values;
        // One value per axis, in the order of axes(), so the index k serves both.
        const std::vector<double> at = grid->values(point);
        py::dict row;
        for (std::size_t k = 0; k < at.size(); ++k) {
            values[grid->axes()[k].key] = at[k];
            row[py::str(grid->axes()[k].key)] = at[k];
        }
        // Read again from the text rather than changed in place, so that everything derived from a
        // swept key follows it. An exception at one point leaves the sweep without returning the
        // earlier rows.
        const control_problem P = read_problem_file(*p.reader, values).problem;
        const py_result r = solve_one(P, run, p.reader->source_name());
        // A bound that was not found becomes None in the row.
        row["lower"] = r.outcome.lower;
        row["upper"] = r.outcome.upper;
        row["width"] = r.width();
        row["status"] = r.outcome.status();
        row["stopped_because"] = r.outcome.stopped_because;
        row["seconds"] = r.outcome.seconds;
        rows.append(row);
        // The row of the interrupted point is kept, with what it proved, and the points after it
        // are left out: the list is then shorter than the grid.
        if (r.outcome.interrupted) break;
    }
    return rows;
}

} // namespace

// No class is given a constructor, so Python obtains a Problem from read_problem or
// problem_from_dict, and a Result from solve.
PYBIND11_MODULE(occlp, m)
{
    m.doc() = "Optimal control with guaranteed bounds: a proved lower bound of the optimal cost by the adaptive "
              "relaxation or the moment method, and the proved upper bound of a control.";

    py::class_<py_problem>(m, "Problem")
        .def_property_readonly("name", [](const py_problem& p) { return p.read.problem.name; })
        .def_property_readonly("states",
                               [](const py_problem& p) {
                                   std::vector<std::string> names;
                                   for (const state_variable& x : p.read.problem.states) names.push_back(x.name);
                                   return names;
                               })
        .def_property_readonly("controls",
                               [](const py_problem& p) {
                                   std::vector<std::string> names;
                                   for (const control_variable& u : p.read.problem.controls()) names.push_back(u.name);
                                   return names;
                               })
        .def_property_readonly("horizon", [](const py_problem& p) { return p.read.problem.horizon; })
        .def("__repr__", [](const py_problem& p) { return "<occlp.Problem " + p.read.problem.name + ">"; });

    py::class_<py_control>(m, "Control")
        .def_readonly("names", &py_control::names)
        .def_readonly("times", &py_control::times)
        .def_readonly("values", &py_control::values);
    py::class_<py_trajectory>(m, "Trajectory")
        .def_readonly("names", &py_trajectory::names)
        .def_readonly("start_times", &py_trajectory::start_times)
        .def_readonly("end_times", &py_trajectory::end_times)
        .def_readonly("lower", &py_trajectory::lower)
        .def_readonly("upper", &py_trajectory::upper);

    // control and trajectory build new arrays at each access, so a caller that loops over them
    // should keep them in a variable.
    py::class_<py_result>(m, "Result")
        .def_property_readonly("lower", [](const py_result& r) { return r.outcome.lower; })
        .def_property_readonly("upper", [](const py_result& r) { return r.outcome.upper; })
        .def_property_readonly("width", &py_result::width)
        .def_property_readonly("method",
                               [](const py_result& r) { return method_names()[static_cast<int>(r.outcome.method)]; })
        .def_property_readonly("seconds", [](const py_result& r) { return r.outcome.seconds; })
        .def_property_readonly("status", [](const py_result& r) { return r.outcome.status(); })
        .def_property_readonly("stopped_because", [](const py_result& r) { return r.outcome.stopped_because; })
        .def_property_readonly("failure", [](const py_result& r) { return r.outcome.failure; })
        .def_property_readonly("interrupted", [](const py_result& r) { return r.outcome.interrupted; })
        .def_property_readonly("order", [](const py_result& r) { return r.outcome.order; })
        .def_property_readonly("rounds", [](const py_result& r) { return r.outcome.rounds; })
        .def_property_readonly("control", &py_result::control)
        .def_property_readonly("trajectory", &py_result::trajectory)
        .def("value_function", &py_result::value_function, py::arg("t"), py::arg("x"),
             "The proved lower bound W(t, x) of the value function (the moment method's; None for the adaptive "
             "method): t a time or times of shape (k,), x states of shape (k, n)")
        .def("__repr__", [](const py_result& r) {
            std::ostringstream text;
            text.precision(12);
            text << "<occlp.Result " << method_names()[static_cast<int>(r.outcome.method)] << ": "
                 << r.outcome.status();
            // A missing bound is left out of the text instead of being shown as None.
            if (r.outcome.lower) text << ", lower " << *r.outcome.lower;
            if (r.outcome.upper) text << ", upper " << *r.outcome.upper;
            return text.str() + ">";
        });

    m.def("read_problem", [](const std::string& path) { return problem_of(toml_reader::from_file(path)); },
          py::arg("path"), "The problem of a problem file (TOML); ValueError for bad input, as occlp solve says it");
    m.def("problem_from_dict", &problem_from_dict, py::arg("d"),
          "The problem of a dict holding a problem file's keys, nested as the file's tables are");
    // Options without a named argument here are collected as keywords, and settings_of refuses
    // those it does not know by name.
    m.def("solve", &solve, py::arg("problem"), py::arg("method") = py::none(), py::arg("tolerance") = 1e-6,
          py::arg("max_seconds") = py::none(),
          "Proves a lower bound of the optimal cost by the method (the file's, or the tightest that takes it), then "
          "the upper bound of a control; options: max_columns, order, min_order, max_order, lower_share, "
          "solver_threads");
    m.def("sweep", &sweep, py::arg("problem"), py::arg("keys") = py::none(), py::arg("method") = py::none(),
          py::arg("tolerance") = 1e-6, py::arg("max_seconds") = py::none(),
          "Solves the problem at every point of the keys ({key: (start, stop, count)}, or the file's [sweep] "
          "table): a row per point, as a dict of the keys' values, lower, upper, width, status, "
          "stopped_because and seconds");
}
