/*
 * Ties the scanner list, the session and the scan panel together and carries finished pages into a
 * document. A request from the panel goes to the session as settings; the result comes back to
 * scanDidFinish, which shows a preview directly or writes the pages to a TIFF file and passes its
 * path on for import. Errors from opening, scanning, writing and importing all end up in the
 * panel's message.
 */
#include "scan/KWScanWindowController.h"

#include "foundation/KWLogging.h"
#include "foundation/KWModuleLoader.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/RZTIFFEncoder.h"
#include "platform/DocumentController.h"
#include "scan/KWDeviceBrowserViewController.h"
#include "scan/KWScanPanel.h"
#include "scan/KWScannerDeviceViewController.h"
#include "scan/ScanDeviceList.h"
#include "scan/ScanLog.h"
#include "scan/ScanProvider.h"
#include "scan/ScanSession.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTemporaryDir>

using ledrin::ScanDeviceList;
using ledrin::ScanProvider;
using ledrin::ScanSession;

namespace {

// Null when the module's function cannot be had, which writeScanFile treats as a failed write. The
// encoded path is a temporary that lives just for the call to `make`. The caller owns the encoder.
std::unique_ptr<RZTIFFEncoder> tiffFileEncoder(const QString &path)
{
    const auto make = KWModuleLoader::function<RZTIFFEncoder *(const char *)>(
        QStringLiteral("tiff"), "ledrin_tiff_file_encoder", QStringLiteral("Writing TIFF images"));
    return std::unique_ptr<RZTIFFEncoder>(make ? make(QFile::encodeName(path).constData()) : nullptr);
}

// The page's size in points at its own resolution (72 when it has none).
QSizeF pointSize(const QImage &page)
{
    // Dots per metre times 0.0254 is dots per inch. At 5906 dots per metre (about 150 dpi), a page
    // 1240 pixels wide comes to about 595 points. Each axis is worked out by itself.
    const double dpiX = page.dotsPerMeterX() > 0 ? page.dotsPerMeterX() * 0.0254 : 72;
    const double dpiY = page.dotsPerMeterY() > 0 ? page.dotsPerMeterY() * 0.0254 : 72;
    return QSizeF(page.width() * 72 / dpiX, page.height() * 72 / dpiY);
}

} // namespace

