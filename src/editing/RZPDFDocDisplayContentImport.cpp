/*
 * Turns files, clipboard or drag data and ready-made objects into objects on the page being edited
 * or into new pages of the document. The add methods either place an object at once or collect
 * pages in the shared m_batch, which endBatch then puts into the page list with one setPages call.
 * Whoever got true from beginBatch closes the batch; a nested call gets false and adds to the
 * outer one, so many files make one step. m_pagesAt names a place among the pages and makes images
 * and PDF data become pages instead of objects; the methods that change it here put the earlier
 * value back.
 */
#include "editing/RZPDFDocDisplayContentImport.h"

#include "editing/RZPDFDocDisplayPlacement.h"
#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "editing/RZPDFDocDisplayPages.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "graphics/RZImageRep.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFDocumentForms.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationStamp.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platform/FileKind.h"
#include "text/RtfReader.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "editing/RZPDFDocDisplayCreating.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QBuffer>
#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QStandardPaths>
#include <QTextDocument>

#include <algorithm>
#include <utility>
#include <cmath>

using ledrin::RtfReader;

namespace {

const QString ImportedPdfMime = QStringLiteral("application/pdf");
const QString ImportedRtfMime = QStringLiteral("text/rtf");
// Not a type that gets inserted: insertFromMimeData uses it to stop before it reaches the text
// that comes with such data.
const QString PostScriptMime = QStringLiteral("application/postscript");
// Image types in the order they are preferred when several are offered.
const QStringList ImageMimes = {QStringLiteral("image/png"), QStringLiteral("image/tiff"),
                                QStringLiteral("image/jpeg"), QStringLiteral("image/bmp"),
                                QStringLiteral("image/gif"), QStringLiteral("image/webp")};

// The marker may stand anywhere in the first 1024 bytes, so a file with a few stray bytes before
// its header still counts as a PDF.
bool looksLikePDF(const QByteArray &data)
{
    return data.left(1024).contains("%PDF-");
}

// The page's size as shown (a quarter turn exchanges the sides).
QSizeF shownSize(const KWPDFPage &page)
{
    // 612 by 792 turned by 90 gives 1 % 2, so it is shown as 792 by 612; turned by 180 it gives 2
    // % 2 = 0 and stays as it is.
    const QSizeF size = page.croppedMediaBox().size();
    return (page.rotationAngle() / 90) % 2 ? size.transposed() : size;
}

// PDF data within the bounds, read; none when it cannot be.
std::shared_ptr<KWPDFDocument> readBoundedPDF(const QByteArray &pdf)
{
    // The size is tested before the engine parses anything; data of exactly MaxFileBytes still
    // passes.
    if (pdf.isEmpty() || pdf.size() > RZPDFDocDisplayContentImport::MaxFileBytes)
        return nullptr;
    try {
        return KWPDFDocument::initWithData(pdf);
    } catch (...) {
        // Whatever the engine throws becomes a null pointer, so callers have one kind of failure
        // to test for.
        return nullptr;
    }
}

// A file's name without its extension (a name that is all extension stays whole).
QString outlineTitleFor(const QString &path)
{
    const QFileInfo info(path);
    // Strips the last suffix only: "report.v2.pdf" becomes "report.v2".
    const QString base = info.completeBaseName();
    return base.isEmpty() ? info.fileName() : base;
}

// An empty path stands for data that came without a file, here and in addPDFData and addImage;
// messages then need some other name for it.
QString fileLabel(const QString &path)
{
    return path.isEmpty() ? RZLocalizedString(QStringLiteral("The pasted data")) : QFileInfo(path).fileName();
}

} // namespace

RZPDFDocDisplayContentImport::RZPDFDocDisplayContentImport(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayContentImport"));
    // Neither command passes a position, so the new pages go to m_pagesAt if it is set and
    // otherwise after the page in view.
    addCommands({
        {QStringLiteral("insertImage:"), {[this](QAction *sender) { insertImage(sender); }, {}}},
        {QStringLiteral("insertBlankPage:"), {[this](QAction *sender) { insertBlankPage(sender); }, {}}},
    });
}

// --- Order and sizes -----------------------------------------------------------------------------

const std::vector<QSizeF> &RZPDFDocDisplayContentImport::standardPageSizes()
{
    // Whole points, upright only: a page shown as 792 by 612 matches no entry and so does not
    // count as standard.
    static const std::vector<QSizeF> sizes = {{612, 792},  {595, 842}, {612, 1008}, {792, 1224}, {842, 1191},
                                              {420, 595},  {499, 709}, {516, 729},  {864, 1296}};
    return sizes;
}

bool RZPDFDocDisplayContentImport::isStandardPageSize(const QSizeF &size)
{
    // Sizes stored as decimals: a page of 595.276 points is A4.
    const QSizeF rounded(std::round(size.width()), std::round(size.height()));
    // A height of 841.89 rounds to 842 and fits the 595 by 842 entry; a width of 595.6 rounds to
    // 596 and fits none.
    return std::find(standardPageSizes().begin(), standardPageSizes().end(), rounded) != standardPageSizes().end();
}

