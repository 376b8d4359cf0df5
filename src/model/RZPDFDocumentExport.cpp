#include "model/RZPDFDocumentExport.h"

#include "foundation/KWDesktopLauncher.h"
#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZDocumentTypes.h"
#include "model/RZPDFDocumentRenderer.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "model/RZPDFPage.h"
#include "model/RZTIFFWriter.h"
#include "platform/NotificationCenter.h"
#include "platform/WorkLane.h"
#include "platform/WorkRoad.h"
#include "graphics/RZImageRep.h"
#include "text/RtfWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>
#include <limits>

using ledrin::RtfWriter;

using platform::Error;

namespace {

QString &mailProgramSetting()
{
    static QString program;
    return program;
}

// Folders of copies handed to the mail program: the message being written
// may read them at any time until it is sent, so they go when the
// application quits, whether the document is still open then or not (and,
// for a quit that skips the event loop's end, with the last static object).
struct MailCopies {
    QStringList folders;
    bool connected = false;
    ~MailCopies() { removeAll(); }
    void removeAll()
    {
        for (const QString &folder : std::as_const(folders))
            QDir(folder).removeRecursively();
        folders.clear();
    }
};

MailCopies &mailCopies()
{
    static MailCopies copies;
    return copies;
}

void removeAtQuit(const QString &folder)
{
    MailCopies &copies = mailCopies();
    copies.folders.append(folder);
    if (copies.connected || !QCoreApplication::instance())
        return;
    copies.connected = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { mailCopies().removeAll(); });
}

bool isLinkToPage(const RZPDFImprintPtr &imprint)
{
    if (imprint->kind() != RZPDFImprint::Kind::AnnotationLink)
        return false;
    const auto link = std::dynamic_pointer_cast<KWPDFAnnotationLink>(imprint->pdfImprint());
    const auto destination = link ? link->destination() : nullptr;
    return destination && destination->type() == KWPDFDestination::PageType;
}

} // namespace

RZPDFDocumentExport::RZPDFDocumentExport(RZPDFDocument &document) : QObject(&document), m_document(document) {}

RZPDFDocumentExport::~RZPDFDocumentExport()
{
    // The mail program's copies are already set to go at quit.
    for (const QString &folder : std::as_const(m_tempFolders)) {
        if (!m_mailFolders.contains(folder))
            QDir(folder).removeRecursively();
    }
}

// --- Temporary copies ---------------------------------------------------------------------------

QString RZPDFDocumentExport::pathForTempFile(Error *error)
{
    // mkdtemp makes the folder readable by the user alone.
    QByteArray templ = QFile::encodeName(QDir::tempPath() + QStringLiteral("/XXXXXXXX"));
    if (!::mkdtemp(templ.data())) {
        Error::assign(error, Error(RZPDFDocumentExportErrorDomain, Error::FileWriteUnknown,
                                   RZLocalizedString(QStringLiteral("A temporary copy could not be made."))));
        return {};
    }
    const QString folder = QFile::decodeName(templ);
    m_tempFolders.append(folder);
    QString name = m_document.fileUrl().isEmpty() ? m_document.displayName() + QStringLiteral(".pdf")
                                                  : m_document.fileUrl().fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("Untitled.pdf");
    return folder + QLatin1Char('/') + name;
}

QString RZPDFDocumentExport::tempFile(Error *error)
{
    const QString path = pathForTempFile(error);
    if (path.isEmpty())
        return {};
    m_document.setSaveTempFile(true);
    Error failure;
    const bool ok = m_document.saveToUrl(QUrl::fromLocalFile(path), RZDocumentTypes::mimeTypeForType(PDFType),
                                         platform::Document::SaveToOperation, &failure);
    m_document.setSaveTempFile(false);
    if (!ok) {
        removeTempFile(path);
        Error::assign(error, failure);
        return {};
    }
    return path;
}

