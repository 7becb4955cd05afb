#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace spindrel::ui {

// The controls of the designed window layouts, placed in twips and named as designed, so that
// every window builds them the same way. Enter and the keypad's Enter press a focused button.
QPushButton* makeButton(QWidget& parent, const char* name, const QString& caption, int left,
                        int top, int width, int height);
enum class Wrap { No, Yes };
QLabel* makeLabel(QWidget& parent, const char* name, const QString& caption, int left, int top,
                  int width, int height, Wrap wrap = Wrap::No);
QLineEdit* makeTextBox(QWidget& parent, const char* name, int left, int top, int width, int height);
// An unsorted list box. It shows no current item until the user picks one, even once it has
// the focus.
QListWidget* makeListBox(QWidget& parent, const char* name, int left, int top, int width,
                         int height);

} // namespace spindrel::ui
