// The sweep on MPI. Rank 0's main thread is the only one that calls MPI
// (MPI_THREAD_FUNNELED): it hands out points and takes rows, polling with
// short sleeps so that it leaves the core to its own solving thread; every
// rank waits for the others at the end without spinning either.
#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "occlp/sweep/sweep_ranks.h"

namespace occlp {

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int row_tag = 1, work_tag = 2;
constexpr long long no_more_work = -1;
constexpr auto poll_pause = std::chrono::milliseconds(2);

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// What a rank sends rank 0: the point it solved (none at first), the
// seconds that took, its busy seconds so far, and the row.
struct rank_report {
    long long point = no_more_work;
    double seconds = 0.0, busy = 0.0;
    std::string row;
};

std::string encoded(const rank_report& report)
{
    char head[96];
    std::snprintf(head, sizeof head, "%lld %a %a\n", report.point, report.seconds, report.busy);
    return head + report.row;
}

rank_report decoded(const std::string& message)
{
    rank_report report;
    const std::size_t end = message.find('\n');
    if (end == std::string::npos ||
        std::sscanf(message.c_str(), "%lld %la %la", &report.point, &report.seconds, &report.busy) != 3)
        throw std::runtime_error("a rank sent a message that is not a row of the sweep");
    report.row = message.substr(end + 1);
    return report;
}

void wait_for_every_rank()
{
    MPI_Request request;
    MPI_Ibarrier(MPI_COMM_WORLD, &request);
    for (int done = 0;;) {
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (done) return;
        std::this_thread::sleep_for(poll_pause);
    }
}

// A rank other than 0: asks for a point, solves it, sends its row and asks
// again, until there is none.
sweep_outcome solve_handed_points(const sweep_grid& grid, const point_solver& solve)
{
    sweep_outcome outcome;
    const auto start = clock_type::now();
    rank_report report;
    for (;;) {
        const std::string message = encoded(report);
        MPI_Send(message.data(), static_cast<int>(message.size()), MPI_CHAR, 0, row_tag, MPI_COMM_WORLD);
        long long point = no_more_work;
        MPI_Recv(&point, 1, MPI_LONG_LONG, 0, work_tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        if (point == no_more_work) break;
        const solved_row solved = solve_row(grid, static_cast<std::size_t>(point), solve);
        outcome.busy_seconds += solved.seconds;
        ++outcome.solved;
        report = {point, solved.seconds, outcome.busy_seconds, solved.row};
    }
    outcome.seconds = seconds_since(start);
    return outcome;
}

// Rank 0's points, taken by its own solving thread and by the other ranks,
// and the rows, delivered one at a time. A row that cannot be delivered
// stops the handing out; the error is raised once all ranks have stopped.
class dispatcher {
public:
    dispatcher(const std::vector<std::size_t>& points, const row_sink& finished) : points_(points), finished_(finished)
    {
    }

    long long next_point()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (error_ || next_ == points_.size()) return no_more_work;
        return static_cast<long long>(points_[next_++]);
    }

    void deliver(std::size_t point, const std::string& row, double seconds)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (error_) return;
        try {
            finished_(point, row, seconds);
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    // Stops the handing out, for an error of rank 0's own solving.
    void fail(std::exception_ptr error)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!error_) error_ = error;
    }

    std::exception_ptr error() const { return error_; }

private:
    std::mutex lock_;
    const std::vector<std::size_t>& points_;
    const row_sink& finished_;
    std::size_t next_ = 0;
    std::exception_ptr error_;
};

