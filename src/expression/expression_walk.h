// What the tree walkers of the expression unit share: the handling of deep
// trees, and the bound on the size of a derivation.
//
// Deep trees. The tree walkers recurse once per level of the tree. A text of
// a few hundred kilobytes ("x+x+...+x") makes trees tens of thousands of
// levels deep, more than the thread's stack holds. So each walker counts its
// depth and, past `shallow_depth_limit`, gives up with `deep_tree`; its entry
// point then runs the walk again on a stack of its own, sized for the tree,
// in the same thread (a context switch; no thread is started).
#ifndef OCCLP_EXPRESSION_WALK_H
#define OCCLP_EXPRESSION_WALK_H

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "occlp/expression/expression_tree.h"

namespace occlp {

struct deep_tree {};

constexpr int shallow_depth_limit = 2000;

// True during a deep walk, on its large stack, where no limit applies.
extern thread_local bool unlimited_depth;

inline void check_depth(int depth)
{
    if (depth > shallow_depth_limit && !unlimited_depth) throw deep_tree{};
}

// Runs `body` on a stack for walks as deep as `tree`, in this thread, and
// rethrows what it throws. Throws std::length_error when no such stack can be
// had.
void run_on_large_stack(const tree_t& tree, const std::function<void()>& body);

// The number of levels of the deepest path; a tree whose operands do not
// all stand before their nodes counts as deep as it is long.
std::size_t tree_depth(const tree_t& tree);
// True when some path of the tree is longer than shallow_depth_limit.
bool is_deep(const tree_t& tree);
// True when a path from node i comes back to a node it passed: a corrupted
// tree, which no walk would finish.
bool has_cycle(const tree_t& tree, int i);

// `walk()` of `tree` here, or on a large stack if the tree is too deep (or
// again there, when a walk of a subtree finds it deep). `walk` must undo its
// own partial effects when it starts (it may run twice).
template <class Walk>
auto walk_any_depth(const tree_t& tree, Walk walk) -> decltype(walk())
{
    using result_t = decltype(walk());
    // A tree of fewer nodes than the limit cannot be deeper than it.
    if (tree.size() <= static_cast<std::size_t>(shallow_depth_limit) || !is_deep(tree)) {
        try {
            return walk();
        } catch (const deep_tree&) {
        }
    }
    std::optional<result_t> result;
    run_on_large_stack(tree, [&] { result.emplace(walk()); });
    return std::move(*result);
}

// A derivative is built by copying operands at every product and quotient,
// so long products grow quadratically: past this many nodes in arbre_derive
// the derivation stops with std::length_error instead of exhausting memory.
constexpr std::size_t max_derivation_nodes = 4'000'000;
void check_derivation_size();

// Appends a node to arbre_derive, numbered by its position, and returns that
// position; std::length_error past max_derivation_nodes.
int append_to_derivation(char type, int gauche, int droite, double valeur = 0.0, const std::string& nom = "");

// Copies the subtree rooted at i to arbre_derive, `depth` levels down a walk.
int copy_subtree(const tree_t& tree, int i, int depth);

// A walk that appends to arbre_derive, run with walk_any_depth: a second run
// starts from the size arbre_derive had before the first.
template <class Walk>
int append_to_derivation(const tree_t& tree, Walk walk)
{
    const std::size_t start = arbre_derive.size();
    return walk_any_depth(tree, [&] {
        arbre_derive.resize(start);
        return walk();
    });
}

} // namespace occlp

#endif
