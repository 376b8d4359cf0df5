#include "view/RZPDFDocDisplayOpening.h"

#include "foundation/KWLogging.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/KWXmlReading.h"
#include "foundation/RZLocalizedString.h"
#include "widgets/RZView.h"
#include "kwpdf/KWPDFCatalog.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentSaving.h"
#include "platform/NotificationCenter.h"
#include "platformwindow/Sheet.h"
#include "platformwindow/WindowExposure.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayEditor.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "kwpdf/KWPDFPage.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayViewingSettings.h"
#include "view/RZPDFDocScrollingView.h"
#include "view/RZPDFRecognitionOffer.h"

#include <QCheckBox>
#include <QWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringDecoder>

const QString RZPDFDocDisplayOpening::PDFArchiveNamespace = QStringLiteral("http://www.aiim.org/pdfa/ns/id/");
const QString RZPDFDocDisplayOpening::PDFArchiveNamespaceSecure = QStringLiteral("https://www.aiim.org/pdfa/ns/id/");

namespace {

// The view tag of the window's page thumbnails.
constexpr int thumbnailsViewTag = 113;

RZPDFDocDisplayOpening::WaitingDestinations &waitingDestinations()
{
    static RZPDFDocDisplayOpening::WaitingDestinations source;
    return source;
}
// A metadata stream stored compressed is decoded only while it is this
// small, so a crafted stream cannot inflate into a huge buffer first.
constexpr qint64 maximumCompressedMetadataSize = 64 * 1024;

const QString lockingLogLine = QStringLiteral("Locking document, as it indicates it is in an archive PDF/A format.");

bool isPDFArchiveNamespace(QStringView uri)
{
    return uri == RZPDFDocDisplayOpening::PDFArchiveNamespace
        || uri == RZPDFDocDisplayOpening::PDFArchiveNamespaceSecure;
}

// The decoded bytes of the catalogue's metadata stream, or nothing.
QByteArray catalogueMetadata(const std::shared_ptr<KWPDFDocument> &document)
{
    const KWPDFObject stream = kwpdf::catalog(document).objectForKey("Metadata").resolvedStream();
    if (stream.objectType() != KWPDFObject::Stream)
        return {};
    const KWPDFObject filter = stream.objectForKey("Filter");
    const qint64 stored = stream.objectForKey("Length").resolved().integerValue();
    const qint64 limit = filter.isValid() && filter.objectType() != KWPDFObject::Null
        ? maximumCompressedMetadataSize : RZPDFDocDisplayOpening::maximumMetadataSize;
    if (stored <= 0 || stored > limit)
        return {};
    return stream.decodedData();
}

} // namespace

RZPDFDocDisplayOpening::RZPDFDocDisplayOpening(RZPDFDocDisplay &view) : m_view(view)
{
    m_liveResizeTimer.setSingleShot(true);
    m_liveResizeTimer.setInterval(400);
    QObject::connect(&m_liveResizeTimer, &QTimer::timeout, &m_liveResizeTimer,
                     [this] { m_view.zooming().viewDidEndLiveResize(); });
    // The window's resizes reach the view through the scroll view it was
    // made in, while that shows it.
    if (RZPDFDocScrollingView *scrollView = m_view.enclosingScrollView())
        QObject::connect(scrollView, &RZPDFDocScrollingView::visibleAreaResized, &m_liveResizeTimer,
                         [this, scrollView] {
                             if (scrollView->docDisplay() == &m_view)
                                 scrollViewDidResize();
                         });
}

// --- The first layout -------------------------------------------------------------------------

void RZPDFDocDisplayOpening::refitAsFirstShown()
{
    // Stored settings bring their zoom; otherwise the window is fitted,
    // unless pages are shown at their printed size.
    if (m_view.viewingSettings().loadedDocSpecificSettings())
        return;
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    const int scaleFactor = prefs->viewingScaleFactor();
    if (scaleFactor != 0 && scaleFactor != 1)
        return;
    const int height = prefs->windowHeight();
    if (height == 0 || height == 1)
        m_view.zooming().zoomToFit(nullptr);
    else if (height == 2)
        m_view.zooming().zoomToWidth(nullptr);
}

