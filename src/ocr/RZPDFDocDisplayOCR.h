#pragma once

#include "kwpdf/KWPDFOCRLayer.h"
#include "model/RZPDFPage.h"
#include "ocr/OCRFormItem.h"
#include "ocr/OCRTextRun.h"
#include "platform/Responder.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <vector>

class OCRTextMeasurer;
class RZPDFDocDisplay;
class RZPDFDocument;

// The text-recognition commands of one document view: recognise the text
// of the current page ("doOCR:"), detect form fields ("doCreateFormFields:",
// tag 2 the current page, 1 every page), and take recognised text off the
// current page or every page ("removeOCRLayerOnly:",
// "removeOCRLayerOnlyInWholeDocument:"). A page is recognised by the
// recognition helper on a worker; its result is applied on the main thread
// as one undoable step, to the page that was recognised wherever it stands
// by then (nothing when it left the document). Reached as of(view).
class RZPDFDocDisplayOCR : public QObject, public platform::Responder {
    Q_OBJECT
public:
    static RZPDFDocDisplayOCR &of(RZPDFDocDisplay &view);
    // Joins every new document view and the menu rules (once).
    static void install();
    ~RZPDFDocDisplayOCR() override;

    // What a page's recognition brought back.
    struct PageResult {
        int outcome = 0;     // 1 replied, 0 nothing, 2 failed
        int ocrResult = 0;   // the helper's code: 0 success
        QList<OCRTextRun> runs;
        QList<OCRFormItem> formItems;
        double slope = 0;    // degrees, as the helper measures it
    };

    // Starts recognising the page (text, or form fields); false when a
    // recognition runs already or the page cannot be recognised.
    bool recognizePage(int index, bool detectFormFields);
    bool isRecognizing() const { return m_running; }
    // Applies a result to the page (main thread); false when nothing changed.
    bool applyResult(const RZPDFPagePtr &page, const PageResult &result, bool detectFormFields);
    // Takes recognised text off the pages; answers how many changed.
    int removeLayers(bool wholeDocument);

    // Lines to draw for the runs: each starts on its run's baseline.
    static std::vector<KWPDFOCRLine> linesFromRuns(const QList<OCRTextRun> &runs, const OCRTextMeasurer &measurer);
    // The form items in reading order: lines top to bottom (items whose y
    // differ by at most 3 points share a line), left to right in a line.
    static QList<OCRFormItem> readingOrder(const QList<OCRFormItem> &items);
    // The fields made for the items, named "CheckboxN" and "TextFieldN".
    static RZPDFImprintList fieldsForItems(const RZPDFPagePtr &page, const QList<OCRFormItem> &items);

signals:
    // After a recognition ended (applied or not).
    void recognitionFinished(bool changed);

private:
    explicit RZPDFDocDisplayOCR(RZPDFDocDisplay &view);
    int currentPageIndex() const;
    bool pageNeedsOCR() const;

    RZPDFDocDisplay &m_view;
    bool m_running = false;
    // The document marked as recognising while a page is out.
    QPointer<RZPDFDocument> m_recognizing;
};
