/*
 * Recognises the text or form fields of a document view's pages, takes recognised layers off
 * again, and hands whole documents to a converter. A command or dialog leads to recognizePages,
 * which takes each page's source on the main thread and starts a run; the workers store page
 * results under a lock, and runEnded applies them to the pages still there before it tells the
 * receiver. Conversion goes its own way, as one item on a work lane that delivers its answer back
 * to the companion. The m_running and m_converting flags keep a new run or conversion from
 * starting beside one under way, and each is cleared before its listeners are told.
 */
#include "ocr/RZPDFDocDisplayOCR.h"

#include "editing/RZPDFDocDisplayMenuValidation.h"
#include "editing/RZSoundPlayer.h"
#include "forms/RZFormFieldDetectionScope.h"
#include "foundation/KWLogging.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/OCRWaveFile.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFSound.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPageOCRImage.h"
#include "model/edits/RZPDFOCRLayerEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "ocr/KWPDFOCRView.h"
#include "ocr/OCRLanguagePicker.h"
#include "ocr/OCRSounds.h"
#include "ocr/OCRTextMeasurer.h"
#include "ocr/RZOCRProgressSheet.h"
#include "ocr/RZPDFDocDisplayOCRCorrection.h"
#include "platform/ActionInfo.h"
#include "platform/DocumentController.h" // Document.h needs it complete
#include "platform/Progress.h"
#include "platformwindow/Sheet.h"
#include "platform/WorkItem.h"
#include "platform/WorkLane.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayEditor.h"
#include "view/RZPDFDocDisplayInputHandler.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFRecognitionOffer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

using ledrin::OCRFormItem;
using ledrin::OCRLanguagePicker;
using ledrin::OCRRecognitionRun;
using ledrin::OCRTextMeasurer;
using ledrin::OCRTextRun;
using ledrin::OCRWaveFile;

namespace {

// The detected items' y values that differ by no more share a line.
constexpr double SameLineTolerance = 3;

// The scope travels as the action's tag; without an action it is 0.
int scopeOf(QAction *sender)
{
    return sender ? platform::actionTag(sender) : 0;
}

// Counts up from 1 to the first name not in `taken` and adds it there, so the next call sees it.
// With Checkbox1 and Checkbox3 taken, one call gives Checkbox2 and the next Checkbox4. `taken`
// must not be null.
QString freshName(const QString &base, QStringList *taken)
{
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!taken->contains(name)) {
            taken->append(name);
            return name;
        }
    }
}

} // namespace

// One recognition run of the view: the main thread's side (the run, the
// model's pages) and what its workers hand in (the results).
struct RZPDFDocDisplayOCR::ActiveRun {
    // The run's callbacks hold this state weakly or not at all: a strong pointer in them would
    // make state and run keep each other alive.
    std::unique_ptr<OCRRecognitionRun> run;
    // Weak, so a page deleted during the run is passed over in runEnded. A page that could not be
    // had still takes an empty place, which keeps index minus `first` right.
    std::vector<std::weak_ptr<RZPDFPage>> pages; // by index from `first`
    int first = 0;
    bool detectFormFields = false;
    // Not owned: it has to live until runEnded has given it finishedDocument.
    OCRProgressDelegate *receiver = nullptr;
    // Shared with the workers.
    struct Results {
        // Guards byPage, which workers fill while the main thread may be emptying it.
        std::mutex lock;
        // Keyed by the page's index in the document, not its place in the run. The map hands the
        // pages out in ascending order, and a page reported twice keeps the later result.
        std::map<int, PageResult> byPage;
    };
    // Shared on its own, so that a worker finishing late still has somewhere to write after the
    // ActiveRun is gone.
    std::shared_ptr<Results> results = std::make_shared<Results>();
};

// Held by both the companion and the lane's work item, so whichever ends first leaves the other a
// valid state.
struct RZPDFDocDisplayOCR::ConversionState {
    // Set once, by the companion's destructor. Atomic because it is also read without the lock.
    std::atomic<bool> abandoned{false};
    // What the link reports and polls, on its worker: the pages converted,
    // and Cancel (the receiver's, handed on here on the main thread, or the
    // view gone).
    platform::Progress progress;
    // Kept so it can be cut by hand: its slot holds a bare pointer to `progress` above.
    QMetaObject::Connection receiverCancel;
    // Guards `link`, so that the destructor cannot abort a link the worker is just taking down.
    std::mutex lock;
    KWPDFOCRView *link = nullptr; // while it converts
};

