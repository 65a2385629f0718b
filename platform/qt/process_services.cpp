// Message box, beep, end, previous instance, revision and the screen's scale.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/forms.h"
#include "platform/qt/appearance.h"
#include "platform/qt/end_actions.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/qt/instance_lock.h"
#include "purgo/build_config.h"

namespace forms {

int MsgBox(std::string_view text, int style, std::string_view title) {
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    // Buttons by the low four bits of the style, in their order on the box.
    static const std::vector<Choice> kButtonSets[] = {
        {{QMessageBox::Ok, 1}},
        {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}},
        {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}},
        {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, 2}},
        {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}},
        {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}},
    };
    const int set = style & 0xF;
    const auto& choices = kButtonSets[set < 6 ? set : 0];
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (style & 0xF0) {
        case 16:
            icon = QMessageBox::Critical;
            break;
        case MB_ICONQUESTION:
            icon = QMessageBox::Question;
            break;
        case 48:
            icon = QMessageBox::Warning;
            break;
        case 64:
            icon = QMessageBox::Information;
            break;
        default:
            break;
    }
    // No display to ask on: the box counts as closed without a button.
    if (qtforms::DisplayLost()) return choices.back().answer;
    QMessageBox box(icon, QString::fromUtf8(title.data(), static_cast<int>(title.size())),
                    QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    for (const auto& choice : choices) box.addButton(choice.button);
    box.setDefaultButton(choices.front().button);
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const auto& choice : choices)
        if (choice.button == pressed) return choice.answer;
    return choices.back().answer;  // closed without a button: the box's last choice
}

void Beep() { QApplication::beep(); }

void End() {
    qtforms::RunEndActions();
    std::fflush(nullptr);
    // At once: no destructor, handler or event of the program may run after this.
    ::_exit(0);
}

bool PrevInstance() {
    static const bool another = [] {
        // One instance per session, and the session is the display the program runs on.
        const QString platform = QGuiApplication::platformName();
        const char* variable = platform.startsWith(QLatin1String("wayland")) ? "WAYLAND_DISPLAY" : "DISPLAY";
        const char* display = platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))
                                  ? std::getenv(variable)
                                  : nullptr;
        const std::string name = qtforms::InstanceLockName(
            platform.startsWith(QLatin1String("wayland")) ? "wayland" : platform.toStdString(),
            display != nullptr ? display : (platform.startsWith(QLatin1String("wayland")) ? "wayland-0" : ""));
        return qtforms::AcquireInstanceLock(name) == qtforms::LockResult::HeldByAnother;
    }();
    return another;
}

int Revision() { return PURGO_VERSION_REVISION; }

float TwipsPerPixelX() { return qtforms::CurrentTwipsPerPixel(); }

}  // namespace forms
