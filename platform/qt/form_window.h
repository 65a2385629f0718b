#pragma once
// A loaded window of the layout. Loading records only what the program declared and may read or set;
// the fixed-size top-level widget with its controls, fonts and pictures is made when the window is
// first shown or painted, so windows that stay hidden cost nothing.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms.h"

class QPushButton;
class QWidget;

namespace qtforms {

class FormWidget;

class FormWindow : public QObject {
public:
    FormWindow(forms::FormId id, const forms::FormLayout& layout, forms::FormHandlers handlers);
    ~FormWindow() override;

    forms::FormId id() const { return id_; }
    const forms::FormLayout& layout() const { return layout_; }
    const forms::FormHandlers& handlers() const { return handlers_; }

    // Whether the program has the window shown (its widgets may still be on their way from the event loop).
    bool IsShown() const { return shown_; }
    // The top-level widget; nullptr until the window is first shown.
    QWidget* Widget() const;
    // Marks the window shown and the program's active window; its widgets are made and shown from the
    // event loop the first time (at once afterwards); activate follows from the event loop.
    void ShowAndActivate();
    // Hides the window; it keeps its place.
    void HideWindow();
    // Makes and maps the window if needed (waiting a bounded time for the display) and paints it and its controls now.
    void PaintNow();
    // Runs the unload handler; returns whether it asked to cancel.
    bool RunUnload();

    // Its controls, each known by its place in the layout (0 for the first); the window keeps their state.
    // The place of the control of that name; nothing when the layout has none.
    std::optional<std::size_t> ControlIndex(std::string_view name) const;
    // The layout of a control, with the caption SetCaption gave it last.
    const forms::ControlLayout& ControlAt(std::size_t control) const { return layout_.controls.at(control); }
    // Sets a control's caption; a widget made already shows it at once, one not made yet is made with it.
    void SetCaption(std::size_t control, std::string_view text);
    // A check box's value: 0 unticked, 1 ticked, 2 grayed.
    std::int16_t Value(std::size_t checkBox) const { return controls_.at(checkBox).value; }
    // Sets a check box's value (0, 1 or 2); when it changes, the box shows it and its click handler runs.
    void SetValue(std::size_t checkBox, std::int16_t value);
    // Enables or disables a control.
    void SetEnabled(std::size_t control, bool enabled);

    // Whether the layout names a default button (the window is then a dialog).
    bool HasDefaultButton() const;
    // The button that Enter presses now: the focused button, else the default button; nullptr when none
    // would be pressed (no widgets yet, or the default button disabled).
    QPushButton* EnterButton() const;

protected:
    bool event(QEvent* event) override;

private:
    friend class FormWidget;
    void PostActivate();
    void RunActivate();
    // Makes the widget and its controls once; returns it.
    QWidget* Realize();
    // Makes the controls' widgets inside the new top-level widget, with the state the program gave them.
    void BuildControls(QWidget* top);
    // Shows the made widget (centred the first time), raises and activates it.
    void ShowWidget();
    // Whether a control has a click handler.
    bool HasClickHandler(const std::string& control) const;
    // Runs the click handler of a control, if it has one.
    void RunClick(const std::string& control) const;
    // Runs the mouse-move handler of a picture box, if it has one; the position is in pixels.
    void RunMouseMove(const std::string& control, std::int16_t button, std::int16_t shift, float x, float y) const;

    // What the program set of a control; its widget exists once the window was first shown.
    struct ControlState {
        QWidget* widget = nullptr;  // a child of widget_
        std::int16_t value = 0;     // check boxes: 0 unticked, 1 ticked, 2 grayed
        bool enabled = true;
    };

    forms::FormId id_;
    forms::FormLayout layout_;  // the controls' captions follow SetCaption
    forms::FormHandlers handlers_;
    std::vector<ControlState> controls_;  // as layout_.controls
    bool shown_ = false;
    bool showPosted_ = false;               // a request to make and show the widget waits in the event queue
    QPointer<FormWidget> widget_;           // owned; made at the first show (QApplication deletes it first at exit)
    std::optional<QPoint> place_;           // where the window stands once first shown
    QPushButton* defaultButton_ = nullptr;  // a child of widget_
};

// The window whose top-level widget this is; nullptr for any other widget.
FormWindow* FormOfWidget(QWidget* widget);

// The program's active window: the one most recently shown or activated and not hidden since; nullptr for none.
FormWindow*& ActiveForm();

}  // namespace qtforms
