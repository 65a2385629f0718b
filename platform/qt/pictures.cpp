#include "platform/qt/pictures.h"

namespace qtforms {

QIcon ProgramIcon() {
    // Never destroyed: a static's destructor may run after Qt has gone (exit() from inside Qt).
    static const QIcon* const icon = new QIcon(QStringLiteral(":/purgo/purgo.ico"));
    return *icon;
}

namespace {
int g_picturesMade = 0;
}  // namespace

int PicturesMade() { return g_picturesMade; }

// The format is named so that Qt need not load every image plugin to probe the file.
QPixmap PicturePixmap(forms::Picture picture) {
    if (picture != forms::Picture::None) ++g_picturesMade;
    switch (picture) {
        case forms::Picture::ProgramIcon:
            return ProgramIcon().pixmap(32, 32);
        case forms::Picture::SplashPicture:
            return QPixmap(QStringLiteral(":/purgo/splash.bmp"), "BMP");
        case forms::Picture::KibboPicture:
            return QPixmap(QStringLiteral(":/purgo/kibbo.bmp"), "BMP");
        case forms::Picture::None:
            break;
    }
    return QPixmap();
}

QString PictureName(forms::Picture picture) {
    switch (picture) {
        case forms::Picture::ProgramIcon:
            return QStringLiteral("Purgo icon");
        case forms::Picture::SplashPicture:
            return QStringLiteral("Purgo splash picture");
        case forms::Picture::KibboPicture:
            return QStringLiteral("Kibbo");
        case forms::Picture::None:
            break;
    }
    return QString();
}

}  // namespace qtforms
