#include "model/RZPDFPage.h"

#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWBulkBlock.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFProxyImageImprint.h"
#include "kwpdf/KWPDFImage.h"
#include "model/RZPDFDrawing.h"
#include "model/RZPDFPageOCRImage.h"
#include "graphics/RZImageRep.h"
#include "platform/Document.h"

#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

RZPDFPage::ChangeListener s_changeListener = nullptr;

int normalizedRotation(int degrees)
{
    return ((degrees % 360) + 360) % 360;
}

bool isQuarterTurn(int degrees)
{
    const int r = normalizedRotation(degrees);
    return r == 90 || r == 270;
}

// A page's bounds: its cropped box's size, turned with the page.
QRectF turnedBounds(const QSizeF &size, int rotation)
{
    return QRectF(QPointF(0, 0), isQuarterTurn(rotation) ? size.transposed() : size);
}

bool sameTransform(const QTransform &a, const QTransform &b)
{
    const double values[][2] = {{a.m11(), b.m11()}, {a.m12(), b.m12()}, {a.m21(), b.m21()},
                                {a.m22(), b.m22()}, {a.dx(), b.dx()},   {a.dy(), b.dy()}};
    return std::all_of(std::begin(values), std::end(values),
                       [](const double(&v)[2]) { return std::abs(v[0] - v[1]) < 0.01; });
}

// An annotation stays where it is in the file; the points kept with it
// take the place the turned page shows it at.
void turnStoredPoints(RZPDFImprint &imprint, const QTransform &turn)
{
    float angle = 0;
    imprint.boundsWithRotation(&angle);
    std::vector<QPointF> points = imprint.controlPoints();
    for (QPointF &p : points)
        p = turn.map(p);
    // An upright rectangle stays one: the annotation turns its look itself.
    if (points.size() == 4 && angle == 0) {
        const QRectF r = QPolygonF(QList<QPointF>(points.begin(), points.end())).boundingRect();
        points = {r.topLeft(), QPointF(r.left(), r.bottom()), r.bottomRight(), QPointF(r.right(), r.top())};
    }
    imprint.setControlPointsNoSideEffects(points);
    imprint.pushControlPointsToPDFDictionary();
}

} // namespace

// --- Factories ----------------------------------------------------------------------------------

RZPDFPagePtr RZPDFPage::pageWith(const EnginePage &page, RZPDFDocument *document)
{
    if (!page)
        return nullptr;
    return std::make_shared<RZPDFPage>(page, document);
}

RZPDFPage::EnginePage RZPDFPage::blankLowLevelPageWithRect(const QRectF &rect, RZPDFDocument *document)
{
    const QRectF box = rect.normalized();
    if (box.isEmpty() || !std::isfinite(box.width()) || !std::isfinite(box.height()))
        return nullptr;
    std::shared_ptr<KWPDFDocument> engine = KWPDFDocument::emptyDocument();
    if (!engine)
        return nullptr;
    EnginePage page = engine->insertBlankPage(0, box.size());
    if (!page)
        return nullptr;
    if (box.topLeft() != QPointF(0, 0))
        page->setMediaBox(box);
    if (document)
        document->keepExtraDocument(engine);
    return page;
}

RZPDFPagePtr RZPDFPage::blankPageWithRect(const QRectF &rect, RZPDFDocument *document)
{
    return pageWith(blankLowLevelPageWithRect(rect, document), document);
}

QRectF RZPDFPage::imageRectOnPage(const QSizeF &imageSize, const QRectF &pageRect)
{
    const float sx = float(pageRect.width() / imageSize.width());
    const float sy = float(pageRect.height() / imageSize.height());
    const float s = (sx < 1 || sy < 1) ? std::min(sx, sy) : 1.0f;
    const QSizeF size(imageSize.width() * s, imageSize.height() * s);
    return QRectF(QPointF((pageRect.width() - size.width()) / 2, (pageRect.height() - size.height()) / 2), size);
}

namespace {

RZPDFPagePtr pageFromPDF(const QByteArray &pdf, RZPDFDocument *document)
{
    std::shared_ptr<KWPDFDocument> engine = KWPDFDocument::initWithData(pdf);
    if (!engine || engine->pageCount() < 1)
        return nullptr;
    if (document)
        document->keepExtraDocument(engine);
    return RZPDFPage::pageWith(engine->pageAtIndex(0), document);
}

} // namespace

RZPDFPagePtr RZPDFPage::pageWithImageRep(const QImage &image, RZPDFDocument *document)
{
    if (image.isNull())
        return nullptr;
    const QRectF frame(QPointF(0, 0), RZPDFDrawing::imageSizeInPoints(image));
    return pageFromPDF(RZPDFDrawing::onePagePDF(frame, [&](QPainter &painter) {
                           RZPDFDrawing::drawImage(painter, frame, image, frame);
                       }),
                       document);
}