namespace {

// What the document view asks of recognition when a scanned document opens
// or its window comes back to the front.
class RecognitionOffer : public RZPDFRecognitionOffer
{
public:
    // The window of a view of the document: its sheets go there.
    QWidget *windowForSheet(RZPDFDocument *document) override
    {
        // The first view found showing the document decides. A null document matches none and
        // gives null.
        for (QWidget *top : QApplication::topLevelWidgets())
            for (RZPDFDocDisplay *view : top->findChildren<RZPDFDocDisplay *>())
                if (document && view->document() == document)
                    return view->window();
        return nullptr;
    }
    void showDocumentOCRDialog(RZPDFDocDisplay &view) override
    {
        RZPDFDocDisplayOCR::of(view).showDocumentOCRDialog();
    }
    bool recognizeCandidatePage(RZPDFDocDisplay &view) override
    {
        RZPDFDocDisplayOCR &ocr = RZPDFDocDisplayOCR::of(view);
        // The candidate test looks at the current page, the same one that is then recognised. True
        // means that a run really began.
        return ocr.isOCRCandidate() && ocr.recognizePage(int(view.startingPageInView()), false);
    }
    bool showProgressSheet(RZPDFDocDisplay &view, std::function<void()> ended) override
    {
        RZPDFDocDisplayOCR &ocr = RZPDFDocDisplayOCR::of(view);
        // With nothing under way no sheet is shown, and `ended` is dropped without being called.
        if (!ocr.isRecognizing() && !ocr.isConverting())
            return false;
        RZOCRProgressSheet *sheet = ocr.progressSheet();
        sheet->present();
        // The connection removes itself after the first recognitionFinished, so `ended` does not
        // hear later runs.
        if (ended)
            QObject::connect(&ocr, &RZPDFDocDisplayOCR::recognitionFinished, &ocr, [ended] { ended(); },
                             Qt::SingleShotConnection);
        return true;
    }
};

} // namespace

void RZPDFDocDisplayOCR::install()
{
    // A second call must do nothing, or the companion makers below would be registered twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Static because setShared is given its address, which has to stay good after this function
    // returns.
    static RecognitionOffer offer;
    RZPDFRecognitionOffer::setShared(&offer);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayOCR>(RZPDFDocDisplay::CompanionPlace::Panels);
    // The menu hands over a const view while of() takes a mutable one; the cast only bridges that,
    // as the question changes nothing.
    RZPDFDocDisplayMenuValidation::neighbours().pageNeedsOCR = [](const RZPDFDocDisplay &view) {
        return of(const_cast<RZPDFDocDisplay &>(view)).pageNeedsOCR();
    };
    RZPDFDocDisplayMenuValidation::neighbours().showsOCRLayer = [](const RZPDFDocDisplay &view) {
        return view.drawing().showsOCRLayer();
    };
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayOCRCorrection>(RZPDFDocDisplay::CompanionPlace::Panels);
    RZPDFDocDisplayMenuValidation::neighbours().selectionIsOCRText = [](const RZPDFDocDisplay &view) {
        return RZPDFDocDisplayOCRCorrection::of(const_cast<RZPDFDocDisplay &>(view)).selectionIsOCRText();
    };
    // Recognition's sounds go to the machine's audio output (none: silence).
    KWSetSoundOutput([](const QString &path) {
        RZAudioDevice *output = RZAudioDevice::shared();
        if (!output)
            return;
        // The wave reader goes first and KWPDFSound takes what it cannot read. A file neither can
        // read is logged and nothing is played.
        if (const OCRWaveFile wave = OCRWaveFile::fromFile(path); wave.isValid())
            output->play(wave.samples, wave.rate, wave.channels, wave.bitsPerSample);
        else if (const KWPDFSound::Ptr aiff = KWPDFSound::soundFromURL(path))
            output->play(aiff->samples(), aiff->sampleRate(), aiff->channels(), aiff->bitsPerSample());
        else
            KWLog(QStringLiteral("Cannot play the sound %1").arg(path));
    });
}

// The view is the QObject parent and so owns the companion. The lane is put on the recognition
// runs' road, which makes conversions take their turn with them.
RZPDFDocDisplayOCR::RZPDFDocDisplayOCR(RZPDFDocDisplay &view)
    : QObject(&view), m_view(view), m_lane(std::make_unique<platform::WorkLane>(OCRRecognitionRun::road()))
{
    setObjectName(QStringLiteral("RZPDFDocDisplayOCR"));
    // Each command comes with its action and an optional function that sets its enabled state;
    // only form field creation brings one here.
    addCommands({
        {QStringLiteral("doOCR:"), {[this](QAction *) { recognizePage(currentPageIndex(), false); }, {}}},
        {QStringLiteral("doOCRDocument:"),
         {[this](QAction *) {
              // A document without pages needs no test here: recognizePages refuses a count below
              // 1.
              if (RZPDFDocument *document = m_view.document())
                  recognizePages(0, document->pageCount(), false);
          },
          {}}},
        {QStringLiteral("doCreateFormFields:"),
         {[this](QAction *sender) { createFormFields(sender); },
          // A document that forbids changes asks for its owner password when chosen.
          [this](platform::ActionState &state) {
              RZPDFDocument *document = m_view.document();
              state.enabled = !m_running && document && document->pageCount() > 0;
          }}},
        {QStringLiteral("removeOCRLayerOnly:"), {[this](QAction *sender) { removeLayersCommand(sender, false); }, {}}},
        {QStringLiteral("removeOCRLayerOnlyInWholeDocument:"),
         {[this](QAction *sender) { removeLayersCommand(sender, true); }, {}}},
        {QStringLiteral("toggleOCRLayer:"), {[this](QAction *) { toggleOCRLayer(); }, {}}},
    });
}

