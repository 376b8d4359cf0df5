/*
 * Runs an import as a crawl over a queue: doImport() checks the settings and the address and seeds
 * the first entry, startPending() keeps the loader slots filled, and each arrival stores its
 * document and queues the links found in it. When no loader and no queued start is left,
 * postprocess() merges and makeResult() writes or opens the PDF. Refusals, failures, results and
 * cancels are all reported through end(), which emits importEnded. Whoever listens to the progress
 * may cancel from inside a call, so m_cancelled is looked at again after progress is set in
 * start() and after the merge.
 */
#include "htmlimport/RZImportFromHTML.h"

#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "htmlimport/RZHTMLImportMerge.h"
#include "htmlimport/RZHTMLImportPrintedPage.h"
#include "htmlimport/RZImportWebViewLoader.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/Error.h"
#include "platform/FileKind.h"
#include "platform/FileWriting.h"

#include <QApplication>
#include <QUrl>

#include <algorithm>
#include <cmath>

// The last, empty QMarginsF is the layout's minimum margins, so margins down to 0 are accepted.
RZImportFromHTML::RZImportFromHTML(QObject *parent)
    : QObject(parent), excludeExtensions(defaultExcludeExtensions()),
      pageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36), QPageLayout::Point,
                 QMarginsF())
{
    m_factory = [](QObject *owner) -> RZImportPageLoader * { return new RZImportWebViewLoader(owner); };
    m_runProgress.setCancellable(true);
    connect(&m_runProgress, &platform::Progress::cancelled, this, &RZImportFromHTML::cancel);
}

RZImportFromHTML::~RZImportFromHTML()
{
    // The list holds QPointers, as a loader may have been deleted before the import is. Nothing is
    // emitted from here.
    for (const auto &loader : m_loaders)
        if (loader)
            loader->stop();
}

QStringList RZImportFromHTML::defaultExcludeExtensions()
{
    return {QStringLiteral("gif"), QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("pdf"),
            QStringLiteral("jpeg"), QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("zip"),
            QStringLiteral("gzip"), QStringLiteral("dmg"), QStringLiteral("tar")};
}

QString RZImportFromHTML::settingsProblem() const
{
    if (levels < 0 || maximumPages < 0)
        return RZLocalizedString(QStringLiteral("The link levels and the page limit cannot be below 0."));
    if (followOption != RZImportURLDoc::UnderStartDirectory && followOption != RZImportURLDoc::SameHost
        && followOption != RZImportURLDoc::AnyLink)
        return RZLocalizedString(QStringLiteral("The links to follow are not known."));
    // The layout keeps margins within the paper, so margins wider than it
    // show here as no room left.
    const QRectF paper = pageLayout.fullRect(QPageLayout::Point);
    const QMarginsF margins = pageLayout.margins(QPageLayout::Point);
    const double footer = includeURLs ? RZHTMLImportPrintedPage::footerHeight : 0;
    const double width = paper.width() - margins.left() - margins.right();
    // Letter upright with 36 point margins and the footer leaves 612 - 72 = 540 by 792 - 72 - 12 =
    // 708 points.
    const double height = paper.height() - margins.top() - margins.bottom() - footer;
    // Written as a negated "large enough", so that a NaN extent is refused too.
    if (!(width >= minimumPrintableExtent && height >= minimumPrintableExtent))
        return RZLocalizedString(QStringLiteral("The margins leave less than an inch of the paper to print on."));
    return {};
}

QString RZImportFromHTML::addressProblem(const QString &address)
{
    constexpr qsizetype longest = RZPDFDocumentScripting::longestName;
    if (address.size() > longest)
        return RZLocalizedString(QStringLiteral("The address is longer than %1 characters.")).arg(longest);
    const QUrl url(address);
    // A local file comes as a path from "/" or as a file address. Web addresses give an empty path
    // and have no problem here.
    const QString path = address.startsWith(QLatin1Char('/')) ? address : url.isLocalFile() ? url.toLocalFile() : QString();
    // A local file that is not there is left to the loading, which says so.
    return path.isEmpty() ? QString() : platform::FileKind::refusal(path, true);
}

