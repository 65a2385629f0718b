#pragma once
// A loaded window of the layout: a fixed-size top-level widget with its controls.
#include <QPoint>
#include <QWidget>
#include <optional>

#include "platform/forms.h"

class QPushButton;

namespace qtforms {

class FormWindow : public QWidget {
public:
    FormWindow(forms::FormId id, const forms::FormLayout& layout, forms::FormHandlers handlers);

    forms::FormId id() const { return id_; }
    const forms::FormLayout& layout() const { return layout_; }
    const forms::FormHandlers& handlers() const { return handlers_; }

    // Shows the window (centred the first time) and makes it the program's active window; activate follows from the event loop.
    void ShowAndActivate();
    // Hides the window; it keeps its place.
    void HideWindow();
    // Maps the window if needed (waiting a bounded time for the display) and paints it and its controls now.
    void PaintNow();
    // Runs the unload handler; returns whether it asked to cancel.
    bool RunUnload();
    // Runs the click handler of a control of this window, if it has one.
    void RunClick(const std::string& control) const;
    // The button that Enter presses when the focus is not on a button.
    void SetDefaultButton(QPushButton* button) { defaultButton_ = button; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PostActivate();
    void RunActivate();

    forms::FormId id_;
    forms::FormLayout layout_;
    forms::FormHandlers handlers_;
    std::optional<QPoint> place_;  // where the window stands once first shown
    QPushButton* defaultButton_ = nullptr;
};

// The program's active window: the one most recently shown or activated and not hidden since; nullptr for none.
FormWindow*& ActiveForm();

}  // namespace qtforms