RZPDFPagePtr RZPDFPage::pageWithImageRepDocumentPageRect(const QImage &image, RZPDFDocument *document,
                                                         const QRectF &pageRect)
{
    if (image.isNull() || pageRect.isEmpty())
        return nullptr;
    const QRectF frame(QPointF(0, 0), pageRect.size());
    const QRectF drawn = imageRectOnPage(RZPDFDrawing::imageSizeInPoints(image), pageRect);
    return pageFromPDF(RZPDFDrawing::onePagePDF(frame, [&](QPainter &painter) {
                           RZPDFDrawing::drawImage(painter, frame, image, drawn);
                       }),
                       document);
}

QFont RZPDFPage::defaultFont()
{
    return KWPreferencesManager::sharedManager()->defaultFont();
}

// --- Life ------------------------------------------------------------------------------------------

namespace {
std::atomic<quint64> enginePagesCounter{1};
} // namespace

quint64 RZPDFPage::enginePagesEpoch()
{
    return enginePagesCounter.load();
}

RZPDFPage::RZPDFPage(const EnginePage &page, RZPDFDocument *document)
    : m_pdfPage(page), m_document(document), m_serialNumber(enginePagesCounter.fetch_add(1))
{
}

RZPDFPageList RZPDFPage::pagesOver(const KWPDFDocument &engine, RZPDFDocument *document)
{
    RZPDFPageList pages;
    const size_t count = size_t(std::max(engine.pageCount(), 0));
    pages.reserve(count);
    const kwpdf::BulkBlock block(count, kwpdf::BulkBlock::bytesFor<RZPDFPage>());
    const auto allocator = block.allocator<RZPDFPage>();
    engine.visitPages([&](const EnginePage &page) {
        if (page)
            pages.push_back(std::allocate_shared<RZPDFPage>(allocator, page, document));
    });
    return pages;
}

RZPDFPage::~RZPDFPage()
{
    tellChange(Change::Released, nullptr);
}

RZPDFPagePtr RZPDFPage::copy() const
{
    const EnginePage engine = pdfPage();
    if (!engine)
        return nullptr;
    RZPDFPagePtr page = pageWith(engine->copy(), document());
    if (page) {
        page->m_appliedRotation = m_appliedRotation;
        page->m_OCRResult = m_OCRResult;
    }
    return page;
}

void RZPDFPage::replaceWithBlank(RZPDFDocument *document)
{
    const QRectF rect = document ? document->defaultPageSizeForCreation() : QRectF();
    if (EnginePage blank = blankLowLevelPageWithRect(rect, document))
        setPdfPage(blank);
}

void RZPDFPage::resetFromKWPDFpage(const EnginePage &page)
{
    tellChange(Change::EnginePage, nullptr);
    setPdfPage(page);
}

RZPDFPage::EnginePage RZPDFPage::pdfPage() const
{
    return m_pdfPage;
}

void RZPDFPage::setPdfPage(const EnginePage &page)
{
    m_pdfPage = page;
    ++enginePagesCounter;
}

int RZPDFPage::pageIndex() const
{
    RZPDFDocument *doc = document();
    return doc ? doc->indexOfPage(this) : -1;
}

// --- Object list ---------------------------------------------------------------------------------------

bool RZPDFPage::listComplete() const
{
    return m_processedContentImprints && m_processedAnnotationImprints && m_processedEmbeddedImages;
}

void RZPDFPage::ensureListExists(size_t capacity)
{
    if (!m_hasImprintList) {
        m_hasImprintList = true;
        m_imprints.reserve(std::max<size_t>(capacity, 1));
    }
}

bool RZPDFPage::buildList(bool withImages)
{
    if (m_processedContentImprints && m_processedAnnotationImprints && (!withImages || m_processedEmbeddedImages))
        return true;
    if (m_building)
        return false;
    m_building = true;
    m_duringInitialization = true;
    if (!m_processedContentImprints)
        processContentImprints();
    if (!m_processedAnnotationImprints)
        processAnnotationImprints();
    if (withImages)
        addEmbeddedImageProxies();
    m_duringInitialization = false;
    m_building = false;
    return true;
}

RZPDFImprintList RZPDFPage::imprints()
{
    buildList(true);
    return m_imprints;
}

RZPDFImprintList RZPDFPage::contentImprints()
{
    if (!m_processedContentImprints && !m_building) {
        m_building = true;
        processContentImprints();
        m_building = false;
    }
    return m_imprints;
}

