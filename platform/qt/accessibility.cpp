#include "platform/qt/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QPushButton>
#include <algorithm>
#include <vector>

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

// The frame a control of a form window is seen in without being its child: a frame among its siblings drawn below
// it (raised before it) whose area holds the control's whole area. A person sees such a control inside the frame,
// so assistive technology is told the same; the widgets keep the parents the layout gives them.
QGroupBox* FrameSeenAround(const QWidget* control) {
    const QWidget* parent = control->parentWidget();
    if (parent == nullptr || control->isWindow() || FormOfWidget(control->window()) == nullptr) return nullptr;
    QGroupBox* seen = nullptr;
    for (QObject* sibling : parent->children()) {
        if (sibling == control) break;  // children are kept in drawing order, the lowest first
        auto* frame = qobject_cast<QGroupBox*>(sibling);
        if (frame != nullptr && frame->geometry().contains(control->geometry())) seen = frame;
    }
    return seen;
}

// The widgets that stand for objects under widget in the accessible tree, as QAccessibleWidget lists them.
std::vector<QWidget*> ChildWidgets(const QWidget* widget) {
    std::vector<QWidget*> kids;
    for (QObject* object : widget->children()) {
        auto* kid = qobject_cast<QWidget*>(object);
        if (kid != nullptr && !kid->isWindow() && kid->objectName() != QLatin1String("qt_rubberband"))
            kids.push_back(kid);
    }
    return kids;
}

// Accessible objects for widgets, in order; widgets without one are left out.
class ChildList {
public:
    explicit ChildList(std::vector<QWidget*> widgets) : widgets_(std::move(widgets)) {}
    int count() const { return static_cast<int>(widgets_.size()); }
    QAccessibleInterface* at(int index) const {
        if (index < 0 || index >= count()) return nullptr;
        return QAccessible::queryAccessibleInterface(widgets_[static_cast<std::size_t>(index)]);
    }
    int indexOf(const QAccessibleInterface* child) const {
        if (child == nullptr) return -1;
        auto found = std::find(widgets_.begin(), widgets_.end(), child->object());
        return found == widgets_.end() ? -1 : static_cast<int>(found - widgets_.begin());
    }

private:
    std::vector<QWidget*> widgets_;
};

