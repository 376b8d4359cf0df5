#pragma once

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFPageListEdit.h"
#include "model/edits/RZPDFPaginationArtifacts.h"
#include "platform/CompanionTable.h"
#include "platform/Progress.h"
#include "platform/Responder.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {
class ProgressSheet;
}
class QAction;
class RZPDFDocDisplay;
class RZPageNumberingWindowController;
class RZPageRangeViewController;
class RZPageSelection;

// Headers, footers, page numbers and watermarks of one document view: the
// menu command "insertPageNumbers:" opens the view's header and footer
// sheet, and Insert stamps the pages under a progress sheet;
// "convertToWatermark:" turns the selected object into a watermark on the
// pages chosen in a page-range sheet; five commands remove watermarks,
// headers or footers; "insertLineNumbers:" numbers the text lines of the
// text selection, or those within the selection rectangle on each page
// picked in the thumbnails, or every line of the page shown. Reached as RZPDFDocDisplayDecorations::of(view);
// main thread only.
class RZPDFDocDisplayDecorations : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayDecorations> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayDecorations(RZPDFDocDisplay &view);
    // Joins every new document view (once).
    static void install();

    void insertPageNumbers(QAction *sender);
    // The sheet's end: code 1 stamps with its settings on the next turn.
    void pageNumberingSheetDidEndWithReturnCode(int code);
    // Stamps with a settings dictionary, a page a turn of the event loop,
    // under a progress sheet whose Cancel leaves every page as it was; an
    // edit that cannot be made is told in an alert. False when no stamping
    // began (one is running, or it was refused at once).
    bool addHeaderOrFooterWithSettings(const QVariantMap &settings);
    bool isStamping() const { return m_stamping; }

    // The view's sheet, made on first use.
    RZPageNumberingWindowController *pageNumberingWindowController();

    void convertToWatermark(QAction *sender);
    // The page-range sheet's end: with code 1 the pages it designates take
    // the watermark, after the user agreed to replace the watermarks some
    // of them carry.
    void pageRangeSheetDidEnd(RZPageRangeViewController &sheet, int code, const RZPDFImprintPtr &source);
    // Converts the object; a failure leaves every page and the object as
    // they were and is told in an alert.
    bool convertToWatermarkOn(const RZPDFImprintPtr &source, const RZPageIndexes &pages, double opacity,
                              double rotationDegrees);
    // Takes the artifacts of `subtype` off the selected pages, or off every
    // page with `wholeDocument`.
    void removeArtifacts(QAction *sender, const QByteArray &subtype, bool wholeDocument);
    // Line numbers beside the selected lines (see above); asks for the
    // owner password first when the document may not be changed.
    void insertLineNumbers(QAction *sender);
    // The pages picked in the thumbnails when they lead the window's
    // responder chain, else the editing page.
    RZPageSelection combinedPageSelection() const;
    RZPageIndexes combinedSelectedPages() const;

private:
    // The stamping's next page, then the next turn's, until it ends.
    void stepHeaderOrFooter();
    void insertLineNumbersForSelectedText();
    // The pages picked in the thumbnails, whatever has the focus.
    std::vector<int> pagesPickedInThumbnails() const;
    // Runs `command` once the document may be modified, after the
    // permission dialog (named after the sender with `titledBySender`) when
    // it may not yet.
    bool mayModify(QAction *sender, const std::function<void(RZPDFDocDisplayDecorations &, QAction *)> &command,
                   bool titledBySender = false);

    RZPDFDocDisplay &m_view;
    QPointer<RZPageNumberingWindowController> m_sheet;
    bool m_stamping = false;
    std::unique_ptr<platform::Progress> m_stampProgress;
    std::unique_ptr<RZPDFPaginationArtifacts::Conversion> m_stampingRun;
    QPointer<platform::ProgressSheet> m_stampSheet;
};