void RZPDFPage::processContentImprints()
{
    const EnginePage engine = pdfPage();
    const auto objects = engine ? engine->contentImprints() : decltype(engine->contentImprints())();
    ensureListExists(objects.size());
    // An object placed before the page was turned (by another program)
    // comes from the engine turned by exactly the page's rotation: it is
    // read as it was placed, then turned with the page as Rotate does.
    const QPointF origin = croppedMediaBox().topLeft();
    const QTransform fromEngine = engineToPageTransform() * QTransform::fromTranslate(origin.x(), origin.y());
    const QTransform turn = QTransform::fromTranslate(origin.x(), origin.y()) * fromEngine
        * QTransform::fromTranslate(-origin.x(), -origin.y());
    const bool turned = engine && !fromEngine.isIdentity();
    for (const auto &object : objects) {
        const bool placedBeforeTurn = turned && sameTransform(object->matrix(), fromEngine);
        if (placedBeforeTurn)
            object->setMatrix(QTransform());
        if (RZPDFImprintPtr imprint = RZPDFImprint::imprintWith(object, this)) {
            m_imprints.push_back(imprint);
            if (placedBeforeTurn)
                imprint->transform(turn);
        }
    }
    m_processedContentImprints = true;
}

RZPDFImprintPtr RZPDFPage::wrapperForAnnotation(const std::shared_ptr<KWPDFAnnotation> &annotation,
                                                RZPDFPage *page)
{
    return RZPDFImprint::imprintForAnnotation(annotation, page);
}

void RZPDFPage::processAnnotationImprints()
{
    const EnginePage engine = pdfPage();
    const auto annotations = engine ? engine->annotationImprints() : decltype(engine->annotationImprints())();
    ensureListExists(annotations.size());
    std::vector<std::shared_ptr<RZPDFAnnotationPopup>> popups;
    std::vector<std::shared_ptr<RZPDFAnnotation>> parents;
    // The points kept with an annotation are where the page showed it when
    // it was saved; a page turned since (by another program) shows it
    // elsewhere: the points that fit it upright turn with the page.
    const QPointF origin = croppedMediaBox().topLeft();
    const QTransform toPage = engineToPageTransform();
    const QTransform turn = QTransform::fromTranslate(origin.x(), origin.y()) * toPage;
    const bool turned = engine && !(toPage * QTransform::fromTranslate(origin.x(), origin.y())).isIdentity();
    for (const auto &annotation : annotations) {
        RZPDFImprintPtr wrapper = wrapperForAnnotation(annotation, this);
        if (!wrapper)
            continue;
        if (turned && annotation->dictionary().contains(RZPDFImprint::ControlPointsKey)) {
            // Compared by the corner nearest the origin: a note's icon is
            // smaller than its rectangle and shares that corner.
            const QRectF placed(annotation->location(), annotation->size());
            const QPointF kept = wrapper->drawnBounds().topLeft();
            const QPointF shown = toPage.mapRect(placed).topLeft();
            const QPointF upright = placed.topLeft() - origin;
            if (QLineF(kept, upright).length() < 1 && QLineF(kept, shown).length() >= 1)
                turnStoredPoints(*wrapper, turn);
        }
        m_imprints.push_back(wrapper);
        if (auto popup = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(wrapper))
            popups.push_back(popup);
        else if (auto parent = std::dynamic_pointer_cast<RZPDFAnnotation>(wrapper))
            parents.push_back(parent);
    }
    // Each popup finds its parent in a table of the parents by the popup
    // they name (the first one naming it), and the popups notes show
    // themselves go in one pass: a search of every parent for each popup,
    // and the list closed up behind each popup taken out, cost a page of
    // thousands of notes their count squared.
    std::unordered_map<const KWPDFAnnotation *, std::shared_ptr<RZPDFAnnotation>> parentOfPopup;
    for (const auto &parent : parents)
        if (const auto own = parent->pdfAnnotation())
            if (const auto named = own->popup())
                parentOfPopup.emplace(named.get(), parent);
    std::unordered_set<const RZPDFImprint *> shownByNote;
    for (const auto &popup : popups) {
        const auto engineParent = parentOfPopup.find(popup->pdfAnnotation().get());
        if (!popup->pdfAnnotation() || engineParent == parentOfPopup.end())
            continue;
        const auto parentAnnotation = engineParent->second->pdfAnnotation();
        if (parentAnnotation->annotationType() == KWPDFAnnotation::Text
            && !parentAnnotation->contents().isEmpty()) {
            // The sticky note shows its text itself.
            shownByNote.insert(popup.get());
        } else {
            popup->setParent(engineParent->second);
            popup->updateNoteRect();
        }
    }
    if (!shownByNote.empty())
        m_imprints.erase(std::remove_if(m_imprints.begin(), m_imprints.end(),
                                        [&](const RZPDFImprintPtr &imprint) { return shownByNote.count(imprint.get()) > 0; }),
                         m_imprints.end());
    m_processedAnnotationImprints = true;
}

