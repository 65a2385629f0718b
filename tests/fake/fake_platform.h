#pragma once
// A recording fake of the forms run time and the shell. Every call the program makes
// is written to a transcript in order; the clock and the event queue are scripted, so
// waits take no real time and nested handlers run exactly where the script puts them.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/shell.h"

namespace fake {

// Thrown by forms::End so a test sees that the program ended and that nothing after ran.
struct ProgramEnded {};

struct Control {
    std::string form;
    forms::ControlLayout layout;
    std::string caption;
    std::int16_t value = 0;
    bool enabled = true;
};

struct Form {
    forms::FormLayout layout;
    forms::FormHandlers handlers;
    bool visible = false;
};

struct ScheduledEvent {
    double at;          // clock reading at which it arrives
    std::string label;  // written to the transcript when it is handled
    std::function<void()> action;
};

struct Platform {
    // What the program did, in order: "GetSetting Splash", "Show Form1", "Shell_NotifyIconA 0", ...
    std::vector<std::string> transcript;

    // Settings store, keyed "app/section/key".
    std::map<std::string, std::string> settings;
    // Keys whose saves the store refuses, with the reason it gives.
    std::map<std::string, std::string> saveFailures;

    // Scripted answers.
    bool prevInstance = false;
    float twipsPerPixel = 15.0f;
    int revision = 64;
    std::vector<int> msgBoxAnswers;  // consumed in order; IDYES when empty
    std::int32_t notifyResult = 1;

    // Clock and events.
    double now = 1000.0;
    std::vector<ScheduledEvent> events;  // kept sorted by time
    int doEventsCalls = 0;
    std::vector<double> waits;  // maxSeconds of each WaitForEvents

    // Windows.
    std::vector<Form> forms;        // id - 1
    std::vector<Control> controls;  // id - 1
    int activeForm = 0;

    // Shell.
    std::vector<std::pair<std::uint32_t, shell::NotifyIconDataA>> notifyCalls;
    std::function<void()> taskbarCreated;
};

Platform& State();
// Clears everything; call in each test's set-up.
void Reset();

// Schedules an action (a user's click, a second instance's write) at a clock reading.
void At(double time, std::string label, std::function<void()> action);
// Returns the id of the loaded form of that name; fails the test when there is none.
forms::FormId FormNamed(const std::string& name);
forms::ControlId ControlNamed(const std::string& form, const std::string& name);
// Delivers the shell's callback for a mouse message on the tray icon, as the run time would.
void SendIconMessage(std::uint32_t mouseMessage);
// The user brings a window to the front: its activate handler runs from the event pump when it was not active.
void Activate(const std::string& form);
// Clicks a control the way a user does: a check box toggles 0 <-> 1, then its click handler runs.
void Click(const std::string& form, const std::string& name);
// Runs the program's event loop until the queue is empty (the process "lives on events").
void RunPendingEvents();
// The transcript entries that start with prefix.
std::vector<std::string> Calls(const std::string& prefix);

}  // namespace fake
