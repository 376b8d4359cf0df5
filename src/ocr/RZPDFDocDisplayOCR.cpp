#include "ocr/RZPDFDocDisplayOCR.h"

#include "editing/RZPDFDocDisplayMenuValidation.h"
#include "forms/RZFormFieldDetectionScope.h"
#include "foundation/KWLogging.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPageOCRImage.h"
#include "model/edits/RZPDFImprintInsertion.h"
#include "model/edits/RZPDFOCRLayerEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "ocr/KWPDFOCRView.h"
#include "ocr/OCRTextMeasurer.h"
#include "platform/ActionInfo.h"
#include "platform/ConcurrentTaskQueue.h"
#include "platform/DocumentController.h" // Document.h needs it complete
#include "platform/UndoManager.h"
#include "platform/WorkItem.h"
#include "view/RZPDFDocDisplay.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>

namespace {

// The detected items' y values that differ by no more share a line.
constexpr double SameLineTolerance = 3;

int scopeOf(QAction *sender)
{
    return sender ? platform::actionTag(sender) : 0;
}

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

RZPDFDocDisplayOCR &RZPDFDocDisplayOCR::of(RZPDFDocDisplay &view)
{
    if (auto *existing = view.findChild<RZPDFDocDisplayOCR *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new RZPDFDocDisplayOCR(view);
}

void RZPDFDocDisplayOCR::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RZPDFDocDisplay::addCompanionMaker([](RZPDFDocDisplay &view) { return &of(view); });
    RZPDFDocDisplayMenuValidation::neighbours().pageNeedsOCR = [](const RZPDFDocDisplay &view) {
        return of(const_cast<RZPDFDocDisplay &>(view)).pageNeedsOCR();
    };
}

RZPDFDocDisplayOCR::RZPDFDocDisplayOCR(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayOCR"));
    addCommands({
        {QStringLiteral("doOCR:"), {[this](QAction *) { recognizePage(currentPageIndex(), false); }, {}}},
        {QStringLiteral("doCreateFormFields:"),
         {[this](QAction *sender) {
              // Detecting on every page needs the document-wide run.
              if (scopeOf(sender) == RZFormFieldDetectionPage)
                  recognizePage(currentPageIndex(), true);
          },
          [this](platform::ActionState &state) {
              RZPDFDocument *document = m_view.document();
              state.enabled = !m_running && document && document->canModify() && document->pageCount() > 0
                              && state.tag == RZFormFieldDetectionPage;
          }}},
        {QStringLiteral("removeOCRLayerOnly:"), {[this](QAction *) { removeLayers(false); }, {}}},
        {QStringLiteral("removeOCRLayerOnlyInWholeDocument:"), {[this](QAction *) { removeLayers(true); }, {}}},
    });
}

RZPDFDocDisplayOCR::~RZPDFDocDisplayOCR()
{
    // A view closed while its page is out: the document may save again.
    if (m_recognizing)
        m_recognizing->setPerformingOCR(false);
}

int RZPDFDocDisplayOCR::currentPageIndex() const
{
    return int(m_view.startingPageInView());
}

bool RZPDFDocDisplayOCR::pageNeedsOCR() const
{
    RZPDFDocument *document = m_view.document();
    if (m_running || !document || !document->canModify())
        return false;
    // With Ctrl held any page may be recognised again.
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return true;
    const RZPDFPagePtr page = document->pageAtIndex(currentPageIndex());
    return page && page->isOCRCandidateComputed();
}

bool RZPDFDocDisplayOCR::recognizePage(int index, bool detectFormFields)
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = document ? document->pageAtIndex(index) : nullptr;
    if (m_running || !page || !document->canModify())
        return false;
    const QImage bitmap = RZPDFPageOCRImage::image(*page, RZPDFPageOCRImage::preferredOCRBitDepth(*page));
    if (bitmap.isNull())
        return false;
    m_running = true;
    m_recognizing = document;
    document->setPerformingOCR(true);
    auto result = std::make_shared<PageResult>();
    const QString folder = QCoreApplication::applicationDirPath();
    const QRectF frame = page->bounds();
    auto item = platform::WorkItem::create([result, bitmap, detectFormFields, index, folder, frame] {
        KWPDFOCRView link(frame);
        link.setBitmap(bitmap);
        link.setDetectFormFields(detectFormFields);
        link.setPageNumberInDocument(quint32(index));
        KWPDFOCRView::OCRLog(QStringLiteral("--> start page %1").arg(index));
        result->outcome = link.recognizeUsingPluginsPath(folder);
        if (result->outcome == KWPDFOCRView::Replied) {
            result->ocrResult = link.ocrResult();
            result->runs = link.collectStringsAndRects();
            result->formItems = link.collectFormFields();
            result->slope = link.autoDeskewRotation();
        } else if (!link.launchError().isEmpty()) {
            KWPDFOCRView::OCRLog(QStringLiteral("Unable to Launch OCR Process: %1").arg(link.launchError()));
        }
        KWPDFOCRView::OCRLog(QStringLiteral("--> finish page %1: %2").arg(index).arg(result->outcome));
    });
    // The page recognised, wherever it stands once the result is in.
    const std::weak_ptr<RZPDFPage> recognised = page;
    QPointer<RZPDFDocument> owner = document;
    item->notify(this, [this, result, recognised, owner, detectFormFields] {
        m_running = false;
        m_recognizing = nullptr;
        if (owner)
            owner->setPerformingOCR(false);
        const RZPDFPagePtr target = recognised.lock();
        bool changed = false;
        if (target && owner && target->document() == owner.data() && target->pageIndex() >= 0)
            changed = applyResult(target, *result, detectFormFields);
        emit recognitionFinished(changed);
    });
    platform::ConcurrentTaskQueue::shared().enqueue(item);
    // Held until it has run: the queue holds it only weakly.
    connect(this, &RZPDFDocDisplayOCR::recognitionFinished, this, [item]() mutable { item.reset(); },
            Qt::SingleShotConnection);
    return true;
}