void RZPDFDocumentExport::removeTempFile(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!m_tempFolders.removeAll(folder))
        return;
    if (m_mailFolders.removeAll(folder))
        mailCopies().folders.removeAll(folder);
    QDir(folder).removeRecursively();
}

// --- Mail -------------------------------------------------------------------------------------------

QString RZPDFDocumentExport::mailProgram()
{
    return mailProgramSetting().isEmpty() ? QStringLiteral("xdg-email") : mailProgramSetting();
}

void RZPDFDocumentExport::setMailProgram(const QString &program)
{
    mailProgramSetting() = program;
}

bool RZPDFDocumentExport::mailDocument(Error *error)
{
    const QString path = tempFile(error);
    return !path.isEmpty() && mailTempFile(path, error);
}

bool RZPDFDocumentExport::mailFlattenedDocument(Error *error)
{
    if (!m_document.canPrint() || !m_document.canPrintFullResolution()) {
        Error::assign(error, Error(RZPDFDocumentExportErrorDomain, Error::FileReadNoPermission,
                                   RZLocalizedString(QStringLiteral("The document’s permissions do not allow a "
                                                                    "flattened copy."))));
        return false;
    }
    const QString path = pathForTempFile(error);
    if (path.isEmpty())
        return false;
    if (!flattenToURL(path, {}, error)) {
        removeTempFile(path);
        return false;
    }
    return mailTempFile(path, error);
}

bool RZPDFDocumentExport::mailTempFile(const QString &path, Error *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    m_mailFolders.append(folder);
    removeAtQuit(folder);
    // The desktop may find no mail program only once the helper has looked:
    // then the copy goes at once and the user is told.
    const QPointer<RZPDFDocumentExport> self(this);
    const auto notTaken = [self, path] {
        if (!self)
            return;
        self->removeTempFile(path);
        self->m_document.presentError(mailNotOpenedError());
    };
    if (mailFile(path, {}, notTaken))
        return true;
    removeTempFile(path);
    Error::assign(error, mailNotOpenedError());
    return false;
}

Error RZPDFDocumentExport::mailNotOpenedError()
{
    const QVariantMap info{
        {Error::LocalizedDescriptionKey, RZLocalizedString(QStringLiteral("The mail program could not be opened."))},
        {Error::LocalizedRecoverySuggestionKey, RZLocalizedString(QStringLiteral("MailNotOpenedDetails"))}};
    return Error(RZPDFDocumentExportErrorDomain, Error::FileWriteUnknown, info);
}

bool RZPDFDocumentExport::mailFile(const QString &path, const QString &recipient, std::function<void()> notTaken)
{
    // An argument list, never a shell: the file's name cannot become a command.
    QStringList arguments{QStringLiteral("--attach"), QFileInfo(path).absoluteFilePath()};
    const QString address = recipient.trimmed();
    if (!address.isEmpty() && !address.startsWith(QLatin1Char('-')) && !address.contains(QLatin1Char('?'))
        && !address.contains(QLatin1Char(':')))
        arguments << address;
    if (!KWDesktopLauncher::start(mailProgram(), arguments, this, std::move(notTaken))) {
        KWLog(QStringLiteral("Unable to find application associated with mailto: handler"));
        return false;
    }
    return true;
}

// --- Text ----------------------------------------------------------------------------------------------