void RZPDFDocDisplayOpening::layOutFirst()
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    const RZPDFDocSpecificSettings *settings = m_view.viewingSettings().loadedDocSpecificSettings();

    const int state = settings ? settings->viewState() : std::max(0, prefs->defaultView() - 1);
    if (state != m_view.layout().viewState)
        m_view.zooming().setViewState(state);
    refitAsFirstShown();
    m_view.placePDFPageViewNoFocus();

    // A link in another document may be waiting to show its place here.
    RZPDFDocument *document = m_view.document();
    if (document && waitingDestinations() && !document->filePath().isEmpty()) {
        const QVariant waiting = waitingDestinations()(document->filePath());
        if (waiting.canConvert<std::shared_ptr<KWPDFDestination>>())
            m_view.navigation().gotoDestination(waiting.value<std::shared_ptr<KWPDFDestination>>(), false);
    }

    m_view.setStartingPageInView(m_view.startingPageInView());
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayScaleFactorInViewChanged, &m_view,
                                                       {{RZPDFDocDisplayScaleFactorInViewKey, m_view.zooming().zoom()}});
    m_view.prepareForDrawing();
    m_view.setFocus(Qt::OtherFocusReason);

    // Only a file can declare itself archival; a new document never does.
    if (document && !document->fileUrl().isEmpty()) {
        if (isPDFArchiveDocument(document->pdfDocument()))
            handlePDFArchiveDocument();
        else
            handlePossibleOCRDocument();
    }
    // A form opens ready for typing in its first field to fill on the page
    // it opens on.
    m_view.editor().focusFirstFormField(true);
    const QPointer<RZPDFDocDisplay> view(&m_view);
    QMetaObject::invokeMethod(
        &m_view, [view] { if (view) view->opening().finallyRefresh(); }, Qt::QueuedConnection);
}

void RZPDFDocDisplayOpening::finallyRefresh()
{
    QWidget *window = m_view.window();
    if (!window || window == &m_view)
        return;
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (rzview::tag(child) == thumbnailsViewTag) {
            child->update();
            return;
        }
    }
}

// --- PDF/A ----------------------------------------------------------------------------------

bool RZPDFDocDisplayOpening::isPDFArchiveDocument(const std::shared_ptr<KWPDFDocument> &document)
{
    return document && xmpDeclaresPDFArchive(catalogueMetadata(document));
}

void RZPDFDocDisplayOpening::setWaitingDestinations(WaitingDestinations source)
{
    waitingDestinations() = std::move(source);
}

bool RZPDFDocDisplayOpening::xmpDeclaresPDFArchive(const QByteArray &xmp)
{
    if (xmp.isEmpty() || xmp.size() > maximumMetadataSize)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(xmp);
    if (utf8.hasError())
        return false;
    // The metadata comes from the file, and the whole text must be
    // well-formed before any of it counts.
    KWXmlReading xml(text, KWXmlReading::Limits{});
    const QXmlStreamReader &reader = xml.stream();
    bool declared = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (isPDFArchiveNamespace(reader.namespaceUri()))
                declared = true;
            for (const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations())
                if (isPDFArchiveNamespace(ns.namespaceUri()))
                    declared = true;
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                if (isPDFArchiveNamespace(attribute.namespaceUri()))
                    declared = true;
            break;
        }
        default:
            break;
        }
    }
    return !xml.hasError() && declared;
}

