/*
 * Turns a page selection into drag or clipboard data and turns such data back into inserted or
 * moved pages. One mime type carries two JSON forms: a drag names a view token under PAGES with
 * page indexes, a copy names the buffer token under COPY. The view and buffer registries below are
 * process-wide, so both forms mean something only inside this process; others get a PDF. On a
 * drop, dropActionFor picks the action, markerAt records the target in the view's selection, and
 * performDrop reads that marker and hands the work to the view's pages companion.
 */
#include "sidebars/thumbnails/RZPDFThumbDisplayDragging.h"

#include "editing/RZPDFDocDisplayContentImport.h"
#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFImprintInsertion.h"
#include "platform/ActionInfo.h"
#include "platform/ClipboardAnswers.h"
#include "platform/Error.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZViewBadges.h"
#include "sidebars/thumbnails/RZDocumentOrganizer.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"
#include "sidebars/thumbnails/RZPDFThumbDisplayPages.h"
#include "view/RZPDFDocDisplay.h"
#include "editing/RZPDFDocDisplayPasteboard.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>

const QString RZPDFThumbDisplayDragging::pagesMimeType = QStringLiteral("application/x-ledrin-pdf-pages");

namespace {

// Filled by the constructor and emptied by the destructor of the dragging companion. The QPointer
// turns null by itself if a view goes first, so a lookup cannot return a dangling view.
QHash<QString, QPointer<RZPDFThumbDisplay>> &liveViews()
{
    static QHash<QString, QPointer<RZPDFThumbDisplay>> views;
    return views;
}

RZPDFThumbDisplayDragging::DragRunner &dragRunner()
{
    static RZPDFThumbDisplayDragging::DragRunner runner;
    return runner;
}

// The pages Copy keeps, with the document that owns them.
struct PageBuffer {
    std::unique_ptr<RZPDFDocument> document;
    // Marks our clipboard content as this process's copy of pages.
    QString token;
};

// Shared by all thumbnail views, which is how pages copied in one window can be pasted in another.
// The next successful Copy replaces both fields.
PageBuffer &pageBuffer()
{
    static PageBuffer buffer;
    return buffer;
}

// Two 64-bit draws written in hex without padding, so the length varies up to 32 digits. Tokens
// are only compared or looked up, never parsed.
QString randomToken()
{
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    return QString::number(a, 16) + QString::number(b, 16);
}

// A payload larger than this is not ours.
constexpr qsizetype MaxPayload = 4 * 1024 * 1024;

// Only the last suffix goes: "plan.v2.pdf" gives "plan.v2". No document gives an empty name.
QString baseName(const RZPDFDocument *document)
{
    return document ? QFileInfo(document->displayName()).completeBaseName() : QString();
}

} // namespace

// Besides registering the view, this hands pagesOf to the document view's pasteboard code, so that
// it can read our page type too. The function is static, so repeating this for each new view sets
// the same thing again.
RZPDFThumbDisplayDragging::RZPDFThumbDisplayDragging(RZPDFThumbDisplay &view) : m_view(view), m_token(randomToken())
{
    liveViews().insert(m_token, &view);
    RZPDFDocDisplayPasteboard::setPageTransfer({pagesMimeType, &RZPDFThumbDisplayDragging::pagesOf});
    using platform::ActionState;
    // The check reads the selection and page count at the time it is called, so it stays right
    // after pages are added or removed.
    const auto someSelected = [this](ActionState &s) {
        const RZPDFDocument *document = m_view.document();
        s.enabled = document && m_view.pageSelection().selectsPageInRange(0, document->pageCount());
    };
    const auto pastable = [this](ActionState &s) { s.enabled = canPaste(); };
    addCommands({
        {QStringLiteral("copy:"), {[this](QAction *s) { copy(s); }, someSelected}},
        {QStringLiteral("cut:"), {[this](QAction *s) { cut(s); }, someSelected}},
        {QStringLiteral("paste:"), {[this](QAction *s) { paste(s); }, pastable}},
        {QStringLiteral("copyThumbs:"), {[this](QAction *s) { copy(s); }, someSelected}},
        {QStringLiteral("cutThumbs:"), {[this](QAction *s) { cut(s); }, someSelected}},
        {QStringLiteral("pasteThumbs:"), {[this](QAction *s) { paste(s); }, pastable}},
    });
}

// From here on a payload still under way with this token finds no view, and pagesFromPayload
// refuses it.
RZPDFThumbDisplayDragging::~RZPDFThumbDisplayDragging()
{
    liveViews().remove(m_token);
}

