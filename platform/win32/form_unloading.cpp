// Unloading windows: at a close request and at the end of the session.
#include "platform/win32/windows_api.h"

#include <algorithm>

#include "platform/win32/runtime_state.h"

namespace win32rt {

void UnloadForm(forms::FormId id) {
    FormState& form = FormAt(id);
    std::int16_t cancel = 0;
    if (form.handlers.unload) {
        const auto handler = form.handlers.unload;
        handler(cancel);
    }
    if (cancel != 0 || !FormAt(id).loaded) return;
    FormState& unloaded = FormAt(id);
    unloaded.loaded = false;
    if (State().activeForm == id) State().activeForm = 0;
    DestroyWindow(unloaded.hwnd);
    const auto& all = State().forms;
    if (std::none_of(all.begin(), all.end(), [](const FormState& f) { return f.loaded; })) forms::End();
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
