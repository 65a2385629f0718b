/*
 * Simulates the forms run time and the shell in memory, so that program code can run in tests
 * without windows or real waiting. Forms, controls, settings, the clock and the event queue sit in
 * one shared state, and calls that matter to a test are written to its transcript. Events stay
 * sorted by time and run only when something pumps them; waiting moves the clock straight to the
 * next event. A test resets the state, sets up events and answers, runs the program and then reads
 * the transcript.
 */
#include "tests/fake/fake_platform.h"

#include <algorithm>
#include <stdexcept>

namespace fake {
namespace {

Platform g_state;

std::string Key(std::string_view app, std::string_view section, std::string_view key) {
    return std::string(app) + "/" + std::string(section) + "/" + std::string(key);
}

// Ids are positions counted from 1, so 0 is never a form. The reference may dangle after another
// Load, because the vector can grow.
Form& FormAt(forms::FormId id) {
    if (id < 1 || id > static_cast<int>(g_state.forms.size())) throw std::runtime_error("run-time error: bad form id");
    return g_state.forms[static_cast<std::size_t>(id - 1)];
}

// Control ids run on across forms: if the first form has 3 controls, the next form's first control
// is 4.
Control& ControlAt(forms::ControlId id) {
    if (id < 1 || id > static_cast<int>(g_state.controls.size()))
        throw std::runtime_error("run-time error: bad control id");
    return g_state.controls[static_cast<std::size_t>(id - 1)];
}

std::string NameOf(forms::ControlId id) {
    const Control& c = ControlAt(id);
    return c.form + "." + c.layout.name;
}

void Log(std::string entry) { g_state.transcript.push_back(std::move(entry)); }

// Handles the first event due at or before now; returns false when none is due.
bool HandleOneDue() {
    auto& events = g_state.events;
    if (events.empty() || events.front().at > g_state.now) return false;
    // Copied and removed before it runs, because the action may queue or pump events itself and so
    // change the front of the queue.
    ScheduledEvent event = events.front();
    events.erase(events.begin());
    if (!event.label.empty()) Log("Event " + event.label);
    event.action();
    return true;
}

// The window becomes the program's active window; when it was not, its activate handler is due now.
void MakeActive(forms::FormId id) {
    if (g_state.activeForm == id) return;
    g_state.activeForm = id;
    const auto& activate = FormAt(id).handlers.activate;
    // Queued behind events already due at this moment, so the handler never runs inside Show
    // itself. The empty label keeps it out of the transcript.
    if (activate) At(g_state.now, "", activate);  // activation arrives through the event pump
}

void RunClick(forms::ControlId id) {
    const Control& c = ControlAt(id);
    const Form& f = FormAt(FormNamed(c.form));
    auto it = f.handlers.click.find(c.layout.name);
    // A control without a click handler is passed over silently.
    if (it != f.handlers.click.end() && it->second) it->second();
}

}  // namespace

Platform& State() { return g_state; }

// Also drops queued events and loaded forms, so ids from before are no longer valid.
void Reset() { g_state = Platform{}; }

void At(double time, std::string label, std::function<void()> action) {
    auto& events = g_state.events;
    // Inserts after entries of equal time, so events due together run in the order they were
    // queued: a new 2 added to 1, 2, 3 goes after the old 2.
    auto pos = std::upper_bound(events.begin(), events.end(), time,
                                [](double t, const ScheduledEvent& e) { return t < e.at; });
    events.insert(pos, ScheduledEvent{time, std::move(label), std::move(action)});
}

forms::FormId FormNamed(const std::string& name) {
    for (std::size_t i = 0; i < g_state.forms.size(); ++i)
        if (g_state.forms[i].layout.name == name) return static_cast<forms::FormId>(i + 1);
    throw std::runtime_error("no form " + name);
}

forms::ControlId ControlNamed(const std::string& form, const std::string& name) {
    for (std::size_t i = 0; i < g_state.controls.size(); ++i)
        if (g_state.controls[i].form == form && g_state.controls[i].layout.name == name)
            return static_cast<forms::ControlId>(i + 1);
    throw std::runtime_error("no control " + form + "." + name);
}

void SendIconMessage(std::uint32_t mouseMessage) {
    const Form& f = FormAt(FormNamed("Form1"));
    std::int16_t button = 0, shift = 0;
    // The message number travels as a horizontal position in twips: 0x0201 is 513, which at 15
    // twips per pixel arrives as 7695, and the handler has to divide it back.
    float x = static_cast<float>(mouseMessage & 0xFFFFu) * g_state.twipsPerPixel;
    float y = 0;
    f.handlers.mouseMove.at("Picture1")(button, shift, x, y);
}

void Activate(const std::string& form) { MakeActive(FormNamed(form)); }

void Click(const std::string& form, const std::string& name) {
    const forms::ControlId id = ControlNamed(form, name);
    Control& c = ControlAt(id);
    if (!c.enabled) return;
    if (c.layout.kind == forms::ControlKind::CheckBox) {
        c.value = c.value == 0 ? 1 : 0;  // a grayed box becomes unticked, as a user's click does
    }
    // Runs after the tick has changed, so the handler reads the new value.
    RunClick(id);
}

void RunPendingEvents() {
    while (!g_state.events.empty()) {
        // The clock only moves forward; an event whose time has passed runs at the current time.
        // Events queued by the actions are run too, until none is left.
        if (g_state.events.front().at > g_state.now) g_state.now = g_state.events.front().at;
        HandleOneDue();
    }
}

std::vector<std::string> Calls(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& entry : g_state.transcript)
        if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
    return out;
}

}  // namespace fake

