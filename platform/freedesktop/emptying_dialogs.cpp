#include "platform/freedesktop/emptying_dialogs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/freedesktop/emptying_texts.h"
#include "platform/freedesktop/shell_busy.h"
#include "platform/qt/forms_for_shell.h"

namespace freedesktop {
namespace {

// The bar's steps: fine enough for a smooth bar, small enough for an int whatever the count.
constexpr int kBarSteps = 1000;

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The progress window's bar as assistive technology sees it: a read-only progress bar, named, whose description
// says how far the emptying is. Qt's own offers its value, and Qt's AT-SPI bridge then lists Increase and Decrease
// actions for any object with a value, which a person cannot use on a bar that only shows progress.
class ReadOnlyBarAccessible : public QAccessibleWidget {
public:
    explicit ReadOnlyBarAccessible(QWidget* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
};

QAccessibleInterface* ProgressBarInterface(const QString& className, QObject* object) {
    auto* bar = qobject_cast<QProgressBar*>(object);
    if (className != QLatin1String("QProgressBar") || bar == nullptr ||
        bar->window()->objectName() != QLatin1String(kProgressWindowName))
        return nullptr;
    return new ReadOnlyBarAccessible(bar);
}

}  // namespace

bool AskToEmpty(const std::string& text, ShellBusyScope& busy) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kConfirmTitle), Text(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(QString::fromLatin1(kConfirmBoxName));
    box.setInformativeText(QStringLiteral("The items cannot be restored."));
    box.setDefaultButton(QMessageBox::No);  // nothing is deleted by a stray Enter
    box.setEscapeButton(QMessageBox::No);
    return busy.Exec(&box) == QMessageBox::Yes;
}

void TellFailures(const std::string& text, ShellBusyScope& busy) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kFailureTitle), Text(text), QMessageBox::Ok);
    box.setObjectName(QString::fromLatin1(kFailureBoxName));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);  // the path can be copied
    busy.Exec(&box);
}

EmptyingProgressWindow::EmptyingProgressWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      heading_(new QLabel(QString::fromUtf8(kEmptyingHeading), this)),
      count_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
    static const bool barInterface = (QAccessible::installFactory(ProgressBarInterface), true);
    (void)barInterface;
    setObjectName(QString::fromLatin1(kProgressWindowName));
    setWindowTitle(QString::fromUtf8(kEmptyingTitle));
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    bar_->setTextVisible(false);
    bar_->setFocusPolicy(Qt::NoFocus);
    // A screen reader finds the bar by its name and the window by its own.
    bar_->setAccessibleName(QString::fromUtf8(kEmptyingHeading));
    setAccessibleName(QString::fromUtf8(kEmptyingTitle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(heading_);
    layout->addWidget(count_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);  // as the shell's own progress window has
    cancel_->setCursor(Qt::ArrowCursor);
    cancel_->setFocus();  // the one thing to do in the window, reachable at once from the keyboard
    ShowProgress(std::nullopt);
    setFixedWidth(380);
    setFixedHeight(sizeHint().height());
    setCursor(Qt::BusyCursor);
}

void EmptyingProgressWindow::ShowCentred() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // Above the notice, which is the active window until now: a keyboard user reaches Cancel without Alt+Tab.
    qtforms::ShowWithKeyboardFocus(this);
    raise();
    activateWindow();
}

void EmptyingProgressWindow::ShowProgress(std::optional<trash::Progress> progress) {
    if (cancelling_) {
        // What the engine still counts while it stops is not news: the line keeps saying that it stops.
    } else if (!progress) {
        count_->setText(QStringLiteral("Counting the items\u2026"));
    } else {
        count_->setText(Text(ProgressLine(*progress)));
    }
    setAccessibleDescription(count_->text());
    bar_->setAccessibleDescription(count_->text());
    if (!progress) {
        bar_->setRange(0, 0);  // a moving bar until there is something to count against
        bar_->setValue(0);     // not the -1 of a reset bar, which lies outside the range a reader announces
        return;
    }
    bar_->setRange(0, kBarSteps);
    const double share =
        progress->total == 0 ? 1.0 : static_cast<double>(progress->done) / static_cast<double>(progress->total);
    bar_->setValue(static_cast<int>(share * kBarSteps));
}

void EmptyingProgressWindow::OnCancel(std::function<void()> cancel) {
    QObject::connect(cancel_, &QPushButton::clicked, this, [this, cancel = std::move(cancel)] {
        if (cancelling_) return;
        cancelling_ = true;
        cancel_->setEnabled(false);
        count_->setText(QStringLiteral("Cancelling\u2026"));
        setAccessibleDescription(count_->text());
        bar_->setAccessibleDescription(count_->text());
        cancel();
    });
}

void EmptyingProgressWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (cancel_->isEnabled()) cancel_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EmptyingProgressWindow::closeEvent(QCloseEvent* event) {
    // The window goes with the emptying, never before it: a close request (Alt+F4 under a window manager) cancels.
    event->ignore();
    if (cancel_->isEnabled()) cancel_->click();
}

void EmptyingProgressWindow::PaintNow() {
    if (!isVisible() || windowHandle() == nullptr || !windowHandle()->isExposed()) return;
    repaint();
    qtforms::SyncWithDisplay();
}

}  // namespace freedesktop
