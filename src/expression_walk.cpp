#include "expression_walk.h"

#include <pthread.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

thread_local bool unlimited_depth = false;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t stack_per_level = 16384; // sanitizer frames carry red zones
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t stack_per_level = 16384;
#else
constexpr std::size_t stack_per_level = 2048;
#endif
#else
constexpr std::size_t stack_per_level = 2048;
#endif
constexpr std::size_t largest_stack = std::size_t(16) << 30; // address space only: pages are touched as used

struct deep_walk {
    const std::function<void()>* body;
    std::exception_ptr failure;
};

void* run_deep_walk(void* argument)
{
    auto* walk = static_cast<deep_walk*>(argument);
    unlimited_depth = true;
    try {
        (*walk->body)();
    } catch (...) {
        walk->failure = std::current_exception();
    }
    return nullptr;
}

// The number of levels of the deepest path. Operands stand before the nodes
// that use them, so one pass in order suffices; a tree that breaks that rule
// counts as deep as it is long.
std::size_t depth_of(const tree_t& tree)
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

} // namespace

void run_on_large_stack(const tree_t& tree, const std::function<void()>& body)
{
    const std::size_t levels = depth_of(tree);
    const std::size_t size = std::max<std::size_t>(std::size_t(64) << 20, (levels + 64) * stack_per_level);
    if (size > largest_stack) throw std::length_error("expression tree too deep to walk");
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size);
    deep_walk walk{&body, nullptr};
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, run_deep_walk, &walk);
    pthread_attr_destroy(&attributes);
    if (error != 0) throw std::length_error("expression tree too deep to walk: no stack for it");
    pthread_join(thread, nullptr);
    if (walk.failure) std::rethrow_exception(walk.failure);
}
