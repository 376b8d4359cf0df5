#pragma once

#include "model/RZPDFDocument.h"
#include "platform/Responder.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDrag;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QTemporaryDir;
class RZPDFThumbDisplay;

// Pages leaving and arriving by drag and drop and by the clipboard.
//
// A drag of selected pages carries our own type naming the source view by
// a random token (looked up among the live thumbnail views, never a memory
// address) and the dragged page indices; a receiver checks both before it
// takes anything, so a drag from another process, from a closed window or
// with a damaged payload is refused. Inside one view it moves the pages,
// into another document's thumbnails it copies them with their objects,
// annotations and outline entries. For file managers the drag also offers a
// PDF of the pages, written at the start of the drag into a private
// temporary folder, as a text/uri-list. Copy and Cut keep the pages in a
// process-wide buffer; Paste inserts them after the selection.
//
// A companion of RZPDFThumbDisplay; main thread.
class RZPDFThumbDisplayDragging : public QObject, public platform::Responder {
    Q_OBJECT
public:
    static const QString pagesMimeType; // "application/x-ledrin-pdf-pages"

    explicit RZPDFThumbDisplayDragging(RZPDFThumbDisplay &view);
    ~RZPDFThumbDisplayDragging() override;

    // The token naming this view in page payloads.
    QString token() const { return m_token; }
    static RZPDFThumbDisplay *viewForToken(const QString &token);

    // --- Drag source ---------------------------------------------------------------------------
    // The payload of the selected pages: our type, and a PDF of them as a
    // file for other applications when the document allows assembling.
    QMimeData *mimeDataForSelectedPages();
    // The picture under the pointer: the first page with one or two page
    // edges behind it and the page count on a red badge.
    QImage pageDragImage() const;
    void startDrag(const QPoint &pressPoint);
    // Tests run the drag themselves (QDrag::exec would wait for a real
    // drop); empty: QDrag::exec.
    using DragRunner = std::function<Qt::DropAction(QDrag &drag)>;
    static void setDragRunner(DragRunner runner);
    // The file name a drag out offers: "<name> (dragged).pdf", numbered
    // when `folder` already holds one.
    static QString draggedFileName(const QString &displayName, const QString &folder);

    // --- Drop target ---------------------------------------------------------------------------------
    // The pages a payload names when it is sound (a live view, indices in
    // range); the source view in *source.
    static RZPDFPageList pagesFromPayload(const QMimeData *mime, RZPDFThumbDisplay **source);
    // The pages of a sound drag payload, or those Copy keeps when the data
    // is this process's copy of them; what the document view reads.
    static RZPDFPageList pagesOf(const QMimeData *mime);
    void dragEnter(QDragEnterEvent *event);
    void dragMove(QDragMoveEvent *event);
    void dragLeave();
    void drop(QDropEvent *event);
    bool performDrop(const QMimeData *mime, bool move);

    // --- Clipboard ------------------------------------------------------------------------------------
    void copy(QAction *sender);
    void cut(QAction *sender);
    void paste(QAction *sender);
    bool canPaste() const;
    // The pages Copy keeps (in a document of their own); empty when none.
    static RZPDFPageList copyBuffer();
    // The pages Copy keeps when the data is this process's copy of them.
    static RZPDFPageList copiedPages(const QMimeData *mime);

private:
    Qt::DropAction dropActionFor(const QMimeData *mime) const;
    void markerAt(const QPointF &point);

    RZPDFThumbDisplay &m_view;
    QString m_token;
    std::unique_ptr<QTemporaryDir> m_dragFolder;
};
