#pragma once

#include "convert/RZLocalExport.h"
#include "platform/CompanionTable.h"
#include "platform/Error.h"
#include "platform/Progress.h"
#include "platformwindow/ProgressSheet.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class DCSJobController;
class KWVestrelDCSUIController;
class QCheckBox;
class QWidget;
class RZPDFDocDisplay;
class RZPDFDocument;

// The export command of one document view: the conversion dialog as a
// sheet, then one of three roads (a form made here, a conversion by the
// recognition helper, a conversion by the cloud service) with progress, and
// a save panel for the result. Saving over an existing item replaces it
// only once the result is in place beside it; temporary results, the copy
// uploaded to the service and its download folder are removed when the
// flow ends however it ends. Reached as RZPDFDocDisplayVestrelDCS::of(view);
// main thread.
class RZPDFDocDisplayVestrelDCS : public QObject, public platform::Companion<RZPDFDocDisplayVestrelDCS> {
    Q_OBJECT
public:
    // Gives every document view made afterwards its export command.
    static void install();
    explicit RZPDFDocDisplayVestrelDCS(RZPDFDocDisplay &view);
    ~RZPDFDocDisplayVestrelDCS() override;
    // The user default of the save panel's "open at once" box (missing: on).
    static const QString OpenImmediatelyKey; // "DCSOpenImmediately"

    // A result waiting to be saved.
    struct PendingResult {
        enum Kind { LocalExport, LocalConversion, Cloud };
        Kind kind = LocalExport;
        QString path;          // file or folder
        bool folder = false;
        QString extension;     // of the file; empty for folders and cloud results
        QString mimeType;
        QString removeWithResult; // a folder that goes with the result (the cloud download folder)
    };

    // File ▸ Export (and the command of the service).
    void exportDocument();
    // The dialog's controller while a flow needs it.
    KWVestrelDCSUIController *uiController() const { return m_ui.get(); }

    // The name the save panel proposes for `result` of a document with the
    // file `documentPath` (empty without one) and `displayName`.
    static QString proposedName(const PendingResult &result, const QString &documentPath, const QString &displayName);
    // Puts the file or folder `source` at `target` (moved, or copied across
    // file systems): the new item is made beside the target first and only
    // then takes its place, so a failure leaves what was at `target`
    // untouched and says why. The source is gone afterwards on success.
    static bool replaceItem(const QString &source, const QString &target, platform::Error *error = nullptr);
    // Removes a result's file or folder and whatever goes with it.
    static void discardResult(const PendingResult &result);

    // What opens a saved result at once; tests replace the desktop's handler.
    static void setOpener(std::function<void(const QUrl &)> opener);

private:
    RZPDFDocument *document() const;
    QWidget *window() const;
    void selectConversionDidEnd(int code);
    void performLocalExport();
    // The local export's next page, then the next turn's, until it ends.
    void stepLocalExport(const QPointer<DCSJobController> &job);
    // DOCX and XLSX: the recognition helper converts the document.
    void performLocalConversion();
    void localConversionDidEnd(int tag, int result, const QByteArray &data);
    void doDCSExport();
    void saveStep(const PendingResult &result);
    void saveAt(const PendingResult &result, const QString &target, bool openAfter);
    void askDiscard(const PendingResult &result);
    void showError(const platform::Error &error);
    // The job's progress sheet on the window, and its end (which also ends
    // the flow's hold on the dialog's controller).
    void showProgress(platform::ProgressSheet::Display display);
    void endProgress();
    void removeUploadCopy();
    // Releases the dialog's controller, once no export needs it.
    void cleanup();

    RZPDFDocDisplay &m_view;
    std::unique_ptr<KWVestrelDCSUIController> m_ui;
    bool m_exporting = false;
    std::unique_ptr<platform::Progress> m_exportProgress;
    std::unique_ptr<RZLocalExport> m_export;
    QString m_uploadCopy;
};