namespace {

// A text box of the page and the place in the page string where its text
// is read.
struct PlacedText {
    int at = 0;
    QRectF bounds;
    std::shared_ptr<RZPDFTextImprint> box;
};

// The page's text boxes, which are saved as page text (a line changed by
// Correct or Replace is one), each read before the first line of its column
// below it, else after the last one above it, else at the end: at `length`,
// the page string's length, which need not be known yet (see placedInOrder).
std::vector<PlacedText> placeTextBoxes(const RZPDFPage &page, const RZPDFPage::EnginePage &engine, int length)
{
    std::vector<PlacedText> placed;
    for (const RZPDFImprintPtr &imprint : page.imprintsForSaving()) {
        auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(imprint);
        if (box && imprint->kind() == RZPDFImprint::Kind::Text && !box->plainText().isEmpty())
            placed.push_back({length, box->drawnBounds(), box});
    }
    if (placed.empty() || !engine)
        return placed;
    engine->prepareForSelection();
    const std::vector<KWPDFBaseline> lines = engine->baselines();
    const QTransform toPage = page.engineToPageTransform();
    for (PlacedText &text : placed) {
        int after = -1;
        for (const KWPDFBaseline &line : lines) {
            const QRectF shown = toPage.mapRect(line.bounds);
            if (shown.right() <= text.bounds.left() || shown.left() >= text.bounds.right())
                continue;
            if (shown.center().y() < text.bounds.center().y()) {
                after = -1;
                text.at = line.start;
                break;
            }
            after = line.end();
        }
        if (after >= 0)
            text.at = std::min(length, after + 1);
    }
    return placed;
}

// Places as placeTextBoxes made them, within a page string of `length`, in
// reading order: boxes at one place from the top of the page down.
template<typename Placed>
void placeInOrder(std::vector<Placed> &placed, int length)
{
    for (Placed &text : placed)
        text.at = std::min(text.at, length);
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        return a.at != b.at ? a.at < b.at : a.bounds.center().y() > b.bounds.center().y();
    });
}

std::vector<PlacedText> placedTextBoxes(const RZPDFPage &page, const RZPDFPage::EnginePage &engine,
                                        const QString &string)
{
    std::vector<PlacedText> placed = placeTextBoxes(page, engine, int(string.size()));
    placeInOrder(placed, int(string.size()));
    return placed;
}

// The page's text with its text boxes' text read in, its last line ended.
QString pageTextWithBoxes(const RZPDFPage *page, const RZPDFPage::EnginePage &engine, const QString &string)
{
    QString text;
    int at = 0;
    const auto endLine = [&text] {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
    };
    if (page) {
        for (const PlacedText &placed : placedTextBoxes(*page, engine, string)) {
            text += string.mid(at, placed.at - at);
            endLine();
            text += placed.box->plainText();
            endLine();
            at = placed.at;
        }
    }
    text += string.mid(at);
    endLine();
    return text;
}

} // namespace

QByteArray RZPDFDocumentExport::plainTextData()
{
    return plainText(m_document.pages()).toUtf8();
}

QString RZPDFDocumentExport::plainText(const RZPDFPageList &pages)
{
    // The engine reads the pages of an unedited document on several
    // threads and hands the strings back in order.
    std::vector<RZPDFPage::EnginePage> engines;
    engines.reserve(size_t(pages.size()));
    for (const RZPDFPagePtr &page : pages)
        engines.push_back(page ? page->pdfPage() : nullptr);
    QString text;
    KWPDFPage::readPageStrings(engines, [&](size_t index, const QString &string) {
        text += pageTextWithBoxes(pages[index].get(), engines[index], string);
        return true;
    });
    return text;
}

