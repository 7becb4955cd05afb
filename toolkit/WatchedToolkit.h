#pragma once

#include "toolkit/Toolkit.h"

#include <functional>

namespace spindrel::ui {

// Passes everything on to another toolkit, and runs a check after every event pump: lets a
// caller notice what a click handled in a pump asked for while work is still in progress.
class WatchedToolkit : public Toolkit {
public:
    WatchedToolkit(Toolkit& inner, std::function<void()> afterPump);

    bool showsLinkBoxes() const override;
    MessageAnswer messageBox(const QString& text, MessageButtons buttons,
                             const QString& title) override;
    void pressCancelSearch() override;
    QString inputBox(const QString& prompt, const QString& title) override;
    void showModal(QWidget& window) override;
    QString openFileName(const QString& filter, const QString& initialFolder,
                         const QStringList& hiddenNames) override;
    QString programFolder() const override;
    QString templateFile() const override;
    void pumpEvents() override;

private:
    Toolkit& inner_;
    std::function<void()> afterPump_;
};

} // namespace spindrel::ui
