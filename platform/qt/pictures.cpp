#include "platform/qt/pictures.h"

namespace qtforms {

QIcon ProgramIcon() {
    static const QIcon icon(QStringLiteral(":/purgo/purgo.ico"));
    return icon;
}

QPixmap PicturePixmap(forms::Picture picture) {
    switch (picture) {
        case forms::Picture::ProgramIcon: return ProgramIcon().pixmap(32, 32);
        case forms::Picture::SplashPicture: return QPixmap(QStringLiteral(":/purgo/splash.bmp"));
        case forms::Picture::KibboPicture: return QPixmap(QStringLiteral(":/purgo/kibbo.bmp"));
        case forms::Picture::None: break;
    }
    return QPixmap();
}

}  // namespace qtforms