void RZPDFDocumentExport::readPlainText(std::function<void(const QString &)> done)
{
    // Pages with text boxes are finished here, where their objects live:
    // the worker leaves a gap for each, and joins the rest as it reads.
    // Only those pages are kept here; the list of every engine page is
    // made once and handed to the worker, which lets it go: copying or
    // letting go of a long document's list holds the window.
    TextRead read;
    read.done = std::move(done);
    const RZPDFPageList &pages = m_document.pages();
    auto engines = std::make_shared<std::vector<RZPDFPage::EnginePage>>();
    std::vector<char> withBoxes;
    engines->reserve(pages.size());
    withBoxes.reserve(pages.size());
    for (size_t index = 0; index < pages.size(); ++index) {
        const RZPDFPagePtr &page = pages[index];
        engines->push_back(page ? page->pdfPage() : nullptr);
        bool boxes = false;
        for (const RZPDFImprintPtr &imprint : page ? page->imprintsForSaving() : RZPDFImprintList())
            boxes = boxes || std::dynamic_pointer_cast<RZPDFTextImprint>(imprint) != nullptr;
        withBoxes.push_back(boxes);
        if (boxes)
            read.boxed.push_back({page, engines->back()});
    }
    if (!m_textLane)
        m_textLane = std::make_unique<platform::WorkLane>(platform::WorkRoad::shared());
    const quint64 key = ++m_nextTextRead;
    read.item = m_textLane->submit(
        [this, key, engines, withBoxes = std::move(withBoxes)](const platform::WorkLane::Ticket &ticket) {
            // The text between two pages with boxes, and those pages' strings.
            auto runs = std::make_shared<std::vector<QString>>(1);
            auto boxed = std::make_shared<std::vector<QString>>();
            KWPDFPage::readPageStrings(*engines, [&](size_t index, const QString &string) {
                if (withBoxes[index]) {
                    boxed->push_back(string);
                    runs->emplace_back();
                } else {
                    QString &run = runs->back();
                    run += string;
                    if (!string.isEmpty() && !string.endsWith(QLatin1Char('\n')))
                        run += QLatin1Char('\n');
                }
                return ticket.isCurrent();
            });
            std::vector<RZPDFPage::EnginePage>().swap(*engines);
            // Runs only while this export, which holds the lane, is there.
            ticket.deliver([this, key, runs, boxed] {
                const auto it = m_textReads.find(key);
                if (it == m_textReads.end())
                    return;
                const TextRead read = std::move(it->second);
                m_textReads.erase(it);
                QString text = std::move(runs->front());
                for (size_t next = 0; next < read.boxed.size() && next < boxed->size(); ++next) {
                    const TextRead::Boxed &page = read.boxed[next];
                    text += pageTextWithBoxes(page.page.get(), page.engine, (*boxed)[next]);
                    text += (*runs)[next + 1];
                }
                read.done(text);
            });
        },
        platform::WorkItem::QoS::UserInitiated);
    m_textReads.emplace(key, std::move(read));
}

namespace {

// A text box for a page's rich text written on another thread: where it
// stands and its own copy of the box's text, tied to no thread.
struct RichBox {
    int at = 0;
    QRectF bounds;
    std::shared_ptr<QTextDocument> text;
};

// What a page's rich text is written from, read where the page lives.
struct RichPage {
    RZPDFPage::EnginePage engine;
    std::vector<RichBox> boxes; // as placed, not yet in order
};

std::vector<RichPage> richPages(const RZPDFPageList &pages)
{
    std::vector<RichPage> rich;
    rich.reserve(size_t(pages.size()));
    for (const RZPDFPagePtr &page : pages) {
        RichPage &out = rich.emplace_back();
        out.engine = page ? page->pdfPage() : nullptr;
        if (!out.engine)
            continue;
        // The page string's length is known only once it is read.
        for (const PlacedText &placed : placeTextBoxes(*page, out.engine, std::numeric_limits<int>::max())) {
            std::shared_ptr<QTextDocument> text;
            if (const QTextDocument *storage = placed.box->textStorage()) {
                text.reset(storage->clone());
                text->moveToThread(nullptr);
            }
            out.boxes.push_back({placed.at, placed.bounds, std::move(text)});
        }
    }
    return rich;
}

// The pages' rich text as RTF, on any thread; empty once `goOn` says no.
QByteArray writeRichText(std::vector<RichPage> pages, const std::function<bool()> &goOn = {})
{
    QTextDocument document;
    QTextCursor cursor(&document);
    const auto endLine = [&cursor] {
        if (!cursor.atBlockStart())
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    };
    for (RichPage &page : pages) {
        if (!page.engine)
            continue;
        if (goOn && !goOn())
            return {};
        page.engine->prepareForSearch();
        const KWPDFRichText rich = page.engine->richPageString();
        QList<QTextLayout::FormatRange> formats = rich.formats;
        std::sort(formats.begin(), formats.end(),
                  [](const QTextLayout::FormatRange &a, const QTextLayout::FormatRange &b) { return a.start < b.start; });
        // The characters [from, to) with their looks.
        const auto write = [&](int from, int to) {
            int at = from;
            for (const QTextLayout::FormatRange &range : std::as_const(formats)) {
                const int start = std::clamp(range.start, at, to);
                const int end = std::clamp(range.start + range.length, start, to);
                if (start > at)
                    cursor.insertText(rich.string.mid(at, start - at), QTextCharFormat());
                if (end > start)
                    cursor.insertText(rich.string.mid(start, end - start), range.format);
                at = std::max(at, end);
            }
            if (at < to)
                cursor.insertText(rich.string.mid(at, to - at), QTextCharFormat());
        };
        int at = 0;
        placeInOrder(page.boxes, int(rich.string.size()));
        for (const RichBox &box : page.boxes) {
            write(at, box.at);
            endLine();
            if (box.text)
                cursor.insertFragment(QTextDocumentFragment(box.text.get()));
            endLine();
            at = box.at;
        }
        write(at, int(rich.string.size()));
        endLine();
    }
    return RtfWriter::write(document);
}

} // namespace