bool RZImportFromHTML::doImport(const QString &startURL)
{
    // False means only that another import is running. A refused start answers true and is
    // reported by importEnded, which is then emitted before this method returns.
    if (m_running)
        return false;
    m_settings.layout = pageLayout;
    m_settings.includeURLs = includeURLs;
    m_entries.clear();
    m_pending.clear();
    m_loaders.clear();
    m_totalPages = 0;
    m_pagesExceeded = m_cancelled = m_merged = false;
    m_highestLoads = 0;
    m_failure.clear();
    m_document = nullptr;
    // The progress of an import before starts again from nothing.
    if (m_runProgress.isCancelled() || m_runProgress.total() > 0)
        m_runProgress.restart(0);
    m_running = true;
    if (const QString problem = settingsProblem(); !problem.isEmpty()) {
        end(false, problem);
        return true;
    }
    if (const QString problem = addressProblem(startURL); !problem.isEmpty()) {
        end(false, problem);
        return true;
    }
    // Only web pages and local files are imported (a script may hand over
    // any text).
    const QString scheme = QUrl(startURL).scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file")) {
        end(false, RZLocalizedString(QStringLiteral("Invalid URL Info")));
        return true;
    }
    // Entry 0 stays the start page: filterLinks() is given its address to judge later links by.
    m_entries.emplace_back(startURL, nullptr, levels, 0);
    m_pending.push_back({0, 1});
    startPending();
    return true;
}

void RZImportFromHTML::startPending()
{
    // m_cancelled is read again in each round, because start() can lead to cancel(). Taking from
    // the front loads pages in the order they were found.
    while (!m_cancelled && !m_pending.empty() && int(m_loaders.size()) < maximumLoads) {
        const PendingStart next = m_pending.front();
        // Removed before start(), which may run cancel() and so empty the queue.
        m_pending.pop_front();
        start(next.index, next.count);
    }
}

void RZImportFromHTML::start(int index, int count)
{
    RZImportPageLoader *loader = m_factory(this);
    // Listed before any progress is set, so that a cancel from there finds this loader and stops
    // it.
    m_loaders.push_back(loader);
    m_highestLoads = std::max(m_highestLoads, int(m_loaders.size()));
    // The index is captured rather than a pointer to the entry, since m_entries moves its elements
    // when it grows.
    connect(loader, &RZImportPageLoader::finished, this,
            [this, loader, index](const QString &, const std::shared_ptr<KWPDFDocument> &document) {
                // Handled after the loader's own step has returned, one arrival at a time.
                QMetaObject::invokeMethod(
                    this, [this, loader, index, document] { arrived(loader, index, document); }, Qt::QueuedConnection);
            });
    const QString url = m_entries[size_t(index)].url;
    setProgress(url, index + 1, count);
    // Cancelled by what heard the progress: the loader is stopped already.
    if (m_cancelled)
        return;
    loader->load(url, m_settings);
}

void RZImportFromHTML::arrived(RZImportPageLoader *loader, int index, const std::shared_ptr<KWPDFDocument> &document)
{
    const auto slot = std::find(m_loaders.begin(), m_loaders.end(), loader);
    // A loader no longer in the list was dropped by cancel() or has been handled already; its
    // result is ignored.
    if (slot == m_loaders.end() || m_cancelled || !m_running)
        return;
    // Frees the slot that startPending() fills further down.
    m_loaders.erase(slot);
    loader->deleteLater();
    if (document && !m_pagesExceeded) {
        // With a limit of 200 and 198 pages so far, a document of 2 pages still fits, while one of
        // 3 makes 201 and sets the flag. From then on each arriving page is marked failed and no
        // links are followed.
        if (m_totalPages + document->pageCount() > maximumPages) {
            QApplication::beep();
            ++m_beeps;
            m_pagesExceeded = true;
        }
        m_totalPages += document->pageCount();
    }
    if (index >= 0 && size_t(index) < m_entries.size() && !m_entries[size_t(index)].hasArrived()) {
        // Valid only until appendNewEntries(), which can reallocate m_entries; it must not be used
        // after that.
        RZImportURLDoc *entry = &m_entries[size_t(index)];
        if (document && !m_pagesExceeded)
            entry->document = document;
        else
            entry->failed = true;
        if (!m_pagesExceeded && entry->document) {
            qint64 newLevels = 0;
            QStringList links = entry->linkURLsToFollowOrNil(&newLevels, excludeExtensions);
            if (!links.isEmpty()) {
                for (const QString &dropped : RZImportURLDoc::filterLinks(links, m_entries.front().url, followOption))
                    KWLog(QStringLiteral("IGNORING LINK: %1").arg(dropped));
                // New entries lie from first up to count: 1 entry and 3 new links give first 1 and
                // count 4, so 1, 2 and 3 are queued. When nothing was appended the loop does not
                // run.
                const int first = int(m_entries.size());
                RZImportURLDoc::appendNewEntries(m_entries, links, newLevels);
                const int count = int(m_entries.size());
                for (int j = first; j < count; ++j)
                    m_pending.push_back({j, count});
            }
        }
    }
    startPending();
    const bool all = std::all_of(m_entries.begin(), m_entries.end(), [](const RZImportURLDoc &e) { return e.hasArrived(); });
    if (all && m_loaders.empty() && m_pending.empty() && !m_merged) {
        // Set before the merge starts, so that no later arrival can begin a second one.
        m_merged = true;
        postprocess();
    }
}