// ---- The forms run time ----
namespace forms {

using fake::g_state;

// Pumping the queue takes the place of the message loop. The exception thrown by End is not caught
// here and reaches the caller.
int Run(int, char**, void (*startup)()) {
    startup();
    fake::RunPendingEvents();
    return 0;
}

void Load(const FormLayout& layout, FormHandlers handlers, FormId& form) {
    fake::Log("Load " + layout.name);
    g_state.forms.push_back(fake::Form{layout, std::move(handlers), false});
    // Set before the initialize handler runs, so that the handler can already use the form's id.
    form = static_cast<FormId>(g_state.forms.size());
    for (const auto& c : layout.controls) g_state.controls.push_back(fake::Control{layout.name, c, c.caption, 0, true});
    const auto& init = g_state.forms.back().handlers.initialize;
    if (init) {
        auto copy = init;  // the vector may grow while it runs
        copy();
    }
}

ControlId Control(FormId form, std::string_view name) {
    return fake::ControlNamed(fake::FormAt(form).layout.name, std::string(name));
}

void Show(FormId form) {
    auto& f = fake::FormAt(form);
    fake::Log("Show " + f.layout.name);
    f.visible = true;
    fake::MakeActive(form);
}

void Hide(FormId form) {
    auto& f = fake::FormAt(form);
    fake::Log("Hide " + f.layout.name);
    f.visible = false;
    // Without this a later Show would find the form still active and queue no activate handler.
    if (g_state.activeForm == form) g_state.activeForm = 0;
}

void Repaint(FormId form) { fake::Log("Repaint " + fake::FormAt(form).layout.name); }

bool IsVisible(FormId form) { return fake::FormAt(form).visible; }

void SetCaption(ControlId control, std::string_view text) {
    fake::Log("SetCaption " + fake::NameOf(control) + " " + std::string(text));
    fake::ControlAt(control).caption = std::string(text);
}

std::int16_t GetValue(ControlId checkBox) { return fake::ControlAt(checkBox).value; }

void SetValue(ControlId checkBox, std::int16_t value) {
    if (value < 0 || value > 2) throw std::runtime_error("run-time error: invalid property value");
    fake::Log("SetValue " + fake::NameOf(checkBox) + " " + std::to_string(value));
    auto& c = fake::ControlAt(checkBox);
    // Setting the same value raises no click, which also stops a click handler that sets its own
    // box again from recursing.
    if (c.value == value) return;
    c.value = value;
    fake::RunClick(checkBox);
}

void SetEnabled(ControlId control, bool enabled) {
    fake::Log("SetEnabled " + fake::NameOf(control) + " " + (enabled ? "1" : "0"));
    fake::ControlAt(control).enabled = enabled;
}

// Window and picture handles are built from the id in separate ranges, so control 3 gives 0x10003
// here and 0x20003 there, and a mix-up shows in a test.
std::uint32_t WindowHandle(ControlId pictureBox) { return 0x10000u + static_cast<std::uint32_t>(pictureBox); }

std::uint32_t PictureHandle(ControlId pictureBox) {
    if (fake::ControlAt(pictureBox).layout.picture != Picture::ProgramIcon)
        throw std::runtime_error("run-time error: no icon");
    return 0x20000u + static_cast<std::uint32_t>(pictureBox);
}

float TwipsPerPixelX() { return g_state.twipsPerPixel; }

std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view defaultText) {
    fake::Log("GetSetting " + std::string(key));
    auto it = g_state.settings.find(fake::Key(app, section, key));
    // The default serves only a missing key; a stored empty text is returned as it is.
    return it == g_state.settings.end() ? std::string(defaultText) : it->second;
}

