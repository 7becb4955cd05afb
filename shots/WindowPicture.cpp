/*
 * Paints pictures of widgets inside a drawn window frame and lays them out on a plain background.
 * framed grabs a widget's own content, which comes without a system frame, and adds the border,
 * title bar and caption; onDesktop sizes a canvas to fit such pictures, and savePicture writes one
 * to disk.
 */
#include "shots/WindowPicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace spindrel::shots {

namespace {
constexpr int TitleHeight = 24;
constexpr int Border = 1;
constexpr int Margin = 12;
const QColor FrameColour(0x5b, 0x6b, 0x7d);
const QColor TitleColour(0xdd, 0xe3, 0xea);
const QColor CaptionColour(0x1e, 0x26, 0x30);
const QColor DesktopColour(0xf2, 0xf4, 0xf7);
} // namespace

QImage framed(QWidget& window) {
    const QImage client = window.grab().toImage();
    const int width = client.width() + 2 * Border;
    const int height = client.height() + TitleHeight + 2 * Border;
    QImage picture(width, height, QImage::Format_ARGB32);
    // The title bar and client area later cover all but a 1-pixel border of this colour. A 400 x
    // 300 client gives a 402 x 326 picture.
    picture.fill(FrameColour);
    QPainter painter(&picture);
    painter.fillRect(Border, Border, client.width(), TitleHeight, TitleColour);

    QFont captionFont = QGuiApplication::font();
    captionFont.setPointSizeF(9);
    captionFont.setBold(true);
    painter.setFont(captionFont);
    painter.setPen(CaptionColour);
    const int closeBox = TitleHeight - 8;
    // Keeps the caption 10 pixels clear of the close box: with a 400-pixel client it ends at x 369
    // and the box starts at 379.
    const QRect captionRect(Border + 8, Border, client.width() - closeBox - 24, TitleHeight);
    painter.drawText(captionRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(captionFont)
                         .elidedText(window.windowTitle(), Qt::ElideMiddle, captionRect.width()));

    // The close box: a cross in the title bar's right corner.
    const QRect box(Border + client.width() - closeBox - 6, Border + 4, closeBox, closeBox);
    painter.setPen(QPen(CaptionColour, 1.6));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawLine(box.topLeft() + QPoint(4, 4), box.bottomRight() - QPoint(4, 4));
    painter.drawLine(box.topRight() + QPoint(-4, 4), box.bottomLeft() + QPoint(4, -4));
    painter.setRenderHint(QPainter::Antialiasing, false);

    painter.drawImage(Border, Border + TitleHeight, client);
    return picture;
}

QImage onDesktop(const std::initializer_list<Placed>& pictures) {
    int right = 0;
    int bottom = 0;
    for (const Placed& placed : pictures) {
        right = std::max(right, placed.at.x() + placed.picture.width());
        bottom = std::max(bottom, placed.at.y() + placed.picture.height());
    }
    // A 402 x 326 picture at 0, 0 and a 200 x 100 one at 178, 338 reach 402 and 438, so the
    // desktop is 426 x 462.
    QImage desktop(right + 2 * Margin, bottom + 2 * Margin, QImage::Format_ARGB32);
    desktop.fill(DesktopColour);
    QPainter painter(&desktop);
    // Later pictures cover earlier ones where they overlap.
    for (const Placed& placed : pictures)
        painter.drawImage(placed.at + QPoint(Margin, Margin), placed.picture);
    return desktop;
}

bool savePicture(const QImage& picture, const QString& path) {
    // The format is named, so the path's extension does not decide it.
    return picture.save(path, "PNG");
}

} // namespace spindrel::shots
