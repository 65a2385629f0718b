// Shell_NotifyIconA on a freedesktop desktop: each record becomes a QSystemTrayIcon
// (StatusNotifierItem or XEmbed, whichever the desktop offers).
#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <map>
#include <memory>
#include <utility>

#include "platform/freedesktop/tray_messages.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/shell.h"

namespace shell {
namespace {

using IconKey = std::pair<std::uint32_t, std::uint32_t>;  // owner window, icon id

std::map<IconKey, std::unique_ptr<QSystemTrayIcon>>& Icons() {
    static std::map<IconKey, std::unique_ptr<QSystemTrayIcon>> icons;
    static const bool deletedAtEnd = [] {
        // Every icon this process added goes when it ends, rather than being left to the tray host to notice.
        qtforms::AtEnd([] {
            for (auto& [key, icon] : Icons()) icon->hide();
            Icons().clear();
        });
        return true;
    }();
    (void)deletedAtEnd;
    return icons;
}

freedesktop::IconAction ActionOf(QSystemTrayIcon::ActivationReason reason, bool& known) {
    known = true;
    switch (reason) {
        case QSystemTrayIcon::Trigger: return freedesktop::IconAction::Press;
        case QSystemTrayIcon::DoubleClick: return freedesktop::IconAction::DoubleClick;
        case QSystemTrayIcon::Context: return freedesktop::IconAction::ContextPress;
        case QSystemTrayIcon::MiddleClick: return freedesktop::IconAction::MiddlePress;
        case QSystemTrayIcon::Unknown: break;
    }
    known = false;
    return freedesktop::IconAction::Press;
}

}  // namespace

std::int32_t Shell_NotifyIconA(std::uint32_t dwMessage, const NotifyIconDataA* lpData) {
    if (lpData == nullptr || QCoreApplication::instance() == nullptr) return 0;
    const NotifyIconDataA record = *lpData;
    const IconKey key{record.hWnd, record.uID};
    auto& icons = Icons();
    switch (dwMessage) {
        case NIM_ADD: {
            if (!qtforms::IsWindowHandle(record.hWnd)) return 0;
            auto& icon = icons[key];
            if (icon) {
                // Added again (a new taskbar): dock afresh on whatever tray host runs now.
                icon->hide();
                QObject::disconnect(icon.get(), &QSystemTrayIcon::activated, nullptr, nullptr);
            } else {
                icon = std::make_unique<QSystemTrayIcon>();
            }
            if (record.uFlags & NIF_MESSAGE) {
                const std::uint32_t owner = record.hWnd, id = record.uID, message = record.uCallbackMessage;
                QObject::connect(icon.get(), &QSystemTrayIcon::activated, icon.get(),
                                 [owner, id, message](QSystemTrayIcon::ActivationReason reason) {
                                     bool known = false;
                                     const auto action = ActionOf(reason, known);
                                     if (!known) return;
                                     // Queued: the owner handles them from the event loop, never inside Qt's signal.
                                     for (std::uint32_t mouse : freedesktop::MouseMessagesFor(action))
                                         qtforms::PostWindowMessage(owner, message, id, mouse);
                                 });
            }
            icon->setIcon((record.uFlags & NIF_ICON) ? qtforms::IconForHandle(record.hIcon) : QIcon());
            icon->setToolTip((record.uFlags & NIF_TIP) ? QString::fromLatin1(freedesktop::TipText(record)) : QString());
            icon->show();
            return 1;
        }
        case NIM_DELETE: {
            auto it = icons.find(key);
            if (it == icons.end()) return 0;
            it->second->hide();
            it->second.release()->deleteLater();  // it may be inside its own signal right now
            icons.erase(it);
            return 1;
        }
        default:
            return 0;
    }
}

}  // namespace shell