void RZPDFDocDisplayOpening::handlePDFArchiveDocument()
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    const bool ask = prefs->showLockPDFArchiveDocumentsAlert();
    const bool lock = prefs->lockPDFArchiveDocuments();
    // Documents opened for browsing old versions do not exist here, so the
    // document is never in that viewing mode.
    if (ask && lock) {
        auto *alert = new QMessageBox(m_view.window());
        alert->setIcon(QMessageBox::Critical);
        alert->setText(perhapsProString(
            RZLocalizedString(QStringLiteral("RZPDFDocumentPDFArchiveMessageText"))));
        alert->setInformativeText(perhapsProString(
            RZLocalizedString(QStringLiteral("RZPDFDocumentPDFArchiveInformativeText"))));
        QPushButton *lockButton = alert->addButton(RZLocalizedString(QStringLiteral("Lock")), QMessageBox::AcceptRole);
        alert->addButton(RZLocalizedString(QStringLiteral("Don't Lock")), QMessageBox::RejectRole);
        alert->setDefaultButton(lockButton);
        alert->setCheckBox(new QCheckBox(RZLocalizedString(QStringLiteral("Do not ask again")), alert));
        const QPointer<RZPDFDocDisplay> view(&m_view);
        const QPointer<RZPDFDocument> doc(document);
        const QPointer<QMessageBox> box(alert);
        platform::Sheet::begin(alert, m_view.window(), [view, doc, box, lockButton, lock](int) {
            if (!view || !doc || !box)
                return;
            // Closed without either button: the preference stands.
            bool choice = lock;
            if (QAbstractButton *pressed = box->clickedButton())
                choice = pressed == lockButton;
            if (box->checkBox() && box->checkBox()->isChecked()) {
                KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
                prefs->setShowLockPDFArchiveDocumentsAlert(false);
                prefs->setLockPDFArchiveDocuments(choice);
            }
            if (choice) {
                doc->lockDocument([](bool) { KWLog(lockingLogLine); });
            } else {
                doc->unlockDocument([view](bool) {
                    KWLog(QStringLiteral("Unlocking PDF/A document per user action."));
                    if (view)
                        view->opening().handlePossibleOCRDocument();
                });
            }
        });
    } else if (lock) {
        RZPDFDocumentSaving::beginForcingAutosaveInPlace();
        document->lockDocument([](bool) {
            RZPDFDocumentSaving::endForcingAutosaveInPlace();
            KWLog(lockingLogLine);
        });
    } else {
        handlePossibleOCRDocument();
    }
}

void RZPDFDocDisplayOpening::handlePossibleOCRDocument()
{
    RZPDFDocument *document = m_view.document();
    RZPDFRecognitionOffer *offer = RZPDFRecognitionOffer::shared();
    if (!document || !offer || !offer->windowForSheet(document))
        return;
    if (document->isLocked() || !KWPreferencesManager::sharedManager()->ocrOnOpenDocument() || !document->needsOCR())
        return;
    // The offer comes up over its window once that is on screen, so the
    // window manager keeps it in front of the window.
    const QPointer<RZPDFDocDisplay> view(&m_view);
    platform::WindowExposure::whenExposed(m_view.window(), [view] {
        if (RZPDFRecognitionOffer *shown = RZPDFRecognitionOffer::shared(); shown && view && view->document())
            shown->showDocumentOCRDialog(*view);
    });
}

bool RZPDFDocDisplayOpening::startsOnSecondPage(const RZPDFDocument *document)
{
    if (!document)
        return false;
    const RZPDFDocument::EnginePtr engine = document->pdfDocument();
    if (!engine || engine->pageCount() < 2)
        return false;
    const std::shared_ptr<KWPDFPage> first = engine->pageAtIndex(0);
    if (!first)
        return false;
    const KWPDFObject flags = first->pageDictionary().objectForKey("LedrinFlags").resolved();
    return flags.objectType() == KWPDFObject::Integer && (flags.integerValue() & 1);
}

void RZPDFDocDisplayOpening::setInitialWindowState()
{
    if (!m_initialWindowStatePending)
        return;
    m_initialWindowStatePending = false;
    layOutFirst();
    m_view.drawing().renderSharpAtOnce();
    m_view.drawing().askSharpSectionsInSight();
    m_view.update();
    m_initialWindowStateDone = true;
}

void RZPDFDocDisplayOpening::scrollViewDidResize()
{
    // Only the user's resizes of a window that is already laid out. A
    // scroller that a zoom shows or hides, or a bar shown in the window,
    // changes the visible area too: that zoom is the user's and stays.
    const QWidget *top = m_view.window();
    const QSize size = top ? top->size() : QSize();
    const bool windowResized = size != m_windowSize;
    m_windowSize = size;
    if (windowResized && m_initialWindowStateDone && top->isActiveWindow())
        m_liveResizeTimer.start();
}