void RZImportFromHTML::setProgress(const QString &url, int number, int count)
{
    m_processedText = RZLocalizedString(QStringLiteral("Processing %1 of %2 web pages.")).arg(number).arg(count);
    QString text = url;
    const qsizetype query = text.lastIndexOf(QLatin1Char('?'));
    if (query >= 0)
        text.truncate(query);
    m_runProgress.setText(text.mid(text.lastIndexOf(QLatin1Char('/')) + 1));
    // Page `number` is only starting, so one less counts as done: page 3 of 10 shows 2 of 10.
    m_runProgress.setCountOfTotal(std::max(0, number - 1), std::max(0, count));
}

void RZImportFromHTML::postprocess()
{
    m_runProgress.setText({});
    m_runProgress.setCountOfTotal(0, 100);
    RZHTMLImportMerge::Callbacks callbacks;
    callbacks.progressText = [this](const QString &text) { m_runProgress.setText(text); };
    callbacks.progress = [this](double percent) { m_runProgress.setCountOfTotal(std::llround(percent), 100); };
    callbacks.cancelled = [this] { return m_cancelled; };
    KWPDFError error;
    const QByteArray pdf = RZHTMLImportMerge::postprocess(m_entries, m_totalPages, callbacks, &error);
    // cancel() has called end() by now; going on would emit importEnded twice.
    if (m_cancelled)
        return;
    if (pdf.isEmpty()) {
        // Nothing could be printed (every page failed, or the limit took
        // the start page): the import ends here rather than waiting.
        end(false, RZLocalizedString(QStringLiteral("HTMLImportNothingPrinted")));
        return;
    }
    QString failure;
    const bool ok = makeResult(pdf, &failure);
    end(ok, failure);
}

bool RZImportFromHTML::makeResult(const QByteArray &pdf, QString *failure)
{
    if (!outputFile.isEmpty()) {
        if (!platform::FileWriting::replaceFile(outputFile, {pdf}, failure)) {
            KWLog(QStringLiteral("%1").arg(*failure));
            return false;
        }
        return true;
    }
    platform::DocumentController *controller = platform::DocumentController::sharedDocumentController();
    platform::Error error;
    platform::Document *document =
        controller ? controller->makeUntitledDocumentOfType(QStringLiteral("application/pdf"), &error) : nullptr;
    // Until addDocument() the document belongs to this method, which must delete it when the PDF
    // cannot be read.
    if (document && !document->readFromData(pdf, QStringLiteral("application/pdf"), &error)) {
        delete document;
        document = nullptr;
    }
    if (!document) {
        *failure = error.localizedDescription();
        return false;
    }
    controller->addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    // The merged PDF is in no file yet, so the new document counts as changed.
    document->updateChangeCount(platform::Document::ChangeDone);
    m_document = document;
    return true;
}

void RZImportFromHTML::cancel()
{
    if (!m_running || m_cancelled)
        return;
    // Set before the progress is cancelled: its cancelled signal is connected to this method, and
    // the check above turns that second call away.
    m_cancelled = true;
    m_runProgress.cancel();
    // The members are emptied before any loader stops, so arrived() no longer finds a loader that
    // reports while stopping.
    const auto loaders = m_loaders;
    m_loaders.clear();
    m_pending.clear();
    for (const auto &loader : loaders) {
        if (loader) {
            loader->stop();
            loader->deleteLater();
        }
    }
    end(false);
}

void RZImportFromHTML::end(bool ok, const QString &failure)
{
    // State and message are in place before the signal, as its receivers read them.
    m_running = false;
    m_failure = failure;
    emit importEnded(ok);
}
