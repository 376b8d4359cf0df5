/*
 * Carries objects, selected text, marked areas and whole pages between a document view and the
 * clipboard or a drag. Copying objects fills a buffer shared by the whole process and puts data on
 * the clipboard that makes each format on request; pasting takes the objects from the buffer while
 * that same data is still there, and decodes the saved form otherwise. Pages and entries travel
 * through transfer hooks that have to be set beforehand. Copy, cut and paste that the document
 * forbids open the permissions dialog and start again from it. Drops reach the same insertion code
 * through an event filter on the view.
 */
#include "editing/RZPDFDocDisplayPasteboard.h"

#include "editing/RZPDFDocDisplayPlacement.h"
#include "editing/RZPDFDocDisplayContentImport.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "foundation/RZLocalizedString.h"
#include "graphics/RZImageRep.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFImprintTransfer.h"
#include "model/edits/RZPDFImprintInsertion.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFProxyImageImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platform/ClipboardAnswers.h"
#include "render/RZPDFViewGeometry.h"
#include "text/RtfWriter.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextSelection.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QTextDocument>

#include <algorithm>

using ledrin::RtfWriter;

namespace {

const QString PdfMime = QStringLiteral("application/pdf");
const QString PngMime = QStringLiteral("image/png");
const QString TiffMime = QStringLiteral("image/tiff");
const QString RtfMime = QStringLiteral("text/rtf");
const QString TextMime = QStringLiteral("text/plain");
// Pictures of copied objects: twice the point size, enough for a paste
// into an image editor, bounded for huge selections.
constexpr double PictureDPI = 144;
constexpr double MaxPictureSide = 8000;

// One buffer for all views, built on first use, which is what lets objects copied in one view be
// pasted in another without decoding.
RZPDFDocDisplayPasteboard::CopyBuffer &buffer()
{
    static RZPDFDocDisplayPasteboard::CopyBuffer shared;
    return shared;
}

// Shared by all views. As long as no type has been set, carriesPages() answers false and no page
// transfer takes place.
RZPDFDocDisplayPasteboard::PageTransfer &pageTransfer()
{
    static RZPDFDocDisplayPasteboard::PageTransfer transfer;
    return transfer;
}

RZPDFDocDisplayPasteboard::EntryTransfer &entryTransfer()
{
    static RZPDFDocDisplayPasteboard::EntryTransfer transfer;
    return transfer;
}

// The clipboard data this process put there last: a paste that finds it
// still there takes the objects from the buffer.
QPointer<QMimeData> &ownClipboardData()
{
    // The clipboard owns the data and deletes it when something else is copied. The QPointer then
    // turns null, so a later object at the same address cannot be taken for ours.
    static QPointer<QMimeData> data;
    return data;
}

// A null image gives empty bytes, since save() then writes nothing.
QByteArray pngData(const QImage &image)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

// The first page of a PDF drawn at `dpi` (less for very large pages).
QImage pictureOfPDF(const QByteArray &pdf)
{
    // Reads the PDF into a temporary document just to draw it. Empty or unreadable data, or a
    // document without pages, gives a null image, which callers have to expect.
    auto holder = std::make_shared<RZPDFDocument>();
    if (pdf.isEmpty() || !holder->readFromData(pdf, PdfMime, nullptr) || holder->pageCount() < 1)
        return {};
    const RZPDFPagePtr page = holder->pageAtIndex(0);
    const QSizeF size = page->bounds().size();
    const double side = std::max(size.width(), size.height());
    // The longer side decides. A page of 612 by 792 points needs 792 * 144 / 72 = 1584 pixels and
    // keeps 144 dpi. A side of 7200 points would need 14400 pixels, so the resolution drops to
    // 8000 * 72 / 7200 = 80 dpi. A side of zero stays on the first path and is not divided by.
    const double dpi = side * PictureDPI / 72 > MaxPictureSide ? MaxPictureSide * 72 / side : PictureDPI;
    return holder->exports().imageDataForPage(page, dpi, 32);
}

// Clipboard data of copied objects, each type made when first asked for.
class ImprintsMimeData : public QMimeData {
public:
    // Settles the formats once. Rich and plain text are offered only for a single text object that
    // has a text storage, and retrieveData() relies on this when it casts the first object without
    // checking. The list of objects is held as long as the clipboard keeps the data, so that
    // formats can still be made late.
    ImprintsMimeData(RZPDFImprintList imprints, const QRectF &pageBounds)
        : m_imprints(std::move(imprints)), m_pageBounds(pageBounds)
    {
        m_formats = {RZPDFImprintTransfer::MimeType, PdfMime, PngMime, TiffMime};
        if (m_imprints.size() == 1)
            if (auto *text = dynamic_cast<RZPDFTextImprint *>(m_imprints.front().get()); text && text->textStorage())
                m_formats << RtfMime << TextMime;
    }

