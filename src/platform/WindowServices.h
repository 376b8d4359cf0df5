#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;
class QObject;

namespace platform {

struct Alert;
class Document;

// What documents and their controller ask of the windows: alerts, save and
// open panels, showing and finding windows. The window part installs it once
// at start; a program without windows runs without it, and then alerts take
// their default button, panels are cancelled and there is no window to show
// or find. Windows are passed as objects so this floor needs no widget.
class WindowServices {
public:
    // The result code of an accepted panel or sheet.
    static constexpr int Accepted = 1;

    // What a save panel proposes, worked out by the document.
    struct SavePanelRequest {
        QString directory; // empty: the panel's own
        QString fileName;
        QStringList nameFilters;
        QString selectedNameFilter;
    };
    // What the person chose in a save panel.
    struct SavePanelAnswer {
        bool accepted = false;
        QString path;
        QString nameFilter;
    };

    virtual ~WindowServices() = default;

    // The pressed button of `alert` shown application-modal.
    virtual int runAlert(const Alert &alert, QObject *parent) = 0;
    // Shows `alert` window-modal on `window` and returns at once.
    virtual void beginAlertSheet(const Alert &alert, QObject *window, std::function<void(int)> completion) = 0;

    // Shows the document's save panel, with its options
    // (Document::savePanelOptions), as a sheet on its window. Options that
    // refuse the panel get a refusal at once.
    virtual void beginSavePanel(Document &document, const SavePanelRequest &request,
                                std::function<void(const SavePanelAnswer &)> completion) = 0;
    // A new open panel for existing files, shown by beginOpenPanel.
    virtual QFileDialog *makeOpenPanel() = 0;
    virtual void beginOpenPanel(QFileDialog *panel, const QStringList &types, std::function<void(int)> completion) = 0;
    virtual QStringList selectedFiles(QFileDialog *panel) const = 0;

    // Shows, raises and activates a window; hides one.
    virtual void showWindow(QObject *window) = 0;
    virtual void hideWindow(QObject *window) = 0;
    // The active window, null when none is.
    virtual QObject *activeWindow() const = 0;
    // The window `object` is in (itself for a window), null for none.
    virtual QObject *topLevelWindow(QObject *object) const = 0;

    // Replaces the installed services (null: none).
    static void install(std::unique_ptr<WindowServices> services);
    static WindowServices *installed();
};

} // namespace platform