QByteArray RZPDFDocumentExport::richTextData()
{
    return richTextData(m_document.pages());
}

QByteArray RZPDFDocumentExport::richTextData(const RZPDFPageList &pages)
{
    return writeRichText(richPages(pages));
}

void RZPDFDocumentExport::readRichText(std::function<void(const QString &)> done)
{
    // The boxes' text is copied here, where it lives; the rest, every
    // page's text and the writing, on a worker.
    TextRead read;
    read.done = std::move(done);
    auto pages = std::make_shared<std::vector<RichPage>>(richPages(m_document.pages()));
    if (!m_textLane)
        m_textLane = std::make_unique<platform::WorkLane>(platform::WorkRoad::shared());
    const quint64 key = ++m_nextTextRead;
    read.item = m_textLane->submit(
        [this, key, pages](const platform::WorkLane::Ticket &ticket) {
            const QString rtf = QString::fromLatin1(
                writeRichText(std::move(*pages), [&ticket] { return ticket.isCurrent(); }));
            ticket.deliver([this, key, rtf] {
                const auto it = m_textReads.find(key);
                if (it == m_textReads.end())
                    return;
                const TextRead read = std::move(it->second);
                m_textReads.erase(it);
                read.done(rtf);
            });
        },
        platform::WorkItem::QoS::UserInitiated);
    m_textReads.emplace(key, std::move(read));
}

// --- Flattened copy ---------------------------------------------------------------------------------------

bool RZPDFDocumentExport::flattenToURL(const QString &path, const std::function<bool(int)> &progress, Error *error)
{
    // The renderer writes the copy whole or not at all, so a failure leaves
    // whatever was at the path untouched.
    return RZPDFDocumentRenderer::shared().flattenToURL(m_document, path, progress, error);
}

// --- Page copies ---------------------------------------------------------------------------------------------

QByteArray RZPDFDocumentExport::PDFdataInRect(const QRectF &rect, bool withImprints, const RZPDFPagePtr &page)
{
    return RZPDFDocumentRenderer::shared().PDFdataInRect(m_document, rect, withImprints, page);
}

QByteArray RZPDFDocumentExport::PDFdataWithImprints(bool withImprints, const RZPDFPagePtr &page)
{
    return page ? PDFdataInRect(page->bounds(), withImprints, page) : QByteArray();
}

