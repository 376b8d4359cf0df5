#pragma once

#include "platform/WindowServices.h"

namespace platform {

// The window services of a program with widgets: alerts as message boxes,
// panels as file dialogs shown as sheets (Sheet), windows as top-level
// widgets.
class WidgetWindowServices : public WindowServices {
public:
    // Installs these services unless some are installed already.
    static void install();

    int runAlert(const Alert &alert, QObject *parent) override;
    void beginAlertSheet(const Alert &alert, QObject *window, std::function<void(int)> completion) override;
    void beginSavePanel(Document &document, const SavePanelRequest &request,
                        std::function<void(const SavePanelAnswer &)> completion) override;
    QFileDialog *makeOpenPanel() override;
    void beginOpenPanel(QFileDialog *panel, const QStringList &types, std::function<void(int)> completion) override;
    QStringList selectedFiles(QFileDialog *panel) const override;
    void showWindow(QObject *window) override;
    void hideWindow(QObject *window) override;
    QObject *activeWindow() const override;
    QObject *topLevelWindow(QObject *object) const override;
};

} // namespace platform