bool RZPDFPage::hasProcessedImprints() const
{
    return m_processedContentImprints || m_processedAnnotationImprints || m_processedEmbeddedImages;
}

bool RZPDFPage::hasImprints() const
{
    if (listComplete())
        return !m_imprints.empty();
    const EnginePage engine = pdfPage();
    return engine && engine->hasImprints();
}

RZPDFImprintList RZPDFPage::imprintsForSaving() const
{
    return m_imprints;
}

RZPDFImprintList RZPDFPage::annotations()
{
    // Image proxies are never annotations, and finding them reads the whole
    // page content: they are left for whoever needs the whole list.
    buildList(false);
    RZPDFImprintList result;
    // Free text is a text object over an annotation.
    for (const RZPDFImprintPtr &imprint : imprintsForSaving())
        if (dynamic_cast<RZPDFAnnotation *>(imprint.get()) || imprint->kind() == RZPDFImprint::Kind::AnnotationFreeText)
            result.push_back(imprint);
    return result;
}

RZPDFImprintList RZPDFPage::widgets()
{
    RZPDFImprintList result;
    for (const RZPDFImprintPtr &imprint : imprints())
        if (std::dynamic_pointer_cast<KWPDFAnnotationWidget>(imprint->pdfImprint()))
            result.push_back(imprint);
    return result;
}

void RZPDFPage::processEmbeddedImages()
{
    if (m_building)
        return;
    m_building = true;
    addEmbeddedImageProxies();
    m_building = false;
}

bool RZPDFPage::holdsImages()
{
    // The proxies, once made, answer exactly (blanked-out images are left out).
    const bool proxiesMade = m_processedEmbeddedImages;
    buildList(false);
    const bool imageObject = std::any_of(m_imprints.begin(), m_imprints.end(), [](const RZPDFImprintPtr &imprint) {
        return imprint->kind() == RZPDFImprint::Kind::Image || imprint->kind() == RZPDFImprint::Kind::ProxyImage;
    });
    if (imageObject || proxiesMade)
        return imageObject;
    const EnginePage engine = pdfPage();
    return engine && engine->drawsImages();
}

void RZPDFPage::addEmbeddedImageProxies()
{
    if (m_processedEmbeddedImages)
        return;
    // Proxies stand for the images the page content draws; they are made
    // once, and go to the bottom of the list in the engine's image order.
    ensureListExists(1);
    m_processedEmbeddedImages = true;
    RZPDFImprintList proxies;
    // A page that draws no image (most text pages) is told by its streams'
    // operators alone, without building its content.
    if (const EnginePage engine = pdfPage(); engine && engine->drawsImages())
        for (const auto &image : engine->images())
            if (!image->hasBeenBlankedOut())
                proxies.push_back(RZPDFProxyImageImprint::imprintWithPDFImage(image, this));
    m_imprints.insert(m_imprints.begin(), proxies.begin(), proxies.end());
}

int RZPDFPage::indexOfImprint(const RZPDFImprint *imprint) const
{
    for (size_t i = 0; i < m_imprints.size(); ++i)
        if (m_imprints[i].get() == imprint)
            return int(i);
    return -1;
}

std::vector<QPointer<RZPDFDocument>> RZPDFPage::extraDocuments() const
{
    return m_extraDocuments;
}

void RZPDFPage::keepDocumentOf(const RZPDFImprintPtr &imprint)
{
    const RZPDFPagePtr from = imprint->page();
    RZPDFDocument *source = from ? from->document() : nullptr;
    if (!source || source == document())
        return;
    for (const QPointer<RZPDFDocument> &kept : m_extraDocuments)
        if (kept == source)
            return;
    m_extraDocuments.push_back(source);
}