    // Nothing is stored through setData(), so the formats on offer have to be named here.
    QStringList formats() const override { return m_formats; }
    bool hasFormat(const QString &type) const override { return m_formats.contains(type); }

protected:
    // Formats other than plain text are made once and then served from the cache.
    QVariant retrieveData(const QString &type, QMetaType metaType) const override
    {
        // Besides refusing unknown types, this keeps the text branches below from running on an
        // object that is not a text.
        if (!m_formats.contains(type))
            return {};
        if (type == TextMime) {
            const QString text = static_cast<RZPDFTextImprint *>(m_imprints.front().get())->textStorage()->toPlainText();
            // The form depends on what the caller asks for, a QString or UTF-8 bytes, so plain
            // text stays out of the cache, which is keyed by type alone.
            if (metaType.id() == QMetaType::QString)
                return text;
            return text.toUtf8();
        }
        auto cached = m_cache.constFind(type);
        if (cached != m_cache.constEnd())
            return *cached;
        QByteArray data;
        if (type == RZPDFImprintTransfer::MimeType) {
            data = RZPDFImprintTransfer::encode(m_imprints, m_pageBounds);
        } else if (type == RtfMime) {
            data = RtfWriter::write(*static_cast<RZPDFTextImprint *>(m_imprints.front().get())->textStorage());
        } else if (type == PdfMime) {
            data = pdf();
        } else if (type == PngMime || type == TiffMime) {
            const QImage image = picture();
            data = type == PngMime ? pngData(image) : rzimagerep::tiffData(image);
        }
        // An empty result is stored too, so a format that could not be made is not tried again at
        // each request.
        m_cache.insert(type, data);
        return data;
    }

private:
    // Kept apart from the cache because the pictures are drawn from this PDF as well, even when
    // nobody asked for the PDF itself. An empty result is not remembered, so the next call tries
    // again.
    QByteArray pdf() const
    {
        if (m_pdf.isEmpty())
            m_pdf = RZPDFImprintTransfer::flattenedPDF(m_imprints);
        return m_pdf;
    }
    // A single image whose own pixels cannot be had falls through to the picture drawn from the
    // PDF, like any other selection.
    QImage picture() const
    {
        // A placed picture gives its own pixels.
        if (m_imprints.size() == 1 && m_imprints.front()->kind() == RZPDFImprint::Kind::Image) {
            const QImage own = m_imprints.front()->computeImageRep();
            if (!own.isNull())
                return own;
        }
        return pictureOfPDF(pdf());
    }

    RZPDFImprintList m_imprints;
    QRectF m_pageBounds;
    QStringList m_formats;
    mutable QHash<QString, QByteArray> m_cache;
    mutable QByteArray m_pdf;
};

} // namespace

