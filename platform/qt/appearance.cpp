/*
 * Translates the layout's lengths, colours and fonts into Qt values. Lengths go through the
 * primary screen's logical DPI and system colours through the application palette, both read again
 * at every call, so nothing here is cached. Fonts are asked for by face name, so the substitutes
 * registered here decide what a missing Windows face becomes.
 */
#include "platform/qt/appearance.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <cmath>

#include "platform/twips.h"

namespace qtforms {

float CurrentTwipsPerPixel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return forms::TwipsPerPixelForDpi(screen != nullptr ? screen->logicalDotsPerInchX() : 96.0);
}

int TwipsToPixels(int twips) {
    // Rounds instead of truncating: at 15 twips per pixel, 100 twips is 6.67 and becomes 7, while
    // 7 twips is 0.47 and becomes 0.
    return static_cast<int>(std::lround(static_cast<double>(twips) / CurrentTwipsPerPixel()));
}

QColor ToQColor(const forms::Color& color) {
    if (!color.system) return QColor(color.red, color.green, color.blue);
    const QPalette palette = QApplication::palette();
    switch (color.index) {
        case forms::COLOR_ACTIVECAPTION:
            return palette.color(QPalette::Active, QPalette::Highlight);
        case forms::COLOR_WINDOW:
            return palette.color(QPalette::Active, QPalette::Base);
        case forms::COLOR_WINDOWTEXT:
            return palette.color(QPalette::Active, QPalette::WindowText);
        case forms::COLOR_BTNFACE:
            return palette.color(QPalette::Active, QPalette::Button);
        case forms::COLOR_BTNTEXT:
            return palette.color(QPalette::Active, QPalette::ButtonText);
        default:
            // An index without a case of its own gets the plain window background.
            return palette.color(QPalette::Active, QPalette::Window);
    }
}

namespace {
int g_fontsMade = 0;
}  // namespace

int FontsMade() { return g_fontsMade; }

QFont ToQFont(const forms::Font& font) {
    ++g_fontsMade;
    QFont result(QString::fromStdString(font.face));
    result.setPointSizeF(static_cast<double>(font.points));
    // The number goes through unconverted, which fits Qt 6, where weights run from 1 to 1000 with
    // 400 normal and 700 bold.
    result.setWeight(static_cast<QFont::Weight>(font.weight));
    result.setItalic(font.italic);
    result.setUnderline(font.underline);
    result.setStrikeOut(font.strikeout);
    return result;
}

void InstallFontSubstitutes() {
    // Where the Windows faces are missing, Liberation's metric-compatible faces keep every caption
    // inside its box (DejaVu is wider); fontconfig alone would pick DejaVu for Tahoma.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
}

}  // namespace qtforms
