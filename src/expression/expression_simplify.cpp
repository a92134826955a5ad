// The simplifier: rewrites of neutral and absorbing constants (x * 1, x + 0,
// x ^ 1, 0 * x, -(0), ...), one at a time or until none applies.
#include <algorithm>
#include <set>
#include <vector>

#include "occlp/expression/expression_tree.h"

namespace occlp {

namespace {

bool is_constant(const Node& node, double value) { return is_exactly(node, value); }

// The operand that replaces a two-operand node, or -1 when no rule applies.
int neutral_or_absorbing_operand(const Node& node, const Node& f, const Node& g)
{
    switch (node.type) {
    case '*':
        if (is_constant(f, 1.0)) return node.droite;
        if (is_constant(g, 1.0)) return node.gauche;
        if (is_constant(f, 0.0)) return node.gauche;
        if (is_constant(g, 0.0)) return node.droite;
        return -1;
    case '+':
        if (is_constant(g, 0.0)) return node.gauche;
        if (is_constant(f, 0.0)) return node.droite;
        return -1;
    case '-': return is_constant(g, 0.0) ? node.gauche : -1;
    case 'P': return is_constant(g, 1.0) ? node.gauche : -1;
    default: return -1;
    }
}

// The operand whose copy replaces slot k, or -1 when no rule applies.
int rewrite_of(const tree_t& tree, int k)
{
    const Node& node = tree[k];
    int replacement = -1;
    if (node.gauche != -1 && node.droite != -1) {
        if (is_node(tree, node.gauche) && is_node(tree, node.droite))
            replacement = neutral_or_absorbing_operand(node, tree[node.gauche], tree[node.droite]);
    } else if (node.type == 'N' && is_node(tree, node.gauche) && is_constant(tree[node.gauche], 0.0)) {
        replacement = node.gauche;
    }
    return replacement == k ? -1 : replacement; // a slot that is its own operand is not a tree
}

} // namespace

int simplify_once(tree_t& arbre)
{
    for (int k = static_cast<int>(arbre.size()) - 1; k >= 0; --k) {
        const int replacement = rewrite_of(arbre, k);
        if (replacement != -1) {
            arbre[k] = Node(arbre[replacement]);
            return 0;
        }
    }
    return 1;
}

namespace {

// Operands stand before the nodes that use them: what the fast path of
// Simplify relies on. Trees built by the parser and the derivation are so.
bool operands_precede_nodes(const tree_t& tree)
{
    for (std::size_t k = 0; k < tree.size(); ++k)
        for (const int operand : {tree[k].gauche, tree[k].droite})
            if (is_node(tree, operand) && static_cast<std::size_t>(operand) >= k) return false;
    return true;
}

// For each slot, the time of its last change, with the largest such time
// over the slots 0..k in O(log n) (a Fenwick tree of maxima; times grow).
class change_times {
public:
    explicit change_times(std::size_t n) : latest_(n + 1, 0) {}
    void record(int slot, long time)
    {
        for (std::size_t i = static_cast<std::size_t>(slot) + 1; i < latest_.size(); i += i & (~i + 1))
            latest_[i] = std::max(latest_[i], time);
    }
    long latest_up_to(int slot) const
    {
        long latest = 0;
        for (std::size_t i = static_cast<std::size_t>(slot) + 1; i > 0; i -= i & (~i + 1))
            latest = std::max(latest, latest_[i]);
        return latest;
    }

private:
    std::vector<long> latest_;
};

} // namespace

// The final tree of calling simplify_once until it returns 1, computed without
// its quadratic number of rewrites.
//
// simplify_once rewrites the highest slot that a rule applies to. A rule only
// looks at whether operands are the constants 0 or 1, and a slot is a
// constant only at the end of its chain of rewrites, so once the highest
// slot k starts, it is rewritten again and again until no rule applies,
// before any other slot: slot k ends as the end of the chain of the operand
// it is first replaced by. Those chain ends are remembered per slot, valid
// while no slot at or below it changes; the slots that use k are checked
// again when k changes, and the scan resumes where it stood.
void simplify_fully(tree_t& arbre)
{
    const int n = static_cast<int>(arbre.size());
    if (!operands_precede_nodes(arbre)) {
        while (simplify_once(arbre) == 0) {}
        return;
    }
    std::vector<std::vector<int>> users(n);
    auto record_uses = [&](int k) {
        for (const int operand : {arbre[k].gauche, arbre[k].droite})
            if (is_node(arbre, operand)) users[operand].push_back(k);
    };
    for (int k = 0; k < n; ++k) record_uses(k);

    change_times changed(n);
    long now = 0;
    std::vector<Node> chain_end(n);
    std::vector<long> chain_end_time(n, -1);
    std::vector<int> path;
    // Where the chain of rewrites of slot k ends, in the current tree.
    auto end_of_chain = [&](int k) {
        path.clear();
        int slot = k;
        Node end;
        for (;;) {
            if (slot != k && chain_end_time[slot] >= 0 && changed.latest_up_to(slot) <= chain_end_time[slot]) {
                end = chain_end[slot];
                break;
            }
            const int replacement = rewrite_of(arbre, slot);
            if (replacement == -1) {
                end = arbre[slot];
                break;
            }
            path.push_back(slot);
            slot = replacement;
        }
        for (const int s : path) {
            chain_end[s] = end;
            chain_end_time[s] = now;
        }
        return end;
    };

    std::set<int> queued;
    int scan = n - 1; // every slot above it is known not to apply, unless queued
    for (;;) {
        int k;
        if (!queued.empty() && *queued.rbegin() > scan) {
            k = *queued.rbegin();
            queued.erase(k);
        } else if (scan >= 0) {
            k = scan;
            queued.erase(k);
        } else {
            break;
        }
        if (rewrite_of(arbre, k) == -1) {
            if (k == scan) --scan;
            continue;
        }
        arbre[k] = end_of_chain(k);
        changed.record(k, ++now);
        record_uses(k);
        for (const int user : users[k]) queued.insert(user);
    }
}

} // namespace occlp