sweep_outcome hand_out_points(int ranks, const sweep_grid& grid, const std::vector<std::size_t>& points,
                              const point_solver& solve, const row_sink& finished, std::exception_ptr& error)
{
    sweep_outcome outcome;
    outcome.ranks = ranks;
    const auto start = clock_type::now();
    dispatcher work(points, finished);
    double own_busy = 0.0;
    std::size_t own_solved = 0;
    std::thread own([&] {
        try {
            for (long long point; (point = work.next_point()) != no_more_work;) {
                const solved_row solved = solve_row(grid, static_cast<std::size_t>(point), solve);
                own_busy += solved.seconds;
                ++own_solved;
                work.deliver(static_cast<std::size_t>(point), solved.row, solved.seconds);
            }
        } catch (...) {
            work.fail(std::current_exception());
        }
    });

    std::vector<double> busy(static_cast<std::size_t>(ranks), 0.0);
    for (int working = ranks - 1; working > 0;) {
        int arrived = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, row_tag, MPI_COMM_WORLD, &arrived, &status);
        if (!arrived) {
            std::this_thread::sleep_for(poll_pause);
            continue;
        }
        int length = 0;
        MPI_Get_count(&status, MPI_CHAR, &length);
        std::string message(static_cast<std::size_t>(length), '\0');
        MPI_Recv(&message[0], length, MPI_CHAR, status.MPI_SOURCE, row_tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        rank_report report;
        try {
            report = decoded(message);
        } catch (const std::runtime_error& fault) {
            std::fprintf(stderr, "occlp: %s\n", fault.what());
            MPI_Abort(MPI_COMM_WORLD, 1);
        }
        busy[static_cast<std::size_t>(status.MPI_SOURCE)] = report.busy;
        if (report.point != no_more_work) {
            ++outcome.solved;
            work.deliver(static_cast<std::size_t>(report.point), report.row, report.seconds);
        }
        const long long next = work.next_point();
        MPI_Send(&next, 1, MPI_LONG_LONG, status.MPI_SOURCE, work_tag, MPI_COMM_WORLD);
        if (next == no_more_work) --working;
    }
    own.join();
    outcome.seconds = seconds_since(start);
    outcome.solved += own_solved;
    outcome.busy_seconds = own_busy;
    for (const double b : busy) outcome.busy_seconds += b;
    error = work.error();
    return outcome;
}

} // namespace

bool built_with_mpi() { return true; }

mpi_session::mpi_session()
{
    int provided = MPI_THREAD_SINGLE;
    if (MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS)
        throw std::runtime_error("MPI could not start");
    if (provided < MPI_THREAD_FUNNELED) {
        MPI_Finalize();
        throw std::runtime_error("this MPI does not allow threads beside the one that calls it");
    }
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
    // A launcher this MPI does not speak to starts every process as a rank
    // of its own, each of which would solve every point.
    const int started = launcher_size();
    if (started > 1 && started != size_) {
        MPI_Finalize();
        throw std::runtime_error("the launcher started " + std::to_string(started) +
                                 " processes, but MPI joined them as " + std::to_string(size_) +
                                 " ranks: start occlp with Open MPI's mpirun, or srun --mpi=pmix");
    }
    // Stand-ins of MPI's functions (a sequential solver's) that shadow the
    // real ones make every process rank 0: each would wait for the others.
    if (started > 1 && launcher_rank() != rank_) {
        MPI_Finalize();
        throw std::runtime_error("the launcher started this process as rank " + std::to_string(launcher_rank()) +
                                 ", but MPI says rank " + std::to_string(rank_) +
                                 ": another library's MPI_Comm_rank shadows MPI's");
    }
}

mpi_session::~mpi_session() { MPI_Finalize(); }

sweep_outcome solve_points_on_ranks(const mpi_session& session, const sweep_grid& grid,
                                    const std::vector<std::size_t>& points, const point_solver& solve,
                                    const row_sink& finished)
{
    // A row that rank 0 could not keep is raised once every rank has
    // stopped, so that none is left waiting.
    std::exception_ptr error;
    sweep_outcome outcome;
    if (session.rank() == 0) {
        outcome = hand_out_points(session.size(), grid, points, solve, finished, error);
    } else {
        // Rank 0 would wait for this rank's rows for ever: the run ends.
        try {
            outcome = solve_handed_points(grid, solve);
        } catch (const std::exception& fault) {
            std::fprintf(stderr, "occlp: rank %d: %s\n", session.rank(), fault.what());
            MPI_Abort(MPI_COMM_WORLD, 1);
        } catch (...) {
            MPI_Abort(MPI_COMM_WORLD, 1);
        }
    }
    wait_for_every_rank();
    if (error) std::rethrow_exception(error);
    return outcome;
}

} // namespace occlp