// Returns exactly -1, 0 or 1, whatever magnitude the collator reports.
int RZPDFDocDisplayContentImport::compareLikeTheFinder(const QString &a, const QString &b)
{
    // Built once, with a fixed locale, so the order of inserted files does not change with the
    // user's language. Numeric mode puts "page2" before "page10".
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::English, QLocale::UnitedStates));
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int order = collator.compare(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void RZPDFDocDisplayContentImport::sortLikeTheFinder(QStringList &paths)
{
    // Names that differ only in case compare as equal; the stable sort leaves them in the order
    // they were given. Whole paths are compared, so the folder counts before the file name.
    std::stable_sort(paths.begin(), paths.end(),
                     [](const QString &a, const QString &b) { return compareLikeTheFinder(a, b) < 0; });
}

// --- One insertion, one step of Undo -------------------------------------------------------------

bool RZPDFDocDisplayContentImport::beginBatch()
{
    // Already open: the caller gets false and must hand that to endBatch, which then leaves the
    // batch to the one who opened it.
    if (m_batch)
        return false;
    m_batch = std::make_unique<Batch>();
    // The command lives as long as the batch, so objects added and pages set in between all happen
    // while it exists.
    m_batch->step =
        std::make_unique<RZPDFImprintInsertion::Command>(m_view.document(), RZPDFImprintInsertion::Command::Kind::Import);
    return true;
}

void RZPDFDocDisplayContentImport::endBatch(bool opened)
{
    if (!opened)
        return;
    // Taking the batch out of m_batch first means that anything started by setPages opens a batch
    // of its own. The local pointer keeps the command alive until setPages has returned.
    const std::unique_ptr<Batch> batch = std::move(m_batch);
    RZPDFDocument *document = m_view.document();
    if (document && !batch->pages.empty()) {
        RZPDFPageList pages = document->pages();
        // After the page shown, or after the pair shown facing.
        const qint64 current = m_view.startingPageInView();
        // With pages shown facing (viewState 1), pairs start at odd indexes: from 3 the pair is 3
        // and 4, so the new pages go to 5. From 4, or when not facing, the place is simply the
        // next index. A set m_pagesAt overrides all this.
        const qint64 wanted = m_pagesAt ? qint64(*m_pagesAt)
                                        : current + (m_view.layout().viewState == 1 && current % 2 == 1 ? 2 : 1);
        // A position before the first page or past the end is moved to the nearest valid one; a
        // document without pages takes the new ones at 0.
        const int at = pages.empty() ? 0 : int(std::clamp<qint64>(wanted, 0, qint64(pages.size())));
        // Done for each new page before setPages, while the document still holds only its old
        // pages; the list changed below is a copy.
        for (const RZPDFPagePtr &page : batch->pages)
            RZPDFDocumentForms::renameDuplicatedFieldNamesIn(*document, *page);
        pages.insert(pages.begin() + at, batch->pages.begin(), batch->pages.end());
        RZPDFDocDisplayPages::Info info;
        // The engine documents the new pages were read from or made in go along with the pages,
        // which depend on them.
        info.extraDocuments = batch->extraDocuments;
        info.step = batch->pagesStep;
        // Outline entries count pages from the start of the batch until now. With at = 5, a file
        // that began at batch page 3 gets first = 8, and its child at batch page 4 points to 9.
        for (RZPDFPageListEdit::NewEntry &entry : batch->fileEntries) {
            entry.first += at;
            for (RZPDFPageListEdit::OutlineChild &child : entry.children)
                child.page += at;
            info.entries.push_back(std::move(entry));
        }
        const int count = int(batch->pages.size());
        // Normally the last new page is selected; with selectAll, all of them. For at = 5 and
        // three pages that is 7, or 5, 6 and 7.
        RZPageIndexes selection{at + count - 1};
        if (batch->selectAll) {
            selection.clear();
            for (int i = at; i < at + count; ++i)
                selection.push_back(i);
        }
        RZPDFDocDisplayPages::of(m_view).setPages(pages, selection, info);
    }
}

// --- Files ----------------------------------------------------------------------------------------

void RZPDFDocDisplayContentImport::insertBlankPage(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    if (!document->canAssembleDocument()) {
        m_view.permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender));
        return;
    }
    // Text editing and a newly created item are wound up before the new page is made and the page
    // list changes. The permission test comes earlier, so a refusal leaves them untouched.
    RZPDFDocDisplayTextEditing::of(m_view).endEditing();
    m_view.resignViews();
    RZPDFDocDisplayCreating::of(m_view).releaseNewCreateItemIfNeeded();
    m_view.setFocus(Qt::OtherFocusReason);
    const RZPDFPagePtr page = newPageForContent();
    if (!page)
        return;
    // The empty title means no outline entry. The batch closes inside this call unless an outer
    // one is open, so the page count read next already includes the new page.
    addNewPage(page, QString(), RZPDFPageListEdit::Step::InsertBlankPage);
    // A document made without pages gets the information of a new one.
    if (document->pageCount() == 1)
        document->blankDocumentInfo();
}

