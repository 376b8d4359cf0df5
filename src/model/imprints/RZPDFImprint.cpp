/*
 * Ties an object on a page to its engine object by way of control points in page space. initWith
 * takes the points from the stored dictionary, or from the engine's box when none are usable.
 * Edits change the points, write them to the dictionary, place the engine object and end in
 * rerender, which stores the remaining state and tells the page. While an object is being set up
 * or dragged, rerenderInRect returns early, so the flags around those calls decide when the page
 * hears of a change. The table of makers that picks a class for an engine object is shared by all
 * threads under one mutex.
 */
#include "model/imprints/RZPDFImprint.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDrawing.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "model/imprints/RZCollector.h"
#include "model/imprints/RZPDFAnnotationPlacement.h"
#include "geometry/RZGraphicsUtil.h"
#include "model/imprints/RZPDFImprintKinds.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

const QString RZPDFImprint::ControlPointsKey = QStringLiteral("controlPoints");
const QString RZPDFImprint::LockedKey = QStringLiteral("locked");
const QString RZPDFImprint::ColorKey = QStringLiteral("color");

namespace {

Q_LOGGING_CATEGORY(lcImprint, "ledrin.model.page")

QMutex makersMutex;

// The makers of the classes chosen by a stored key, and of the wrappers of
// engine annotations by type (the widget type in the high byte for fields).
struct Makers {
    // Looked up in the order of classChoosingKeys, not in the order of registration.
    QHash<QString, RZPDFImprint::Maker> byKey;
    QHash<int, RZPDFImprint::Maker> byAnnotationType;
};

// Type 3 with widget type 2 gives 3 | 512 = 515. A negative widget type leaves the type alone, and
// so does widget type 0. Types must stay below 256 or they would run into the widget byte.
int annotationKey(int type, int widgetType)
{
    return type | (widgetType < 0 ? 0 : widgetType << 8);
}

// Callers hold makersMutex.
Makers &makers()
{
    static Makers table;
    return table;
}

// Set while registerAll runs, so that a setter called from there returns from ensureKinds at once
// instead of entering call_once again on the same flag, which would hang. It is kept per thread:
// other threads must still wait in call_once until the table is filled.
thread_local bool registeringKinds = false;

// The kinds known from the start are installed before the first maker is
// read or replaced, so objects can be made before any document exists and
// a maker installed later wins.
void ensureKinds()
{
    if (registeringKinds)
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        registeringKinds = true;
        RZPDFImprintKinds::registerAll();
        registeringKinds = false;
    });
}

bool finite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// One bad entry spoils each point mapped with the matrix, so all six are checked.
bool finite(const QTransform &m)
{
    for (qreal v : {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()})
        if (!std::isfinite(v))
            return false;
    return true;
}

// Anything but a finite point reads as the origin.
QPointF safePoint(const QPointF &p)
{
    return finite(p) ? p : QPointF();
}

// Negative sizes count as unusable too, since isValid asks for both sides to be at least zero.
QSizeF safeSize(const QSizeF &s)
{
    return std::isfinite(s.width()) && std::isfinite(s.height()) && s.isValid() ? s : QSizeF(0, 0);
}

// Whether moving a coordinate from a to b shows at the second decimal.
bool changedAtSecondDecimal(double a, double b)
{
    // 1.231 and 1.234 both give 123 and count as unmoved; 1.236 gives 124 and counts as moved. The
    // test looks at which hundredth a value falls in, so a tiny step across a boundary counts too.
    return qint64((a + 0.005) * 100) != qint64((b + 0.005) * 100);
}

} // namespace

RZPDFImprint::RZPDFImprint() = default;
RZPDFImprint::~RZPDFImprint() = default;

// copy starts from this, so a subclass has to return its own class here or its copies turn into
// plain base objects.
RZPDFImprintPtr RZPDFImprint::newInstance() const
{
    return std::make_shared<RZPDFImprint>();
}

// --- Class factory ---------------------------------------------------------------------------------

const QStringList &RZPDFImprint::classChoosingKeys()
{
    // The order matters, because the first key with a value decides the class: a dictionary
    // holding both "highlight" and "path" is taken as a highlight.
    static const QStringList keys{QStringLiteral("link"),      QStringLiteral("annotationText"),
                                  QStringLiteral("widgetButton"), QStringLiteral("widgetText"),
                                  QStringLiteral("textData"),  QStringLiteral("line"),
                                  QStringLiteral("highlight"), QStringLiteral("path"),
                                  QStringLiteral("widgetChoice")};
    return keys;
}

void RZPDFImprint::setClassForKey(const QString &key, Maker maker)
{
    // This comes before the lock on purpose. Setters called during registration take makersMutex
    // themselves, and the mutex is not recursive, so calling ensureKinds with it held would
    // deadlock.
    ensureKinds();
    QMutexLocker lock(&makersMutex);
    // An empty maker removes the entry, and objects with this key then go to the fallback of
    // imprintWithFallback.
    if (maker)
        makers().byKey.insert(key, std::move(maker));
    else
        makers().byKey.remove(key);
}

void RZPDFImprint::setClassForAnnotationType(int type, int widgetType, Maker maker)
{
    ensureKinds();
    QMutexLocker lock(&makersMutex);
    if (maker)
        makers().byAnnotationType.insert(annotationKey(type, widgetType), std::move(maker));
    else
        makers().byAnnotationType.remove(annotationKey(type, widgetType));
}

RZPDFImprintPtr RZPDFImprint::imprintForAnnotation(const std::shared_ptr<KWPDFAnnotation> &annotation,
                                                   RZPDFPage *page)
{
    if (!annotation)
        return nullptr;
    const int type = annotation->annotationType();
    // Only widgets are asked for a widget type; -1 keeps the high byte of the key empty for the
    // others.
    const int widgetType = type == KWPDFAnnotation::Widget ? annotation->widgetType() : -1;
    Maker maker;
    {
        // The maker is copied out under the lock and called after the lock is gone, so a maker can
        // look up or set makers itself without a deadlock.
        ensureKinds();
        QMutexLocker lock(&makersMutex);
        maker = makers().byAnnotationType.value(annotationKey(type, widgetType));
    }
    if (maker)
        return maker(annotation, page);
    // A type without a maker is only logged. The caller gets null and has to leave the annotation
    // without a wrapper.
    switch (type) {
    case KWPDFAnnotation::Widget:
        qCInfo(lcImprint, "Unknown annotation widget type: %d", widgetType);
        break;
    case KWPDFAnnotation::Movie:
    case KWPDFAnnotation::PrinterMark:
    case KWPDFAnnotation::TrapNet:
        qCInfo(lcImprint, "Unsupported annotation type: %s", qPrintable(annotation->annotationTypeName()));
        break;
    default:
        qCInfo(lcImprint, "Unknown annotation type: %s", qPrintable(annotation->annotationTypeName()));
    }
    return nullptr;
}

RZPDFImprintPtr RZPDFImprint::imprintWith(const EngineImprint &engine, RZPDFPage *page)
{
    return imprintWithFallback(engine, page, &RZPDFImprint::make<RZPDFImprint>);
}

RZPDFImprintPtr RZPDFImprint::imprintWithFallback(const EngineImprint &engine, RZPDFPage *page,
                                                  const Maker &fallback)
{
    if (engine) {
        const QVariantMap dictionary = engine->dictionary();
        for (const QString &key : classChoosingKeys()) {
            const QVariant value = dictionary.value(key);
            // A key whose value is null counts as absent, and the search goes on with the next
            // key.
            if (!value.isValid() || value.isNull())
                continue;
            Maker maker;
            {
                ensureKinds();
                QMutexLocker lock(&makersMutex);
                maker = makers().byKey.value(key);
            }
            if (maker)
                return maker(engine, page);
            // No class for this kind yet: show it as a picture but keep what
            // its own class would need.
            RZPDFImprintPtr object = fallback(engine, page);
            if (object)
                object->m_keepsForeignKeys = true;
            // The first key found settles the matter even without a maker; later keys in the
            // dictionary are not tried.
            return object;
        }
    }
    return fallback(engine, page);
}

