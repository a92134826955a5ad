/*
 * Keeps one atomic flag for the whole process, which stays set until clear_stop_request, however
 * often it is read.
 */
#include "stop_request.h"

#include <atomic>

namespace occlp {

namespace {
std::atomic<bool> stop_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");
} // namespace

void request_stop() noexcept { stop_flag.store(true); }
bool stop_requested() noexcept { return stop_flag.load(); }
void clear_stop_request() noexcept { stop_flag.store(false); }

} // namespace occlp
