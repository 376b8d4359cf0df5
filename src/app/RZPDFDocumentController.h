#pragma once

#include "platform/DocumentController.h"

#include <QHash>
#include <QPointer>
#include <QVariant>

class KWPreferencesManager;

// Key of the folder the Open panel showed last.
extern const QString RZOpenPanelLastRootDirectoryKey;

// The application's document controller: when the Open panel may appear and
// which files it offers, the three kinds of new document (one blank page,
// empty, portfolio), linked PDF files opened at a remembered destination,
// and duplicates without a page position in their title.
class RZPDFDocumentController : public platform::DocumentController {
    Q_OBJECT
public:
    explicit RZPDFDocumentController(QObject *parent = nullptr);
    ~RZPDFDocumentController() override;

    static RZPDFDocumentController *sharedController();

    // The next untitled document: one blank page (the default), or a
    // portfolio; both go back to their defaults after each new document.
    bool openNewOnePager() const { return m_openNewOnePager; }
    void setOpenNewOnePager(bool on) { m_openNewOnePager = on; }
    bool openNewPortfolio() const { return m_openNewPortfolio; }
    void setOpenNewPortfolio(bool on) { m_openNewPortfolio = on; }
    // Set while the documents of the last session are being restored; the
    // Open panel is declined meanwhile.
    bool reopenDocumentRequested() const { return m_reopenDocumentRequested; }
    void setReopenDocumentRequested(bool on) { m_reopenDocumentRequested = on; }
    QFileDialog *currentOpenPanel() const;

    // Preferences read by the Open panel policy; the shared manager unless set.
    void setPreferencesManager(KWPreferencesManager *manager);
    KWPreferencesManager *preferencesManager() const;

    // --- Documents ------------------------------------------------------------
    platform::Document *makeDocumentForUrl(const QUrl &url, const QUrl &contentsUrl, const QString &type,
                                           platform::Error *error) override;
    platform::Document *openUntitledDocumentAndDisplay(bool display, platform::Error *error) override;
    // Reopening a document of the last session sets reopenDocumentRequested,
    // so no Open panel comes up meanwhile.
    void reopenDocumentForUrl(const QUrl &url, const QUrl &contentsUrl, bool display,
                              OpenCompletion completion) override;
    platform::Document *duplicateDocumentWithContentsOfUrl(const QUrl &url, bool copying,
                                                           const QString &displayName,
                                                           platform::Error *error) override;
    void newDocument() override;
    void newBlankDocument();
    void newPortfolioDocument();

    // --- Open panel -------------------------------------------------------------
    using platform::DocumentController::openDocument;
    // Brings an Open panel already up to the front and drops the request
    // (its completion is never called); declines with 0 before launching
    // has finished when the preference is off, and while the last session
    // is being restored; otherwise shows the panel with the readable types.
    void beginOpenPanel(QFileDialog *panel, const QStringList &types,
                        std::function<void(int)> completion) override;
    // PDF and every image type the application reads (never EPS), then the
    // Word types and XML.
    QStringList readableTypes() const override;
    // The panel's filters: all readable files first, then one per type.
    QStringList openPanelNameFilters() const;
    // Where the panel starts: the last folder shown, except a scripts folder,
    // which gives way to the user's documents folder.
    QString openPanelStartDirectory() const;

    // --- Linked PDF files -----------------------------------------------------------
    // Opens the PDF file a link points to and remembers where to show it;
    // beeps when there is no such file.
    void openPDFAtPath(const QString &path, const QVariant &destination);
    // The destination remembered for exactly this path string, forgotten as
    // it is answered; null when none.
    QVariant destinationToOpenDocumentAtPath(const QString &path);

private:
    bool appFullyLaunched() const;

    bool m_openNewOnePager = true;
    bool m_openNewPortfolio = false;
    bool m_reopenDocumentRequested = false;
    QPointer<QFileDialog> m_currentOpenPanel;
    QHash<QString, QVariant> m_destinationsToOpenForDocuments;
    QPointer<KWPreferencesManager> m_preferences;
};
