// A request that the solve under way stop early with what it has proved:
// set from another thread (the Python module's, on Ctrl-C) or from a signal
// handler (the flag is lock-free), read between the stages of the methods,
// which then stop as they do at their time limit.
#ifndef OCCLP_STOP_REQUEST_H
#define OCCLP_STOP_REQUEST_H

namespace occlp {

void request_stop() noexcept;
bool stop_requested() noexcept;
// Before a new solve: the request of the last one is done with.
void clear_stop_request() noexcept;

} // namespace occlp

#endif