RZPDFDocDisplayPasteboard::RZPDFDocDisplayPasteboard(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayPasteboard"));
    // The same three sources that mimeDataForSelection() chooses from: selected text, copyable
    // objects, and the rectangle when the rectangle tool is active.
    const auto canCopy = [this](platform::ActionState &s) {
        const RZPDFDocDisplaySelection &selection = m_view.selection();
        s.enabled = selection.hasTextSelection() || selection.hasCopyableSelection()
            || (m_view.toolPalette().paletteItemSelectsRect() && selection.hasSelectionRect());
    };
    addCommands({
        {QStringLiteral("copy:"), {[this](QAction *sender) { copy(sender); }, canCopy}},
        {QStringLiteral("cut:"),
         {[this](QAction *sender) { cut(sender); },
          [this](platform::ActionState &s) { s.enabled = m_view.selection().hasSelection(); }}},
        {QStringLiteral("paste:"),
         {[this](QAction *sender) { paste(sender); },
          [this](platform::ActionState &s) {
              s.enabled = m_view.editingPage() && clipboardCanPaste();
          }}},
    });
    // Both lines are needed for drops: the first makes Qt deliver drag events to the view, the
    // second lets eventFilter() take them before the view's own handlers.
    view.setAcceptDrops(true);
    view.installEventFilter(this);
}

const RZPDFDocDisplayPasteboard::CopyBuffer &RZPDFDocDisplayPasteboard::copyBuffer()
{
    return buffer();
}

// --- Copy and Cut --------------------------------------------------------------------------------

QMimeData *RZPDFDocDisplayPasteboard::mimeDataForSelectionRect()
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = m_view.editingPage();
    // Normalized before the test for emptiness, because a rectangle with a negative width or
    // height would count as empty.
    const QRectF rect = m_view.selection().selectionRect().normalized();
    if (!document || !page || rect.isEmpty())
        return nullptr;
    // Made at once rather than on request, so the clipboard keeps the area as it looks now even if
    // the page is edited afterwards.
    const QByteArray pdf = document->exports().PDFdataInRect(rect, true, page);
    if (pdf.isEmpty())
        return nullptr;
    // Ownership passes to the caller. When no picture can be drawn, the PDF goes out alone.
    auto *mime = new QMimeData;
    mime->setData(PdfMime, pdf);
    const QImage image = pictureOfPDF(pdf);
    if (!image.isNull()) {
        mime->setData(PngMime, pngData(image));
        mime->setData(TiffMime, rzimagerep::tiffData(image));
    }
    return mime;
}

// Selected text wins over a marked rectangle, and that over selected objects. Null means there is
// nothing to copy and copy() leaves the clipboard as it is, while an empty QMimeData replaces its
// contents. Only the path for objects touches the copy buffer.
QMimeData *RZPDFDocDisplayPasteboard::mimeDataForSelection()
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (selection.hasTextSelection())
        return RZPDFDocDisplayTextSelection::of(m_view).mimeDataForSelection();
    if (m_view.toolPalette().paletteItemSelectsRect() && selection.hasSelectionRect())
        return mimeDataForSelectionRect();
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page || !selection.hasSelection())
        return nullptr;
    CopyBuffer copied;
    copied.pageBounds = page->bounds();
    // Walks the page rather than the selection, so the copies keep the order of the page whatever
    // order the objects were selected in.
    for (const RZPDFImprintPtr &imprint : page->imprints()) {
        if (!selection.isSelected(imprint.get()) || !RZPDFDocDisplaySelection::isCopyable(*imprint))
            continue;
        RZPDFImprintPtr copy;
        // For a proxy the image behind it is taken instead of the proxy. If there is none, the
        // object is left out by the test below.
        if (imprint->kind() == RZPDFImprint::Kind::ProxyImage)
            copy = static_cast<RZPDFProxyImageImprint *>(imprint.get())->imageImprint();
        else
            copy = imprint->copy();
        if (copy)
            copied.imprints.push_back(copy);
    }
    // Replaced even by an empty list, so objects from an earlier copy do not linger in the buffer.
    buffer() = copied;
    // Nothing copyable: the clipboard is emptied, so Paste then inserts nothing.
    if (copied.imprints.empty())
        return new QMimeData;
    return new ImprintsMimeData(copied.imprints, copied.pageBounds);
}

