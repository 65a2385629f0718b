#pragma once
// What assistive technology (a screen reader, through AT-SPI) learns about the program's windows: their roles,
// the names of the pictures, which button Enter presses and what a click on a picture does.
class QWidget;

namespace qtforms {

// Installs the interfaces for the program's windows, picture boxes and buttons, once at start (a second call does
// nothing). Needs a QApplication; cannot fail.
void InstallAccessibility();
// Tells listening assistive technology that the button Enter presses in window may have changed; does nothing
// while none listens.
void AnnounceEnterButton(QWidget* window);

}  // namespace qtforms
