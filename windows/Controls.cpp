#include "windows/Controls.h"

#include "windows/Look.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace spindrel::ui {

namespace {

// Enter and the keypad's Enter press the focused button, as Space does, in every window. In a
// window with a default button, Enter still presses that one while no other button has the
// focus, since the key then reaches the window and not a button.
class CommandButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

QPushButton* makeButton(QWidget& parent, const char* name, const QString& caption, int left,
                        int top, int width, int height) {
    auto* button = new CommandButton(caption, &parent);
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

QListWidget* makeListBox(QWidget& parent, const char* name, int left, int top, int width,
                         int height) {
    auto* list = new QListWidget(&parent);
    list->setObjectName(QLatin1String(name));
    placeInTwips(*list, left, top, width, height);
    // A list given the focus makes its first item current unless a current item was ever set;
    // setting none counts, so the first focus leaves the list as it is.
    list->setCurrentIndex(QModelIndex());
    return list;
}

} // namespace spindrel::ui