// Returns as soon as the panel is shown; the files are inserted later, in the handler, which
// therefore holds its own copy of pagesAt.
void RZPDFDocDisplayContentImport::insertImage(QAction *, std::optional<int> pagesAt)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    if (!document->canAssembleDocument()) {
        m_view.permissions().showPermissionsDisallowDialog(QString());
        return;
    }
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    const QString start = prefs->startFolder();
    // PDF is added by hand because addFile reads it through the PDF engine; the other patterns
    // come from the image formats Qt can read here.
    QStringList patterns{QStringLiteral("*.pdf")};
    for (const QByteArray &suffix : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(suffix);
    auto *dialog = new QFileDialog(m_view.window(), RZLocalizedString(QStringLiteral("Insert Image")), start,
                                   RZLocalizedString(QStringLiteral("Images and PDF files")) + QStringLiteral(" (")
                                       + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    dialog->setObjectName(QStringLiteral("insertImagePanel"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The panel stays open after this method has returned, and the view may be destroyed
    // meanwhile; the guarded pointer then reads as null.
    QPointer<RZPDFDocDisplay> view(&m_view);
    connect(dialog, &QFileDialog::filesSelected, this, [this, view, dialog, pagesAt](const QStringList &files) {
        if (!view || files.isEmpty())
            return;
        KWPreferencesManager::sharedManager()->setLocalDocumentsPath(dialog->directory().absolutePath());
        QString error;
        // A position given by the caller applies to this one insertion; without one, the current
        // m_pagesAt stays in force. The earlier value is restored below.
        const std::optional<int> before = std::exchange(m_pagesAt, pagesAt ? pagesAt : m_pagesAt);
        addDataFromFiles(files, &error);
        m_pagesAt = before;
        // The text can be set although other files went in: it holds one line for each file that
        // failed with a message.
        if (!error.isEmpty()) {
            platform::Alert alert;
            alert.style = platform::Alert::Style::Warning;
            alert.messageText = RZLocalizedString(QStringLiteral("Some files could not be inserted."));
            alert.informativeText = error;
            alert.runModal(view->window());
        }
    });
    dialog->open();
}

bool RZPDFDocDisplayContentImport::addDataFromFileURLs(const QList<QUrl> &urls, QString *error)
{
    QStringList paths;
    // URLs that are not local files are dropped silently. If none is left, addDataFromFiles gets
    // an empty list and returns false without touching the error text.
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return addDataFromFiles(paths, error);
}

bool RZPDFDocDisplayContentImport::addDataFromFiles(const QStringList &given, QString *error)
{
    RZPDFDocument *document = m_view.document();
    if (!document || given.isEmpty())
        return false;
    RZPDFDocDisplayTextEditing::of(m_view).endEditing();
    // The list is cut before it is sorted, so the first MaxFiles in the given order are used, not
    // the first by name.
    QStringList paths = given.mid(0, MaxFiles);
    sortLikeTheFinder(paths);
    // One batch around the whole loop: the batches the single files ask for nest in it, and all of
    // them together become one step.
    const bool opened = beginBatch();
    // While false, the first file may become an object on the page being edited. A document
    // without pages, or a chosen place among the pages, asks for pages from the start.
    bool append = document->pageCount() == 0 || m_pagesAt.has_value();
    bool inserted = false;
    QStringList problems;
    for (const QString &path : paths) {
        QString problem;
        // Two pictures dropped on a page: the first is placed as an object on it, the second gets
        // a page of its own. A file that fails leaves append as it was, so the next one may still
        // become the object.
        if (addFile(path, append, &problem)) {
            // After the first file everything becomes pages.
            append = true;
            inserted = true;
        } else if (!problem.isEmpty()) {
            // A file that is neither image nor PDF fails with no message and is not listed.
            problems << problem;
        }
    }
    endBatch(opened);
    if (error)
        *error = problems.join(QLatin1Char('\n'));
    // True as soon as one file went in, even if the error text names others that did not.
    return inserted;
}

// The error pointer must not be null: it is written without a test, unlike in the public calls. An
// empty text after a false result means the file was skipped silently.
bool RZPDFDocDisplayContentImport::addFile(const QString &path, bool append, QString *error)
{
    QFile file(path);
    const QFileInfo info(path);
    // Only a regular file is read: a FIFO would hold the window until
    // something writes to it.
    if (const QString refused = platform::FileKind::refusal(path, false); !refused.isEmpty()) {
        *error = refused;
        return false;
    }
    // Tested on the size the file system reports, before the file is opened, so an oversized file
    // costs no memory.
    if (info.size() > MaxFileBytes) {
        *error = RZLocalizedString(QStringLiteral("“%1” is too large to insert.")).arg(info.fileName());
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = RZLocalizedString(QStringLiteral("“%1” could not be read.")).arg(info.fileName());
        return false;
    }
    // Asked for the bound, Qt sizes the buffer to it before reading: a
    // gigabyte held for every file inserted, however small.
    const QByteArray data = file.read(qMin(file.size(), MaxFileBytes));
    // The contents decide, not the suffix: a PDF named "scan.png" is still taken as a PDF.
    if (looksLikePDF(data))
        return addPDFData(data, path, append, error);
    // QBuffer wants a pointer it could write through; opened for reading only, it leaves the
    // constant data unchanged.
    QBuffer probe(const_cast<QByteArray *>(&data));
    probe.open(QIODevice::ReadOnly);
    if (QImageReader::imageFormat(&probe).isEmpty())
        return false; // neither image nor PDF: skipped without a word
    QString problem;
    QImage image = readImage(data, &problem);
    if (image.isNull()) {
        *error = RZLocalizedString(QStringLiteral("“%1” could not be read: %2")).arg(info.fileName(), problem);
        return false;
    }
    image = rzimagerep::colorAdjustedImageRepFromData(image, data);
    return addImage(image, append, path);
}

QImage RZPDFDocDisplayContentImport::readImage(const QByteArray &data, QString *error)
{
    if (data.isEmpty() || data.size() > MaxFileBytes) {
        if (error)
            *error = RZLocalizedString(QStringLiteral("The image is empty or too large."));
        return {};
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Taken from the image's header where the format allows it, so too large an image is refused
    // before its pixels are decoded. An invalid size means the format did not tell, and reading
    // goes on.
    const QSize size = reader.size();
    // Multiplied in 64 bits: 100000 by 100000 is 10000000000 pixels, more than an int can hold.
    if (size.isValid() && qint64(size.width()) * size.height() > MaxImagePixels) {
        if (error)
            *error = RZLocalizedString(QStringLiteral("The image is too large."));
        return {};
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    return image;
}

// --- Clipboard and drag contents -------------------------------------------------------------------

bool RZPDFDocDisplayContentImport::canInsertFromMimeData(const QMimeData *mime)
{
    // Looks at the types on offer and not at the data, so true means an attempt is worthwhile;
    // insertFromMimeData can still fail.
    if (!mime)
        return false;
    if (mime->hasUrls())
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                return true;
    if (mime->hasFormat(ImportedPdfMime) || mime->hasImage() || mime->hasFormat(ImportedRtfMime) || mime->hasText())
        return true;
    for (const QString &type : ImageMimes)
        if (mime->hasFormat(type))
            return true;
    return false;
}

// The kinds are tried from files through PDF, images and RTF down to plain text, and normally the
// first one offered decides. Their order matters, since one copy often offers several kinds at
// once.
bool RZPDFDocDisplayContentImport::insertFromMimeData(const QMimeData *mime, QString *error)
{
    if (!mime || !m_view.document())
        return false;
    QList<QUrl> files;
    if (mime->hasUrls())
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                files << url;
    // Local files win over whatever else the data holds, such as the text of their paths. URLs
    // that are not local do not stop the search.
    if (!files.isEmpty())
        return addDataFromFileURLs(files, error);
    if (mime->hasFormat(ImportedPdfMime)) {
        const bool opened = beginBatch();
        // The empty path makes the messages speak of pasted data and keeps the pages from getting
        // an outline entry.
        const bool done = addPDFData(mime->data(ImportedPdfMime), QString(), m_pagesAt.has_value(), error);
        endBatch(opened);
        return done;
    }
    for (const QString &type : ImageMimes) {
        if (!mime->hasFormat(type))
            continue;
        QString problem;
        const QByteArray data = mime->data(type);
        QImage image = readImage(data, &problem);
        // An image type that is offered but cannot be read ends the insertion with a message; the
        // remaining types are not tried.
        if (image.isNull()) {
            if (error)
                *error = RZLocalizedString(QStringLiteral("The pasted image could not be read: %1")).arg(problem);
            return false;
        }
        return addImage(rzimagerep::colorAdjustedImageRepFromData(image, data), m_pagesAt.has_value());
    }
    // For images offered by the platform under none of the names in ImageMimes. A null or
    // oversized one falls through to the text kinds.
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull() && qint64(image.width()) * image.height() <= MaxImagePixels)
            return addImage(image, m_pagesAt.has_value());
    }
    // Where PostScript is offered, neither RTF nor plain text is inserted; PDF and images have had
    // their turn above.
    if (mime->hasFormat(PostScriptMime))
        return false;
    if (mime->hasFormat(ImportedRtfMime)) {
        // RTF that cannot be read falls through to the plain text, if there is any.
        if (const std::unique_ptr<QTextDocument> text = RtfReader::read(mime->data(ImportedRtfMime)))
            return addTextStorage(*text);
    }
    if (mime->hasText()) {
        const QString string = mime->text();
        if (string.isEmpty())
            return false;
        QTextDocument text;
        // The font is set before the text, which then takes it on. Plain text is cut to the same
        // maximum length the RTF reader has.
        text.setDefaultFont(RZPDFPage::defaultFont());
        text.setPlainText(string.left(RtfReader::Limits().maxTextLength));
        return addTextStorage(text);
    }
    return false;
}

// --- PDF, images and text ---------------------------------------------------------------------------

bool RZPDFDocDisplayContentImport::addPDFData(const QByteArray &pdf, const QString &path, bool append, QString *error)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    const QString label = fileLabel(path);
    const std::shared_ptr<KWPDFDocument> engine = readBoundedPDF(pdf);
    // A file that opens but has no pages is reported like one that cannot be read.
    if (!engine || engine->pageCount() < 1) {
        if (error)
            *error = RZLocalizedString(QStringLiteral("“%1” is not a PDF document that can be read.")).arg(label);
        return false;
    }
    if (engine->isLocked()) {
        if (error)
            *error = RZLocalizedString(QStringLiteral("Ledrin does not open secure PDFs")) + QStringLiteral(": ")
                + label + QStringLiteral(". ")
                + RZLocalizedString(QStringLiteral("Most secure PDF files cannot be edited. Since Ledrin is primarily a "
                                                   "PDF editor, it doesn't open secure PDF files."));
        return false;
    }
    const RZPDFPagePtr editing = m_view.editingPage();
    // A single page of unusual size, say 300 by 200, becomes an object on the page being edited;
    // one of 612 by 792 is inserted as a page. With append set, or with no page being edited, it
    // becomes a page whatever its size. If no object can be made, the code below inserts the page
    // instead.
    if (!append && editing && engine->pageCount() == 1) {
        const std::shared_ptr<KWPDFPage> first = engine->pageAtIndex(0);
        const QSizeF size = first ? shownSize(*first) : QSizeF();
        if (first && !size.isEmpty() && !isStandardPageSize(size)) {
            // A picture-sized PDF is a picture: it stays vector as an object.
            if (const RZPDFImprintPtr imprint = imprintWithPDFData(pdf, editing.get())) {
                if (!path.isEmpty())
                    imprint->pdfImprint()->setFileName(path);
                const bool opened = beginBatch();
                placeObject(imprint);
                endBatch(opened);
                return true;
            }
        }
    }
    // From here m_batch is set whether or not this call opened it, so it is used without a test.
    const bool opened = beginBatch();
    m_batch->extraDocuments.push_back(engine);
    FileEntry entry;
    entry.title = outlineTitleFor(path);
    // Counted from the start of the batch: if earlier files brought three pages, this one starts
    // at 3. endBatch adds the final position.
    entry.first = int(m_batch->pages.size());
    // Only a named file gets an entry, which takes the file's own entries along.
    const std::shared_ptr<KWPDFOutline> ownOutline = path.isEmpty() ? nullptr : engine->outlineRoot();
    for (const std::shared_ptr<KWPDFPage> &page : engine->pages()) {
        const RZPDFPagePtr wrapped = RZPDFPage::pageWith(page, nullptr);
        // A page that cannot be wrapped is left out. Child entries take the list's size just
        // before their page is added, so their numbers stay right after a gap.
        if (!wrapped)
            continue;
        if (ownOutline) {
            // The items are stored on the engine page only for a moment: they are read into the
            // entry and then cleared from the page.
            page->saveOutlineItemsPointingToThePageFromOutline(ownOutline);
            for (const std::shared_ptr<KWPDFOutline> &own : page->savedPointingOutlines())
                entry.children.push_back({own, int(m_batch->pages.size())});
            page->clearSavedPointingOutlines();
        }
        m_batch->pages.push_back(wrapped);
    }
    // A file that brought no page gets no outline entry, which would have nothing to point to.
    if (!path.isEmpty() && int(m_batch->pages.size()) > entry.first)
        m_batch->fileEntries.push_back(std::move(entry));
    endBatch(opened);
    return true;
}

RZPDFImprintPtr RZPDFDocDisplayContentImport::imprintWithPDFData(const QByteArray &pdf, RZPDFPage *page)
{
    // Read here first: the engine object shows a blank page for data it cannot read.
    const std::shared_ptr<KWPDFDocument> document = readBoundedPDF(pdf);
    // Locked documents and those without pages end up with an empty size here, so one test covers
    // every way of failing.
    const std::shared_ptr<KWPDFPage> first =
        document && !document->isLocked() && document->pageCount() > 0 ? document->pageAtIndex(0) : nullptr;
    const QSizeF size = first ? shownSize(*first) : QSizeF();
    if (size.isEmpty())
        return nullptr;
    const RZPDFImprint::EngineImprint object =
        KWPDFImprint::imprintWithData(pdf, RZPDFImprint::computeOriginOffsetWithPage(page, QPointF(0, 0)));
    if (!object)
        return nullptr;
    // The size as shown, with the sides exchanged for a quarter turn, so the object has the
    // proportions the reader sees.
    object->setSize(size);
    object->setDictionary({});
    return RZPDFImprint::make<RZPDFImprint>(object, page);
}

// Appends to both lists as it goes, so after false they may hold part of the pages and must be
// thrown away. insertPageCopies does so by passing lists of its own.
bool RZPDFDocDisplayContentImport::copyPages(const RZPDFPageList &pages, RZPDFPageList &copies,
                                         std::vector<RZPDFDocument::EnginePtr> &keep)
{
    size_t i = 0;
    while (i < pages.size()) {
        RZPDFDocument *source = pages[i] ? pages[i]->document() : nullptr;
        RZPDFPageList run;
        // Neighbours from the same document are copied in one go: A1 A2 B1 A3 makes three copies,
        // in that order. A null page gives an empty run and no source, so the method returns false
        // below rather than looping.
        for (; i < pages.size() && pages[i] && pages[i]->document() == source; ++i)
            run.push_back(pages[i]);
        std::unique_ptr<RZPDFDocument> copy = source ? source->exports().documentCopyWithPages(run) : nullptr;
        // A copy with fewer or more pages than asked for counts as a failure, so the result never
        // silently lacks a page.
        if (!copy || copy->pageCount() != int(run.size()))
            return false;
        for (const RZPDFPagePtr &page : copy->pages())
            copies.push_back(page);
        // The copied document is destroyed at the end of each turn while its pages live on, so the
        // engine documents behind them are kept separately.
        if (copy->pdfDocument())
            keep.push_back(copy->pdfDocument());
        for (const RZPDFDocument::EnginePtr &extra : copy->extraDocuments())
            keep.push_back(extra);
    }
    return true;
}

bool RZPDFDocDisplayContentImport::insertPageCopies(const RZPDFPageList &pages, std::optional<int> index)
{
    RZPDFPageList copies;
    std::vector<RZPDFDocument::EnginePtr> keep;
    // The copies are made first; if that fails, text editing and the page list have not been
    // touched.
    if (!m_view.document() || pages.empty() || !copyPages(pages, copies, keep))
        return false;
    RZPDFDocDisplayTextEditing::of(m_view).endEditing();
    const std::optional<int> before = std::exchange(m_pagesAt, index ? index : m_pagesAt);
    const bool opened = beginBatch();
    m_batch->pages.insert(m_batch->pages.end(), copies.begin(), copies.end());
    m_batch->extraDocuments.insert(m_batch->extraDocuments.end(), keep.begin(), keep.end());
    // Pages put at a chosen place are all selected afterwards; without an index only the last one
    // is.
    m_batch->selectAll = index.has_value();
    endBatch(opened);
    m_pagesAt = before;
    return true;
}

// The size is settled first, since snapping uses the object's final bounds, and only then is it
// added to the page. Callers here open a batch around the call.
void RZPDFDocDisplayContentImport::placeObject(const RZPDFImprintPtr &imprint)
{
    imprint->sizeToFit(RZPDFDocDisplayPlacement::of(m_view).editingPageBounds());
    testGridTopmostItem({imprint});
    RZPDFDocDisplayInsertion::of(m_view).addItems({imprint});
    if (m_batch)
        m_batch->insertedObjects = true;
}

RZPDFPagePtr RZPDFDocDisplayContentImport::newPageForContent() const
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr editing = const_cast<RZPDFDocDisplay &>(m_view).editingPage();
    // The size without rotation: the turn is applied separately below, and using the turned size
    // here would exchange the sides twice.
    QRectF rect = editing ? editing->boundsWithoutRotation() : document->defaultPageSizeForCreation();
    rect.moveTopLeft(QPointF(0, 0));
    // The document keeps the new page's engine document alive.
    const RZPDFPagePtr page = RZPDFPage::blankPageWithRect(rect, document);
    // Turned as the page it follows, so that it reads the same way up.
    const int rotation = !editing ? document->defaultPageRotationWhenNone()
        : editing->pdfPage() && editing->pdfPage()->hasRotationAngle() ? editing->rotationAngle() : 0;
    // Brought into 0 to 359, since % keeps the sign: -90 becomes 270 and 450 becomes 90. Full
    // turns are left out altogether.
    if (page && rotation % 360 != 0)
        page->setRotationAngle(((rotation % 360) + 360) % 360);
    return page;
}

void RZPDFDocDisplayContentImport::placeOnNewPage(const RZPDFImprintPtr &imprint, const RZPDFPagePtr &page,
                                              const QString &outlineTitle)
{
    // The object goes straight into the page and not through addItems: the page is not in the
    // document yet, and adding the page is the step that gets undone.
    page->insertImprint(imprint, int(page->imprints().size()));
    imprint->sizeToFit(QRectF(QPointF(0, 0), page->bounds().size()));
    addNewPage(page, outlineTitle);
}

void RZPDFDocDisplayContentImport::addNewPage(const RZPDFPagePtr &page, const QString &outlineTitle,
                                              RZPDFPageListEdit::Step step)
{
    const bool opened = beginBatch();
    // Unnamed leaves the batch's step as an earlier call set it.
    if (step != RZPDFPageListEdit::Step::Unnamed)
        m_batch->pagesStep = step;
    m_batch->extraDocuments.push_back(page->pdfPage()->document());
    // The number is that of the page about to be added, so the entry has to be made before the
    // push below.
    if (!outlineTitle.isEmpty())
        m_batch->fileEntries.push_back({outlineTitle, int(m_batch->pages.size()), {}});
    m_batch->pages.push_back(page);
    endBatch(opened);
}

bool RZPDFDocDisplayContentImport::addImage(const QImage &image, bool append, const QString &path)
{
    RZPDFDocument *document = m_view.document();
    if (!document || image.isNull())
        return false;
    const RZPDFPagePtr editing = m_view.editingPage();
    // Without a page being edited, the image gets a new page even when append is false.
    if (!append && editing) {
        const RZPDFImprintPtr imprint = RZPDFImprint::imprintWithImageRep(image, editing.get());
        if (!imprint)
            return false;
        if (!path.isEmpty() && imprint->pdfImprint())
            imprint->pdfImprint()->setFileName(path);
        const bool opened = beginBatch();
        placeObject(imprint);
        endBatch(opened);
        return true;
    }
    // The page stays outside the page list until placeOnNewPage, so a failure before that changes
    // nothing in the list.
    const RZPDFPagePtr page = newPageForContent();
    const RZPDFImprintPtr imprint = page ? RZPDFImprint::imprintWithImageRep(image, page.get()) : nullptr;
    if (!imprint)
        return false;
    if (!path.isEmpty() && imprint->pdfImprint())
        imprint->pdfImprint()->setFileName(path);
    // Pictures added among the thumbnails are listed in the outline under
    // the file they came from, by its whole path.
    placeOnNewPage(imprint, page, m_pagesAt ? path : QString());
    return true;
}

// Needs a page being edited; unlike images, text does not get a new page of its own.
bool RZPDFDocDisplayContentImport::addTextStorage(const QTextDocument &text)
{
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page)
        return false;
    const std::shared_ptr<RZPDFTextImprint> box = RZPDFTextImprint::imprintWithTextStorage(&text, page.get());
    if (!box)
        return false;
    box->fitSizeBox();
    const QSizeF pageSize = RZPDFDocDisplayPlacement::of(m_view).editingPageBounds().size();
    const float W = float(pageSize.width()), H = float(pageSize.height());
    // Text wider than the page is wrapped at the page's width and fitted again, because wrapping
    // makes it taller. On a page 612 wide, a box of 900 becomes 612 wide.
    if (box->width() > W) {
        box->setWrap(1);
        box->setWidth(W);
        box->fitSizeBox();
    }
    if (box->height() > H)
        box->setHeight(H);
    const float w = box->width(), h = box->height();
    // Centres the box: 200 by 100 on a page of 612 by 792 starts at (206, 346).
    const QPointF origin((W - w) / 2, (H - h) / 2);
    box->setRectControlPointsOrigin(origin, origin + QPointF(w, h), 0);
    const bool opened = beginBatch();
    // Added directly, without placeObject: the box already fits the page, and snapping to the grid
    // would move it off centre.
    RZPDFDocDisplayInsertion::of(m_view).addItems({box});
    endBatch(opened);
    return true;
}