bool RZPDFPage::insertImprint(const RZPDFImprintPtr &imprint, int index)
{
    if (!imprint)
        return false;
    // Complete the list first, so indices mean the same on both sides.
    const RZPDFImprintList current = imprints();
    if (index < 0 || index > int(current.size())
        || std::find(current.begin(), current.end(), imprint) != current.end())
        return false;

    if (imprint->answersFieldName()) {
        RZPDFDocument *doc = document();
        const QStringList names = doc ? doc->widgetNames() : QStringList();
        QString name = imprint->fieldName();
        if (names.contains(name)) {
            const QString base = baseName(name);
            for (int n = 1;; ++n) {
                const QString candidate = QStringLiteral("%1%2").arg(base).arg(n);
                if (!names.contains(candidate)) {
                    name = candidate;
                    break;
                }
            }
        }
        imprint->setFieldName(name);
    }

    const EnginePage engine = pdfPage();
    if (imprint->pdfImprint()
        && (!engine || !engine->insertImprint(imprint->pdfImprint(), engineIndexFor(current, index))))
        return false;
    m_imprints.insert(m_imprints.begin() + index, imprint);
    keepDocumentOf(imprint);
    imprint->setPage(this);
    imprint->postAddTo(this);
    const QRectF rect = imprint->paintedBounds();
    pageChangedRectPrevRect(imprint, rect, rect);
    return true;
}

int RZPDFPage::engineIndexFor(const RZPDFImprintList &list, int index) const
{
    // Proxies exist only in this list, and the engine also holds objects
    // that have no wrapper (annotations not shown, the popups of notes),
    // which stay with the object below them.
    const EnginePage engine = pdfPage();
    if (!engine)
        return 0;
    const auto engineList = engine->imprints();
    for (size_t i = size_t(std::max(0, index)); i < list.size(); ++i) {
        const auto above = list[i]->pdfImprint();
        const auto at = above ? std::find(engineList.begin(), engineList.end(), above) : engineList.end();
        if (at != engineList.end())
            return int(at - engineList.begin());
    }
    return int(engineList.size());
}

bool RZPDFPage::moveImprint(const RZPDFImprintPtr &imprint, int index)
{
    RZPDFImprintList others = imprints();
    const auto at = std::find(others.begin(), others.end(), imprint);
    if (!imprint || at == others.end() || index < 0 || index >= int(others.size()))
        return false;
    if (int(at - others.begin()) == index)
        return true;
    others.erase(at);
    const EnginePage engine = pdfPage();
    if (const auto object = imprint->pdfImprint(); object && engine) {
        const auto engineList = engine->imprints();
        if (std::find(engineList.begin(), engineList.end(), object) != engineList.end()) {
            if (!engine->removeImprint(object))
                return false;
            if (!engine->insertImprint(object, engineIndexFor(others, index))) {
                // Back on top rather than lost from the engine page.
                engine->insertImprint(object, int(engine->imprints().size()));
                return false;
            }
        }
    }
    m_imprints.erase(std::remove(m_imprints.begin(), m_imprints.end(), imprint), m_imprints.end());
    m_imprints.insert(m_imprints.begin() + std::min<size_t>(size_t(index), m_imprints.size()), imprint);
    const QRectF rect = imprint->paintedBounds();
    pageChangedRectPrevRect(imprint, rect, rect);
    return true;
}

bool RZPDFPage::setImprintOrder(const RZPDFImprintList &order)
{
    const RZPDFImprintList current = imprints();
    if (order.size() != current.size()
        || !std::is_permutation(order.begin(), order.end(), current.begin(), current.end()))
        return false;
    for (size_t i = 0; i < order.size(); ++i)
        if (!moveImprint(order[i], int(i)))
            return false;
    return true;
}

bool RZPDFPage::removeImprint(const RZPDFImprintPtr &imprint)
{
    // Membership first: the hook of a proxy blanks its image in the page
    // content, which must not happen for an object that is not here.
    const int index = imprint ? indexOfImprint(imprint.get()) : -1;
    if (index < 0)
        return false;
    imprint->preRemoveFrom(this);
    const EnginePage engine = pdfPage();
    if (imprint->pdfImprint() && engine && !engine->removeImprint(imprint->pdfImprint()))
        return false;
    // Where it painted, while it still knows its page.
    const QRectF rect = imprint->paintedBounds();
    m_imprints.erase(std::remove(m_imprints.begin(), m_imprints.end(), imprint), m_imprints.end());
    imprint->setPageWithoutRedraw(nullptr);
    pageChangedRectPrevRect(imprint, rect, rect);
    return true;
}

bool RZPDFPage::removeImprintAtIndex(int index)
{
    if (index < 0 || index >= int(m_imprints.size()))
        return false;
    const RZPDFImprintPtr imprint = m_imprints[size_t(index)];
    return removeImprint(imprint);
}

void RZPDFPage::removeAllImprints()
{
    const RZPDFImprintList list = imprints();
    for (size_t i = list.size(); i > 0; --i)
        removeImprint(list[i - 1]);
}