RZPDFImprintPtr RZPDFImprint::imprintWithImageRep(const QImage &image, RZPDFPage *page)
{
    if (image.isNull())
        return nullptr;
    const QSizeF size = RZPDFDrawing::imageSizeInPoints(image);
    const QRectF frame(QPointF(0, 0), size);
    // The picture is drawn into a one-page document whose page is exactly the picture's size in
    // points, so the appearance needs no scaling at first.
    const QByteArray pdf = RZPDFDrawing::onePagePDF(
        frame, [&](QPainter &painter) { RZPDFDrawing::drawImage(painter, frame, image, frame); });
    EngineImprint engine = KWPDFImprint::imprintWithData(pdf, computeOriginOffsetWithPage(page, QPointF(0, 0)));
    if (!engine)
        return nullptr;
    // Size and dictionary are set before make runs: initWith then finds no stored points and
    // builds the four corners from this location and size. As the location is the page's crop
    // origin, the corners start at (0, 0) in page space.
    engine->setSize(size);
    engine->setDictionary({});
    return make<RZPDFImprint>(engine, page);
}

QPointF RZPDFImprint::computeOriginOffsetWithPage(const RZPDFPage *page, const QPointF &point)
{
    if (!page)
        return point;
    // Page space starts at the corner of the cropped box. With that corner at (10, 20) the page
    // point (5, 5) is (15, 25) in the engine. Without a page the point is returned unchanged.
    const QPointF origin = page->croppedMediaBox().topLeft();
    return point + QPointF(float(origin.x()), float(origin.y()));
}

QRectF RZPDFImprint::computeRectOriginOffsetWithinPage(const RZPDFPage *page, const QRectF &rect)
{
    if (!page)
        return rect;
    // The way back from the engine's coordinates to page space, the opposite of
    // computeOriginOffsetWithPage.
    return rect.translated(-page->croppedMediaBox().topLeft());
}

QPointF RZPDFImprint::computeOriginOffsetWith(const QPointF &point) const
{
    const RZPDFPagePtr owner = page();
    return computeOriginOffsetWithPage(owner.get(), point);
}

void RZPDFImprint::placeEngineImprint(const QRectF &rect)
{
    if (!m_pdfImprint)
        return;
    const RZPDFPagePtr owner = page();
    if (owner && owner->pdfPage() && m_pdfImprint->isAnnotation()) {
        // Annotations are placed in the file's own space, so the rectangle goes back through the
        // page's transform, which on a turned page may swap its sides. It is normalized first, so
        // a box with a negative side still gives a positive size.
        const QRectF inEngine = owner->engineToPageTransform().inverted().mapRect(rect.normalized());
        m_pdfImprint->setSize(inEngine.size());
        m_pdfImprint->setLocation(inEngine.topLeft());
        return;
    }
    // Content objects, and annotations that have no page yet, are only shifted by the crop origin.
    m_pdfImprint->setSize(rect.size());
    m_pdfImprint->setLocation(computeOriginOffsetWith(rect.topLeft()));
}

QVariantList RZPDFImprint::arrayFromArray(const double *values, int count)
{
    QVariantList list;
    for (int i = 0; values && i < count; ++i)
        list.append(values[i]);
    return list;
}

// Booleans and texts do not count as numbers, although QVariant would convert them.
bool RZPDFImprint::isStoredNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// --- Life -----------------------------------------------------------------------------------------------

void RZPDFImprint::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    // Set before anything else: setControlPoints below runs through resized to rerender, which
    // must not store a colour and lock that have not been read yet.
    m_beingInitialized = true;
    m_pdfImprint = engine;
    // The page is held weakly, so an object does not keep its page alive; page() has to be tested
    // for null wherever it is used.
    m_page = page ? page->weak_from_this() : std::weak_ptr<RZPDFPage>();
    m_controlPoints.clear();
    m_hasControlPoints = false;

    const QVariantMap dictionary = engine ? engine->dictionary() : QVariantMap();
    std::optional<std::vector<QPointF>> stored = controlPointsFromStoredValue(dictionary.value(ControlPointsKey));
    if (stored) {
        // The engine is not null here: without one the dictionary is empty and no stored points
        // are found.
        const QTransform matrix = engine->matrix();
        // A matrix with an infinite or undefined entry is ignored, as it would spoil points that
        // were just checked to be finite.
        const bool applyMatrix = !matrix.isIdentity() && finite(matrix);
        if (applyMatrix)
            for (QPointF &p : *stored)
                p = matrix.map(p);
        // Writing back what is already stored would only mark the document
        // changed: the points go back when the matrix moved them or the
        // stored box does not match them.
        setControlPointsNoSideEffects(*stored);
        // The box is taken from the points just set and moved into the engine's coordinates before
        // comparing, since the engine's location includes the crop origin.
        const QRectF box = drawnBounds();
        const bool boxMatches = RZGraphicsUtil::pointApproxEqualToPoint(
                                    safePoint(engine->location()), computeOriginOffsetWith(box.topLeft()))
            && RZGraphicsUtil::sizeApproxEqualToSize(safeSize(engine->size()), box.size());
        if (applyMatrix || !boxMatches)
            setControlPoints(*stored);
    } else {
        // Points from where the object stands: nothing new to write back.
        setControlPointsNoSideEffects(baseControlPoints(engine, page));
    }
    m_imageRep = QImage();
    if (engine) {
        const QVariant color = dictionary.value(ColorKey);
        m_color = color.userType() == QMetaType::QColor ? color.value<QColor>() : QColor();
        const QVariant locked = dictionary.value(LockedKey);
        // A lock counts only when stored as a boolean or one of these numbers. A text such as
        // "true" would convert to true as well, but it leaves the object unlocked.
        const int type = locked.userType();
        m_locked = (type == QMetaType::Bool || type == QMetaType::Int || type == QMetaType::LongLong
                    || type == QMetaType::Double)
            && locked.toBool();
    } else {
        m_color = Qt::black;
        m_locked = false;
    }
    m_beingInitialized = false;
}

RZPDFImprintPtr RZPDFImprint::copy() const
{
    RZPDFImprintPtr object = newInstance();
    // The copy gets its own engine object and no page. Someone has to call setPage on it before it
    // stands in the right place on a page with a crop origin.
    object->initWith(m_pdfImprint ? m_pdfImprint->copy() : nullptr, nullptr);
    // initWith has cleared the flag, so it is raised again: the setters below would otherwise each
    // rerender a copy that is only half filled.
    object->m_beingInitialized = true;
    object->m_keepsForeignKeys = m_keepsForeignKeys;
    object->setColor(m_color);
    // These points replace whatever initWith worked out, because the points in memory may be newer
    // than those the engine stored.
    if (m_hasControlPoints)
        object->setControlPoints(m_controlPoints);
    if (m_locked)
        object->setLocked(true);
    object->m_beingInitialized = false;
    return object;
}

// Placement depends on the page's crop origin and turn, so taking a new page ends any setup and
// places and renders the object again.
void RZPDFImprint::setPage(RZPDFPage *page)
{
    m_page = page ? page->weak_from_this() : std::weak_ptr<RZPDFPage>();
    m_beingInitialized = false;
    resized();
}

void RZPDFImprint::setPageWithoutRedraw(RZPDFPage *page)
{
    m_page = page ? page->weak_from_this() : std::weak_ptr<RZPDFPage>();
    // The flag stays up after this call, which holds back rerendering until doneInitialization or
    // setPage lowers it. Leaving both out would keep later edits from reaching the page.
    m_beingInitialized = true;
}

void RZPDFImprint::doneInitialization()
{
    m_beingInitialized = false;
    rerender();
}

void RZPDFImprint::postAddTo(RZPDFPage *page)
{
    Q_UNUSED(page);
}

void RZPDFImprint::preRemoveFrom(RZPDFPage *page)
{
    Q_UNUSED(page);
}

void RZPDFImprint::prepareToSave()
{
}

QString RZPDFImprint::className() const
{
    // Indexed by the value of kind(), so the names must stand in the order of Kind. A new kind
    // needs its name at the matching position, or the lookup reads the wrong entry or past the
    // end.
    static const char *const names[] = {
        "RZPDFImprint", "RZPDFTextImprint", "RZPDFLineImprint", "RZPDFHighlightImprint",
        "RZPDFStrokeImprint", "RZPDFProxyImageImprint", "RZPDFAnnotationText", "RZPDFAnnotationLink",
        "RZPDFAnnotationFreeText", "RZPDFAnnotationLine", "RZPDFAnnotationShape", "RZPDFAnnotationPolygon",
        "RZPDFAnnotationMarkup", "RZPDFAnnotationStamp", "RZPDFAnnotationCaret", "RZPDFAnnotationInk",
        "RZPDFAnnotationPopup", "RZPDFAnnotationFileAttachment", "RZPDFAnnotationSound",
        "RZPDFAnnotationWidgetText", "RZPDFAnnotationWidgetButton", "RZPDFAnnotationWidgetChoice",
        "RZPDFAnnotationWidgetSignature"};
    return QString::fromLatin1(names[int(kind())]);
}

