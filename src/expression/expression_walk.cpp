#include "occlp/expression/expression_walk.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace occlp {

// AddressSanitizer must be told when the stack changes under it.
#if defined(__SANITIZE_ADDRESS__)
#define OCCLP_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OCCLP_ASAN_FIBERS 1
#endif
#endif
#ifdef OCCLP_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

thread_local bool unlimited_depth = false;

namespace {

#ifdef OCCLP_ASAN_FIBERS
constexpr std::size_t stack_per_level = 16384; // sanitizer frames carry red zones
#else
constexpr std::size_t stack_per_level = 2048;
#endif
constexpr std::size_t largest_stack = std::size_t(16) << 30; // address space only: pages are touched as used

// The walk that runs on the large stack, and what it threw.
struct deep_walk {
    const std::function<void()>* body;
    std::exception_ptr failure;
    ucontext_t caller;
    const void* caller_stack_bottom = nullptr;
    std::size_t caller_stack_size = 0;
};

thread_local deep_walk* current_walk = nullptr;

void run_deep_walk()
{
    deep_walk& walk = *current_walk;
#ifdef OCCLP_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(nullptr, &walk.caller_stack_bottom, &walk.caller_stack_size);
#endif
    try {
        (*walk.body)();
    } catch (...) {
        walk.failure = std::current_exception();
    }
#ifdef OCCLP_ASAN_FIBERS
    __sanitizer_start_switch_fiber(nullptr, walk.caller_stack_bottom, walk.caller_stack_size);
#endif
    // Returning resumes walk.caller (uc_link).
}

} // namespace

// The number of levels of the deepest path. Operands stand before the nodes
// that use them, so one pass in order suffices; a tree that breaks that rule
// counts as deep as it is long.
std::size_t tree_depth(const tree_t& tree)
{
    std::vector<std::size_t> depth(tree.size(), 1);
    std::size_t deepest = 0;
    for (std::size_t k = 0; k < tree.size(); ++k) {
        for (const int operand : {tree[k].gauche, tree[k].droite}) {
            if (operand < 0) continue;
            if (static_cast<std::size_t>(operand) >= k) return tree.size();
            depth[k] = std::max(depth[k], depth[operand] + 1);
        }
        deepest = std::max(deepest, depth[k]);
    }
    return deepest;
}

bool is_deep(const tree_t& tree) { return tree_depth(tree) > static_cast<std::size_t>(shallow_depth_limit); }

bool has_cycle(const tree_t& tree, int i)
{
    // Depth-first, with the nodes of the current path marked: an operand on
    // the path closes a cycle. Shared subtrees are walked once.
    enum : char { unseen, on_path, done };
    std::vector<char> state(tree.size(), unseen);
    std::vector<std::pair<int, int>> path; // node, operands entered so far
    if (!is_node(tree, i)) return false;
    path.push_back({i, 0});
    state[i] = on_path;
    while (!path.empty()) {
        auto& [k, entered] = path.back();
        const Node& node = tree[k];
        const int operand = entered == 0 ? node.gauche : entered == 1 ? node.droite : -2;
        if (operand == -2) {
            state[k] = done;
            path.pop_back();
            continue;
        }
        ++entered;
        if (!is_node(tree, operand) || state[operand] == done) continue;
        if (state[operand] == on_path) return true;
        state[operand] = on_path;
        path.push_back({operand, 0});
    }
    return false;
}

// The walk runs on a stack of its own in the same thread (a context switch,
// not a thread): thread-local state such as the depth of the rounding scopes
// is the caller's, and the floating-point environment is captured from it.
void run_on_large_stack(const tree_t& tree, const std::function<void()>& body)
{
    const std::size_t levels = tree_depth(tree);
    const std::size_t size = std::max<std::size_t>(std::size_t(8) << 20, (levels + 64) * stack_per_level);
    if (size > largest_stack) throw std::length_error("expression tree too deep to walk");
    void* const stack =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) throw std::length_error("expression tree too deep to walk: no stack for it");

    deep_walk walk{&body, nullptr, {}};
    ucontext_t callee;
    getcontext(&callee);
    callee.uc_stack.ss_sp = stack;
    callee.uc_stack.ss_size = size;
    callee.uc_link = &walk.caller;
    makecontext(&callee, run_deep_walk, 0);

    deep_walk* const outer = current_walk;
    current_walk = &walk;
    const bool was_unlimited = unlimited_depth;
    unlimited_depth = true;
#ifdef OCCLP_ASAN_FIBERS
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, stack, size);
#endif
    swapcontext(&walk.caller, &callee);
#ifdef OCCLP_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    unlimited_depth = was_unlimited;
    current_walk = outer;
    munmap(stack, size);
    if (walk.failure) std::rethrow_exception(walk.failure);
}

} // namespace occlp
