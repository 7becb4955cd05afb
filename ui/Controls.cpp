/*
 * Builds buttons, labels and text boxes as children of the given parent, which owns and deletes
 * them, so callers keep plain pointers. Geometry comes in twips and is turned into pixels by
 * placeInTwips.
 */
#include "ui/Controls.h"

#include "ui/Look.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace spindrel::ui {

QPushButton* makeButton(QWidget& parent, const char* name, const QString& caption, int left,
                        int top, int width, int height) {
    // Qt leaves a child hidden when it is added to a parent already on screen, so controls made
    // late need a show().
    auto* button = new QPushButton(caption, &parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(buttonFont());
    placeInTwips(*button, left, top, width, height);
    return button;
}

QLabel* makeLabel(QWidget& parent, const char* name, const QString& caption, int left, int top,
                  int width, int height, Wrap wrap) {
    auto* label = new QLabel(caption, &parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(wrap == Wrap::Yes);
    paintBackground(*label);
    placeInTwips(*label, left, top, width, height);
    return label;
}

QLineEdit* makeTextBox(QWidget& parent, const char* name, int left, int top, int width,
                       int height) {
    auto* box = new QLineEdit(&parent);
    box->setObjectName(QLatin1String(name));
    placeInTwips(*box, left, top, width, height);
    return box;
}

} // namespace spindrel::ui
