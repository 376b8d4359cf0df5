/*
 * Takes a finished scan from its file into a document the user can see. The file is read into
 * memory and deleted, decoded into a temporary document, thinned to 1-bit images on request, and
 * then either copied into the active document or shown as a new one. The active document is shared
 * state between calls: a scan that opens a new document makes it active, so the next scan lands
 * there, and the willClose observer clears it again.
 */
#include "scan/KWScannerDeviceViewController.h"

#include "editing/RZPDFDocDisplayContentImport.h"
#include "foundation/KWLogging.h"
#include "kwpdf/KWPDFImage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFProxyImageImprint.h"
#include "graphics/KWResampler.h"
#include "platform/DocumentController.h"
#include "scan/ScanLog.h"
#include "scan/ScanProvider.h"
#include "view/RZPDFDocDisplay.h"
#include "platformwindow/DocumentWindows.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QWidget>

#include <cmath>
#include <unordered_set>

using ledrin::ScanProvider;

namespace {

// Returns the first display found among the document's windows, or null when it has no window or
// none that holds a display. didScanToURL then treats the document as unable to receive pages.
RZPDFDocDisplay *viewOf(RZPDFDocument &document)
{
    for (QWidget *window : platform::widgetWindows(document))
        if (auto *view = window ? window->findChild<RZPDFDocDisplay *>() : nullptr)
            return view;
    return nullptr;
}

} // namespace

KWScannerDeviceViewController::KWScannerDeviceViewController(QObject *parent) : QObject(parent) {}

KWScannerDeviceViewController::~KWScannerDeviceViewController()
{
    setActiveDocument(nullptr);
}

// Moves both the pointer and the willClose observer to the new document; null merely forgets the
// old one.
void KWScannerDeviceViewController::setActiveDocument(RZPDFDocument *document)
{
    // Without this, the closing of a formerly active document would clear whichever document had
    // taken its place.
    if (m_activeDocumentObserver)
        disconnect(m_activeDocumentObserver);
    m_activeDocumentObserver = {};
    m_activeDocument = document;
    if (document)
        m_activeDocumentObserver = connect(document, &platform::Document::willClose, this,
                                           [this] { setActiveDocument(nullptr); });
}

int KWScannerDeviceViewController::convertGreyImagesToOneBit(RZPDFDocument &document)
{
    int converted = 0;
    for (const RZPDFPagePtr &page : document.pages()) {
        if (!page)
            continue;
        page->processEmbeddedImages();
        for (const RZPDFImprintPtr &imprint : page->imprints()) {
            const auto proxy = std::dynamic_pointer_cast<RZPDFProxyImageImprint>(imprint);
            if (!proxy) {
                KWLog(QStringLiteral("Unexpected imprint type: %1").arg(imprint ? imprint->description() : QString()));
                continue;
            }
            const std::shared_ptr<KWPDFImage> image = proxy->pdfImage();
            // Colour images and those already at 1 bit are left alone. The size tests also keep
            // the divisions below from dividing by zero.
            if (!image || !image->isGrayScale() || image->bitspercomponent() <= 1 || image->width() <= 0
                || image->height() <= 0)
                continue;
            // Its own resolution: the mean of the two directions.
            const float h = float(image->pixelWidth() / (image->width() / 72));
            // The size is in points, 72 to the inch: 2400 pixels across 576 points are 8 inches,
            // so 300 pixels per inch.
            const float v = float(image->pixelHeight() / (image->height() / 72));
            const float sum = h * h + v * v;
            // This is the root mean square, rounded to the nearest integer. Two equal values of
            // 300 give 300, while 200 and 400 give 316 rather than 300.
            const int ppi = int(std::sqrt(double(sum)) / std::sqrt(2.0) + 0.5);
            QImage source = image->image();
            if (source.isNull())
                source = proxy->computeImageRep();
            if (source.isNull())
                continue;
            const QImage oneBit = KWResampler::resampleImprint(source, ppi, ppi, KWResampler::OneBitThreshold, true);
            // A failed or deeper result is dropped, so the imprint keeps its present image and is
            // not counted.
            if (oneBit.isNull() || oneBit.depth() != 1)
                continue;
            proxy->setImageRepStripSMask(oneBit, !image->hasSoftMask());
            ++converted;
        }
    }
    return converted;
}

RZPDFDocument *KWScannerDeviceViewController::didScanToURL(const QString &path, bool documentKind,
                                                           platform::Error *error)
{
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    file.close();
    // Read into memory: the scratch file has served.
    QFile::remove(path);
    // An unopenable file leaves the data empty as well, so it ends here just like an empty one.
    if (data.isEmpty()) {
        KWLog(QStringLiteral("scan error: no data"));
        platform::Error::assign(error, ScanProvider::error(ScanProvider::ScanFailed, QStringLiteral("no data")));
        return nullptr;
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // The type comes from the content, not from the file name: PNG data gives "image/png". Data
    // that Qt's readers do not recognise is tried as TIFF.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    const QString type = format.isEmpty() ? QStringLiteral("image/tiff") : QStringLiteral("image/") + QString::fromLatin1(format);

    auto scanned = std::make_unique<RZPDFDocument>();
    platform::Error readError;
    // A file that reads well but has no pages is a failure too. readError may then be null, and a
    // general ScanFailed is reported in its place.
    if (!scanned->readFromData(data, type, &readError) || scanned->pageCount() == 0) {
        KWLog(QStringLiteral("scan error: %1").arg(readError.localizedDescription()));
        platform::Error::assign(error, readError.isNull() ? ScanProvider::error(ScanProvider::ScanFailed) : readError);
        return nullptr;
    }
    // This must come before the insertion, which copies the pages as they are at that moment.
    if (documentKind)
        convertGreyImagesToOneBit(*scanned);

    RZPDFDocument *active = m_activeDocument;
    RZPDFDocDisplay *view = active ? viewOf(*active) : nullptr;
    if (active && view) {
        // The insertion works with copies, so marking the scanned pages afterwards would not reach
        // the inserted ones. Remembering the old pages by address lets the new ones be told apart.
        std::unordered_set<const RZPDFPage *> before;
        for (const RZPDFPagePtr &page : active->pages())
            before.insert(page.get());
        if (RZPDFDocDisplayContentImport::of(*view).insertPageCopies(scanned->pages())) {
            // Every page the scan brought is offered for recognition.
            for (const RZPDFPagePtr &page : active->pages())
                if (page && !before.count(page.get()))
                    page->setOcrCandidateStatus(1);
            if (QWidget *window = view->window()) {
                window->show();
                window->raise();
                window->activateWindow();
            }
            // The temporary document is destroyed on this return; only the copies in the active
            // document remain.
            return active;
        }
        // A document that takes no pages (locked, say) does not lose the
        // scan: it opens as a document of its own.
        KWLog(QStringLiteral("scan error: the pages could not be inserted into %1").arg(active->displayName()));
    }

    for (const RZPDFPagePtr &page : scanned->pages())
        if (page)
            page->setOcrCandidateStatus(1);
    // Ownership leaves the unique_ptr here, so the document outlives this call and the returned
    // pointer stays usable.
    RZPDFDocument *shown = scanned.release();
    if (platform::DocumentController *controller = platform::DocumentController::sharedDocumentController())
        controller->addDocument(shown);
    shown->makeWindowControllers();
    shown->showWindows();
    shown->updateChangeCount(platform::Document::ChangeDone);
    setActiveDocument(shown);
    return shown;
}