// --- Placing ready-made objects --------------------------------------------------------------------

void RZPDFDocDisplayContentImport::testGridTopmostItem(const RZPDFImprintList &imprints) const
{
    if (!m_view.guides().snapToGrid())
        return;
    const RZPDFImprint *candidate = nullptr;
    // Starting from 0, only objects whose upper edge lies above 0 can be chosen; if there is none,
    // nothing moves. Of several with the same upper edge, the last in the list wins, since the
    // loop runs backwards and asks for more than the current top.
    double top = 0;
    for (auto it = imprints.rbegin(); it != imprints.rend(); ++it) {
        const QRectF r = (*it)->bounds();
        if (r.y() + r.height() > top) {
            top = r.y() + r.height();
            candidate = it->get();
        }
    }
    if (!candidate)
        return;
    // The left end of the upper edge of the topmost object is what lands on the grid.
    const QPointF corner(candidate->bounds().x(), top);
    const QPointF offset = RZPDFDocDisplaySelection::gridSnap(corner) - corner;
    if (offset.isNull())
        return;
    // The same offset for all of them keeps their arrangement; the other objects may stay off the
    // grid.
    const QTransform move = QTransform::fromTranslate(offset.x(), offset.y());
    for (const RZPDFImprintPtr &imprint : imprints)
        imprint->transform(move);
}