RZPDFDocDisplayOCR::~RZPDFDocDisplayOCR()
{
    // A view closed while its pages are out: the run stops and changes
    // nothing more (its pages under way end on their own, unapplied), and
    // the document may save again.
    m_active.reset();
    if (m_conversion) {
        // The helper may be deep in a page: the link stops waiting for it.
        disconnect(m_conversion->receiverCancel);
        // Under the lock there are two cases. Either the worker has published its link, which is
        // aborted here, or it has not, and then it finds `abandoned` set when it does and aborts
        // the link itself.
        std::lock_guard lock(m_conversion->lock);
        m_conversion->abandoned = true;
        m_conversion->progress.cancel();
        if (m_conversion->link)
            m_conversion->link->abort();
    }
    // Still set only if a run got no verdict, so this takes back the setPerformingOCR(true) that
    // runEnded can no longer undo.
    if (m_recognizing)
        m_recognizing->setPerformingOCR(false);
}

// May return with the work still to come: the permissions dialog calls this method again from the
// top, and the explaining alert goes on to detectFormFields. Both permissions are therefore tested
// afresh on the second pass.
void RZPDFDocDisplayOCR::createFormFields(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    // New fields change both the page and its annotations.
    if (!document->canModify() || !document->canModifyAnnotations()) {
        // View and action may both be gone by the time the dialog is answered. Without the
        // companion nothing happens; without the action the scope falls back to 0.
        QPointer<RZPDFDocDisplayOCR> self(this);
        QPointer<QAction> again(sender);
        m_view.permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender), [self, again] {
            if (self)
                self->createFormFields(again.data());
        });
        return;
    }
    // Read now as a plain number, so the alert's answer does not depend on the action still
    // existing.
    const int scope = scopeOf(sender);
    if (!KWPreferencesManager::sharedManager()->showAutoFormAlert()) {
        detectFormFields(scope);
        return;
    }
    // What detection does, explained until the user asks not to be told again.
    auto *alert = new QMessageBox(m_view.window());
    alert->setObjectName(QStringLiteral("autoFormAlert"));
    alert->setIcon(QMessageBox::Information);
    alert->setText(RZLocalizedString(QStringLiteral("PDFAutoCreateFormFieldsInfoAlertTitle")));
    alert->setInformativeText(RZLocalizedString(QStringLiteral("PDFAutoCreateFormFieldsInfoAlertMessage")));
    QPushButton *ok = alert->addButton(RZLocalizedString(QStringLiteral("OK")), QMessageBox::AcceptRole);
    alert->addButton(RZLocalizedString(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    alert->setDefaultButton(ok);
    alert->setCheckBox(new QCheckBox(RZLocalizedString(QStringLiteral("Do not show this message again")), alert));
    QPointer<RZPDFDocDisplayOCR> self(this);
    const QPointer<QMessageBox> box(alert);
    platform::Sheet::begin(alert, m_view.window(), [self, box, ok, scope](int) {
        // Closed any other way than with OK is a Cancel: nothing changes.
        if (!self || !box || box->clickedButton() != ok)
            return;
        // Reached only through OK, so a tick in the box followed by Cancel is not remembered.
        KWPreferencesManager::sharedManager()->setShowAutoFormAlert(!box->checkBox()->isChecked());
        self->detectFormFields(scope);
    });
}

// Any scope other than RZFormFieldDetectionPage means the whole document. The page branch needs no
// document test, as recognizePages makes its own.
void RZPDFDocDisplayOCR::detectFormFields(int scope)
{
    RZPDFDocument *document = m_view.document();
    if (scope == RZFormFieldDetectionPage)
        recognizePage(currentPageIndex(), true);
    else if (document)
        recognizePages(0, document->pageCount(), true);
}

int RZPDFDocDisplayOCR::currentPageIndex() const
{
    return int(m_view.startingPageInView());
}

// The right to modify comes before the Ctrl key: holding Ctrl lifts only the candidate test, not
// the document's restrictions.
bool RZPDFDocDisplayOCR::pageNeedsOCR() const
{
    RZPDFDocument *document = m_view.document();
    if (m_running || !document || !document->canModify())
        return false;
    // With Ctrl held any page may be recognised again.
    return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) || isOCRCandidate();
}

// Does not ask whether a run is under way; a caller that goes on to start one relies on
// recognizePages to refuse.
bool RZPDFDocDisplayOCR::isOCRCandidate() const
{
    RZPDFDocument *document = m_view.document();
    if (!document || !document->canModify())
        return false;
    // A page whose recognition failed is not offered again until one succeeds.
    const RZPDFPagePtr page = document->pageAtIndex(currentPageIndex());
    return page && page->OCRResult() == 0 && page->isOCRCandidateComputed();
}

