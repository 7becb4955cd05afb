/*
 * Converts the designed twip measures to pixels and supplies the colours, fonts and banner that
 * the windows share. Positions and sizes go through twipsToPixels, which reads the primary
 * screen's DPI at each call; a widget already placed is not adjusted when the DPI changes later.
 */
#include "windows/Look.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cmath>

// Resources compiled into a static library must be registered by hand.
static void registerBannerResource() {
    // The macro declares a function of the global namespace, so this call has to stay outside
    // spindrel::ui.
    Q_INIT_RESOURCE(banner);
}

namespace spindrel::ui {

namespace {
constexpr double TwipsPerPixelAt96Dpi = 15.0;

double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}
} // namespace

int twipsToPixels(int twips) {
    // Rounds to the nearest pixel: 1455 twips are 97 pixels at 96 DPI, and at 120 DPI 121.25, so
    // 121.
    return static_cast<int>(std::lround(twips / TwipsPerPixelAt96Dpi * logicalDpi() / 96.0));
}

void placeInTwips(QWidget& widget, int left, int top, int width, int height) {
    widget.setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                       twipsToPixels(height));
}

void sizeClientInTwips(QWidget& window, int width, int height) {
    window.resize(twipsToPixels(width), twipsToPixels(height));
}

QColor windowBackground() {
    return QColor(0xFF, 0xE0, 0xC0);
}

void paintBackground(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, windowBackground());
    widget.setPalette(palette);
    // Without this a child widget would not paint the palette's Window colour at all.
    widget.setAutoFillBackground(true);
}

QFont buttonFont() {
    QFont font(QStringLiteral("Georgia"));
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Normal);
    return font;
}

void useDesignedDefaultFont() {
    // Starts from the current application font, so only the size changes and the family stays.
    QFont font = QGuiApplication::font();
    font.setPointSizeF(8.25);
    QGuiApplication::setFont(font);
}

QLabel* makeBanner(QWidget& parent, int left, int top, int width, int height) {
    // The static runs the registration once, at the first banner, and before the pixmap below
    // looks up its ":/" path.
    static const bool registered = (registerBannerResource(), true);
    (void)registered;
    auto* banner = new QLabel(&parent);
    banner->setObjectName(QStringLiteral("Image1"));
    banner->setPixmap(QPixmap(QStringLiteral(":/spindrel/banner.gif")));
    banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeInTwips(*banner, left, top, width, height);
    return banner;
}

} // namespace spindrel::ui