bool RZPDFDocDisplayContentImport::addGroup(const RZPDFImprintList &group)
{
    // The annotations keep the author and date they were copied with.
    return placeGroup(group, false);
}

bool RZPDFDocDisplayContentImport::addStamp(const RZPDFImprintList &stamp)
{
    // The annotations take the user's name from the preferences and the present time, except for
    // the kinds placeGroup leaves out.
    return placeGroup(stamp, true);
}

// Works on copies, so the objects passed in can be placed again. A null entry, or one that cannot
// be copied, is skipped; the result is false only if there is no editing page or nothing could be
// copied.
bool RZPDFDocDisplayContentImport::placeGroup(const RZPDFImprintList &group, bool sign)
{
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page || group.empty())
        return false;
    const KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    const QString name = prefs ? prefs->nameToAddToAnnotation() : QString();
    // Read once, so all annotations of a stamp carry the same time.
    const QDateTime now = QDateTime::currentDateTime();
    RZPDFImprintList copies;
    QRectF united;
    for (const RZPDFImprintPtr &imprint : group) {
        const RZPDFImprintPtr copy = imprint ? imprint->copy() : nullptr;
        if (!copy)
            continue;
        const auto annotation = std::dynamic_pointer_cast<RZPDFAnnotation>(copy);
        if (const auto engine = sign && annotation ? annotation->pdfAnnotation() : nullptr) {
            // A field's or a link's /T is its name, no author.
            const int type = engine->annotationType();
            if (type != KWPDFAnnotation::Widget && type != KWPDFAnnotation::Link && type != KWPDFAnnotation::Popup) {
                engine->setTitle(name);
                engine->setModified(now);
            }
        }
        // A stamp stands upright on a turned page, as its text objects do.
        if (const auto stamp = std::dynamic_pointer_cast<RZPDFAnnotationStamp>(copy))
            stamp->standUprightOn(*page);
        // Measured after the stamp has been set upright, so that the bounds are those it will be
        // drawn with.
        united = united.united(copy->drawnBounds());
        copies.push_back(copy);
    }
    if (copies.empty())
        return false;
    const QRectF pageBounds = RZPDFDocDisplayPlacement::of(m_view).editingPageBounds();
    for (const RZPDFImprintPtr &copy : copies) {
        copy->normalizeRectangle();
        // Each copy gets the size of the whole group, not its own, so the group is fitted to the
        // page as a unit.
        copy->sizeToFit(united.size(), pageBounds);
    }
    testGridTopmostItem(copies);
    const bool opened = beginBatch();
    RZPDFDocDisplayInsertion::of(m_view).addItems(copies);
    endBatch(opened);
    return true;
}

