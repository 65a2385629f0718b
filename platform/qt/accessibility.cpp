#include "platform/qt/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeySequence>
#include <QPushButton>

#include "platform/qt/controls.h"
#include "platform/qt/form_window.h"

namespace qtforms {
namespace {

// A caption as spoken: the '&' that marks the access key is dropped, "&&" stands for one '&'.
QString WithoutAccessKeyMark(const QString& caption) {
    QString spoken;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && ++i == caption.size()) break;
        spoken += caption[i];
    }
    return spoken;
}

// A window with a default button is a dialog; every other top-level window is a plain window. The name
// is the caption, as for any window. (A class of its own: QAccessibleWidget's destructor is protected.)
class TopLevelAccessible : public QAccessibleWidget {
public:
    TopLevelAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
};

// A picture: an image named after what it shows (its tooltip describes it); a click handler, when there is
// one, is offered as the press action.
class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(PictureBox* box) : QAccessibleWidget(box, QAccessible::Graphic) {}

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Box()->onClick) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && Box()->onClick) {
            auto click = Box()->onClick;  // the handler may hide the window and outlive this call's box
            click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    PictureBox* Box() const { return static_cast<PictureBox*>(widget()); }
};

// A command button of a form window. Qt marks a default button only inside a QDialog, so the state
// is taken from the window: the default button is the one Enter presses at that moment.
class FormButtonAccessible : public QAccessibleWidget {
public:
    FormButtonAccessible(QPushButton* button, const FormWindow* form)
        : QAccessibleWidget(button, QAccessible::PushButton), form_(form) {}

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (!text.isEmpty()) return text;
        if (t == QAccessible::Name) return WithoutAccessKeyMark(Button()->text());
        if (t == QAccessible::Accelerator) return Mnemonic();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = Button()->isDown();
        s.defaultButton = form_->EnterButton() == Button();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            if (Button()->isEnabled()) Button()->animateClick();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction() && !Mnemonic().isEmpty()) return {Mnemonic()};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    QPushButton* Button() const { return static_cast<QPushButton*>(widget()); }
    QString Mnemonic() const {
        const QKeySequence key = QKeySequence::mnemonic(Button()->text());
        return key.isEmpty() ? QString() : key.toString(QKeySequence::NativeText);
    }
    const FormWindow* form_;
};

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    // Only the exact classes: Qt asks again for each base class, and its own interfaces serve the rest.
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    if (className == QLatin1String("QWidget")) {
        if (auto* box = dynamic_cast<PictureBox*>(widget)) return new PictureAccessible(box);
        if (!widget->isWindow() || widget->metaObject() != &QWidget::staticMetaObject) return nullptr;
        const FormWindow* form = FormOfWidget(widget);
        const bool dialog = form != nullptr && form->HasDefaultButton();
        return new TopLevelAccessible(widget, dialog ? QAccessible::Dialog : QAccessible::Window);
    }
    if (className == QLatin1String("QPushButton")) {
        const FormWindow* form = FormOfWidget(widget->window());
        if (form != nullptr) return new FormButtonAccessible(static_cast<QPushButton*>(widget), form);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        // Only a focused button presses itself on Enter, so each move of the focus may move the default.
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
            if (now != nullptr && FormOfWidget(now->window()) != nullptr) AnnounceEnterButton(now->window());
        });
        return true;
    }();
    (void)installed;
}

void AnnounceEnterButton(QWidget* window) {
    if (!QAccessible::isActive() || window == nullptr) return;
    QAccessible::State changed;
    changed.defaultButton = true;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace qtforms
