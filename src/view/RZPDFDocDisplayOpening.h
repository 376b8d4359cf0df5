#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>

class KWPDFDocument;
class RZPDFDocDisplay;
class RZPDFDocument;

// The document view's first layout once its window is built: view state
// and fit, the page to show, a destination waiting for the file, the first
// announcements; then the two checks of what was opened: a file that
// declares itself archival PDF/A is locked against editing (asking first
// when the preferences say so), and a document that looks like a scan is
// offered text recognition. Owned by the view (view.opening()). Main thread
// only.
class RZPDFDocDisplayOpening {
public:
    // The PDF/A identification schema, in both spellings files use.
    static const QString PDFArchiveNamespace;       // "http://www.aiim.org/pdfa/ns/id/"
    static const QString PDFArchiveNamespaceSecure; // "https://www.aiim.org/pdfa/ns/id/"
    // Metadata larger than this is not read.
    static constexpr qsizetype maximumMetadataSize = 4 * 1024 * 1024;

    explicit RZPDFDocDisplayOpening(RZPDFDocDisplay &view);

    // The first layout, once, after the view was placed in its shown
    // window; the pages in sight start rendering at once.
    void setInitialWindowState();
    bool initialWindowStatePending() const { return m_initialWindowStatePending; }
    // The scroll view's visible area changed size.
    void scrollViewDidResize();
    // A resize of the window by the user waits to end (to fit the page).
    bool liveResizePending() const { return m_liveResizeTimer.isActive(); }
    // The document's first page asks it to open on its second page
    // ("LedrinFlags" bit 0, two pages or more).
    static bool startsOnSecondPage(const RZPDFDocument *document);
    // Fits the page again as the first layout did, when the first layout
    // fitted it (no stored settings, fitting preferences); the window's
    // size changed before the user saw it (the window manager's frame).
    void refitAsFirstShown();
    // Locks a PDF/A document, asking first when both preferences are on.
    void handlePDFArchiveDocument();
    // Offers recognition for a document that looks like a scan.
    void handlePossibleOCRDocument();
    // The window's page thumbnails are drawn again.
    void finallyRefresh();

    // The document's catalogue metadata declares PDF/A.
    static bool isPDFArchiveDocument(const std::shared_ptr<KWPDFDocument> &document);
    // The XMP text declares PDF/A: well-formed UTF-8 XML without a document
    // type declaration, with the identification namespace on any element.
    static bool xmpDeclaresPDFArchive(const QByteArray &xmp);

    // Where a link in another document leaves the place a file is to open
    // at: answers (once) the destination waiting for the file at `path`, or
    // nothing. The document controller of the shell is installed at start.
    using WaitingDestinations = std::function<QVariant(const QString &path)>;
    static void setWaitingDestinations(WaitingDestinations source);

private:
    void layOutFirst();

    RZPDFDocDisplay &m_view;
    bool m_initialWindowStatePending = true;
    bool m_initialWindowStateDone = false;
    QTimer m_liveResizeTimer;
    QSize m_windowSize;
};