bool RZPDFDocDisplayContentImport::addPaths(const RZBezierPathList &paths)
{
    RZPDFDocument *document = m_view.document();
    if (!document || paths.empty())
        return false;
    RZPDFPagePtr page = m_view.editingPage();
    const bool newPage = !page;
    // Without a page being edited, the drawing goes on a new page, which enters the document only
    // at placeOnNewPage below.
    if (newPage && !(page = newPageForContent()))
        return false;
    RZPDFDocDisplayObjectFactory &creation = RZPDFDocDisplayObjectFactory::of(m_view);
    RZPDFImprintPtr made;
    // A single path of two elements, a start and one further point, becomes a line annotation;
    // anything longer, or several paths, becomes one stroke object.
    if (paths.size() == 1 && paths.front().elementCount() == 2) {
        const QRectF r = paths.front().bounds();
        const auto line = RZPDFAnnotationLine::markupWithRect(QRectF(), page.get());
        if (!line)
            return false;
        // The mark stays on while the end points and the current drawing properties are set, and
        // comes off once the line is complete.
        line->setBeingCreated(true);
        line->setLineControlPointsOrigin(QPointF(0, 0), QPointF(r.width(), r.height()));
        creation.setCurrentPropertiesInImprint(*line);
        line->setBeingCreated(false);
        made = line;
    } else {
        auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFStrokeImprint::imprintWith(nullptr, page.get()));
        if (!stroke)
            return false;
        stroke->stillBeingInitialized();
        stroke->setBeingCreated(true);
        // Several paths share one frame, so they are measured together; only the width and height
        // count here, as the frame starts at (0, 0).
        const QRectF r = paths.size() == 1 ? paths.front().bounds() : stroke->boundsForPaths(paths, 0);
        stroke->setRectControlPointsOrigin(QPointF(0, 0), QPointF(r.width(), r.height()), 0);
        if (newPage)
            creation.setCurrentPropertiesInImprint(*stroke);
        // The frame is set and normalized before the paths go in.
        stroke->normalizeRectangle();
        if (paths.size() == 1)
            stroke->setBezierPath(paths.front());
        else
            stroke->setBezierPaths(paths);
        stroke->setBeingCreated(false);
        made = stroke;
    }
    if (newPage) {
        // Fits the object to the page and opens a batch itself, so the batch below is needed only
        // for an existing page.
        placeOnNewPage(made, page);
        return true;
    }
    const bool opened = beginBatch();
    placeObject(made);
    endBatch(opened);
    return true;
}

bool RZPDFDocDisplayContentImport::addTextBox(const QTextDocument &text, const QSizeF &size)
{
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page || size.isEmpty())
        return false;
    const std::shared_ptr<RZPDFTextImprint> box = RZPDFTextImprint::imprintWithTextStorage(&text, page.get());
    if (!box)
        return false;
    // The box takes the size passed in, while addTextStorage measures its text; placeObject then
    // fits it to the page and may snap it to the grid.
    box->setRectControlPointsOrigin(QPointF(0, 0), QPointF(size.width(), size.height()), 0);
    box->setWidth(float(size.width()));
    box->setHeight(float(size.height()));
    RZPDFDocDisplayObjectFactory::of(m_view).setCurrentPropertiesInImprint(*box);
    box->normalizeRectangle();
    const bool opened = beginBatch();
    placeObject(box);
    endBatch(opened);
    return true;
}
