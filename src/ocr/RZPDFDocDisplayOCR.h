#pragma once

#include "kwpdf/KWPDFOCRLayer.h"
#include "model/RZPDFPage.h"
#include "ocr/OCRFormItem.h"
#include "ocr/OCRRecognitionRun.h"
#include "ocr/OCRTextRun.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class OCRProgressDelegate;
namespace ledrin {
class OCRTextMeasurer;
}
class RZOCRProgressSheet;
class RZPDFDocDisplay;
class RZPDFDocument;

namespace platform {
class WorkItem;
class WorkLane;
} // namespace platform

// The text-recognition commands of one document view: recognise the text
// of the current page ("doOCR:") or of every page ("doOCRDocument:"),
// detect form fields ("doCreateFormFields:", tag 2 the current page, any
// other every page), and take recognised text off the
// current page or every page ("removeOCRLayerOnly:",
// "removeOCRLayerOnlyInWholeDocument:"); show or hide the recognised text
// of the current page ("toggleOCRLayer:"). A page is recognised by the
// recognition run (its workers draw each page themselves and drive a
// recognition helper) while the progress sheet shows; the
// results are applied on the main thread as one undoable step, to the page
// that was recognised wherever it stands by then (nothing when it left the
// document). Reached as of(view).
class RZPDFDocDisplayOCR : public QObject, public platform::Responder, public platform::Companion<RZPDFDocDisplayOCR> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayOCR(RZPDFDocDisplay &view);
    // Joins every new document view and the menu rules (once).
    static void install();
    ~RZPDFDocDisplayOCR() override;

    // What a page's recognition brought back.
    using PageResult = ledrin::OCRRecognitionRun::PageResult;

    // Starts recognising the page (text, or form fields); false when a
    // recognition runs already or the page cannot be recognised.
    bool recognizePage(int index, bool detectFormFields) { return recognizePages(index, 1, detectFormFields); }
    // Create Form Fields: a document that forbids changing its pages or
    // annotations asks for the owner password first (and goes on once it is
    // given); while the preference asks for it, an explanation with OK and
    // Cancel comes before the detection, and OK with "do not show again"
    // ticked turns the preference off. The sender's tag is the scope.
    void createFormFields(QAction *sender);
    // Recognises `count` pages from `first` in one run (false when a run is
    // under way or nothing can be recognised); the results are applied as one Undo
    // step when the run ends, to the pages recognised wherever they stand
    // by then.
    bool recognizePages(int first, int count, bool detectFormFields);
    bool isRecognizing() const { return m_running; }
    // Stops the run under way; the pages recognised so far are applied.
    void cancelRecognition();
    // The receiver of progress and of the verdict: the progress sheet over
    // the document window unless another was set (the batch window).
    OCRProgressDelegate *progressReceiver();
    void setProgressReceiver(OCRProgressDelegate *receiver) { m_receiver = receiver; }
    // The sheet, made on first use.
    RZOCRProgressSheet *progressSheet();
    // Asks whether to recognise the whole document or the current page,
    // with the language picker; the languages are stored whatever the
    // answer. Buttons: 1000 document, 1001 page, Cancel.
    void showDocumentOCRDialog();

    // Converts the document with the recognition helper to `converter`
    // ("Converters.Text.DOCX") on the recognition road, under the progress
    // sheet; `completion` runs on the main thread with 1 (the helper
    // answered: `data` holds the converted file when it could be read),
    // 0 (no answer), 2 (interrupted) or 3 (cancelled, never with data).
    // False when a recognition or conversion runs already.
    using ConversionCompletion = std::function<void(int result, const QByteArray &data)>;
    bool convertDocumentUsing(const QString &converter, ConversionCompletion completion);
    bool isConverting() const { return m_converting; }
    // Applies a result to the page (main thread): a page that replied keeps
    // the helper's code (OCRResult), and only a good result changes it.
    // False when nothing changed.
    bool applyResult(const RZPDFPagePtr &page, const PageResult &result, bool detectFormFields);
    // Takes recognised text off the pages; answers how many changed. The
    // recognised text stops showing.
    int removeLayers(bool wholeDocument);
    // The Remove Recognized Text commands: a document that forbids changes
    // asks for its owner password first and removes once it is given.
    void removeLayersCommand(QAction *sender, bool wholeDocument);
    // Shows or hides the current page's recognised text; whatever was
    // selected or being made or edited is let go first.
    void toggleOCRLayer();
    // The current page is a scan worth recognising: the document may be
    // changed, no recognition failed on the page and it shows no text.
    bool isOCRCandidate() const;

    // Lines to draw for the runs: each starts on its run's baseline.
    static std::vector<KWPDFOCRLine> linesFromRuns(const QList<ledrin::OCRTextRun> &runs,
                                                   const ledrin::OCRTextMeasurer &measurer);
    // The form items in reading order: lines top to bottom (items whose y
    // differ by at most 3 points share a line), left to right in a line.
    static QList<ledrin::OCRFormItem> readingOrder(const QList<ledrin::OCRFormItem> &items);
    // The fields made for the items, named "CheckboxN" and "TextFieldN".
    static RZPDFImprintList fieldsForItems(const RZPDFPagePtr &page, const QList<ledrin::OCRFormItem> &items);

signals:
    // After a recognition ended (applied or not).
    void recognitionFinished(bool changed);
    // The run's verdict, after recognitionFinished.
    void recognitionVerdict(bool success, int messageType, bool cancelled);

private:
    int currentPageIndex() const;
    bool pageNeedsOCR() const;
    // Detects form fields on the current page (RZFormFieldDetectionPage) or every page.
    void detectFormFields(int scope);

    struct ActiveRun;
    void runEnded(const std::shared_ptr<ActiveRun> &state, const ledrin::OCRRecognitionRun::Verdict &verdict);

    RZPDFDocDisplay &m_view;
    bool m_running = false;
    std::shared_ptr<ActiveRun> m_active;
    // The conversion's place on the recognition road.
    std::unique_ptr<platform::WorkLane> m_lane;
    bool m_converting = false;
    struct ConversionState;
    std::shared_ptr<ConversionState> m_conversion;
    std::shared_ptr<platform::WorkItem> m_conversionItem;
    OCRProgressDelegate *m_receiver = nullptr;
    QPointer<RZOCRProgressSheet> m_sheet;
    // The document marked as recognising while a page is out.
    QPointer<RZPDFDocument> m_recognizing;
};
