#pragma once

#include <QImage>
#include <QPoint>

class QWidget;

namespace spindrel::shots {

// A picture of a shown window as a window system would frame it: its client area under a
// title bar that carries its caption.
QImage framed(QWidget& window);

// Pictures laid on a plain desktop-coloured ground, each at its place (the first at 0, 0),
// with a margin around them all.
struct Placed {
    QImage picture;
    QPoint at;
};
QImage onDesktop(const std::initializer_list<Placed>& pictures);

// Writes picture as PNG; false when it cannot.
bool savePicture(const QImage& picture, const QString& path);

} // namespace spindrel::shots
