// The run time's tables of loaded windows and controls, and look-ups in them.
#include "platform/win32/windows_api.h"

#include "platform/win32/run_time_error.h"
#include "platform/win32/runtime_state.h"

namespace win32rt {

// Keeps the run time's single state, built at the first call, and maps ids to entries and window
// handles back to ids. A bad id raises the run-time error, while an unknown handle just gives 0.
RuntimeState& State() {
    static RuntimeState state;
    return state;
}

FormState& FormAt(forms::FormId id) {
    auto& forms = State().forms;
    // Ids count from 1: with three forms, 0 and 4 raise before the vector is indexed.
    if (id < 1 || id > static_cast<int>(forms.size()) || !forms[static_cast<std::size_t>(id - 1)].loaded)
        RaiseRunTimeError(kObjectRequired, "Object required");
    // The reference points into the vector, so it goes stale once that grows.
    return forms[static_cast<std::size_t>(id - 1)];
}

ControlState& ControlAt(forms::ControlId id) {
    auto& controls = State().controls;
    if (id < 1 || id > static_cast<int>(controls.size())) RaiseRunTimeError(kObjectRequired, "Object required");
    ControlState& control = controls[static_cast<std::size_t>(id - 1)];
    FormAt(control.form);  // a control of an unloaded window is gone with it
    return control;
}

forms::FormId FormOf(HWND hwnd) {
    if (!hwnd) return 0;
    const auto& forms = State().forms;
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (forms[i].loaded && forms[i].hwnd == hwnd) return static_cast<forms::FormId>(i + 1);
    return 0;
}

forms::ControlId ControlOf(HWND hwnd) {
    // Without this test, null would match the first control whose window is not made yet.
    if (!hwnd) return 0;
    const auto& controls = State().controls;
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].hwnd == hwnd) return static_cast<forms::ControlId>(i + 1);
    return 0;
}

}  // namespace win32rt
