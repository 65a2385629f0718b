// Build-time helper for the Linux package: PNG icons cut from the program icon, and
// stand-in pictures for a checkout that does not carry the real ones yet.
//   asset_tool png <icon.ico> <size> <out.png>
//   asset_tool stand-in <ico|splash|kibbo|svg> <out>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cstdio>
#include <cstring>

namespace {

// The image of the icon file whose width is size (the largest one scaled down if none is).
QImage IconImage(const QString& path, int size) {
    QImageReader reader(path);
    QImage best;
    for (int i = 0; i < reader.imageCount() || i == 0; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage image = reader.read();
        if (image.isNull()) break;
        if (image.width() == size) return image;
        if (image.width() > best.width()) best = image;
    }
    return best.isNull() ? best : best.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage StandIn(int width, int height, QColor fill, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(1, 1, width - 3, height - 3);
    painter.drawLine(0, 0, width, height);
    painter.end();
    return image.convertToFormat(format);
}

int Fail(const char* what) {
    std::fprintf(stderr, "asset_tool: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // image format plug-ins are found through the application
    if (argc == 5 && std::strcmp(argv[1], "png") == 0) {
        const QImage image = IconImage(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        if (image.isNull()) return Fail("cannot read the icon");
        return image.save(QString::fromLocal8Bit(argv[4]), "PNG") ? 0 : Fail("cannot write the PNG");
    }
    if (argc == 4 && std::strcmp(argv[1], "stand-in") == 0) {
        const QString out = QString::fromLocal8Bit(argv[3]);
        const QString kind = QString::fromLatin1(argv[2]);
        bool saved = false;
        if (kind == QLatin1String("ico")) {
            saved = StandIn(32, 32, QColor(0, 128, 128), QImage::Format_ARGB32).save(out, "ICO");
        } else if (kind == QLatin1String("splash")) {
            saved = StandIn(286, 186, QColor(255, 255, 192), QImage::Format_RGB888).save(out, "BMP");
        } else if (kind == QLatin1String("kibbo")) {
            saved = StandIn(472, 142, QColor(192, 224, 255), QImage::Format_Indexed8).save(out, "BMP");
        } else if (kind == QLatin1String("svg")) {
            QFile file(out);
            saved = file.open(QIODevice::WriteOnly) &&
                    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
                               "<rect x=\"2\" y=\"2\" width=\"28\" height=\"28\" fill=\"teal\"/></svg>\n") > 0;
        }
        return saved ? 0 : Fail("cannot write the stand-in picture");
    }
    return Fail("usage: asset_tool png <icon.ico> <size> <out.png> | stand-in <ico|splash|kibbo|svg> <out>");
}