QString RZPDFImprint::description() const
{
    const RZPDFPagePtr owner = page();
    const auto widget = std::dynamic_pointer_cast<KWPDFAnnotationWidget>(m_pdfImprint);
    const QString field = widget ? widget->fieldName() : QStringLiteral("Not a field");
    const QRectF b = drawnBounds();
    return QString::asprintf("imprint[%s] (%p)[page %p, pdfPage %p] pdfImprint[%p] FieldName: %s "
                             "location %.1f %.1f %.1f %.1f",
                             qPrintable(className()), static_cast<const void *>(this),
                             static_cast<const void *>(owner.get()),
                             static_cast<const void *>(owner ? owner->pdfPage().get() : nullptr),
                             static_cast<const void *>(m_pdfImprint.get()), qPrintable(field), b.x(), b.y(),
                             b.width(), b.height());
}

// --- Control points ------------------------------------------------------------------------------------

const std::vector<QPointF> &RZPDFImprint::controlPoints()
{
    // Creates four points at the origin on first use, so this accessor changes the object. Const
    // methods read m_controlPoints directly and see an empty list until then.
    if (!m_hasControlPoints) {
        m_controlPoints.assign(4, QPointF(0, 0));
        m_hasControlPoints = true;
    }
    return m_controlPoints;
}

void RZPDFImprint::setControlPointsNoSideEffects(const std::vector<QPointF> &points)
{
    m_controlPoints = points;
    // An empty list counts as having no points: transform then does nothing, and the next call of
    // controlPoints makes four zeros.
    m_hasControlPoints = !points.empty();
}

void RZPDFImprint::setControlPoints(const std::vector<QPointF> &points)
{
    setControlPointsNoSideEffects(points);
    // The push is needed although rerender stores the points too: during setup or a drag rerender
    // returns early, and this line alone brings the points into the dictionary.
    pushControlPointsToPDFDictionary();
    resized();
}

void RZPDFImprint::setRectControlPointsOrigin(const QPointF &origin, const QPointF &corner, float rotation)
{
    // The corners run from the origin along y first: origin (0, 0) and corner (10, 5) give (0, 0),
    // (0, 5), (10, 5), (10, 0). boundsWithRotation relies on this order, reading the angle from
    // the first point to the fourth.
    setControlPoints({origin, QPointF(origin.x(), corner.y()), corner, QPointF(corner.x(), origin.y())});
    if (rotation != 0) {
        // QTransform products apply the left factor first: the origin moves to zero, the box
        // turns, and the origin moves back, so the first corner stays where it is.
        transform(QTransform::fromTranslate(-origin.x(), -origin.y()) * QTransform().rotate(rotation)
                  * QTransform::fromTranslate(origin.x(), origin.y()));
    }
}

void RZPDFImprint::pushControlPointsToPDFDictionary()
{
    if (!m_pdfImprint)
        return;
    // The dictionary is read, changed in one entry and written back, so the other stored keys
    // survive.
    QVariantMap dictionary = m_pdfImprint->dictionary();
    dictionary.insert(ControlPointsKey, controlPointsInPowerPCFormat());
    m_pdfImprint->setDictionary(dictionary);
}

QByteArray RZPDFImprint::controlPointsInPowerPCFormat() const
{
    return swizeledControlPoints64(m_controlPoints);
}

QByteArray RZPDFImprint::swizeledControlPoints64(const std::vector<QPointF> &points)
{
    // Each point takes eight bytes, x then y as big-endian 32-bit floats; 1.0 is stored as 3F 80
    // 00 00. Coordinates lose their double precision here, which is why later comparisons allow
    // for small differences.
    QByteArray data(qsizetype(points.size() * 8), Qt::Uninitialized);
    char *out = data.data();
    for (const QPointF &p : points) {
        qToBigEndian(float(p.x()), out);
        qToBigEndian(float(p.y()), out + 4);
        out += 8;
    }
    return data;
}

QByteArray RZPDFImprint::swizeledControlPoints(const QByteArray &words)
{
    QByteArray out = words;
    // Reverses the bytes of each whole four-byte word; one to three bytes left at the end stay as
    // they are. Applied twice it gives the input back.
    for (qsizetype i = 0; i + 4 <= out.size(); i += 4) {
        std::swap(out[i], out[i + 3]);
        std::swap(out[i + 1], out[i + 2]);
    }
    return out;
}

std::vector<QPointF> RZPDFImprint::pointsFromSwizzled(const QByteArray &data)
{
    // A trailing odd float (or stray bytes) is ignored.
    const qsizetype n = data.size() / 8;
    std::vector<QPointF> points;
    points.reserve(size_t(n));
    const char *in = data.constData();
    for (qsizetype i = 0; i < n; ++i, in += 8)
        points.emplace_back(qFromBigEndian<float>(in), qFromBigEndian<float>(in + 4));
    return points;
}

std::optional<std::vector<QPointF>> RZPDFImprint::controlPointsFromStoredValue(const QVariant &value)
{
    // The stored dictionary comes from a file: nothing in it is trusted.
    if (value.userType() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray data = value.toByteArray();
    // At least one whole point is needed, and the count is capped before any memory is reserved
    // for it. 20 bytes count as two points, the last four being dropped.
    if (data.size() < 8 || data.size() / 8 > MaxStoredControlPoints)
        return std::nullopt;
    std::vector<QPointF> points = pointsFromSwizzled(data);
    // One unusable point rejects the whole list, and initWith falls back to the engine's box
    // rather than keeping a shape with a corner missing.
    for (const QPointF &p : points)
        if (!finite(p))
            return std::nullopt;
    return points;
}

std::vector<QPointF> RZPDFImprint::baseControlPoints(const EngineImprint &engine, const RZPDFPage *page)
{
    const QPointF location = engine ? safePoint(engine->location()) : QPointF();
    const QSizeF size = engine ? safeSize(engine->size()) : QSizeF(0, 0);
    QPointF origin = location;
    const auto annotation = std::dynamic_pointer_cast<KWPDFAnnotation>(engine);
    if (page && page->pdfPage() && annotation) {
        // The placement transform can turn the rectangle, and mapRect gives the upright box around
        // the result. As y runs up, topLeft is its lower left corner, which becomes point 0.
        const QRectF shown = RZPDFAnnotationPlacement::toPage(*annotation, *page).mapRect(QRectF(location, size));
        return {shown.topLeft(), shown.bottomLeft(), shown.bottomRight(), shown.topRight()};
    } else if (page && page->pdfPage()) {
        // The engine places the objects of a turned page as the page shows
        // them (see RZPDFPage::processContentImprints).
        origin = location - page->croppedMediaBox().topLeft();
    }
    const QPointF corner = origin + QPointF(size.width(), size.height());
    // The same corner order as setRectControlPointsOrigin, so the box reads back with an angle of
    // 0.
    return {origin, QPointF(origin.x(), corner.y()), corner, QPointF(corner.x(), origin.y())};
}

void RZPDFImprint::setBaseControlPointsFromPDFImprint(const EngineImprint &engine, RZPDFPage *page)
{
    const std::vector<QPointF> points = baseControlPoints(engine, page);
    // Points 0 and 2 are opposite corners and describe the whole box. Unlike
    // rereadBaseControlPoints, this stores the points and places the engine object.
    setRectControlPointsOrigin(points[0], points[2], 0);
}

void RZPDFImprint::rereadBaseControlPoints()
{
    // Stored points take precedence over the engine's box, so only an object without them follows
    // the engine here.
    if (!m_pdfImprint || m_pdfImprint->dictionary().contains(ControlPointsKey))
        return;
    const RZPDFPagePtr owner = page();
    setControlPointsNoSideEffects(baseControlPoints(m_pdfImprint, owner.get()));
}

// --- Geometry ----------------------------------------------------------------------------------------------

QRectF RZPDFImprint::drawnBounds() const
{
    if (m_controlPoints.empty())
        return {};
    // With y running up, the smallest y becomes the rectangle's y, so QRectF's top() is the lower
    // edge on the page. A single point, or points on one line, give a rectangle without area.
    qreal left = m_controlPoints[0].x(), right = left, bottom = m_controlPoints[0].y(), top = bottom;
    for (const QPointF &p : m_controlPoints) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        bottom = std::min(bottom, p.y());
        top = std::max(top, p.y());
    }
    return QRectF(left, bottom, right - left, top - bottom);
}

