#include "platform/qt/run_time_error.h"
#include "platform/qt/end_actions.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace qtforms {

void RaiseRunTimeError(std::string_view what) {
    const std::string text = "Run-time error: " + std::string(what);
    std::fprintf(stderr, "purgo: %s\n", text.c_str());
    // The icons go first: the program is ending, and no press on one may run the program's code under the box.
    RunEndActions();
    // On a platform without a screen (offscreen, minimal) nobody could ever close the box.
    const bool onScreen = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                          QGuiApplication::platformName() != QLatin1String("minimal");
    if (onScreen && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QMessageBox::critical(nullptr, QStringLiteral("Purgo"), QString::fromStdString(text));
    }
    std::fflush(nullptr);
    // No destructors or handlers may run after a run-time error, as after End.
    ::_exit(1);
}

}  // namespace qtforms
