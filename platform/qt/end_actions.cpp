/*
 * Keeps one process-wide list of callbacks and runs them a single time, in the order they were
 * registered.
 */
#include "platform/qt/end_actions.h"

#include <functional>

#include <utility>
#include <vector>

#include "platform/qt/forms_for_shell.h"

namespace qtforms {
namespace {

std::vector<std::function<void()>>& Actions() {
    static std::vector<std::function<void()>> actions;
    return actions;
}

}  // namespace

void AtEnd(std::function<void()> action) { Actions().push_back(std::move(action)); }

void RunEndActions() {
    // Taken out of the shared list first, so an action may call AtEnd without disturbing this
    // loop.
    auto actions = std::move(Actions());
    Actions().clear();
    for (const auto& action : actions) action();
}

}  // namespace qtforms