QRectF RZPDFImprint::boundsWithRotation(float *angle) const
{
    if (m_controlPoints.size() != 4) {
        // Only four points describe a box that can be turned; lines and other shapes report an
        // angle of 0 and their upright bounds.
        if (angle)
            *angle = 0;
        return drawnBounds();
    }
    const QPointF &p0 = m_controlPoints[0];
    float a = float(RZGraphicsUtil::angleDegreesOfLineSegmentFrom(p0, m_controlPoints[3]));
    if (a == 360)
        a = 0;
    if (angle)
        *angle = a;
    // Turning the diagonal back gives the sides of the unturned box. With first corner (0, 0),
    // opposite corner (-5, 10) and an angle of 90, it becomes (10, 5): 10 wide and 5 high. A
    // mirrored box can give a negative side, so callers that paint may need normalized().
    const QPointF diagonal = QTransform().rotate(-a).map(m_controlPoints[2] - p0);
    return QRectF(p0, QSizeF(float(diagonal.x()), float(diagonal.y())));
}

void RZPDFImprint::transform(const QTransform &t)
{
    if (!m_hasControlPoints || m_controlPoints.empty())
        return;
    bool changed = false;
    for (QPointF &p : m_controlPoints) {
        const QPointF q = t.map(p);
        // The flag gathers over all the points, so one that visibly moved is enough to write the
        // whole list.
        changed = changed || changedAtSecondDecimal(p.x(), q.x()) || changedAtSecondDecimal(p.y(), q.y());
        p = q;
    }
    // A step too small to show still changes the points in memory but does not place or render the
    // object.
    if (changed) {
        pushControlPointsToPDFDictionary();
        resized();
    }
    if (kind() == Kind::Image || kind() == Kind::ProxyImage) {
        // Pictures keep no rotation: only the box around where they went
        // (the box a change above was already re-rendered for).
        const QRectF b = bounds();
        // The corners are listed afresh in the standard order. After a quarter turn the old order
        // would read back as an angle, although the box itself is upright.
        m_controlPoints = {b.topLeft(), QPointF(b.x(), b.y() + b.height()),
                           QPointF(b.x() + b.width(), b.y() + b.height()), QPointF(b.x() + b.width(), b.y())};
        pushControlPointsToPDFDictionary();
    }
}

// --- Appearance, colour, lock ------------------------------------------------------------------------------

QVariantMap RZPDFImprint::commonDictionary() const
{
    QVariantMap dictionary{{ControlPointsKey, controlPointsInPowerPCFormat()}, {LockedKey, m_locked}};
    // An invalid colour is left out instead of being stored; initWith finds no colour then and
    // arrives at an invalid one again.
    if (m_color.isValid())
        dictionary.insert(ColorKey, m_color);
    return dictionary;
}

void RZPDFImprint::storeDictionary(const QVariantMap &dictionary)
{
    if (!m_pdfImprint)
        return;
    // When merging, new values replace those under the same key and the other entries stay.
    // Otherwise the given map becomes the whole dictionary, so a caller has to pass every key it
    // wants to keep.
    if (m_keepsForeignKeys) {
        QVariantMap merged = m_pdfImprint->dictionary();
        for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
            merged.insert(it.key(), it.value());
        m_pdfImprint->setDictionary(merged);
    } else {
        m_pdfImprint->setDictionary(dictionary);
    }
}

void RZPDFImprint::setAppearance(const QByteArray &pdf)
{
    if (!m_pdfImprint || pdf.isEmpty())
        return;
    // Data that does not open as a document leaves the old appearance in place.
    if (std::shared_ptr<KWPDFDocument> appearance = KWPDFDocument::initWithData(pdf))
        m_pdfImprint->setDocument(appearance);
}

void RZPDFImprint::rerenderInRect(const QRectF &rect)
{
    // A drag changes the geometry many times over; this holds back the storing and the page's
    // notice until m_dragType is zero again.
    if (m_beingInitialized || m_dragType != 0)
        return;
    noteRerendered();
    if (!m_pdfImprint)
        return;
    // A picture's appearance is drawn scaled into its box and pictures keep
    // no rotation (see transform), so the appearance itself stays as it is:
    // redrawing it would only resample it.
    storeDictionary(commonDictionary());
    // The page is told last, when dictionary and place already agree, so whatever it reads in
    // response is up to date.
    placeEngineImprint(rect);
    if (const RZPDFPagePtr owner = page())
        owner->pageChanged();
}

void RZPDFImprint::rerender()
{
    rerenderInRect(drawnBounds());
}

void RZPDFImprint::resized()
{
    // Placed here as well as in rerender, since rerender does nothing during setup or a drag and
    // the engine object would stay behind its points.
    placeEngineImprint(drawnBounds());
    rerender();
}

void RZPDFImprint::fixTransform()
{
    // Pictures settle on whole points: 10.5 goes to 11 and 10.4 to 10. Halves go up for negative
    // values too, so -10.5 becomes -10.
    if (kind() == Kind::Image)
        for (QPointF &p : m_controlPoints)
            p = QPointF(std::floor(p.x() + 0.5), std::floor(p.y() + 0.5));
    const QRectF b = drawnBounds();
    if (m_pdfImprint) {
        placeEngineImprint(b);
        const std::shared_ptr<KWPDFDocument> appearance = m_pdfImprint->document();
        // An appearance that already has the box's size was only moved, and placing it was enough;
        // another size means it has to be rendered again.
        if (appearance && appearance->pageCount() > 0
            && appearance->pageAtIndex(0)->mediaBox().size() == b.size())
            return;
    }
    rerenderInRect(b);
}

void RZPDFImprint::setColor(const QColor &color)
{
    m_color = color;
    if (!m_beingInitialized)
        rerender();
}

int RZPDFImprint::locationCompare(const RZPDFImprint &a, const RZPDFImprint &b)
{
    // Places that are not finite numbers count as the origin. Compared as they are, undefined
    // values would give no consistent order to sort by.
    const QPointF pa = a.m_pdfImprint ? safePoint(a.m_pdfImprint->location()) : QPointF();
    const QPointF pb = b.m_pdfImprint ? safePoint(b.m_pdfImprint->location()) : QPointF();
    // Reading order: higher on the page comes first, then further left. An object at (50, 700)
    // comes before one at (10, 600), and the result is -1 when a is first.
    if (pa.y() != pb.y())
        return pa.y() > pb.y() ? -1 : 1;
    if (pa.x() != pb.x())
        return pa.x() < pb.x() ? -1 : 1;
    return 0;
}

int RZPDFImprint::layer() const
{
    // Flattened objects move to the lower layer; the hit tests compare this value with the
    // collector's layer, so they are then found only in a search of that layer.
    return m_pdfImprint && m_pdfImprint->flatten() ? -1 : 0;
}

bool RZPDFImprint::answers(Attribute attribute) const
{
    // One non-const function serves the question, the read and the write, hence the cast. Only
    // setAttribute hands it a value to write, so an override must leave the object alone when
    // `write` is null.
    return const_cast<RZPDFImprint *>(this)->accessAttribute(attribute, nullptr, nullptr);
}

QVariant RZPDFImprint::attribute(Attribute attribute) const
{
    // Stays an invalid QVariant when the object does not answer the attribute.
    QVariant value;
    const_cast<RZPDFImprint *>(this)->accessAttribute(attribute, nullptr, &value);
    return value;
}

bool RZPDFImprint::setAttribute(Attribute attribute, const QVariant &value)
{
    return accessAttribute(attribute, &value, nullptr);
}

bool RZPDFImprint::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    // The base answers for the stroke colour alone; subclasses add their own attributes and pass
    // the rest down to here.
    if (attribute != Attribute::StrokeColor)
        return false;
    return accessWith(
        write, read, [this] { return colorValue(color()); },
        [this](const QVariant &v) { setColor(v.value<QColor>()); });
}

void RZPDFImprint::setFlatten(bool on)
{
    // An unchanged state returns early, so the page is not marked as changed for nothing.
    if (!m_pdfImprint || m_pdfImprint->flatten() == on)
        return;
    m_pdfImprint->setFlatten(on);
    if (const RZPDFPagePtr owner = page())
        owner->pageChanged();
}

bool RZPDFImprint::isAnnotation() const
{
    return m_pdfImprint && m_pdfImprint->imprintType() == 2;
}

void RZPDFImprint::setPath(const QString &path)
{
    if (path.isEmpty()) {
        m_path = path;
        return;
    }
    QString expanded = path;
    // "~/a.png" becomes the home directory followed by "/a.png", while a name such as
    // "~other/a.png" is left as it is.
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    // A path to nothing keeps the former path; only an empty string clears it.
    if (QFileInfo::exists(expanded))
        m_path = expanded;
}