// An unknown token gives a default QPointer, hence null; callers must test the result.
RZPDFThumbDisplay *RZPDFThumbDisplayDragging::viewForToken(const QString &token)
{
    return liveViews().value(token).data();
}

void RZPDFThumbDisplayDragging::setDragRunner(DragRunner runner)
{
    dragRunner() = std::move(runner);
}

// --- Drag source -----------------------------------------------------------------------------------------

QString RZPDFThumbDisplayDragging::draggedFileName(const QString &displayName, const QString &folder)
{
    const QString name = RZLocalizedString(QStringLiteral("%1 (dragged)")).arg(displayName);
    QString candidate = name + QStringLiteral(".pdf");
    // For "Plan" the names tried are "Plan (dragged).pdf", then "Plan (dragged) 1.pdf", "Plan
    // (dragged) 2.pdf" and so on. The bound ends the search at number 9999.
    for (int n = 1; QFileInfo::exists(QDir(folder).filePath(candidate)) && n < 10000; ++n)
        candidate = RZLocalizedString(QStringLiteral("%1 (dragged) %2")).arg(displayName).arg(n) + QStringLiteral(".pdf");
    return candidate;
}

// The page payload is set first and the PDF file added last, so any failure on the way still
// returns data that thumbnail views can use. Null means there is nothing to drag. The caller takes
// ownership of the result.
QMimeData *RZPDFThumbDisplayDragging::mimeDataForSelectedPages()
{
    RZPDFDocument *document = m_view.document();
    const std::vector<int> indexes = m_view.pageSelection().selectedIndexes();
    if (!document || indexes.empty())
        return nullptr;
    auto *mime = new QMimeData;
    // Indexes past the end of the document are left out here because pagesFromPayload refuses a
    // whole payload for a single index out of range.
    QJsonArray pages;
    for (int i : indexes)
        if (i < document->pageCount())
            pages.append(i);
    QJsonObject payload;
    payload.insert(QStringLiteral("PAGES"), m_token);
    payload.insert(QStringLiteral("pages"), pages);
    payload.insert(QStringLiteral("document"), document->displayName());
    mime->setData(pagesMimeType, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    if (!document->canAssembleDocument())
        return mime;
    // File managers take files, not promises: the PDF is written now, into
    // a folder only this user can read, and lives until the next drag.
    m_dragFolder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("dragXXXXXX")));
    if (!m_dragFolder->isValid()) {
        KWLog(QStringLiteral("Failed to create temporary directory for drag destination: %1").arg(m_dragFolder->errorString()));
        return mime;
    }
    // The execute bit is what allows entering a folder on Unix; without it the file below could
    // not be created.
    QFile::setPermissions(m_dragFolder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = QDir(m_dragFolder->path()).filePath(draggedFileName(baseName(document), m_dragFolder->path()));
    // The selected pages go into a document of their own, so the file written holds just these
    // pages.
    std::unique_ptr<RZPDFDocument> copy = document->exports().documentCopyWithPages(m_view.selectedPages());
    platform::Error error;
    const std::optional<QByteArray> data = copy ? copy->dataOfType(QStringLiteral("application/pdf"), &error)
                                                : std::nullopt;
    QFile file(path);
    // The tests run in this order so that no file is created when there is no data. A short write
    // counts as failure, and the file is then not offered.
    if (!data || data->isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(*data) != data->size()) {
        KWLog(QStringLiteral("Error creating drop file: %1").arg(error.localizedDescription()));
        return mime;
    }
    // Closing flushes what QFile still buffers; the receiver opens the file by its path and must
    // find it complete.
    file.close();
    mime->setUrls({QUrl::fromLocalFile(path)});
    return mime;
}

