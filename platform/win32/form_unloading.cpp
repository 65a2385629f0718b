// Unloading windows: at a close request and at the end of the session.
#include "platform/win32/windows_api.h"

#include <algorithm>

#include "platform/win32/runtime_state.h"

namespace win32rt {

namespace {

// Runs the window's unload handler; returns whether it asked to cancel.
bool RunUnloadHandler(forms::FormId id) {
    std::int16_t cancel = 0;
    const auto handler = FormAt(id).handlers.unload;
    if (handler) handler(cancel);
    return cancel != 0;
}

}  // namespace

void UnloadForm(forms::FormId id) {
    if (RunUnloadHandler(id)) return;
    // The handler may have unloaded it itself; the table, not FormAt, says so without raising an error.
    FormState& unloaded = State().forms.at(static_cast<std::size_t>(id - 1));
    if (!unloaded.loaded) return;
    unloaded.loaded = false;
    if (State().activeForm == id) State().activeForm = 0;
    // Its controls go with it; one made alone (a tray icon's owner) is destroyed by itself.
    for (forms::ControlId c : unloaded.controls) {
        HWND& control = State().controls.at(static_cast<std::size_t>(c - 1)).hwnd;
        if (control && !unloaded.hwnd) DestroyWindow(control);
        control = nullptr;
    }
    if (unloaded.hwnd) DestroyWindow(unloaded.hwnd);
    unloaded.hwnd = nullptr;
    const auto& all = State().forms;
    if (std::none_of(all.begin(), all.end(), [](const FormState& f) { return f.loaded; })) forms::End();
}

void CloseRequested(forms::FormId id) {
    // Not unloaded: the program shows its windows again later (the options dialog at the next right press) and
    // never loads them twice, so a window gone from the tables would be a run-time error then.
    if (!RunUnloadHandler(id)) forms::Hide(id);
}

void UnloadAll() {
    auto& state = State();
    if (state.unloading) return;
    state.unloading = true;
    for (std::size_t i = 0; i < state.forms.size(); ++i)
        if (state.forms[i].loaded) UnloadForm(static_cast<forms::FormId>(i + 1));
    state.unloading = false;
}

}  // namespace win32rt