KWScanWindowController::KWScanWindowController(std::shared_ptr<ScanProvider> provider, std::function<void()> done,
                                               QWidget *parent)
    : QWidget(parent, Qt::Window), m_provider(std::move(provider)), m_done(std::move(done))
{
    setObjectName(QStringLiteral("KWScanWindow"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Import from Scanner")));
    setAttribute(Qt::WA_DeleteOnClose);
    // Scans are written where nobody else's files are: a folder made for
    // this window alone, readable only by the user, gone with the window.
    m_scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ledrin-scan-XXXXXX"));
    if (!m_scratch->isValid())
        KWLog(QStringLiteral("error: %1").arg(m_scratch->errorString()));

    m_devices = new ScanDeviceList(m_provider, this);
    m_session = new ScanSession(m_provider, this);
    m_browser = new KWDeviceBrowserViewController(m_devices, m_session, this);
    m_panel = new KWScanPanel(m_session, this);
    m_scanned = new KWScannerDeviceViewController(this);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_browser);
    splitter->addWidget(m_panel);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(splitter);
    resize(720, 520);

    // Taken once, as the window is built: the document that is current now is the one offered for
    // the scans.
    if (platform::DocumentController *controller = platform::DocumentController::sharedDocumentController())
        m_scanned->setActiveDocument(qobject_cast<RZPDFDocument *>(controller->currentDocument()));
    connect(m_panel, &KWScanPanel::scanRequested, this, &KWScanWindowController::startScan);
    connect(m_session, &ScanSession::scanFinished, this, &KWScanWindowController::scanDidFinish);
    connect(m_session, &ScanSession::openFailed, this,
            [this](const platform::Error &error) { m_panel->showError(error.localizedDescription()); });
    // Started last, so that the browser and the handlers above are connected before the first
    // device is reported.
    m_devices->start();
}

// Defined here because the header just forward-declares QTemporaryDir, and unique_ptr needs the
// full type to delete it.
KWScanWindowController::~KWScanWindowController() = default;

QWidget *KWScanWindowController::makeScanWindow(std::function<void()> done)
{
    return new KWScanWindowController(ScanProvider::sharedPointer(), std::move(done));
}

// Empty when the folder could not be made; writeScanFile then fails with WriteFailed.
QString KWScanWindowController::scratchFolder() const
{
    return m_scratch && m_scratch->isValid() ? m_scratch->path() : QString();
}

void KWScanWindowController::closeEvent(QCloseEvent *event)
{
    m_session->close();
    m_devices->stop();
    QWidget::closeEvent(event);
    if (event->isAccepted() && m_done) {
        // m_done is emptied before the call, so a second close event cannot run it again, and the
        // callable stays alive in the local while it runs.
        const std::function<void()> done = std::exchange(m_done, {});
        done();
    }
}

void KWScanWindowController::startScan(bool preview)
{
    // False means the scan did not start, and the panel says so at once. Otherwise the outcome
    // arrives later in scanDidFinish.
    if (!m_session->scan(m_panel->settings(preview)))
        m_panel->showError(ScanProvider::error(ScanProvider::NoSuchDevice).localizedDescription());
}

QString KWScanWindowController::writeScanFile(const QList<QImage> &pages, platform::Error *error)
{
    const QString folder = scratchFolder();
    // The counter rises with each attempt, so files are named scan-1.tif, scan-2.tif and so on,
    // and a failed number is not used again.
    const QString path = folder.isEmpty() ? QString()
                                          : QDir(folder).filePath(QStringLiteral("scan-%1.tif").arg(++m_scanCount));
    std::unique_ptr<RZTIFFEncoder> encoder = path.isEmpty() ? nullptr : tiffFileEncoder(path);
    bool written = encoder != nullptr;
    // Stops at the first page that fails. Page numbers passed to the encoder start at 1.
    for (int i = 0; written && i < pages.size(); ++i)
        written = encoder->addPage(pages[i], pointSize(pages[i]), i + 1, int(pages.size()));
    // finish() is reached only if every page was added; an empty result from it counts as failure.
    written = written && !encoder->finish().isEmpty();
    if (!written) {
        // A half-written file is not left in the scratch folder.
        if (!path.isEmpty())
            QFile::remove(path);
        platform::Error::assign(error, ScanProvider::error(ScanProvider::WriteFailed));
        return {};
    }
    return path;
}

void KWScanWindowController::scanDidFinish(const QList<QImage> &pages, const platform::Error &error, bool preview)
{
    // A preview writes no file and does not emit scanHandled. An image and an error can both be
    // shown.
    if (preview) {
        if (!pages.isEmpty())
            m_panel->showPreview(pages.first());
        if (!error.isNull())
            m_panel->showError(error.localizedDescription());
        return;
    }
    RZPDFDocument *document = nullptr;
    platform::Error failure = error;
    // Pages are kept even when the scan ended in an error.
    if (!pages.isEmpty()) {
        platform::Error handling;
        const QString path = writeScanFile(pages, &handling);
        if (!path.isEmpty())
            document = m_scanned->didScanToURL(path, m_panel->isDocumentKind(), &handling);
        // The scan's own error comes first; a writing or import error is reported when the scan
        // had none.
        if (failure.isNull())
            failure = handling;
    }
    if (!failure.isNull()) {
        KWLog(QStringLiteral("scan error: %1 %2").arg(failure.localizedDescription(), failure.localizedFailureReason()));
        QString message = failure.localizedDescription();
        // Added when the scan broke off but its pages did reach a document: after three good
        // pages, the message ends by saying that those 3 are kept.
        if (document && !error.isNull())
            message += QLatin1Char(' ')
                + RZLocalizedString(QStringLiteral("The %1 pages scanned before are kept.")).arg(pages.size());
        m_panel->showError(message);
    }
    emit scanHandled(document, failure);
}
