// Build-time helper for the Linux package: PNG icons cut from the program icon.
//   asset_tool png <icon.ico> <size> <out.png>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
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
    return Fail("usage: asset_tool png <icon.ico> <size> <out.png>");
}