void RZPDFPage::addImprintsFromArray(const RZPDFImprintList &list)
{
    for (const RZPDFImprintPtr &imprint : list)
        insertImprint(imprint, int(imprints().size()));
}

QString RZPDFPage::baseName(const QString &name)
{
    QString base = name;
    while (base.size() > 1 && base.back().isDigit() && base.back().unicode() < 128)
        base.chop(1);
    return base;
}

// --- Change reports ---------------------------------------------------------------------------------------

void RZPDFPage::pageChanged()
{
    if (m_duringInitialization)
        return;
    tellChange(Change::Objects, nullptr);
    if (RZPDFDocument *doc = document())
        doc->pageChanged(shared_from_this(), nullptr, nullptr, nullptr, false);
}

void RZPDFPage::pageChangedRectPrevRect(const RZPDFImprintPtr &imprint, const QRectF &rect, const QRectF &prevRect)
{
    pageChangedRectPrevRectEndEditing(imprint, rect, prevRect, false);
}

void RZPDFPage::pageChangedRectPrevRectEndEditing(const RZPDFImprintPtr &imprint, const QRectF &rect,
                                                  const QRectF &prevRect, bool endEditing)
{
    if (m_duringInitialization)
        return;
    tellChange(Change::Objects, imprint);
    if (RZPDFDocument *doc = document())
        doc->pageChanged(shared_from_this(), imprint, &rect, &prevRect, endEditing);
}

void RZPDFPage::releaseCachedImprint(const RZPDFImprintPtr &imprint)
{
    if (imprint)
        tellChange(Change::Objects, imprint);
}

// --- Pictures of the page ----------------------------------------------------------------------------------

void RZPDFPage::setChangeListener(ChangeListener listener)
{
    s_changeListener = listener;
}

void RZPDFPage::tellChange(Change change, const RZPDFImprintPtr &imprint)
{
    if (s_changeListener)
        s_changeListener(*this, change, imprint);
}

// --- Geometry --------------------------------------------------------------------------------------------------

QRectF RZPDFPage::croppedMediaBox() const
{
    const EnginePage engine = pdfPage();
    return engine ? engine->croppedMediaBox() : QRectF();
}

QRectF RZPDFPage::boundsWithoutRotation() const
{
    const EnginePage engine = pdfPage();
    if (!engine)
        return {};
    return QRectF(QPointF(0, 0), engine->croppedMediaBox().size());
}

QRectF RZPDFPage::bounds() const
{
    const EnginePage engine = pdfPage();
    if (!engine)
        return {};
    int rotation = 0;
    const QSizeF size = engine->croppedMediaBox(&rotation).size();
    return turnedBounds(size, rotation);
}

std::vector<QRectF> RZPDFPage::boundsOfPages(const std::vector<const RZPDFPage *> &pages)
{
    std::vector<QRectF> bounds(pages.size());
    // Read a piece at a time: a long document's whole list of boxes beside
    // the result was fresh memory at every reading, faulted in 4 KB at a
    // time (about 200 faults at 20,000 pages, on the window's thread).
    constexpr size_t piece = 512;
    std::vector<const KWPDFPage *> engines;
    engines.reserve(std::min(piece, pages.size()));
    for (size_t from = 0; from < pages.size(); from += piece) {
        const size_t to = std::min(pages.size(), from + piece);
        engines.clear();
        for (size_t i = from; i < to; ++i)
            engines.push_back(pages[i] ? pages[i]->m_pdfPage.get() : nullptr);
        const std::vector<KWPDFPage::CroppedBox> boxes = KWPDFPage::croppedMediaBoxes(engines);
        for (size_t i = from; i < to; ++i)
            if (engines[i - from])
                bounds[i] = turnedBounds(boxes[i - from].box.size(), boxes[i - from].rotation);
    }
    return bounds;
}

QTransform RZPDFPage::engineToPageTransform() const
{
    const EnginePage engine = pdfPage();
    if (!engine)
        return {};
    // The engine's display transform is y down from the shown page's top.
    return engine->pageToDisplayTransform() * QTransform(1, 0, 0, -1, 0, bounds().height());
}

QPointF RZPDFPage::pageOriginOffset() const
{
    const EnginePage engine = pdfPage();
    if (!engine)
        return {};
    if (engine->objectFromAncestorsForKey("CropBox").isValid())
        return engine->cropBox().topLeft();
    return engine->croppedMediaBox().topLeft();
}

QPointF RZPDFPage::quadPointsOriginOffset() const
{
    const EnginePage engine = pdfPage();
    if (!engine)
        return {};
    QPointF origin = engine->croppedMediaBox().topLeft();
    if (engine->objectFromAncestorsForKey("CropBox").isValid()) {
        const QRectF crop = engine->cropBox().normalized();
        if (engine->mediaBox().normalized().contains(crop))
            origin = crop.topLeft();
    }
    if (isQuarterTurn(engine->rotationAngle()))
        origin = QPointF(origin.y(), origin.x());
    return origin;
}