RZPDFDocument *RZPDFDocumentExport::documentCopyWithPages(const RZPDFPageList &pages, const QRectF *rect,
                                                          RZPDFDocument *target)
{
    if (!target)
        return nullptr;
    if (const RZPDFDocument::EnginePtr engine = m_document.pdfDocument(); engine && !engine->pastDecryption())
        engine->updateDocData();
    RZPDFPageList copies;
    for (const RZPDFPagePtr &page : pages) {
        if (!page || !page->pdfPage())
            continue;
        const QByteArray content = rect ? PDFdataInRect(*rect, false, page) : PDFdataWithImprints(false, page);
        const RZPDFDocument::EnginePtr holder = content.isEmpty() ? nullptr : KWPDFDocument::initWithData(content);
        if (!holder || holder->pageCount() < 1) {
            KWLog(QStringLiteral("Page %1 could not be copied").arg(page->pageIndex() + 1));
            continue;
        }
        target->keepExtraDocument(holder);
        const RZPDFPagePtr copy = RZPDFPage::pageWith(holder->pageAtIndex(0), target);
        // Objects keep their place on the content they came with.
        const QPointF origin = rect ? rect->topLeft() : page->bounds().topLeft();
        const QTransform move = QTransform::fromTranslate(copy->bounds().left() - origin.x(),
                                                          copy->bounds().top() - origin.y());
        for (const RZPDFImprintPtr &imprint : page->imprints()) {
            if (imprint->kind() == RZPDFImprint::Kind::ProxyImage || isLinkToPage(imprint))
                continue;
            const RZPDFImprintPtr object = imprint->copy();
            if (!object)
                continue;
            object->transform(move);
            copy->insertImprint(object, int(copy->imprints().size()));
        }
        copies.push_back(copy);
    }
    target->setPages(copies, {});
    return target;
}

std::unique_ptr<RZPDFDocument> RZPDFDocumentExport::documentCopyWithPages(const RZPDFPageList &pages,
                                                                          const QRectF *rect)
{
    auto target = std::make_unique<RZPDFDocument>();
    documentCopyWithPages(pages, rect, target.get());
    return target;
}

std::unique_ptr<RZPDFDocument> RZPDFDocumentExport::documentCopyWithPageRange(int location, int length,
                                                                              const QRectF *rect)
{
    return documentCopyWithPages(m_document.pagesInRange(location, length), rect);
}

// --- Bitmaps ---------------------------------------------------------------------------------------------------

QImage RZPDFDocumentExport::imageDataForPage(const RZPDFPagePtr &page, double dpi, int bitsPerPixel)
{
    const QImage image = RZPDFDocumentRenderer::shared().imageForPage(m_document, page, dpi,
                                                                      bitsPerPixel == 1 ? 8 : bitsPerPixel, true,
                                                                      false);
    if (bitsPerPixel != 1 || image.isNull())
        return image;
    QImage bitmap = rzimagerep::convertToBitmap(image);
    bitmap.setDotsPerMeterX(image.dotsPerMeterX());
    bitmap.setDotsPerMeterY(image.dotsPerMeterY());
    return bitmap;
}

bool RZPDFDocumentExport::iteratePageBitmapsWithDPI(double dpi, int bitsPerPixel, const BitmapHandler &handler)
{
    for (int i = 0; i < m_document.pageCount(); ++i) {
        const QImage bitmap = imageDataForPage(m_document.pageAtIndex(i), dpi, bitsPerPixel);
        if (handler && !handler(bitmap, i + 1))
            return false;
    }
    return true;
}

QByteArray RZPDFDocumentExport::makeTIFFppi(int ppi, Error *error)
{
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
    const int count = m_document.pageCount();
    RZTIFFWriter writer(count);
    for (int i = 0; i < count; ++i) {
        const RZPDFPagePtr page = m_document.pageAtIndex(i);
        const QImage image = RZPDFDocumentRenderer::shared().imageForPage(m_document, page, ppi, 32, true, true);
        if (image.isNull() || !writer.addPage(image, page->bounds().size())) {
            Error::assign(error, Error(RZPDFDocumentExportErrorDomain, Error::FileWriteUnknown,
                                       RZLocalizedString(QStringLiteral("Page %1 could not be drawn for the TIFF image."))
                                           .arg(i + 1)));
            return {};
        }
        platform::NotificationCenter::defaultCenter().post(KWPDFDocumentSaveProgressNotification, engine.get(),
                                                           {{KWPDFDocumentSavePercentage, double(i) / count}});
    }
    return writer.finish(error);
}