QVariantMap RZPDFImprint::storedDictionary() const
{
    return m_pdfImprint ? m_pdfImprint->dictionary() : QVariantMap();
}

// --- Image data ------------------------------------------------------------------------------------------------

QByteArray RZPDFImprint::imageData() const
{
    const std::shared_ptr<KWPDFDocument> appearance = m_pdfImprint ? m_pdfImprint->document() : nullptr;
    return appearance ? appearance->dataRepresentation() : QByteArray();
}

void RZPDFImprint::setImageRep(const QImage &image)
{
    m_imageRep = image;
    const QRectF box = bounds();
    setAppearance(RZPDFDrawing::onePagePDF(
        box, [&](QPainter &painter) { RZPDFDrawing::drawImage(painter, box, image, box); }));
    if (m_pdfImprint) {
        // Emptied first because storeDictionary merges when foreign keys are kept. Without this
        // the keys of the object's former kind would stay and choose that kind's class at the next
        // load.
        m_pdfImprint->setDictionary({});
        m_pdfImprint->removeFileName();
        storeDictionary(commonDictionary());
    }
    rerender();
}

void RZPDFImprint::setImageData(const QByteArray &data)
{
    // Two kinds of data are told apart by their first bytes: a document is used as the appearance,
    // anything else is decoded as an image. Data that cannot be read returns before anything
    // changes.
    if (data.startsWith("%PDF-")) {
        // What imageData gave: the appearance itself, put back as it was
        // (undo of a painted picture).
        if (!KWPDFDocument::initWithData(data))
            return;
        setAppearance(data);
    } else {
        const QImage image = QImage::fromData(data);
        if (image.isNull())
            return;
        const QRectF box = bounds();
        setAppearance(RZPDFDrawing::onePagePDF(
            box, [&](QPainter &painter) { RZPDFDrawing::drawImage(painter, box, image, box); }));
    }
    // rerender fills the emptied dictionary with the common entries again, so it has to come after
    // this.
    if (m_pdfImprint)
        m_pdfImprint->setDictionary({});
    rerender();
    // The cached raster shows the old picture; once it is dropped, draw uses the new appearance
    // and computeImageRep makes a new raster on demand.
    m_imageRep = QImage();
}

QImage RZPDFImprint::rasterOfAppearance() const
{
    const std::shared_ptr<KWPDFDocument> appearance = m_pdfImprint ? m_pdfImprint->document() : nullptr;
    if (!appearance || appearance->pageCount() < 1)
        return {};
    const std::shared_ptr<KWPDFPage> first = appearance->pageAtIndex(0);
    // One pixel per point of the box the picture fills, at least.
    const QSizeF pageSize = first->croppedMediaBox().size();
    const QSizeF box = drawnBounds().size();
    double scale = 1;
    // A 100-point page shown 250 points wide is rendered at 2.5. A smaller box keeps the scale at
    // 1, and 8 is the upper limit, which bounds the memory a greatly enlarged picture can take.
    if (pageSize.width() > 0 && box.width() > pageSize.width())
        scale = box.width() / pageSize.width();
    return first->image(std::min(scale, 8.0), false);
}

QImage RZPDFImprint::computeImageRep()
{
    // Filling the cache also changes how the object is drawn: draw paints m_imageRep when there is
    // one and uses the engine's appearance only without it.
    if (m_imageRep.isNull())
        m_imageRep = rasterOfAppearance();
    return m_imageRep;
}

QImage RZPDFImprint::computeImageRepRGB()
{
    // Made afresh from the appearance each time, replacing any cached picture whatever its format.
    m_imageRep = rasterOfAppearance().convertToFormat(QImage::Format_ARGB32);
    return m_imageRep;
}

bool RZPDFImprint::fillRectsInImage(QImage &image, const QTransform &unitToPage, const QList<QRectF> &rects,
                                    const QColor &color)
{
    // A box without width or height gives a transform that cannot be inverted, so nothing could be
    // located in the image.
    if (image.isNull() || rects.isEmpty() || !unitToPage.isInvertible())
        return false;
    // Unit square (y up) -> pixels (y down, row 0 at the top).
    const QTransform unitToPixel(image.width(), 0, 0, -image.height(), 0, image.height());
    // Page points go to the unit square and from there to pixels. For a 200 by 100 image over a
    // 100 by 50 box at the origin, (50, 25) becomes (0.5, 0.5) and then pixel (100, 50).
    const QTransform pageToPixel = unitToPage.inverted() * unitToPixel;
    const QRectF whole(QPointF(0, 0), QSizeF(image.size()));
    const bool oneBit = image.depth() == 1;
    const QImage::Format original = image.format();
    QImage work;
    // QPainter cannot paint on indexed images, so they are converted first: to grey when the
    // picture has no colours, else to ARGB.
    if (oneBit || image.format() == QImage::Format_Indexed8)
        work = image.convertToFormat(image.isGrayscale() ? QImage::Format_Grayscale8 : QImage::Format_ARGB32);
    else
        work = image;
    bool painted = false;
    {
        // The painter lives in its own block so that it has finished with `work` before the image
        // is converted or handed back.
        QPainter painter(&work);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Source mode replaces the pixels instead of blending, so a partly transparent colour
        // leaves nothing of what was below.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // The last rectangle first, as the boxes were placed.
        for (auto it = rects.crbegin(); it != rects.crend(); ++it) {
            if (it->isEmpty())
                continue;
            const QPolygonF shape = pageToPixel.map(QPolygonF(*it));
            QRectF box = shape.boundingRect();
            // A rectangle off the picture does not count as painted, and the caller learns from
            // false that the picture was left alone.
            if (!box.intersects(whole))
                continue;
            painted = true;
            // Without a turn or shear the area can grow to whole pixels: 10.2 to 20.1 becomes 10
            // to 21.
            if (pageToPixel.type() <= QTransform::TxScale) {
                // Every pixel the rectangle touches, not only those whose
                // centre it holds: nothing of a redacted area may stay.
                box = QRectF(QPointF(std::floor(box.left()), std::floor(box.top())),
                             QPointF(std::ceil(box.right()), std::ceil(box.bottom())));
                painter.drawRect(box);
            } else {
                QPainterPath path;
                path.addPolygon(shape);
                path.closeSubpath();
                painter.drawPath(path);
                // A slanted edge cannot be widened to the pixel grid, so the outline is drawn over
                // it as well and reaches 0.75 pixels beyond the shape.
                painter.strokePath(path, QPen(color, 1.5));
            }
        }
    }
    if (!painted)
        return false;
    // Only one-bit pictures return to their former format, with a plain threshold so that the
    // filled area gets no dot pattern; indexed ones stay grey or ARGB.
    image = oneBit ? work.convertToFormat(original, Qt::ThresholdDither) : work;
    return true;
}

bool RZPDFImprint::fillRects(const QList<QRectF> &rects, const QColor &color)
{
    QImage image = computeImageRep();
    if (image.isNull())
        return false;
    // The picture fills the unrotated rectangle, turned about its first
    // corner by the object's angle.
    float angle = 0;
    const QRectF box = boundsWithRotation(&angle);
    // Chained QTransform calls apply in reverse: the unit square is scaled to the box, turned
    // about the origin and then moved to the first corner.
    const QTransform unitToPage =
        QTransform().translate(box.x(), box.y()).rotate(angle).scale(box.width(), box.height());
    if (!fillRectsInImage(image, unitToPage, rects, color))
        return false;
    setImageRep(image);
    return true;
}

// --- Geometry queries ----------------------------------------------------------------------------------

