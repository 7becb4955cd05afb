#pragma once

#include "ui/ThrottledPump.h"
#include "ui/Toolkit.h"

namespace spindrel::ui {

// The toolkit of the running program: Qt's message, input and file dialogs.
class QtToolkit : public Toolkit {
public:
    MessageAnswer messageBox(const QString& text, MessageButtons buttons,
                             const QString& title) override;
    QString inputBox(const QString& prompt, const QString& title) override;
    void showModal(QWidget& window) override;
    QString openFileName(const QString& filter, const QString& initialFolder) override;
    QString programFolder() const override;
    void pumpEvents() override;

private:
    ThrottledPump pump_;
};

} // namespace spindrel::ui
