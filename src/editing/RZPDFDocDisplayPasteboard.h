#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

#include <memory>

class QAction;
class QMimeData;
class RZPDFDocDisplay;
class RZPDFDocument;

// Copy, Cut and Paste of page objects, of the selected page text and of the
// selection rectangle, and drops of files, images, PDF and text onto the view.
//
// Copied objects live in one copy buffer shared by every view of the
// process (independent copies, so later edits of the originals do not
// change what is pasted). The clipboard gets a promise of our private
// object type, PDF, PNG and TIFF (plus rich and plain text for a single
// text box), each made only when a reader asks. A paste in this process
// takes the objects from the buffer; another process reads the private
// type, which carries the objects on a saved PDF page (see
// RZPDFImprintTransfer) and is read as any PDF file is, never as
// serialized objects. Reached as RZPDFDocDisplayPasteboard::of(view); main
// thread only.
class RZPDFDocDisplayPasteboard : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayPasteboard> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayPasteboard(RZPDFDocDisplay &view);
    struct CopyBuffer {
        // Copies in page z-order, on no page.
        RZPDFImprintList imprints;
        // The bounds of the page they were copied from.
        QRectF pageBounds;
    };

    static const CopyBuffer &copyBuffer();

    void copy(QAction *sender);
    // Copy, then Delete as one step of Undo named "Cut".
    void cut(QAction *sender);
    void paste(QAction *sender);

    // What Copy puts on the clipboard for the current selection: the
    // selected page text (plain and RTF), the selected objects (filling the
    // copy buffer), or the selection rectangle of the page as PDF and
    // pictures. Null when nothing is selected.
    QMimeData *mimeDataForSelection();
    // Pastes objects of our private type, else what the data holds as
    // files, PDF, images or text. False, with a reason in *error when the
    // data was unusable, when nothing was pasted.
    bool pasteMimeData(const QMimeData *mime, QString *error = nullptr);
    static bool canPaste(const QMimeData *mime);
    // canPaste for the clipboard, asked once per change of the clipboard.
    static bool clipboardCanPaste();

    // A drop at a point of the view widget: inserted through the same road as
    // Paste on the page under the point, new objects centred on it (kept on
    // the page). Pages from the thumbnails go in as copies before that
    // page, selected. False when refused or nothing was inserted.
    bool dropMimeData(const QMimeData *mime, const QPointF &widgetPoint, QString *error = nullptr);

    // Pages dragged or copied in the thumbnails travel under a type of
    // their own that only the thumbnails resolve (the pages of a live
    // view, or the pages they copied); they install the reader here.
    struct PageTransfer {
        QString mimeType;
        // The pages the data names; empty when it names none that still exist.
        std::function<RZPDFPageList(const QMimeData *)> pages;
    };
    static void setPageTransfer(PageTransfer transfer);

    // Entries of the library travel under types only the library reads; it
    // installs the reader here. They go before every other type.
    struct EntryTransfer {
        std::function<bool(const QMimeData *)> carries;
        // Puts the entry on the view's editing page; false when it could not.
        std::function<bool(RZPDFDocDisplay &, const QMimeData *)> insert;
    };
    static void setEntryTransfer(EntryTransfer transfer);
    static bool carriesEntry(const QMimeData *mime);
    static bool carriesPages(const QMimeData *mime);
    static RZPDFPageList transferredPages(const QMimeData *mime);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMimeData *mimeDataForSelectionRect();
    void showError(const QString &message, const QString &detail);

    RZPDFDocDisplay &m_view;
};