std::string SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view text) {
    fake::Log("SaveSetting " + std::string(key) + "=" + std::string(text));
    const auto refused = g_state.saveFailures.find(std::string(key));
    // A refusal is looked up by key alone, whatever the application and section, and leaves the
    // stored setting unchanged. Empty text means success.
    if (refused != g_state.saveFailures.end()) return refused->second;
    g_state.settings[fake::Key(app, section, key)] = std::string(text);
    return {};
}

double Clock() { return g_state.now; }

// Runs what is due now, including events that handlers add for the same moment, but does not move
// the clock.
void DoEvents() {
    ++g_state.doEventsCalls;
    while (fake::HandleOneDue()) {
    }
}

// A negative limit waits without end. At time 10 with an event at 12, a limit of 5 moves the clock
// to 12 and runs it; a limit of 1 moves it to 11 and runs nothing. An event already due leaves the
// clock alone.
void WaitForEvents(double maxSeconds) {
    g_state.waits.push_back(maxSeconds);
    if (g_state.events.empty() || g_state.events.front().at > g_state.now) {
        const bool eventFirst =
            !g_state.events.empty() && (maxSeconds < 0 || g_state.events.front().at <= g_state.now + maxSeconds);
        if (eventFirst) {
            g_state.now = g_state.events.front().at;
        } else if (maxSeconds < 0) {
            // Fails the test at once where a real program would hang.
            throw std::runtime_error("waiting forever: no event will ever come");
        } else {
            g_state.now += maxSeconds;
        }
    }
    while (fake::HandleOneDue()) {
    }
}

int MsgBox(std::string_view text, int style, std::string_view title) {
    fake::Log("MsgBox " + std::to_string(style) + " " + std::string(title) + ": " + std::string(text));
    // Prepared answers are used up in order; after the last one, each box is answered yes.
    if (g_state.msgBoxAnswers.empty()) return IDYES;
    const int answer = g_state.msgBoxAnswers.front();
    g_state.msgBoxAnswers.erase(g_state.msgBoxAnswers.begin());
    return answer;
}

void Beep() { fake::Log("Beep"); }

void End() {
    fake::Log("End");
    // Thrown so that no program code after the call runs, however deeply it is nested in handlers.
    throw fake::ProgramEnded{};
}

bool PrevInstance() {
    fake::Log("PrevInstance");
    return g_state.prevInstance;
}

int Revision() { return g_state.revision; }

}  // namespace forms

// ---- The shell ----
namespace shell {

using fake::g_state;

std::int32_t Shell_NotifyIconA(std::uint32_t dwMessage, const NotifyIconDataA* lpData) {
    fake::Log("Shell_NotifyIconA " + std::to_string(dwMessage));
    // Stores a copy of the structure, so the caller may change it for its next call; the pointer
    // must not be null.
    g_state.notifyCalls.emplace_back(dwMessage, *lpData);
    return g_state.notifyResult;
}

std::int32_t SHEmptyRecycleBinA(std::uint32_t hwnd, const char* pszRootPath, std::uint32_t dwFlags) {
    fake::Log("SHEmptyRecycleBinA " + std::to_string(hwnd) + " " + (pszRootPath ? pszRootPath : "null") + " " +
              std::to_string(dwFlags));
    return 0;
}

std::uint32_t ShellExecuteA(std::uint32_t hwnd, const char* lpOperation, const char* lpFile, const char* lpParameters,
                            const char* lpDirectory, std::int32_t nShowCmd) {
    // A null pointer is written as the word null, since a string must not be built from one.
    auto text = [](const char* s) { return s ? std::string(s) : std::string("null"); };
    fake::Log("ShellExecuteA " + std::to_string(hwnd) + " " + text(lpOperation) + " " + text(lpFile) + " " +
              text(lpParameters) + " " + text(lpDirectory) + " " + std::to_string(nShowCmd));
    // ShellExecute reports success with a value above 32.
    return 42;
}

// Only stores the handler, replacing an earlier one; it is not run here.
void SetTaskbarCreatedHandler(std::function<void()> handler) { g_state.taskbarCreated = std::move(handler); }

}  // namespace shell