// Fills the clipboard from the current selection, and leaves it untouched when there is no
// document or nothing to copy.
void RZPDFDocDisplayPasteboard::copy(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    if (!document->canCopy()) {
        // The view and the action are held weakly because either may be gone when the dialog
        // answers. The command then starts again from the top and reads the selection as it is by
        // that time.
        QPointer<RZPDFDocDisplay> view(&m_view);
        QPointer<QAction> again(sender);
        m_view.permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender), [view, again] {
            if (view)
                RZPDFDocDisplayPasteboard::of(*view).copy(again);
        });
        return;
    }
    QMimeData *mime = mimeDataForSelection();
    if (!mime)
        return;
    // Remembered before the clipboard takes the data over, since setMimeData() can notify
    // listeners at once and they may already look at what was copied.
    ownClipboardData() = mime;
    QApplication::clipboard()->setMimeData(mime);
}

// Needs two rights: assembling, for the removal, and copying, for the clipboard. The first is
// asked for before anything is copied.
void RZPDFDocDisplayPasteboard::cut(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document || !m_view.selection().hasSelection())
        return;
    if (!document->canAssembleDocument()) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        QPointer<QAction> again(sender);
        m_view.permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender), [view, again] {
            if (view)
                RZPDFDocDisplayPasteboard::of(*view).cut(again);
        });
        return;
    }
    // Returning here keeps the objects on the page; going on would delete them with no copy on the
    // clipboard.
    if (!document->canCopy()) {
        copy(sender); // asks for the owner password first
        return;
    }
    copy(sender);
    // Lives to the end of the function, so the deletion falls within this step and is marked as a
    // cut. Copying does not change the document and can stay outside it.
    const RZPDFImprintInsertion::Command step(document, RZPDFImprintInsertion::Command::Kind::Cut);
    RZPDFDocDisplayPlacement::of(m_view).deleteSelection(sender);
}

// --- Paste ----------------------------------------------------------------------------------------

void RZPDFDocDisplayPasteboard::setPageTransfer(PageTransfer transfer)
{
    pageTransfer() = std::move(transfer);
}

// Looks only at the format. The pages themselves may still turn out to be unavailable, so callers
// that need them must check the list from transferredPages().
bool RZPDFDocDisplayPasteboard::carriesPages(const QMimeData *mime)
{
    const PageTransfer &transfer = pageTransfer();
    return mime && !transfer.mimeType.isEmpty() && mime->hasFormat(transfer.mimeType);
}

// Gives an empty list both when the data carries no pages and when no function to fetch them has
// been set.
RZPDFPageList RZPDFDocDisplayPasteboard::transferredPages(const QMimeData *mime)
{
    return carriesPages(mime) && pageTransfer().pages ? pageTransfer().pages(mime) : RZPDFPageList();
}

void RZPDFDocDisplayPasteboard::setEntryTransfer(EntryTransfer transfer)
{
    entryTransfer() = std::move(transfer);
}

// Requires both hooks, which is why the callers can use insert without testing it once this has
// answered true.
bool RZPDFDocDisplayPasteboard::carriesEntry(const QMimeData *mime)
{
    const EntryTransfer &transfer = entryTransfer();
    return mime && transfer.carries && transfer.insert && transfer.carries(mime);
}

bool RZPDFDocDisplayPasteboard::canPaste(const QMimeData *mime)
{
    return mime
        && (mime->hasFormat(RZPDFImprintTransfer::MimeType) || carriesEntry(mime)
            || RZPDFDocDisplayContentImport::canInsertFromMimeData(mime));
}

bool RZPDFDocDisplayPasteboard::clipboardCanPaste()
{
    return platform::ClipboardAnswers::answer(QStringLiteral("pasteOnPage"), &canPaste);
}