std::vector<KWPDFOCRLine> RZPDFDocDisplayOCR::linesFromRuns(const QList<OCRTextRun> &runs,
                                                            const OCRTextMeasurer &measurer)
{
    std::vector<KWPDFOCRLine> lines;
    for (const OCRTextRun &run : runs) {
        if (run.text.isEmpty() || !(run.pointSize > 0))
            continue;
        const QString face = run.faces.isEmpty() ? QStringLiteral("Helvetica") : run.faces.first();
        // The run's rectangle starts at its descent: the baseline lies above.
        const double baseline = run.rect.y() - measurer.descender(face, run.pointSize);
        KWPDFOCRLine line{run.text, QPointF(run.rect.x(), baseline), run.pointSize, run.kerning};
        if (!KWPDFOCRLayer::isWinAnsi(run.text)) {
            // Its characters are drawn in a font of one advance for all: the
            // kerning makes up the difference to the measured ones.
            line.kerning.resize(run.text.size());
            for (qsizetype i = 0; i < run.text.size(); ++i) {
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
    std::stable_sort(byHeight.begin(), byHeight.end(),
                     [](const OCRFormItem &a, const OCRFormItem &b) { return a.rect.y() > b.rect.y(); });
    QList<OCRFormItem> ordered;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= byHeight.size(); ++i) {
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

RZPDFImprintList RZPDFDocDisplayOCR::fieldsForItems(const RZPDFPagePtr &page, const QList<OCRFormItem> &items)
{
    RZPDFImprintList fields;
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return fields;
    const QTransform imageToPage = page->engineToPageTransform().inverted();
    QStringList taken = page->document() ? page->document()->widgetNames() : QStringList();
    const QFont font = RZPDFPage::defaultFont();
    for (const OCRFormItem &item : readingOrder(items)) {
        const QRectF rect = item.rect;
        if (!rect.isValid())
            continue;
        RZPDFImprintPtr field;
        if (item.itemType == QLatin1String("checkBox")) {
            const QRectF frame(rect.x(), rect.y() + double(1.8f), rect.width(), rect.height());
            auto box = KWPDFAnnotationWidgetButton::initCheckbox(freshName(QStringLiteral("Checkbox"), &taken),
                                                                 imageToPage.mapRect(frame), QStringLiteral("TRUE"),
                                                                 engine, false);
            if (box)
                box->setFlagPrint(true);
            field = box ? RZPDFPage::wrapperForAnnotation(box, page.get()) : nullptr;
        } else if (item.itemType == QLatin1String("inputLine")) {
            auto text = KWPDFAnnotationWidgetText::imprintWithData({}, QPointF(), engine);
            if (!text)
                continue;
            text->setFieldName(freshName(QStringLiteral("TextField"), &taken));
            text->setFlagPrint(true);
            text->setFontName(font.family());
            text->setFontSize(font.pointSizeF());
            text->setMultiline(rect.height() > 1.5 * font.pointSizeF());
            field = RZPDFPage::wrapperForAnnotation(text, page.get());
            if (field) {
                field->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
                field->normalizeRectangle();
            }
        }
        if (field)
            fields.push_back(field);
    }
    return fields;
}

bool RZPDFDocDisplayOCR::applyResult(const RZPDFPagePtr &page, const PageResult &result, bool detectFormFields)
{
    RZPDFDocument *document = page ? page->document() : nullptr;
    // A failed recognition leaves the page as it is.
    if (!document || result.outcome != KWPDFOCRView::Replied || result.ocrResult != 0)
        return false;
    platform::UndoManager *undo = document->undoManager();
    if (detectFormFields) {
        const RZPDFImprintList fields = fieldsForItems(page, result.formItems);
        if (fields.empty())
            return false;
        RZPDFImprintInsertion::Record record;
        record.insert = fields;
        record.page = page;
        RZPDFImprintInsertion::addRemoveItems(*document, record);
        if (undo)
            undo->setActionName(RZLocalizedString(QStringLiteral("Create Form Fields")));
        m_view.setHighlightFormFields(true);
        return true;
    }
    const KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    // The helper's slope turns the picture clockwise as shown: the other way
    // round in page space, y up.
    const double deskew = preferences && preferences->ocrDeskewAutomatically() ? -result.slope : 0.0;
    const auto measurer = OCRTextMeasurer::helvetica();
    if (!RZPDFOCRLayerEdit(*document).applyLayer(page, linesFromRuns(result.runs, *measurer), deskew))
        return false;
    if (undo)
        undo->setActionName(RZLocalizedString(QStringLiteral("Recognize Text")));
    return true;
}

int RZPDFDocDisplayOCR::removeLayers(bool wholeDocument)
{
    RZPDFDocument *document = m_view.document();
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
    return changed;
}