// A window with a default button is a dialog; every other top-level window is a plain window. The name
// is the caption, as for any window. Controls seen inside a frame are the frame's, not the window's.
// (A class of its own: QAccessibleWidget's destructor is protected.)
class TopLevelAccessible : public QAccessibleWidget {
public:
    TopLevelAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    int childCount() const override { return Children().count(); }
    QAccessibleInterface* child(int index) const override { return Children().at(index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return Children().indexOf(child); }

private:
    ChildList Children() const {
        std::vector<QWidget*> kids = ChildWidgets(widget());
        kids.erase(
            std::remove_if(kids.begin(), kids.end(), [](QWidget* kid) { return FrameSeenAround(kid) != nullptr; }),
            kids.end());
        return ChildList(std::move(kids));
    }
};

// A frame: a grouping named by its caption that holds its own controls and those seen inside it, in the order a
// person reads them (top to bottom, then left to right), and labels each of them.
class FrameAccessible : public QAccessibleWidget {
public:
    explicit FrameAccessible(QGroupBox* frame) : QAccessibleWidget(frame, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return WithoutAccessKeyMark(Frame()->title());
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return Children().count(); }
    QAccessibleInterface* child(int index) const override { return Children().at(index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return Children().indexOf(child); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match = QAccessible::AllRelations) const override {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found = QAccessibleWidget::relations(match);
        if (!(match & QAccessible::Labelled) || Frame()->title().isEmpty()) return found;
        const ChildList kids = Children();
        for (int i = 0; i < kids.count(); ++i)
            if (QAccessibleInterface* kid = kids.at(i)) found.append({kid, QAccessible::Labelled});
        return found;
    }

private:
    QGroupBox* Frame() const { return static_cast<QGroupBox*>(widget()); }
    ChildList Children() const {
        std::vector<QWidget*> kids = ChildWidgets(widget());
        for (QWidget* sibling : ChildWidgets(widget()->parentWidget()))
            if (FrameSeenAround(sibling) == widget()) kids.push_back(sibling);
        const QWidget* window = widget()->window();
        auto place = [window](const QWidget* w) { return w->mapTo(window, QPoint(0, 0)); };
        std::stable_sort(kids.begin(), kids.end(), [&](const QWidget* a, const QWidget* b) {
            const QPoint pa = place(a), pb = place(b);
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return ChildList(std::move(kids));
    }
};

// What every control of a form window seen inside a frame has: the frame as its parent and its label.
template <class Base>
class InFrame : public Base {
public:
    using Base::Base;
    QAccessibleInterface* parent() const override {
        if (QGroupBox* frame = FrameSeenAround(Base::widget())) return QAccessible::queryAccessibleInterface(frame);
        return Base::parent();
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match = QAccessible::AllRelations) const override {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found = Base::relations(match);
        QGroupBox* frame = FrameSeenAround(Base::widget());
        if ((match & QAccessible::Label) && frame != nullptr && !frame->title().isEmpty())
            found.append({QAccessible::queryAccessibleInterface(frame), QAccessible::Label});
        return found;
    }
};

// A check box: named by its caption, checkable, ticked or grayed as it shows; its toggle action clicks it, so
// that its click handler runs (and the preference is stored) as for a click of the mouse or Space.
class CheckBoxAccessible : public InFrame<QAccessibleWidget> {
public:
    explicit CheckBoxAccessible(QCheckBox* box) : InFrame(box, QAccessible::CheckBox) {}
    // Not QAccessibleWidget's name, which for a child of a frame is the frame's caption.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return WithoutAccessKeyMark(Box()->text());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Box()->checkState() == Qt::Checked;
        s.checkStateMixed = Box()->checkState() == Qt::PartiallyChecked;
        s.pressed = Box()->isDown();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Box()->isEnabled()) names.prepend(toggleAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == toggleAction()) {
            if (Box()->isEnabled()) Box()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QCheckBox* Box() const { return static_cast<QCheckBox*>(widget()); }
};

// A label with a click handler (the options' link to the web page): a link named by its text, whose press action
// is the click. It takes no focus, as the layout says.
class LinkLabelAccessible : public InFrame<QAccessibleWidget> {
public:
    explicit LinkLabelAccessible(ClickableLabel* label) : InFrame(label, QAccessible::Link) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return Label()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction() && Label()->onClick) {
            auto click = Label()->onClick;  // the handler hides the window
            click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    ClickableLabel* Label() const { return static_cast<ClickableLabel*>(widget()); }
};

// A picture: an image named after what it shows (its tooltip describes it); one with a click handler (the splash
// picture, which opens the web page) is a link, whose press action is the click.
class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(PictureBox* box) : QAccessibleWidget(box, QAccessible::Graphic) {}
    QAccessible::Role role() const override { return Box()->onClick ? QAccessible::Link : QAccessible::Graphic; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = static_cast<bool>(Box()->onClick);
        return s;
    }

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
    const FormWindow* form = FormOfWidget(widget->window());
    if (form == nullptr) return nullptr;
    if (className == QLatin1String("QPushButton"))
        return new FormButtonAccessible(static_cast<QPushButton*>(widget), form);
    if (className == QLatin1String("QGroupBox")) return new FrameAccessible(static_cast<QGroupBox*>(widget));
    if (className == QLatin1String("QCheckBox")) return new CheckBoxAccessible(static_cast<QCheckBox*>(widget));
    if (className == QLatin1String("QLabel")) {
        auto* label = dynamic_cast<ClickableLabel*>(widget);
        if (label != nullptr && label->onClick) return new LinkLabelAccessible(label);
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