QImage RZPDFThumbDisplayDragging::pageDragImage() const
{
    RZPDFDocument *document = m_view.document();
    const qint64 first = m_view.pageSelection().firstPageSelected();
    const qint64 count = m_view.pageSelection().numberOfPagesSelected();
    const RZPDFPagePtr page = document ? document->pageAtIndex(int(first)) : nullptr;
    if (!page)
        return {};
    // The scale is adjusted so that the longer side ends between 100 and 200 pixels. A 612 by 792
    // page at scale 0.5 would be 396 high, so the scale is divided by 1.98 and the height becomes
    // 200. At scale 0.1 it would be 79.2, so dividing by 0.792 raises it to 100. The test for more
    // than 0 avoids dividing by zero on an empty page.
    double s = m_view.documentOrganizer().scale();
    const QSizeF size = page->bounds().size();
    const double longest = std::max(size.width(), size.height()) * s;
    if (longest > 200)
        s /= longest / 200;
    else if (longest > 0 && longest < 100)
        s /= longest / 100;
    // The room for the page edges, 3 pixels for each: none for one page, one edge for two pages,
    // two edges for three or more. The loop below draws the farthest edge first so that nearer
    // sheets cover it.
    const int d = count > 2 ? 6 : count == 2 ? 3 : 0;
    const int pw = int(size.width() * s + 2);
    const int ph = int(size.height() * s + 2);
    QImage image(pw + d + 2, ph + d + 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF front(1, 1, pw - 2, ph - 2);
    // Page edges behind the front page, lower right.
    for (int k = d / 3; k >= 1; --k) {
        const QRectF behind = front.translated(3 * k, 3 * k);
        painter.fillRect(behind, Qt::white);
        painter.setPen(QPen(Qt::gray, 1));
        painter.drawRect(behind);
    }
    painter.fillRect(front, Qt::white);
    // Without a cached picture the front page stays a blank white sheet; the drag does not wait
    // for rendering.
    const RZPDFPageExtraVars::Thumbnail thumbnail = RZPDFPageExtraVars::of(*page).cachedThumbnail();
    if (!thumbnail.isNull())
        painter.drawImage(front, thumbnail.image);
    painter.setPen(QPen(Qt::gray, 1));
    painter.drawRect(front);
    // The badge call takes no position, so the origin is moved to the badge's place, 20 pixels in
    // from the front page's lower right corner.
    painter.translate(front.right() - 20, front.bottom() - 20);
    QColor red(255, 0, 0);
    red.setAlphaF(0.75f);
    QColor white(255, 255, 255);
    white.setAlphaF(0.9f);
    rzview::drawStringInFilledCircle(&painter, QString::number(count), 30, red, white);
    return image;
}

void RZPDFThumbDisplayDragging::startDrag(const QPoint &pressPoint)
{
    QMimeData *mime = mimeDataForSelectedPages();
    if (!mime)
        return;
    // QDrag takes ownership of the mime data, so nothing here deletes it.
    auto *drag = new QDrag(&m_view);
    drag->setMimeData(mime);
    const QImage image = pageDragImage();
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
    Q_UNUSED(pressPoint);
    // The resulting action is not used. A move inside this view is carried out by performDrop at
    // the receiving end, and a drop elsewhere takes nothing away from this document.
    if (dragRunner())
        dragRunner()(*drag);
    else
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    drag->deleteLater();
}

// --- Drop target ---------------------------------------------------------------------------------------

RZPDFPageList RZPDFThumbDisplayDragging::pagesFromPayload(const QMimeData *mime, RZPDFThumbDisplay **source)
{
    // Cleared first and set only after every index has passed, so a refused payload leaves the
    // source null.
    if (source)
        *source = nullptr;
    if (!mime || !mime->hasFormat(pagesMimeType))
        return {};
    const QByteArray data = mime->data(pagesMimeType);
    // The size is tested before parsing, so an oversized payload costs no JSON work.
    if (data.size() > MaxPayload)
        return {};
    // Damaged JSON gives an empty object, and a marker left by Copy has no PAGES entry. Neither
    // names a live view, so both end at the document test below.
    const QJsonObject payload = QJsonDocument::fromJson(data).object();
    RZPDFThumbDisplay *view = viewForToken(payload.value(QStringLiteral("PAGES")).toString());
    RZPDFDocument *document = view ? view->document() : nullptr;
    if (!document)
        return {};
    RZPDFPageList pages;
    for (const QJsonValue &value : payload.value(QStringLiteral("pages")).toArray()) {
        // Indexes are checked against the document as it is now, since pages may have gone since
        // the drag began. With five pages, [1, 7] returns nothing rather than page 1 alone. The
        // pages returned are the source document's own, not copies.
        const int index = value.toInt(-1);
        if (index < 0 || index >= document->pageCount() || !value.isDouble())
            return {};
        pages.push_back(document->pageAtIndex(index));
    }
    if (source)
        *source = view;
    return pages;
}

RZPDFPageList RZPDFThumbDisplayDragging::copiedPages(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(pagesMimeType))
        return {};
    // Content beyond the limit is cut off, which leaves incomplete JSON that does not parse and so
    // matches no token.
    const QJsonObject marker = QJsonDocument::fromJson(mime->data(pagesMimeType).left(MaxPayload)).object();
    const PageBuffer &buffer = pageBuffer();
    // Each Copy draws a new token, so clipboard data from an earlier Copy no longer matches and
    // cannot bring up the newer pages.
    if (buffer.document && !buffer.token.isEmpty() && marker.value(QStringLiteral("COPY")).toString() == buffer.token)
        return buffer.document->pages();
    return {};
}