// Tries a carried entry first, then foreign content when the format for objects is missing, and
// last the objects. False with an empty error means there was nothing to insert; a filled error
// gives the reason for the failure.
bool RZPDFDocDisplayPasteboard::pasteMimeData(const QMimeData *mime, QString *error)
{
    if (!mime || !m_view.editingPage())
        return false;
    if (carriesEntry(mime))
        return entryTransfer().insert(m_view, mime);
    if (!mime->hasFormat(RZPDFImprintTransfer::MimeType))
        return RZPDFDocDisplayContentImport::of(m_view).insertFromMimeData(mime, error);

    RZPDFImprintList source;
    std::shared_ptr<RZPDFDocument> holder;
    // Compares the data object itself, not its contents. Data that only looks the same goes
    // through decoding, which takes longer but also yields objects.
    if (mime == ownClipboardData().data()) {
        source = buffer().imprints;
    } else {
        // Another program's objects, read back from their saved page.
        std::optional<RZPDFImprintTransfer::Decoded> decoded =
            RZPDFImprintTransfer::decode(mime->data(RZPDFImprintTransfer::MimeType), error);
        if (!decoded)
            return false;
        // Keeps the decoded document alive while its objects are copied below; it stays null for
        // objects from our own buffer.
        holder = decoded->holder;
        source = decoded->imprints;
    }
    RZPDFImprintList copies;
    // Copied once more for each paste, so the buffer is not changed and pasting twice gives
    // separate objects. Null entries are skipped.
    for (const RZPDFImprintPtr &imprint : source)
        if (const RZPDFImprintPtr copy = imprint ? imprint->copy() : nullptr) {
            copy->fixTransform();
            copies.push_back(copy);
        }
    if (copies.empty())
        return false;
    // The temporary holder ends with this function, but pasted objects may still depend on the
    // engine document they were read from. The receiving document therefore takes it over.
    if (holder && m_view.document())
        if (const RZPDFDocument::EnginePtr engine = holder->pdfDocument())
            m_view.document()->keepExtraDocument(engine);
    RZPDFDocDisplayContentImport::of(m_view).testGridTopmostItem(copies);
    RZPDFDocDisplayInsertion::of(m_view).addItems(copies);
    return true;
}

void RZPDFDocDisplayPasteboard::paste(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    // Fetched anew on each run, so the pointer is not kept across the dialog, during which the
    // clipboard may change and delete the data.
    const QMimeData *clipboard = QApplication::clipboard()->mimeData();
    // Changing the document is needed for any paste; pages from a transfer need the right to
    // assemble as well.
    if (!document->canModify() || (carriesPages(clipboard) && !document->canAssembleDocument())) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        QPointer<QAction> again(sender);
        m_view.permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender), [view, again] {
            if (view)
                RZPDFDocDisplayPasteboard::of(*view).paste(again);
        });
        return;
    }
    if (!m_view.editingPage())
        return;
    QString error;
    // Set only when an error text came back, so a paste that simply finds nothing to insert ends
    // without an alert.
    bool failed = false;
    {
        const RZPDFImprintInsertion::Command step(document, RZPDFImprintInsertion::Command::Kind::Paste);
        m_view.selection().setHasSelectionRect(false);
        // Pages copied in the thumbnails go in as pages after the page shown.
        const RZPDFPageList pages = transferredPages(clipboard);
        // When pages were announced but cannot be fetched, the list is empty and the other formats
        // in the same data get their turn.
        if (!pages.empty())
            RZPDFDocDisplayContentImport::of(m_view).insertPageCopies(pages);
        else
            failed = !pasteMimeData(clipboard, &error) && !error.isEmpty();
    }
    // Told once the step is closed: the alert runs its own event loop.
    if (failed)
        showError(RZLocalizedString(QStringLiteral("The clipboard contents could not be pasted.")), error);
}

void RZPDFDocDisplayPasteboard::showError(const QString &message, const QString &detail)
{
    platform::Alert alert;
    alert.style = platform::Alert::Style::Warning;
    alert.messageText = message;
    alert.informativeText = detail;
    alert.runModal(m_view.window());
}

// --- Drops ----------------------------------------------------------------------------------------