// Switching the layer also ends what was in hand in the view: pending tool work, editing and both
// kinds of selection. removeLayers uses this method too, so it has the same effect.
void RZPDFDocDisplayOCR::toggleOCRLayer()
{
    RZPDFDocDisplayDrawing &drawing = m_view.drawing();
    drawing.setShowsOCRLayer(!drawing.showsOCRLayer());
    m_view.tool().releasePending();
    if (m_view.window())
        m_view.editor().endEditing();
    m_view.selection().selectNone();
    m_view.selection().selectNoneText();
    m_view.update();
}

// Starts recognition of `count` pages from index `first` and returns at once; true means only that
// the run began, its outcome comes through runEnded. The range must lie wholly inside the
// document: with 10 pages, first 8 and count 2 is accepted, while first 8 and count 3 is refused
// rather than shortened.
bool RZPDFDocDisplayOCR::recognizePages(int first, int count, bool detectFormFields)
{
    RZPDFDocument *document = m_view.document();
    if (m_running || m_converting || !document || !document->canModify() || count < 1 || first < 0
        || first + count > document->pageCount())
        return false;
    auto state = std::make_shared<ActiveRun>();
    state->first = first;
    state->detectFormFields = detectFormFields;
    // The workers draw each page themselves, from what is taken of it here.
    auto sources = std::make_shared<std::vector<RZPDFPageOCRImage::Source>>();
    // Both lists get one entry for each index, even when the page is null, since later lookups
    // subtract `first`: in a run from 4, page 6 is element 2.
    for (int i = first; i < first + count; ++i) {
        const RZPDFPagePtr page = document->pageAtIndex(i);
        state->pages.push_back(page);
        sources->push_back(page ? RZPDFPageOCRImage::source(*page) : RZPDFPageOCRImage::Source());
    }
    OCRProgressDelegate *receiver = progressReceiver();
    state->receiver = receiver;
    // The receiver is reset before the run starts, because the run asks this receiver's progress
    // whether it was cancelled. Form field detection has one reset whatever the number of pages.
    if (detectFormFields)
        receiver->resetForDetectingFormFields();
    else if (count < 2)
        receiver->resetForOCRPage();
    else
        receiver->resetForOCRDocument();
    // Only the view's own sheet is put up, and only over a visible window. A document worked on
    // without a window on screen, or with another receiver, shows none.
    if (receiver == m_sheet.data() && m_view.window() && m_view.window()->isVisible())
        m_sheet->present();

    QList<int> indexes;
    for (int i = first; i < first + count; ++i)
        indexes.append(i);
    // Called by the workers, so it captures the shared sources and a number, and touches neither
    // the companion nor the document's pages.
    const auto source = [sources, first](int index) -> OCRRecognitionRun::PageImage {
        if (index < first || index - first >= int(sources->size()))
            return {};
        const RZPDFPageOCRImage::Source &page = (*sources)[size_t(index - first)];
        // The engine is held weakly: once it is gone there is nothing left to draw, and the page
        // yields an empty picture.
        if (page.engine.expired())
            return {};
        OCRRecognitionRun::PageImage picture;
        picture.image = RZPDFPageOCRImage::image(page, RZPDFPageOCRImage::preferredOCRBitDepth(page),
                                                 RZPDFPageOCRImage::RecognitionDPI, true, &picture.refusal);
        picture.frame = page.bounds;
        picture.uprightTurns = RZPDFPageOCRImage::uprightTurns(page);
        return picture;
    };
    state->run = std::make_unique<OCRRecognitionRun>(
        indexes, detectFormFields,
        OCRRecognitionRun::helperLinks(QCoreApplication::applicationDirPath(), source, detectFormFields));
    state->run->receiverCancelled = [receiver] { return receiver->runProgress().isCancelled(); };
    // Captures the results alone, not the state. That avoids a cycle through the run and lets a
    // late page be stored harmlessly when nobody will read it.
    state->run->pageRecognised = [results = state->results](int index, const PageResult &result) {
        std::lock_guard lock(results->lock);
        results->byPage[index] = result;
    };
    const std::weak_ptr<ActiveRun> weakState = state;
    const QPointer<RZPDFDocDisplayOCR> self(this);
    // Comes from a worker, so the count is queued to the main thread. The application object is
    // the target because the companion may be gone when the call arrives.
    state->run->progressChanged = [self, weakState](int percent) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, weakState, percent] {
                const std::shared_ptr<ActiveRun> active = weakState.lock();
                // Drops a percentage still in the queue from a run that has ended, which would
                // otherwise move the progress of the next one.
                if (self && active && self->m_active == active)
                    active->receiver->runProgress().setCount(percent);
            },
            Qt::QueuedConnection);
    };

    // All of this is set before start(): runEnded ignores a verdict whose state is not m_active,
    // so an early verdict would be lost.
    m_running = true;
    m_recognizing = document;
    m_active = state;
    document->setPerformingOCR(true);
    // The verdict comes while this companion holds the run.
    state->run->start([this, weakState](const OCRRecognitionRun::Verdict &verdict) {
        if (const std::shared_ptr<ActiveRun> active = weakState.lock())
            runEnded(active, verdict);
    });
    return true;
}