// --- Rotation -----------------------------------------------------------------------------------------------------

int RZPDFPage::rotationAngle() const
{
    const EnginePage engine = pdfPage();
    return engine ? engine->rotationAngle() : 0;
}

void RZPDFPage::setRotationAngle(int degrees)
{
    // The rotation as shown: the engine keeps none for the turns applied to
    // the content.
    const int current = normalizedRotation(rotationAngle() + m_appliedRotation);
    if ((degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) || degrees == current)
        return;
    rotatePage(current - degrees);
    if (RZPDFDocument *doc = document())
        doc->updateChangeCount(platform::Document::ChangeDone);
}

void RZPDFPage::refreshAnnotationPlacement()
{
    // Annotations placed from their rectangle are read relative to the
    // page's rotation (a half turn mirrors them); those with stored points
    // keep them. Re-read as opening the saved file would: a line by its end
    // points, not by its rectangle.
    for (const RZPDFImprintPtr &imprint : imprints()) {
        if (const auto line = std::dynamic_pointer_cast<RZPDFAnnotationLine>(imprint))
            line->rereadEndPoints();
        else if (std::dynamic_pointer_cast<KWPDFAnnotation>(imprint->pdfImprint()))
            imprint->rereadBaseControlPoints();
    }
}

void RZPDFPage::rotatePage(int degrees)
{
    const EnginePage engine = pdfPage();
    if (!engine)
        return;
    const QRectF oldBounds = bounds();
    const QTransform oldToPage = engineToPageTransform();
    tellChange(Change::Content, nullptr);

    int rotation = engine->rotationAngle() - degrees;
    if (rotation >= 361)
        rotation -= 360;
    else if (rotation < 0)
        rotation += 360;
    engine->setRotationAngle(rotation);

    // Every object turns with the page. The engine folds a quarter-turn
    // rotation into the content of a page without annotations, and the
    // objects turn with the content. Where the page keeps its /Rotate (it
    // holds annotations, or the rotation went back to none), every reader
    // turns the content and the annotations alike, and the engine places
    // the application's objects through the rotation: here they only take
    // the places the turned page shows them at.
    const bool folds = normalizedRotation(rotation) != 0 && engine->annotationImprints().empty();
    if (!folds) {
        const QTransform turn = oldToPage.inverted() * engineToPageTransform();
        for (const RZPDFImprintPtr &imprint : imprints()) {
            if (imprint->kind() == RZPDFImprint::Kind::ProxyImage)
                continue;
            if (!std::dynamic_pointer_cast<KWPDFAnnotation>(imprint->pdfImprint()))
                imprint->transform(turn);
            else if (imprint->pdfImprint()->dictionary().contains(RZPDFImprint::ControlPointsKey))
                turnStoredPoints(*imprint, turn);
        }
        refreshAnnotationPlacement();
        pageChangedRectPrevRect(nullptr, bounds(), oldBounds);
        return;
    }

    const QPointF oldCentre = oldBounds.center();
    const QPointF newCentre = bounds().center();
    // Turn about the old centre, then move that centre onto the new one.
    const QTransform turn = QTransform::fromTranslate(-oldCentre.x(), -oldCentre.y())
        * QTransform().rotate(degrees) * QTransform::fromTranslate(newCentre.x(), newCentre.y());

    processEmbeddedImages();
    for (const RZPDFImprintPtr &imprint : imprints()) {
        if (imprint->kind() == RZPDFImprint::Kind::ProxyImage) {
            imprint->transformImageDataWithATransform(turn);
        } else {
            imprint->transform(turn);
            imprint->resized();
        }
    }

    if (engine->removePageRotation()) {
        // Applied to the content, the turn still counts as the page's
        // rotation as shown (clockwise).
        m_appliedRotation = normalizedRotation(m_appliedRotation + rotation);
        if (const auto owner = engine->document())
            owner->updateDocData();
    }
    pageChangedRectPrevRect(nullptr, bounds(), oldBounds);
}

// --- Notes -----------------------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<RZPDFAnnotationText>> RZPDFPage::orderedNotes()
{
    if (m_hasOrderedNotes)
        return m_orderedNotes;
    RZPDFImprintList list = imprintsForSaving();
    std::stable_sort(list.begin(), list.end(), [](const RZPDFImprintPtr &a, const RZPDFImprintPtr &b) {
        return RZPDFImprint::locationCompare(*a, *b) < 0;
    });
    std::vector<std::shared_ptr<RZPDFAnnotationText>> notes;
    for (const RZPDFImprintPtr &imprint : list)
        if (auto note = std::dynamic_pointer_cast<RZPDFAnnotationText>(imprint))
            notes.push_back(note);
    setOrderedNotes(std::move(notes));
    return m_orderedNotes;
}