namespace {

// The platform's point-in-rectangle test: the lower edges belong to the
// rectangle, the upper ones do not.
bool pointInRect(const QPointF &p, const QRectF &r)
{
    // Leaving out the upper edges keeps a point on a shared border from belonging to both
    // neighbours, and makes a rectangle without area contain nothing.
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

QRectF squareAround(const QPointF &p, qreal side)
{
    return QRectF(p.x() - side / 2, p.y() - side / 2, side, side);
}

} // namespace

RZBezierPath RZPDFImprint::boundsPath() const
{
    RZBezierPath path;
    if (m_controlPoints.empty())
        return path;
    path.moveTo(m_controlPoints[0]);
    for (size_t i = 1; i < m_controlPoints.size(); ++i)
        path.lineTo(m_controlPoints[i]);
    // Two points stay an open line; closing it would only run back over itself.
    if (m_controlPoints.size() > 2)
        path.closePath();
    return path;
}

QPointF RZPDFImprint::centerPoint() const
{
    if (m_controlPoints.empty())
        return {};
    // With four points index 2 is the corner opposite the first, and with two points index 1 is
    // the other end, so the same formula gives the middle of both.
    return RZGraphicsUtil::midPointBetween(m_controlPoints[0], m_controlPoints[m_controlPoints.size() / 2]);
}

QRectF RZPDFImprint::selectionBoundsWithZoom(float zoom) const
{
    return rectExpandedForSelection(bounds(), zoom);
}

QRectF RZPDFImprint::rectExpandedForSelection(const QRectF &rect, float zoom)
{
    // The margin has a part that keeps its size on screen and a fixed point. At zoom 1 it is 3.5,
    // so a 10-point side grows to 17.5; at zoom 0.5 it is 6. The zoom must not be zero.
    const float d = 2.5f / zoom + 1;
    return QRectF(float(rect.x()) - d, float(rect.y()) - d, float(rect.width()) + 2 * d + 0.5f,
                  float(rect.height()) + 2 * d + 0.5f);
}

int RZPDFImprint::indexOriginForControlPoint(int index) const
{
    const int n = nControlPoints();
    if (n == 0)
        return 0;
    // The point half way round stays put while the other is dragged: of four points, 0 pairs with
    // 2, and 3 gives 5 - 4 = 1.
    int opposite = index + n / 2;
    if (opposite >= n)
        opposite -= n;
    return opposite;
}

QPointF RZPDFImprint::originForControlPoint(int index) const
{
    const int i = indexOriginForControlPoint(index);
    return i >= 0 && i < nControlPoints() ? m_controlPoints[size_t(i)] : QPointF();
}

float RZPDFImprint::xPosition() const
{
    // The first control point, not the left edge: on a turned box the two can differ.
    return m_controlPoints.empty() ? 0 : float(m_controlPoints[0].x());
}

float RZPDFImprint::yPosition() const
{
    return m_controlPoints.empty() ? 0 : float(m_controlPoints[0].y());
}

float RZPDFImprint::width() const
{
    return float(boundsWithRotation(nullptr).width());
}

float RZPDFImprint::height() const
{
    return float(boundsWithRotation(nullptr).height());
}

void RZPDFImprint::setXPosition(float x)
{
    const QRectF b = boundsWithRotation(nullptr);
    transform(QTransform::fromTranslate(x - b.x(), 0));
    // transform places the object only for a move that shows; this covers the smaller ones as
    // well.
    resized();
}

void RZPDFImprint::setYPosition(float y)
{
    const QRectF b = boundsWithRotation(nullptr);
    transform(QTransform::fromTranslate(0, y - b.y()));
    resized();
}

void RZPDFImprint::setWidth(float width)
{
    float angle = 0;
    const QRectF b = boundsWithRotation(&angle);
    // The box is rebuilt from its first corner at the same angle, so that corner stays fixed and
    // the change runs along the turned side.
    setRectControlPointsOrigin(b.topLeft(), b.topLeft() + QPointF(width, b.height()), angle);
    rerender();
}

void RZPDFImprint::setHeight(float height)
{
    float angle = 0;
    const QRectF b = boundsWithRotation(&angle);
    setRectControlPointsOrigin(b.topLeft(), b.topLeft() + QPointF(b.width(), height), angle);
    rerender();
}

// --- Geometry edits ------------------------------------------------------------------------------------

void RZPDFImprint::translateViaControlPoint(int index, const QPointF &offset)
{
    if (!m_hasControlPoints || index < 0 || index >= nControlPoints())
        return;
    // The old place is kept because the neighbours are recognised by the coordinate they shared
    // with it.
    const QPointF former = m_controlPoints[size_t(index)];
    m_controlPoints[size_t(index)] += offset;
    if (m_controlPoints.size() == 4) {
        QPointF &next = m_controlPoints[size_t((index + 1) % 4)];
        QPointF &previous = m_controlPoints[size_t((index + 3) % 4)];
        // Neighbours follow so that an upright box stays a rectangle. In (0, 0), (0, 5), (10, 5),
        // (10, 0), moving point 2 by (3, 1) takes it to (13, 6), point 3 to (13, 0) and point 1 to
        // (0, 6). On a turned box neither test normally holds and only the one corner moves.
        if (float(next.x()) == float(former.x())) {
            next.rx() += offset.x();
            previous.ry() += offset.y();
        } else if (float(next.y()) == float(former.y())) {
            next.ry() += offset.y();
            previous.rx() += offset.x();
        }
    }
    pushControlPointsToPDFDictionary();
    resized();
}

void RZPDFImprint::scaleAroundTranslation(const QTransform &translation, const QTransform &scale)
{
    float angle = 0;
    boundsWithRotation(&angle);
    // The fixed point moves to the origin, the box is turned upright, scaled along its own sides,
    // turned again and moved back. Scaling a turned box directly would skew it.
    transform(translation * QTransform().rotate(-angle) * scale * QTransform().rotate(angle)
              * translation.inverted());
    // During a drag rerender returns before it tells the page, so the page is told here.
    if (m_dragType != 0)
        if (const RZPDFPagePtr owner = page())
            owner->pageChanged();
}

void RZPDFImprint::normalizeRectangle()
{
    const QRectF b = drawnBounds();
    // Gives the corners their standard order again, which undoes mirroring from a drag past the
    // opposite side. A turned box becomes the upright box around it.
    setRectControlPointsOrigin(b.topLeft(), b.topLeft() + QPointF(b.width(), b.height()), 0);
}

void RZPDFImprint::sizeToFit(const QRectF &rect)
{
    sizeToFit(drawnBounds().size(), rect);
}

void RZPDFImprint::sizeToFit(const QSizeF &size, const QRectF &rect)
{
    float s = 1;
    if (size.width() > 0 && size.height() > 0) {
        const float sx = float(rect.width() / size.width());
        const float sy = float(rect.height() / size.height());
        // Objects are only made smaller, and by one factor for both sides. A size of 400 by 200 in
        // a 200 by 200 rectangle gives factors 0.5 and 1, so 0.5 is used and the result is 200 by
        // 100.
        if (sx < 1 || sy < 1) {
            s = std::min(sx, sy);
            transform(QTransform::fromScale(s, s));
        }
    }
    // Centring uses whole points: a spare width of 101 gives a shift of 50. The shift starts from
    // where the object stands, as the rectangle's own origin is not added.
    const qint64 dx = qint64(std::trunc(rect.width() - size.width() * s)) / 2;
    const qint64 dy = qint64(std::trunc(rect.height() - size.height() * s)) / 2;
    transform(QTransform::fromTranslate(qreal(dx), qreal(dy)));
    fixTransform();
}

void RZPDFImprint::fixCenterOfRect(const QRectF &group, const QPointF &point, const QRectF &limit)
{
    const QRectF d = drawnBounds();
    // The shift that brings the group's centre to the point is then cut down so that this object
    // stays within the limit. With a shift of 50, an object from 60 to 80 and a limit of 120, it
    // becomes 40. If the object is wider than the limit, the far edge wins.
    qreal dx = point.x() - (group.x() + group.width() / 2);
    if (d.x() + dx < limit.x())
        dx = limit.x() - d.x();
    if (d.x() + d.width() + dx > limit.x() + limit.width())
        dx = limit.x() + limit.width() - (d.x() + d.width());
    qreal dy = point.y() - (group.y() + group.height() / 2);
    if (d.y() + dy < limit.y())
        dy = limit.y() - d.y();
    if (d.y() + d.height() + dy > limit.y() + limit.height())
        dy = limit.y() + limit.height() - (d.y() + d.height());
    transform(QTransform::fromTranslate(dx, dy));
}

// --- Hit testing and selection ----------------------------------------------------------------------

int RZPDFImprint::controlPointIndexAt(const QPointF &point, float zoom) const
{
    // The handle is 8 units wide on screen at any zoom, so at zoom 2 it covers 4 points of the
    // page.
    const float side = 8.0f / zoom;
    for (size_t i = 0; i < m_controlPoints.size(); ++i)
        if (pointInRect(point, squareAround(m_controlPoints[i], side)))
            return int(i);
    return -1;
}

int RZPDFImprint::controlSideIndexAt(const QPointF &point, float zoom) const
{
    const size_t n = m_controlPoints.size();
    if (n <= 2)
        return -1;
    const float c = 8.0f / zoom;
    for (size_t i = 0; i < n; ++i) {
        QRectF side = squareAround(m_controlPoints[i], c).united(squareAround(m_controlPoints[(i + 1) % n], c));
        // The squares of both corners are cut off an upright side, as they belong to the corner
        // handles: from 0 to 50 with c = 8, the side answers from 4 to 46. A side shorter than c
        // is left with a negative length and cannot be hit.
        if (std::abs(side.width() - c) < 0.001)
            side.adjust(0, c, 0, -c);
        else if (std::abs(side.height() - c) < 0.001)
            side.adjust(c, 0, -c, 0);
        if (pointInRect(point, side))
            return int(i);
    }
    return -1;
}

void RZPDFImprint::addIfControlPointSelected(RZCollector &collector)
{
    if (locked() || layer() != collector.layer() || !canResize())
        return;
    // Only the corner of the collector's rectangle is used, as the point that was clicked.
    const QPointF point = collector.argRect().topLeft();
    if (controlPointIndexAt(point, collector.zoomFactor()) >= 0
        || controlSideIndexAt(point, collector.zoomFactor()) >= 0)
        collector.addObject(shared_from_this());
}

void RZPDFImprint::addIfSelected(RZCollector &collector)
{
    // Locked content objects cannot be picked at all, while locked annotations still can.
    if (locked() && !isAnnotation())
        return;
    if (layer() != collector.layer())
        return;
    const QRectF area = collector.argRect();
    const QRectF b = bounds();
    // An object whose bounds are not numbers cannot be hit, whichever side
    // is broken.
    if (std::isnan(b.height()) || std::isnan(b.width())
        || std::any_of(m_controlPoints.begin(), m_controlPoints.end(), [](const QPointF &p) { return !finite(p); }))
        return;
    const RZBezierPath path = boundsPath();
    // Nine shifted copies of the outline give a margin of 4 points around it, so thin lines can be
    // hit. Returning at the first match adds the object just once.
    for (int dy : {-4, 0, 4}) {
        for (int dx : {-4, 0, 4}) {
            if (path.transformed(QTransform::fromTranslate(dx, dy)).containsPoint(area.topLeft())) {
                collector.addObject(shared_from_this());
                return;
            }
        }
    }
    // A dragged selection rectangle needs both sides; a plain click has no area and is decided by
    // the loop above.
    if (area.width() > 0 && area.height() > 0 && area.intersects(path.bounds()))
        collector.addObject(shared_from_this());
}

std::vector<RZPDFImprint::CursorRect> RZPDFImprint::resetCursorRects(float zoom, const QRectF &pageRectInView) const
{
    std::vector<CursorRect> rects;
    if (!canResize())
        return rects;
    float angle = 0;
    const QRectF b = boundsWithRotation(&angle);
    // A box under 5 points in either direction offers no resize cursors, as its handles would
    // cover it.
    const size_t n = (b.width() < 5 || b.height() < 5) ? 0 : m_controlPoints.size();
    // At angle 0 this is -44.99, so the first corner, at the lower left, gets the cursor along the
    // rising diagonal. At 90 it is 45.01 and the other diagonal is used. The choice alternates
    // from corner to corner.
    const float a = angle - 44.99f;
    bool northWest = (a >= 0 && a < 90) || (a >= 180 && a < 270);
    const float c = 7.0f / zoom;
    const QPointF offset = pageRectInView.topLeft();
    for (size_t i = 0; i < n; ++i) {
        const QRectF square = squareAround(m_controlPoints[i], c).translated(offset);
        Qt::CursorShape shape = Qt::SizeAllCursor;
        if (n > 2)
            shape = northWest ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
        northWest = !northWest;
        rects.push_back({square, shape});
        if (n > 2) {
            QRectF side = square.united(squareAround(m_controlPoints[(i + 1) % n], c).translated(offset));
            // A slanted side keeps its rectangle but gets no cursor shape, since neither the
            // horizontal nor the vertical one would match it.
            std::optional<Qt::CursorShape> sideCursor;
            if (std::abs(side.width() - c) < 0.001) {
                side.adjust(0, c, 0, -c);
                sideCursor = Qt::SizeHorCursor;
            } else if (std::abs(side.height() - c) < 0.001) {
                side.adjust(c, 0, -c, 0);
                sideCursor = Qt::SizeVerCursor;
            }
            rects.push_back({side, sideCursor});
        }
    }
    return rects;
}

// --- Editing views -------------------------------------------------------------------------------------

void RZPDFImprint::commitViews(QObject *docDisplay)
{
    resignViews(docDisplay);
}

// --- Drawing -----------------------------------------------------------------------------------------------

void RZPDFImprint::prepareForDrawingDocDisplayPageNo(QObject *view, QObject *docDisplay, qint64 pageNo)
{
    Q_UNUSED(docDisplay);
    Q_UNUSED(pageNo);
    prepareForDrawing(view);
}

void RZPDFImprint::drawIn(RZCanvas &canvas, QObject *view)
{
    Q_UNUSED(view);
    const bool flattening = canvas.options().flattening;
    // Flattening skips the print settings and instead leaves out what is hidden on screen, so the
    // flattened page keeps what the user sees.
    if (!flattening && !canvas.isDrawingToScreen() && !shouldPrint(canvas.options()))
        return;
    if (flattening && isHiddenForScreen())
        return;
    draw(canvas);
}

void RZPDFImprint::draw(RZCanvas &canvas)
{
    QPainter &painter = canvas.painter();
    const QRectF b = bounds();
    if (!m_imageRep.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Multiplied with the painter's opacity rather than set outright, so a fainter surrounding
        // drawing stays faint.
        painter.setOpacity(painter.opacity() * alphaValue());
        canvas.drawImage(b, m_imageRep);
        painter.restore();
        return;
    }
    if (!m_pdfImprint || isLeftOutOf(canvas))
        return;
    if (canvas.options().flattening && isHiddenForScreen())
        return;
    painter.save();
    if (kind() == Kind::Image)
        painter.setOpacity(painter.opacity() * alphaValue());
    const auto annotation = std::dynamic_pointer_cast<KWPDFAnnotation>(m_pdfImprint);
    const RZPDFPagePtr owner = page();
    if (annotation && owner && owner->pdfPage() && owner->rotationAngle() % 360 != 0) {
        // An annotation's appearance is laid out in the file's page space:
        // on a turned page it turns with the page, as readers draw it.
        const QTransform toPage = RZPDFAnnotationPlacement::toPage(*annotation, *owner);
        painter.setTransform(toPage, true);
        // The painter already maps to the page, so the target is mapped back first and the picture
        // lands on b after both steps.
        canvas.drawFirstPageInRect(m_pdfImprint->document(), toPage.inverted().mapRect(b));
    } else {
        canvas.drawFirstPageInRect(m_pdfImprint->document(), b);
    }
    painter.restore();
}

void RZPDFImprint::drawSelectionOutlineWithColor(const SelectionContext &context, const QColor &color)
{
    // The area of the former outline is redrawn first, or an outline of a moved object would stay
    // on screen at its old place.
    if (context.redisplay && !m_prevOutlineRect.isNull())
        context.redisplay(m_prevOutlineRect);
    if (context.pageToScrollView) {
        const qreal grow = 2.5 * context.zoom;
        setPrevOutlineRect(context.pageToScrollView(bounds()).adjusted(-grow, -grow, grow, grow));
    }
    const std::optional<RZBezierPath> outline = selectionOutlinePath();
    if (!outline || !context.painter)
        return;
    QPainter &painter = *context.painter;
    const QPainterPath path = outline->toQPainterPath();
    painter.save();
    // Clipping to the path hides the outer half of the stroke, so the 0.5 wide line shows 0.25
    // inside the object's edge.
    painter.setClipPath(path, Qt::IntersectClip);
    if (!context.visiblePageRect.isNull())
        painter.setClipRect(context.visiblePageRect, Qt::IntersectClip);
    painter.strokePath(path, QPen(color, 0.5));
    painter.restore();
}

void RZPDFImprint::drawSelection(const SelectionContext &context)
{
    if (!context.painter || !context.painter->isActive())
        return;
    QPainter &painter = *context.painter;
    // The handles are framed in the colour current when selection drawing starts.
    const QColor current = painter.pen().color();
    drawSelectionOutlineWithColor(context, QColor::fromRgbF(0, 0, 1, 0.7f));
    // Dividing by the zoom keeps handles 5 units wide on screen; at zoom 2 that is 2.5 points on
    // the page.
    const qreal side = 5.0 / context.zoom;
    const qreal line = 1.0 / context.zoom;
    // Handles sit on whole device pixels, so their frames stay sharp.
    const QTransform toDevice = painter.deviceTransform();
    bool invertible = false;
    const QTransform fromDevice = toDevice.inverted(&invertible);
    // On a turned view the mapped box would be larger than the handle and rounding would distort
    // it, so handles stay unsnapped there.
    const bool snap = invertible && !toDevice.isRotating();
    for (const QPointF &p : m_controlPoints) {
        QRectF handle = squareAround(p, side);
        if (snap) {
            const QRectF d = toDevice.mapRect(handle);
            handle = fromDevice.mapRect(
                QRectF(std::round(d.x()), std::round(d.y()), std::round(d.width()), std::round(d.height())));
        }
        painter.save();
        painter.setClipRect(handle, Qt::IntersectClip);
        if (!context.visiblePageRect.isNull())
            painter.setClipRect(context.visiblePageRect, Qt::IntersectClip);
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(handle, Qt::white);
        painter.restore();
        // The frame lies inside the handle (centred on its edge, half of it
        // would fall outside the clip), filled so its corners are whole.
        QPainterPath frame;
        // With the odd-even rule the inner rectangle cuts a hole in the outer one, leaving a frame
        // one screen unit wide.
        frame.setFillRule(Qt::OddEvenFill);
        frame.addRect(handle);
        frame.addRect(handle.adjusted(line, line, -line, -line));
        painter.fillPath(frame, current);
        painter.restore();
    }
}

void RZPDFImprint::drawWithAppearanceData(RZCanvas &canvas, const QByteArray &pdf, int extraTurn, const QRectF &box)
{
    // Opens the data on each call and draws nothing when it is empty or cannot be opened; a caller
    // that draws often can keep the document and pass it to drawWithAppearanceDocument.
    drawWithAppearanceDocument(canvas, pdf.isEmpty() ? nullptr : KWPDFDocument::initWithData(pdf), extraTurn, box);
}

void RZPDFImprint::drawWithAppearanceDocument(RZCanvas &canvas, const std::shared_ptr<KWPDFDocument> &appearance,
                                              int extraTurn, const QRectF &box)
{
    const std::shared_ptr<KWPDFPage> first = appearance && appearance->pageCount() > 0 ? appearance->pageAtIndex(0)
                                                                                      : nullptr;
    if (!first)
        return;
    const QRectF b = box.isNull() ? boundsWithRotation(nullptr) : box;
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The appearance's own /Matrix is part of its page already (a stamp
    // stood upright on a turned page is turned by it): only the page's turn
    // is left to make.
    const int g = (extraTurn % 360 + 360) % 360;
    // The turn was brought into 0 to 359 above, so -90 arrives as 270. The box turns about its
    // centre, and for a quarter turn its half sides are swapped to find the corner where the page
    // starts.
    painter.translate(b.center());
    painter.rotate(g);
    if (g == 90 || g == 270)
        painter.translate(-b.height() / 2, -b.width() / 2);
    else if (g == 0 || g == 180)
        painter.translate(-b.width() / 2, -b.height() / 2);
    const QRectF media = first->mediaBox();
    if (media.width() > 0 && media.height() > 0) {
        if (g == 0 || g == 180) {
            painter.scale(float(b.width() / media.width()), float(b.height() / media.height()));
        } else if (g == 90 || g == 270) {
            // Sides are swapped here too: a 40 by 20 box turned by 90 takes a page 20 wide and 40
            // high at a scale of 1.
            painter.scale(float(b.height() / media.width()), float(b.width() / media.height()));
        } else {
            // At other angles the page keeps its proportions and shrinks or grows until its turned
            // outline fits the box.
            const QRectF turned = QTransform().rotate(g).mapRect(media);
            const float s = std::min(float(b.width() / turned.width()), float(b.height() / turned.height()));
            painter.translate(-media.width() * s / 2, -media.height() * s / 2);
            painter.scale(s, s);
        }
        // A media box may start anywhere; this brings its corner to the origin that the steps
        // above prepared.
        painter.translate(-media.topLeft());
        const int operation = compositionOperation();
        // Off screen each operation other than 2 is drawn with Multiply. On screen 14 multiplies,
        // 17 darkens and the others stay with SourceOver.
        if (operation != 2) {
            if (!canvas.isDrawingToScreen() || operation == 14)
                painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            else if (operation == 17)
                painter.setCompositionMode(QPainter::CompositionMode_Darken);
        }
        if (!canvas.isDrawingToScreen())
            canvas.keepAlive(appearance);
        canvas.drawPDFPage(appearance, 0);
    }
    painter.restore();
}

bool RZPDFImprint::setupAppearance()
{
    const auto annotation = std::dynamic_pointer_cast<KWPDFAnnotation>(m_pdfImprint);
    if (!annotation)
        return false;
    // Readers turn an annotation's appearance with its page: it is drawn
    // as the unturned page has it, over the annotation's own rectangle.
    const RZPDFPagePtr owner = page();
    const QTransform toEngine =
        owner && owner->pdfPage() ? owner->engineToPageTransform().inverted() : QTransform();
    // While this is set, isLeftOutOf lets the object through. Otherwise an annotation that is not
    // printed would be left out of its own appearance.
    m_drawingOwnAppearance = true;
    const std::shared_ptr<KWPDFDocument> drawing = KWPDFDocument::initWithData(
        RZCanvas::pdfData(toEngine.mapRect(bounds()), [&](RZCanvas &canvas) {
            // draw works in page space and the appearance is wanted in the engine's, so the
            // painter carries the same transform that shaped the rectangle above.
            canvas.painter().setTransform(toEngine, true);
            draw(canvas);
        }));
    m_drawingOwnAppearance = false;
    if (!drawing || !annotation->setDocument(drawing))
        return false;
    // The opacity belongs to the annotation, where viewers apply it.
    const double alpha = m_color.isValid() ? m_color.alphaF() : 1.0;
    // Full opacity needs no entry, and an alpha of 0 writes none either. An opacity already stored
    // is not removed in those cases.
    if (alpha != 1 && alpha != 0)
        annotation->setObjectForKey("CA", KWPDFMakeReal(alpha));
    return true;
}

// --- Printing and visibility ------------------------------------------------------------------------

bool RZPDFImprint::shouldPrint(const RZDrawingOptions &options) const
{
    if (!m_pdfImprint)
        return false;
    const auto annotation = std::dynamic_pointer_cast<KWPDFAnnotation>(m_pdfImprint);
    // Content objects carry no flags: they print.
    bool print = (!annotation || annotation->flagPrint()) && !isAlwaysHidden();
    if (annotation) {
        const RZPDFPagePtr owner = page();
        if (owner && owner->document()) {
            // For free texts and notes in a document the printing option replaces the answer
            // worked out above, the annotation's print flag included.
            const int type = annotation->annotationType();
            if (type == KWPDFAnnotation::FreeText)
                print = options.printComments;
            if (type == KWPDFAnnotation::Text)
                print = options.printNotes;
        }
    }
    return print;
}

bool RZPDFImprint::isLeftOutOf(const RZCanvas &canvas) const
{
    return !canvas.isDrawingToScreen() && !m_drawingOwnAppearance && !shouldPrint(canvas.options());
}

bool RZPDFImprint::isHiddenForScreen() const
{
    const auto annotation = std::dynamic_pointer_cast<KWPDFAnnotation>(m_pdfImprint);
    // An annotation marked as not for viewing is hidden on screen but can still print, so
    // isAlwaysHidden leaves that flag out.
    return annotation && (annotation->isHidden() || annotation->isNoView() || annotation->isOnHiddenLayer());
}

bool RZPDFImprint::isAlwaysHidden() const
{
    const auto annotation = std::dynamic_pointer_cast<KWPDFAnnotation>(m_pdfImprint);
    return annotation && (annotation->isHidden() || annotation->isOnHiddenLayer());
}

// --- Search ------------------------------------------------------------------------------------------------

std::vector<std::pair<int, QString>> RZPDFImprint::search(const QString &text) const
{
    std::vector<std::pair<int, QString>> found;
    // An empty search text has to return here: it would match everywhere and the loop below would
    // not move on.
    const QString rep = searchStringRep();
    if (text.isEmpty() || rep.isEmpty())
        return found;
    // The search goes on behind each hit, so hits do not overlap: "aa" in "aaaa" is found at 0 and
    // 2. Each hit carries the whole text along with its position.
    for (qsizetype at = rep.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
         at = rep.indexOf(text, at + text.size(), Qt::CaseInsensitive))
        found.emplace_back(int(at), rep);
    return found;
}