RZPDFPageList RZPDFThumbDisplayDragging::pagesOf(const QMimeData *mime)
{
    const RZPDFPageList dragged = pagesFromPayload(mime, nullptr);
    return dragged.empty() ? copiedPages(mime) : dragged;
}

// Data with our page type is judged by its payload alone and never falls through to the content
// import, although a page drag may also carry a PDF file that the import might accept.
Qt::DropAction RZPDFThumbDisplayDragging::dropActionFor(const QMimeData *mime) const
{
    if (mime && mime->hasFormat(pagesMimeType)) {
        RZPDFThumbDisplay *source = nullptr;
        if (pagesFromPayload(mime, &source).empty())
            return Qt::IgnoreAction;
        // The payload names its view: pages of this view move, others copy.
        return source == &m_view ? Qt::MoveAction : Qt::CopyAction;
    }
    RZPDFDocDisplay *view = m_view.docDisplay();
    return view && RZPDFDocDisplayContentImport::canInsertFromMimeData(mime) ? Qt::CopyAction : Qt::IgnoreAction;
}

// Move events come in quick succession, so the view is redrawn only when the marker reaches
// another place.
void RZPDFThumbDisplayDragging::markerAt(const QPointF &point)
{
    const RZSignedRange hit = m_view.documentOrganizer().selectedPageAtPoint(point);
    RZPageSelection &selection = m_view.mutablePageSelection();
    if (!selection.hasDragHighlightLocation() || selection.dragHighlightLocation() != hit.location) {
        selection.setDragHighlightLocation(hit.location);
        m_view.update();
    }
}

// Qt sends no move events to a widget that refuses the enter event, so entering has to give the
// same answer as moving.
void RZPDFThumbDisplayDragging::dragEnter(QDragEnterEvent *event)
{
    dragMove(event);
}

void RZPDFThumbDisplayDragging::dragMove(QDragMoveEvent *event)
{
    const Qt::DropAction action = dropActionFor(event->mimeData());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The action is set before accepting so that the source sees our choice of move or copy
    // instead of the one it proposed.
    event->setDropAction(action);
    event->accept();
    markerAt(event->position());
}

void RZPDFThumbDisplayDragging::dragLeave()
{
    m_view.mutablePageSelection().clearDragHighlightLocation();
    m_view.update();
}

void RZPDFThumbDisplayDragging::drop(QDropEvent *event)
{
    const Qt::DropAction action = dropActionFor(event->mimeData());
    if (action == Qt::IgnoreAction) {
        dragLeave();
        event->ignore();
        return;
    }
    // performDrop takes its target from the marker, so the marker must first be brought to the
    // point of release.
    markerAt(event->position());
    const bool done = performDrop(event->mimeData(), action == Qt::MoveAction);
    event->setDropAction(action);
    if (done)
        event->accept();
    else
        event->ignore();
}

bool RZPDFThumbDisplayDragging::performDrop(const QMimeData *mime, bool move)
{
    RZPDFDocument *document = m_view.document();
    RZPageSelection &selection = m_view.mutablePageSelection();
    // Read before it is cleared on the next line. Without a marker the value is -1, which means
    // the front of the document.
    const qint64 marker = selection.hasDragHighlightLocation() ? selection.dragHighlightLocation() : -1;
    selection.clearDragHighlightLocation();
    m_view.update();
    if (!document)
        return false;
    if (!document->canAssembleDocument()) {
        if (RZPDFDocDisplay *view = m_view.docDisplay())
            view->permissions().showPermissionsDisallowDialog(QString());
        return false;
    }
    // The marker names the page to insert after: marker 2 gives index 3, marker -1 gives index 0.
    const int index = int(std::max<qint64>(marker + 1, 0));
    RZPDFThumbDisplay *source = nullptr;
    const RZPDFPageList pages = pagesFromPayload(mime, &source);
    if (!pages.empty()) {
        if (move && source == &m_view) {
            // The payload's pages, not whatever is selected by now.
            RZPageSelection dragged;
            // Toggling a page that is already selected would take it out, so the selection has to
            // start empty.
            dragged.clear();
            for (const RZPDFPagePtr &page : pages)
                dragged.toggleSelect(document->indexOfPage(page), 1);
            m_view.setPageSelection(dragged);
            return m_view.pages().moveSelectedPagesTo(index);
        }
        // A list that is not empty always comes with a source view, so it can be used here without
        // a test.
        const QString name = baseName(source->document());
        return m_view.pages().insertCopies(pages, index, name,
                                           RZLocalizedString(QStringLiteral("Dragged from %1")).arg(name));
    }
    // insertFromMimeData takes no index, so the drop place is passed on as a gap selection after
    // the marker.
    selection.clear();
    selection.selectGapAfter(marker);
    return m_view.pages().insertFromMimeData(mime);
}

