/*
 * Reads the [sweep] table into a sweep_grid with one axis per key, in file order. Nested tables
 * are first flattened to dotted keys, the form that overrides use, so each key can be put to
 * can_override before its range is read.
 */
#include "sweep_table.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "occlp/interval/decimal_bounds.h"
#include "problem_file.h"

namespace occlp {

namespace {

const char* const what_can_vary = "a parameter of [parameters], horizon or states.NAME.initial";

// The entries of the table with their dotted keys, in file order.
void collect_entries(const toml::table& table, const std::string& prefix,
                     std::vector<std::pair<std::string, const toml::node*>>& entries)
{
    // Recursion makes both spellings equal: initial under [sweep.states.x] and states.x.initial
    // under [sweep] give "states.x.initial". The node pointers stay owned by the reader's tree.
    for (const std::string& key : toml_reader::keys_in_file_order(table)) {
        const toml::node& node = *table.get(key);
        if (const toml::table* inner = node.as_table())
            collect_entries(*inner, prefix + key + ".", entries);
        else
            entries.push_back({prefix + key, &node});
    }
}

sweep_axis read_axis(const toml_reader& file, const std::string& key, const toml::node& node)
{
    const toml::array* range = node.as_array();
    // The size is tested first, so the three get calls below find an element.
    if (!range || range->size() != 3) file.fail(node, "the sweep of " + key + " must be [start, stop, count]");
    sweep_axis axis;
    axis.key = key;
    axis.start = file.number(*range->get(0), "the start of " + key);
    axis.stop = file.number(*range->get(1), "the stop of " + key);
    axis.count = static_cast<int>(
        file.whole(*range->get(2), "the count of " + key, 1, static_cast<long>(sweep_grid::most_points)));
    // Equal ends pass; only a descending range is refused here.
    if (axis.stop < axis.start)
        file.fail(node, "the sweep of " + key + ": stop " + shortest_decimal(axis.stop) + " is below start " +
                            shortest_decimal(axis.start));
    return axis;
}

} // namespace

sweep_grid read_sweep_table(const toml_reader& file)
{
    const toml::table* table = file.optional_table(file.root(), "sweep");
    if (!table || table->empty())
        file.fail("occlp sweep needs a [sweep] table that varies " + std::string(what_can_vary) +
                  ", such as horizon = [1.0, 2.0, 11]");
    std::vector<std::pair<std::string, const toml::node*>> entries;
    collect_entries(*table, "", entries);
    std::vector<sweep_axis> axes;
    for (const auto& [key, node] : entries) {
        // Checked before the range, so a misspelt key is reported as unknown rather than as a
        // malformed range.
        if (!can_override(file.root(), key))
            file.fail(*node, "unknown key \"" + key + "\" in [sweep]: it varies " + what_can_vary);
        axes.push_back(read_axis(file, key, *node));
    }
    try {
        return sweep_grid(std::move(axes));
    } catch (const std::invalid_argument& error) {
        // Gives the grid's own objection the place of the table. The function ends here without a
        // return, since fail throws.
        file.fail(*table, error.what());
    }
}

} // namespace occlp