void RZPDFPage::setOrderedNotes(std::vector<std::shared_ptr<RZPDFAnnotationText>> notes)
{
    m_orderedNotes = std::move(notes);
    m_hasOrderedNotes = true;
}

void RZPDFPage::resetOrderedNotes()
{
    m_orderedNotes.clear();
    m_hasOrderedNotes = false;
}

int RZPDFPage::noteNumber(const RZPDFImprint *imprint)
{
    const auto notes = orderedNotes();
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i].get() == imprint)
            return int(i) + 1;
    return 0;
}

std::unique_ptr<QTextDocument> RZPDFPage::generateNotesTable()
{
    const auto notes = orderedNotes();
    auto document = std::make_unique<QTextDocument>();
    if (notes.empty())
        return document;
    QTextCursor cursor(document.get());
    QTextTableFormat format;
    format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 10),
                                      QTextLength(QTextLength::PercentageLength, 90)});
    format.setBorder(0);
    QTextTable *table = cursor.insertTable(int(notes.size()), 2, format);
    for (size_t i = 0; i < notes.size(); ++i) {
        const int row = int(i);
        QTextTableCell number = table->cellAt(row, 0);
        QTextCursor numberCursor = number.firstCursorPosition();
        QTextBlockFormat numberFormat;
        numberFormat.setAlignment(Qt::AlignRight);
        numberFormat.setRightMargin(10);
        numberCursor.setBlockFormat(numberFormat);
        numberCursor.insertText(QString::number(row + 1));
        QTextCursor textCursor = table->cellAt(row, 1).firstCursorPosition();
        QTextBlockFormat textFormat;
        textFormat.setAlignment(Qt::AlignLeft);
        textCursor.setBlockFormat(textFormat);
        textCursor.insertText(notes[i]->contents());
    }
    return document;
}

// --- Other ----------------------------------------------------------------------------------------------------------

QString RZPDFPage::description() const
{
    const QRectF b = bounds();
    QString text = QString::asprintf("[RZPDFPage]#%d (%p)[document %p [pdfPage %p] bounds %.1f %.1f %.1f %.1f",
                                     pageIndex(), static_cast<const void *>(this),
                                     static_cast<const void *>(document()),
                                     static_cast<const void *>(pdfPage().get()), b.x(), b.y(), b.width(),
                                     b.height());
    for (const RZPDFImprintPtr &imprint : imprintsForSaving())
        text += QStringLiteral("\n\t") + imprint->description();
    return text;
}

bool RZPDFPage::isOCRCandidateComputed()
{
    if (m_ocrCandidateStatus >= 0)
        return m_ocrCandidateStatus == 1;
    const EnginePage engine = pdfPage();
    if (!engine)
        return false;
    // Scans are images: a page with none is no candidate, told without
    // reading it (menus ask on every page turn). Not kept: one may come.
    if (!holdsImages())
        return false;
    // A page with text to select has been recognised, or needs no recognition.
    if (!engine->pageStringOnly().trimmed().isEmpty()) {
        m_ocrCandidateStatus = 0;
        return false;
    }
    // Too small to be a scanned sheet; asked again each time.
    const QRectF box = bounds();
    if (box.width() < 216 || box.height() < 72)
        return false;
    // Scans are images over most of the page.
    processEmbeddedImages();
    const RZPDFImprintList objects = imprints();
    const double area = box.width() * box.height();
    float coverage = 0;
    for (const RZPDFImprintPtr &imprint : objects) {
        if (!imprint || (imprint->kind() != RZPDFImprint::Kind::Image && imprint->kind() != RZPDFImprint::Kind::ProxyImage))
            continue;
        const QRectF b = imprint->drawnBounds();
        coverage += float(b.width() * b.height() / area);
    }
    if (objects.empty() || coverage <= 0.6f) {
        m_ocrCandidateStatus = 0;
        return false;
    }
    // A page mostly black (a dark photograph) is no text to read: the share
    // of black pixels in the picture recognition would read decides.
    const QImage grey = RZPDFPageOCRImage::image(*this, 8);
    m_ocrCandidateStatus = !grey.isNull() && rzimagerep::proportionBlack(grey) < 0.26f ? 1 : 0;
    return m_ocrCandidateStatus == 1;
}