// Sends the document as PDF through the helper to `converter`. True means the work was queued, and
// `completion` then hears a result code and the data on the main thread; it is not called if the
// companion goes first. The document is only read, so the right to modify is not required.
bool RZPDFDocDisplayOCR::convertDocumentUsing(const QString &converter, ConversionCompletion completion)
{
    RZPDFDocument *document = m_view.document();
    if (m_running || m_converting || !document)
        return false;
    OCRProgressDelegate *receiver = progressReceiver();
    receiver->resetForConvertingDocument();
    if (receiver == m_sheet.data() && m_view.window() && m_view.window()->isVisible())
        m_sheet->present();
    // Taken here on the main thread, so the helper works on the document as it is now, whatever is
    // edited meanwhile. If no data can be had the array is empty, no helper starts and
    // `completion` hears NoReply.
    const QByteArray pdf = document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
    const int pageCount = document->pageCount();
    m_converting = true;
    auto state = std::make_shared<ConversionState>();
    m_conversion = state;
    state->progress.setCancellable(true);
    state->receiverCancel = connect(&receiver->runProgress(), &platform::Progress::cancelled, this,
                                    [progress = &state->progress] { progress->cancel(); });
    // The helper's pages converted, to the receiver on this thread.
    connect(&state->progress, &platform::Progress::changed, this,
            [this, receiver, weakState = std::weak_ptr<ConversionState>(state)] {
                // Weak, because this slot hangs on the state's own progress: a strong pointer
                // would keep the state alive through itself.
                const std::shared_ptr<ConversionState> active = weakState.lock();
                // Turns a fraction into whole percent, halves rounded up: 0.375 is 37.5 and shows
                // as 38.
                if (active && active == m_conversion && !active->abandoned)
                    receiver->runProgress().setCount(std::lround(active->progress.fraction() * 100));
            });
    const QString folder = QCoreApplication::applicationDirPath();
    // One item on the recognition road: the conversion's helper counts
    // among the helpers running at once.
    m_conversionItem = m_lane->submit([owner = this, receiver, state, pdf, pageCount, converter, folder,
                                       completion](const platform::WorkLane::Ticket &ticket) {
        QByteArray data;
        // Stands when no helper is started, so `completion` is told even then.
        int result = KWPDFOCRView::NoReply;
        // Cancelled while it waited for its turn: no helper is started.
        if (!pdf.isEmpty() && !converter.isEmpty() && !state->progress.isCancelled()) {
            KWPDFOCRView link;
            link.setProgress(&state->progress);
            {
                std::lock_guard lock(state->lock);
                // The view may have closed after the cancel test above and before the link was
                // published. The destructor found no link to abort then, so it is done here.
                if (state->abandoned)
                    link.abort();
                state->link = &link;
            }
            KWPDFOCRView::OCRLog(QStringLiteral("--> start document conversion"));
            result = link.convertDocument(pdf, pageCount, converter, folder, &data);
            {
                // The link lives on this worker's stack. It is withdrawn under the lock before it
                // goes out of scope, so the destructor can never abort a dead one.
                std::lock_guard lock(state->lock);
                state->link = nullptr;
            }
            if (result == KWPDFOCRView::NoReply && !link.launchError().isEmpty())
                KWPDFOCRView::OCRLog(QStringLiteral("Unable to Launch OCR Process: %1").arg(link.launchError()));
            link.cancel();
        }
        // Runs only while the companion, which holds the lane, is there.
        ticket.deliver([owner, receiver, state, completion, result, data]() mutable {
            if (state->abandoned)
                return;
            // Cut first, so that a later cancel of the same receiver does not reach the progress
            // of this finished conversion.
            disconnect(state->receiverCancel);
            // Cleared before `completion` runs, which may then start another conversion or a
            // recognition.
            owner->m_converting = false;
            owner->m_conversionItem.reset();
            // A cancel outranks whatever the helper answered, even a finished reply that crossed
            // it: `completion` hears 3.
            if (receiver->runProgress().isCancelled())
                result = 3;
            // Data goes out only with a full reply; what a failed conversion left behind is
            // dropped.
            if (result != KWPDFOCRView::Replied)
                data.clear();
            receiver->runProgress().setCount(0);
            receiver->close();
            if (completion)
                completion(result, data);
        });
    });
    return true;
}

