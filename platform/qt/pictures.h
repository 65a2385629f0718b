#pragma once
// The pictures that ship inside the program (Qt resources under :/purgo/).
#include <QIcon>
#include <QPixmap>

#include "platform/forms.h"

namespace qtforms {

// Returns the program icon with both of its images (16 and 32 pixels).
QIcon ProgramIcon();
// Returns a picture at its natural size (the program icon at 32 x 32); a null pixmap for Picture::None.
QPixmap PicturePixmap(forms::Picture picture);
// What a picture shows, as assistive technology names it; empty for Picture::None.
QString PictureName(forms::Picture picture);
// How many pictures PicturePixmap has decoded in this process (a window's first show decodes them, its loading none).
int PicturesMade();

}  // namespace qtforms