bool RZPDFDocDisplayPasteboard::dropMimeData(const QMimeData *mime, const QPointF &widgetPoint, QString *error)
{
    RZPDFDocument *document = m_view.document();
    if (!document || !mime)
        return false;
    // Both rights are required, whatever is dropped. The dialog gets nothing to repeat, because
    // the data belongs to the drag and is not available once the drop is over.
    if (!document->canAssembleDocument() || !document->canModify()) {
        m_view.permissions().showPermissionsDisallowDialog(QString());
        return false;
    }
    // Turns to the page under the pointer first, since everything below works on the starting
    // page. Outside the pages the one shown stays.
    const qint64 pageNo = m_view.selectedPageAtPoint(m_view.geometry().widgetToView(widgetPoint));
    if (pageNo >= 0 && pageNo < document->pageCount() && pageNo != m_view.startingPageInView())
        m_view.mouse().flipStartingPageInViewTo(pageNo);
    if (carriesPages(mime)) {
        // Copies, also of this document's own pages, before the page under the pointer.
        const RZPDFPageList pages = transferredPages(mime);
        // The upper bound is the page count and not the last index, because this is a place to
        // insert before. In a document without pages both bounds are 0, which gives a valid
        // position.
        const int before = int(std::clamp<qint64>(m_view.startingPageInView(), 0, document->pageCount()));
        const bool done = !pages.empty() && RZPDFDocDisplayContentImport::of(m_view).insertPageCopies(pages, before);
        m_view.update();
        return done;
    }
    // Cleared first so that the selection found after the insertion holds the new objects; the
    // placement below depends on that.
    m_view.selection().selectNone();
    const bool entry = carriesEntry(mime);
    const bool inserted = entry ? entryTransfer().insert(m_view, mime)
                                : RZPDFDocDisplayContentImport::of(m_view).insertFromMimeData(mime, error);
    if (!inserted)
        return false;
    const RZPDFPagePtr page = m_view.editingPage();
    const RZPDFImprintList &selected = m_view.selection().selection();
    if (page && !selected.empty()) {
        // Converted after the possible change of page, with the rectangle of the page now shown.
        const QPointF point =
            m_view.geometry().widgetToPage(widgetPoint, m_view.viewRectForPageNo(m_view.startingPageInView()));
        // Completed before any object is moved. Bounds of (0, 0, 20, 10) and (30, 0, 10, 10) unite
        // to (0, 0, 40, 10).
        QRectF united;
        for (const RZPDFImprintPtr &imprint : selected)
            united = united.united(imprint->drawnBounds());
        const QRectF limit = RZPDFDocDisplayPlacement::of(m_view).editingPageBounds();
        // Each object gets the same united rectangle and the same target point, so the group is
        // placed as a whole instead of being stacked on the pointer.
        for (const RZPDFImprintPtr &imprint : selected)
            imprint->fixCenterOfRect(united, point, limit);
        // A library entry lands on the grid where the pointer left it.
        if (entry)
            RZPDFDocDisplayContentImport::of(m_view).testGridTopmostItem(selected);
        // With the selecting tool and the focus on the view, the dropped objects can be adjusted
        // right away.
        m_view.toolPalette().setPaletteItemSelects();
        m_view.setFocus();
    }
    m_view.update();
    return true;
}

// Returning true keeps the four drag events from the view's own handlers; other events pass
// through untouched.
bool RZPDFDocDisplayPasteboard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_view)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        // Pages of a closed window or of another program are refused.
        const bool usable = carriesPages(drag->mimeData())
            ? !transferredPages(drag->mimeData()).empty()
            : carriesEntry(drag->mimeData()) || RZPDFDocDisplayContentImport::canInsertFromMimeData(drag->mimeData());
        if (m_view.document() && usable) {
            // Forced to a copy whatever the source proposes, so that a source offering a move does
            // not remove its originals.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // The view follows the pointer from page to page.
        RZPDFDocument *document = m_view.document();
        // The data was already judged on entering, and Qt sends no moves after a refused entry, so
        // each move is accepted without looking at it again.
        const qint64 pageNo = m_view.selectedPageAtPoint(m_view.geometry().widgetToView(drag->position()));
        if (document && pageNo >= 0 && pageNo < document->pageCount() && pageNo != m_view.startingPageInView())
            m_view.mouse().flipStartingPageInViewTo(pageNo);
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        m_view.update();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        QString error;
        // The outcome is set on the event before any alert opens, because the alert waits for the
        // user. A drop refused for missing rights leaves the error empty, so the permissions
        // dialog is not followed by a second message.
        const bool done = dropMimeData(drop->mimeData(), drop->position(), &error);
        if (done) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        if (!error.isEmpty())
            showError(RZLocalizedString(QStringLiteral("The dropped items could not be inserted.")), error);
        return true;
    }
    default:
        return false;
    }
}