// --- Clipboard --------------------------------------------------------------------------------------------

RZPDFPageList RZPDFThumbDisplayDragging::copyBuffer()
{
    return pageBuffer().document ? pageBuffer().document->pages() : RZPDFPageList();
}

void RZPDFThumbDisplayDragging::copy(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    // The gate may end with copying still not allowed, so the permission is asked again before
    // going on. The retry holds the action in a QPointer because the action may be deleted before
    // the retry runs.
    if (!document->canCopy()) {
        QPointer<QAction> again(sender);
        m_view.pages().passesPermissionGate(sender, [this, again] { copy(again); });
        if (!document->canCopy())
            return;
    }
    // Made before the buffer is touched: if it fails, the earlier copy and the clipboard both stay
    // as they were.
    std::unique_ptr<RZPDFDocument> copy = m_view.pages().copyOfSelectedPages();
    if (!copy)
        return;
    PageBuffer &buffer = pageBuffer();
    buffer.document = std::move(copy);
    buffer.token = randomToken();
    auto *mime = new QMimeData;
    QJsonObject marker;
    marker.insert(QStringLiteral("COPY"), buffer.token);
    mime->setData(pagesMimeType, QJsonDocument(marker).toJson(QJsonDocument::Compact));
    // Other applications get the pages as PDF.
    platform::Error error;
    // If the PDF cannot be made, the marker still goes to the clipboard, and pasting within this
    // process works from the buffer.
    if (const std::optional<QByteArray> pdf = buffer.document->dataOfType(QStringLiteral("application/pdf"), &error))
        mime->setData(QStringLiteral("application/pdf"), *pdf);
    QApplication::clipboard()->setMimeData(mime);
}

// The gate comes before any change, and its retry runs the whole cut again. Copying precedes
// removal because it reads the selection whose pages are then removed.
void RZPDFThumbDisplayDragging::cut(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    QPointer<QAction> again(sender);
    if (!document || !m_view.pages().passesPermissionGate(sender, [this, again] { cut(again); }))
        return;
    copy(sender);
    m_view.pages().removeSelectedPages(RZPDFPageListEdit::Step::Cut);
}

bool RZPDFThumbDisplayDragging::canPaste() const
{
    const RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    // Paste needs a place to insert: a selected gap or a selected page. An empty document has
    // neither and needs none.
    const RZPageSelection &selection = m_view.pageSelection();
    if (document->pageCount() > 0 && !selection.hasGapSelection()
        && !selection.selectsPageInRange(0, document->pageCount()))
        return false;
    // The test captures nothing from the view, so the answer under this name depends on the
    // clipboard alone. What belongs to this view is decided above.
    return platform::ClipboardAnswers::answer(QStringLiteral("pasteAsPages"), [](const QMimeData *mime) {
        return mime && (mime->hasFormat(pagesMimeType) || RZPDFDocDisplayContentImport::canInsertFromMimeData(mime));
    });
}

void RZPDFThumbDisplayDragging::paste(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    QPointer<QAction> again(sender);
    // Fetched anew on each run, so a retry after a permission dialog pastes what the clipboard
    // holds by then.
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime)
        return;
    // Any paste needs the right to modify; data with our page type needs the right to assemble
    // pages as well.
    if (!document->canModify() || (mime->hasFormat(pagesMimeType) && !document->canAssembleDocument())) {
        if (RZPDFDocDisplay *view = m_view.docDisplay())
            view->permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender),
                                                              [this, again] { paste(again); });
        return;
    }
    // Pages from the buffer are tried first, as they can be copied directly without reading the
    // PDF back.
    const RZPDFPageList copied = copiedPages(mime);
    if (!copied.empty()) {
        m_view.pages().insertCopies(copied, m_view.pages().insertionIndex(), QString(), QString(),
                                    RZPDFPageListEdit::Step::Paste);
    } else if (m_view.pages().passesPermissionGate(sender, [this, again] { paste(again); })) {
        // Another process's pages come as PDF, like any PDF on the clipboard.
        const RZPDFImprintInsertion::Command step(document, RZPDFImprintInsertion::Command::Kind::Paste);
        // The step object above stays alive until this call has returned, so the whole insertion
        // happens within its lifetime.
        m_view.pages().insertFromMimeData(mime);
    }
}
