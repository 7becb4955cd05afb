#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

namespace spindrel::ui {

// Window layouts are designed in twips; 15 twips make a pixel at 96 DPI.
int twipsToPixels(int twips);
void placeInTwips(QWidget& widget, int left, int top, int width, int height);
// Sizes a window's client area in twips.
void sizeClientInTwips(QWidget& window, int width, int height);

// The windows' background colour, &H00C0E0FF& as designed (red FF, green E0, blue C0).
QColor windowBackground();
void paintBackground(QWidget& widget);

// The buttons' font: Georgia 8.25 points, regular weight.
QFont buttonFont();

// Makes the application's default font 8.25 points, the size the window layouts are designed
// for; a larger system font would cut their labels off.
void useDesignedDefaultFont();

// The banner picture shown as bannerPicture on every window: a 420 x 44 pixel GIF.
QLabel* makeBanner(QWidget& parent, int left, int top, int width, int height);

} // namespace spindrel::ui
