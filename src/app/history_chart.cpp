/*
 * Turns a module file on disk into a live chart widget: it settles on a folder, resolves the maker
 * symbol there and calls it. Each failing step returns null before the next one runs.
 */
#include "app/history_chart.h"

#include "platform/linux/installed_paths.h"
#include "platform/linux/module_entry.h"

namespace vertavo {

HistoryChart* loadHistoryChart(const std::filesystem::path& moduleDirectory, QWidget* parent,
                               std::string& error) {
    const std::filesystem::path modules =
        moduleDirectory.empty() ? installedModuleDirectory(&error) : moduleDirectory;
    if (modules.empty()) {
        return nullptr;
    }
    // Never closed (see the header).
    void* entry = moduleEntry(modules / kHistoryChartModuleName, "the history chart",
                              kMakeHistoryChartSymbol, error);
    if (entry == nullptr) {
        return nullptr;
    }
    // Nothing checks this cast at run time; the static_assert beside the exported function keeps
    // the two signatures equal.
    const auto make =
        reinterpret_cast<MakeHistoryChart>(entry);  // NOLINT(*-pro-type-reinterpret-cast)
    return make(parent);
}

}  // namespace vertavo
