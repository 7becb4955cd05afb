#pragma once

#include <QElapsedTimer>
#include <QString>

namespace spindrel::cli {

// One line on the terminal of standard error, redrawn in place at most 10 times a second and
// cut to the terminal's width so that it never wraps.
class ProgressLine {
public:
    static constexpr int MinIntervalMs = 100;

    // sharedWithOutput: standard output writes to a terminal too, so the line is erased before
    // each output line and drawn again below it.
    explicit ProgressLine(bool sharedWithOutput);

    // True when a redraw may happen now.
    bool due() const;
    // How wide a drawn line may be: the terminal's width but its last column.
    int columns() const;
    // What erases the line; the program's last words at a second Ctrl-C begin with it.
    static QByteArray erasingCodes();
    void draw(const QString& text);
    // Before a line of standard output.
    void makeRoomForOutput();
    // Erases the line for good.
    void finish();

private:
    void erase();

    bool sharedWithOutput_;
    bool shown_ = false;
    QElapsedTimer sinceDraw_;
};

} // namespace spindrel::cli