// Asks whether to recognise the whole document or the current page, and lets the language be
// chosen. It returns while the sheet is up; the dialog's result code carries the answer.
void RZPDFDocDisplayOCR::showDocumentOCRDialog()
{
    RZPDFDocument *document = m_view.document();
    if (!document || m_running || m_converting)
        return;
    m_view.setFocus();
    auto *dialog = new QDialog(m_view.window());
    dialog->setObjectName(QStringLiteral("documentOCRDialog"));
    auto *layout = new QVBoxLayout(dialog);
    auto *message = new QLabel(RZLocalizedString(QStringLiteral("PDFOCRAskTitle")), dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    auto *info = new QLabel(RZLocalizedString(QStringLiteral("PDFOCRRecognize")), dialog);
    info->setWordWrap(true);
    auto *picker = new OCRLanguagePicker(dialog);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *whole = buttons->addButton(RZLocalizedString(QStringLiteral("PDFOCRButton")), QDialogButtonBox::AcceptRole);
    whole->setObjectName(QStringLiteral("wholeDocumentButton"));
    QPushButton *page = buttons->addButton(RZLocalizedString(QStringLiteral("PDFOCRPageButton")), QDialogButtonBox::ActionRole);
    page->setObjectName(QStringLiteral("thisPageButton"));
    buttons->addButton(RZLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    whole->setDefault(true);
    // 1000 stands for the whole document and 1001 for this page, both clear of Qt's own 0 and 1,
    // so Cancel starts nothing. The button box's accepted signal is left unconnected: the click
    // alone ends the dialog.
    connect(whole, &QPushButton::clicked, dialog, [dialog] { dialog->done(1000); });
    connect(page, &QPushButton::clicked, dialog, [dialog] { dialog->done(1001); });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(message);
    layout->addWidget(info);
    layout->addWidget(picker);
    layout->addWidget(buttons);
    // The page count and the starting page as they are now.
    const int pageCount = document->pageCount();
    const int startingPage = currentPageIndex();
    const QPointer<RZPDFDocDisplayOCR> self(this);
    // The numbers taken above may be out of date by now. If the document has lost pages,
    // recognizePages refuses the old range and nothing starts.
    platform::Sheet::begin(dialog, m_view.window(), [self, picker, pageCount, startingPage](int code) {
        // The languages are kept after Cancel too, and even if the view is gone. The picker is a
        // child of the dialog, so this must happen while the dialog still exists.
        picker->store();
        if (!self)
            return;
        // In a later turn, once the sheet is gone and the progress sheet can take its place.
        QTimer::singleShot(0, self, [self, code, pageCount, startingPage] {
            if (!self)
                return;
            if (code == 1000)
                self->recognizePages(0, pageCount, false);
            else if (code == 1001)
                self->recognizePage(startingPage, false);
        });
    });
}

// Only asks the run to stop. m_running stays set until the verdict reaches runEnded, so no new run
// can start in between. A conversion is not touched.
void RZPDFDocDisplayOCR::cancelRecognition()
{
    if (m_active)
        m_active->run->cancel();
}

// A receiver set from outside takes the place of the view's own sheet, which is then not even
// made.
OCRProgressDelegate *RZPDFDocDisplayOCR::progressReceiver()
{
    return m_receiver ? m_receiver : progressSheet();
}

// Made at first use as a child of the view's window, and made again if that window has since
// deleted it.
RZOCRProgressSheet *RZPDFDocDisplayOCR::progressSheet()
{
    if (!m_sheet)
        m_sheet = new RZOCRProgressSheet(m_view.window());
    return m_sheet;
}

// Takes a run's results to the pages, on the main thread. The order matters: the run's flags are
// cleared first, so listeners may start another; then the results are applied; only then are the
// signals and the receiver told. The caller's pointer keeps `state` alive after m_active lets go
// of it.
void RZPDFDocDisplayOCR::runEnded(const std::shared_ptr<ActiveRun> &state, const OCRRecognitionRun::Verdict &verdict)
{
    if (m_active != state)
        return;
    m_active.reset();
    m_running = false;
    const QPointer<RZPDFDocument> owner = m_recognizing;
    m_recognizing = nullptr;
    if (owner)
        owner->setPerformingOCR(false);
    // A receiver without a sheet (the batch window) has nothing to close.
    if (state->receiver->windowForSheet())
        state->receiver->close();

    std::map<int, PageResult> results;
    {
        // The results are swapped out so the lock is held only for a moment and not while pages
        // are edited.
        std::lock_guard lock(state->results->lock);
        results.swap(state->results->byPage);
    }
    bool changed = false;
    // Success needs a page recognised in this run that keeps a good result.
    int recognised = 0;
    {
        // Spans the edits of all pages of this run, and closes before anyone is told of them.
        const RZPDFOCRLayerEdit::Run step(owner.data());
        for (const auto &[index, result] : results) {
            const RZPDFPagePtr target = state->pages[size_t(index - state->first)].lock();
            // The document stayed open during the run, so a page may have been deleted, taken out
            // or moved to another document; its result is dropped.
            if (!target || !owner || target->document() != owner.data() || target->pageIndex() < 0)
                continue;
            // applyResult stands on the left of the ||, or it would be skipped for all pages after
            // the first changed one.
            changed = applyResult(target, result, state->detectFormFields) || changed;
            // Counted apart from `changed`: a page searched for form fields that has none is
            // recognised, though nothing on it changes.
            if (result.outcome == KWPDFOCRView::Replied && target->OCRResult() == 0)
                ++recognised;
        }
    }
    // The run's verdict counts what the workers did; this one counts what reached the document. If
    // three pages were read and one was deleted meanwhile, it is reckoned from 2.
    const OCRRecognitionRun::Verdict kept = OCRRecognitionRun::verdictFor(
        recognised, verdict.failed, state->detectFormFields, verdict.cancelled, verdict.timedOut);
    emit recognitionFinished(changed);
    state->receiver->finishedDocument(owner ? owner->displayName() : QString(), kept.success, kept.messageType,
                                      kept.cancelled, verdict.refusal);
    emit recognitionVerdict(kept.success, kept.messageType, kept.cancelled);
}

// Turns the helper's text runs into lines for the page's layer, with the position, size and
// spacing that make the text lie over the picture.
std::vector<KWPDFOCRLine> RZPDFDocDisplayOCR::linesFromRuns(const QList<OCRTextRun> &runs,
                                                            const OCRTextMeasurer &measurer)
{
    std::vector<KWPDFOCRLine> lines;
    for (const OCRTextRun &run : runs) {
        // Written as a negation so that a size that is not a number is refused along with zero and
        // negative ones.
        if (run.text.isEmpty() || !(run.pointSize > 0))
            continue;
        const QString face = run.faces.isEmpty() ? QStringLiteral("Helvetica") : run.faces.first();
        // The run's rectangle starts at its descent: the baseline lies above.
        const double baseline = run.rect.y() - measurer.descender(face, run.pointSize);
        // The descender is negative, so subtracting it moves up: a rectangle at y 100 with a
        // descender of -2.5 puts the baseline at 102.5.
        KWPDFOCRLine line{run.text, QPointF(run.rect.x(), baseline), run.pointSize, run.kerning, {}};
        for (const OCRTextRun::WordStart &word : run.words)
            line.starts.append({word.index, word.origin});
        if (!KWPDFOCRLayer::isWinAnsi(run.text)) {
            // Its characters are drawn in a font of one advance for all: the
            // kerning makes up the difference to the measured ones.
            line.kerning.resize(run.text.size());
            // One entry for each QChar, added to any kerning the run brought. If the common
            // advance came to 10 at this size, a character measured 6 wide would get -4, which
            // draws the next one where it belongs.
            for (qsizetype i = 0; i < run.text.size(); ++i) {
                // Characters beyond the list of faces are measured in the run's first face.
                const QString own = i < run.faces.size() ? run.faces.at(i) : face;
                const double natural = measurer.size(QString(run.text.at(i)), {own}, {0.0}, run.pointSize).width();
                line.kerning[i] += natural - KWPDFOCRLayer::UnicodeAdvance * run.pointSize;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

QList<OCRFormItem> RZPDFDocDisplayOCR::readingOrder(const QList<OCRFormItem> &items)
{
    // Lines first, top to bottom, then left to right within each: a strict
    // order, whatever the tolerance makes of neighbours.
    QList<OCRFormItem> byHeight = items;
    // y grows upwards here, so the greater y comes first. The stable sort leaves items of equal
    // height in the order they came.
    std::stable_sort(byHeight.begin(), byHeight.end(),
                     [](const OCRFormItem &a, const OCRFormItem &b) { return a.rect.y() > b.rect.y(); });
    QList<OCRFormItem> ordered;
    qsizetype lineStart = 0;
    // Goes one step past the end to close the last line. With an empty list that single step adds
    // an empty line, and the result is empty.
    for (qsizetype i = 0; i <= byHeight.size(); ++i) {
        // Measured from the line's first item, not from the neighbour, so a line cannot drift
        // downwards: of 700, 698 and 696 the first two share a line, and 696, below 697, starts
        // the next.
        if (i < byHeight.size() && byHeight.at(i).rect.y() >= byHeight.at(lineStart).rect.y() - SameLineTolerance)
            continue;
        QList<OCRFormItem> line = byHeight.mid(lineStart, i - lineStart);
        std::stable_sort(line.begin(), line.end(),
                         [](const OCRFormItem &a, const OCRFormItem &b) { return a.rect.x() < b.rect.x(); });
        ordered += line;
        lineStart = i;
    }
    return ordered;
}

// Makes a check box or text field for each detected item, in reading order so that the numbers in
// their names follow it. The rectangles must already be in the page's shown space. The fields are
// only returned; the caller adds them to the page.
RZPDFImprintList RZPDFDocDisplayOCR::fieldsForItems(const RZPDFPagePtr &page, const QList<OCRFormItem> &items)
{
    RZPDFImprintList fields;
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return fields;
    // Leads from the shown page back to the engine's own space, where check boxes are created.
    const QTransform imageToPage = page->engineToPageTransform().inverted();
    // Starts with the names the document already uses; freshName adds the new ones, which are not
    // in the document yet.
    QStringList taken = page->document() ? page->document()->widgetNames() : QStringList();
    const QFont font = RZPDFPage::defaultFont();
    for (const OCRFormItem &item : readingOrder(items)) {
        const QRectF rect = item.rect;
        // An item without width or height is passed over and uses up no name.
        if (!rect.isValid())
            continue;
        RZPDFImprintPtr field;
        if (item.itemType == QLatin1String("checkBox")) {
            // Moves the box up by 1.8 and keeps its size, before the rectangle is mapped to the
            // engine's space.
            const QRectF frame(rect.x(), rect.y() + double(1.8f), rect.width(), rect.height());
            auto box = KWPDFAnnotationWidgetButton::initCheckbox(freshName(QStringLiteral("Checkbox"), &taken),
                                                                 imageToPage.mapRect(frame), QStringLiteral("TRUE"),
                                                                 engine, false);
            if (box)
                box->setFlagPrint(true);
            field = box ? RZPDFPage::wrapperForAnnotation(box, page.get()) : nullptr;
        } else if (item.itemType == QLatin1String("inputLine")) {
            auto text = KWPDFAnnotationWidgetText::imprintWithData({}, QPointF(), engine);
            // Leaves before freshName is called, so a field that could not be made leaves no gap
            // in the numbering.
            if (!text)
                continue;
            text->setFieldName(freshName(QStringLiteral("TextField"), &taken));
            text->setFlagPrint(true);
            text->setFontName(font.family());
            text->setFontSize(font.pointSizeF());
            // A field taller than one and a half lines takes several: with a 12 point font,
            // anything over 18.
            text->setMultiline(rect.height() > 1.5 * font.pointSizeF());
            field = RZPDFPage::wrapperForAnnotation(text, page.get());
            if (field) {
                // Unlike the check box, the text field is created without a place and gets it
                // through its wrapper, so the shown rectangle is used unmapped.
                field->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
                field->normalizeRectangle();
            }
        }
        // An item of any other type has left `field` null and adds nothing.
        if (field)
            fields.push_back(field);
    }
    return fields;
}

// Puts one page's result on the page and tells whether the page changed. False also covers a page
// without a document, a helper that did not reply and a recognition that failed.
bool RZPDFDocDisplayOCR::applyResult(const RZPDFPagePtr &page, const PageResult &result, bool detectFormFields)
{
    RZPDFDocument *document = page ? page->document() : nullptr;
    if (!document || result.outcome != KWPDFOCRView::Replied)
        return false;
    // The page keeps the helper's answer; a failed recognition leaves it as it is.
    page->setOCRResult(result.ocrResult);
    if (result.ocrResult != 0)
        return false;
    if (detectFormFields) {
        QList<OCRFormItem> items = result.formItems;
        // The helper measured on its picture; toShown brings each rectangle to the shown page,
        // which fieldsForItems expects.
        for (OCRFormItem &item : items)
            item.rect = result.toShown.mapRect(item.rect);
        const RZPDFImprintList fields = fieldsForItems(page, items);
        // Finding no fields is not a failure: the page keeps its good answer and merely counts as
        // unchanged.
        if (fields.empty())
            return false;
        RZPDFOCRLayerEdit(*document).addFormFields(page, fields);
        m_view.drawing().setHighlightFormFields(true);
        return true;
    }
    const KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    // The helper's slope turns the picture it read clockwise as shown: the
    // other way round in page space, y up, however it was turned to read.
    const double deskew = preferences && preferences->ocrDeskewAutomatically() ? -result.slope : 0.0;
    const auto measurer = OCRTextMeasurer::helvetica();
    return bool(RZPDFOCRLayerEdit(*document).applyLayer(page, linesFromRuns(result.runs, *measurer), deskew,
                                                         result.toShown));
}

void RZPDFDocDisplayOCR::removeLayersCommand(QAction *sender, bool wholeDocument)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    // A document that forbids changes asks for its owner password, and
    // the command goes on once it is given; refused, nothing changes.
    if (!document->canModify()) {
        // The command starts over once the dialog allows it, testing the right to modify again.
        // The scope is passed along as a value, as the action may be gone by then.
        QPointer<RZPDFDocDisplayOCR> self(this);
        QPointer<QAction> again(sender);
        m_view.permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender),
                                                           [self, again, wholeDocument] {
                                                               if (self)
                                                                   self->removeLayersCommand(again.data(),
                                                                                             wholeDocument);
                                                           });
        return;
    }
    removeLayers(wholeDocument);
}

// Returns how many pages lost a layer. It does not test the right to modify, so a caller must do
// that first, as removeLayersCommand does.
int RZPDFDocDisplayOCR::removeLayers(bool wholeDocument)
{
    RZPDFDocument *document = m_view.document();
    // Refused during a run, whose results are still to be put on these same pages.
    if (!document || m_running)
        return 0;
    RZPDFPageList pages;
    if (wholeDocument)
        pages = document->pages();
    else if (const RZPDFPagePtr page = document->pageAtIndex(currentPageIndex()))
        pages.push_back(page);
    int changed = 0;
    for (const RZPDFPagePtr &page : pages)
        if (RZPDFOCRLayerEdit(*document).removeLayer(page, false))
            ++changed;
    // The layer display is switched off even if no layer was found, and through toggleOCRLayer, so
    // selections and editing end as well.
    if (m_view.drawing().showsOCRLayer())
        toggleOCRLayer();
    // Taking it off a whole document may take a while: say when it is done.
    if (wholeDocument)
        KWPlayOCRCompletedSound();
    return changed;
}
