/*
 * Keeps a page object's control points, colour and lock in step with the engine object that stores
 * and shows it. The factory picks a class from the keys in the engine's dictionary, and initWith
 * then reads the points or derives them from location and size. Geometry changes flow from
 * setControlPoints or transform into the dictionary, then through resized to rerender and
 * rerenderInRect, which writes the common state and tells the page. Control points are relative to
 * the page's cropped box while engine locations include its corner, so conversions go through the
 * origin-offset methods. Rendering is held back while an object is being initialised or dragged.
 */
#include "model/RZPDFImprint.h"

#include "annotations/RZPDFAnnotationLink.h"
#include "annotations/RZPDFAnnotationText.h"
#include "forms/RZPDFAnnotationWidgetButton.h"
#include "forms/RZPDFAnnotationWidgetChoice.h"
#include "forms/RZPDFAnnotationWidgetText.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDrawing.h"
#include "model/RZPDFPage.h"
#include "render/RZGraphicsUtil.h"
#include "render/RZPDFHighlightImprint.h"
#include "render/RZPDFLineImprint.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QtEndian>

#include <cmath>
#include <cstring>

// These names are stored in the engine object's dictionary; changing one would leave the values of
// already stored objects unread.
const QString RZPDFImprint::ControlPointsKey = QStringLiteral("controlPoints");
const QString RZPDFImprint::LockedKey = QStringLiteral("locked");
const QString RZPDFImprint::ColorKey = QStringLiteral("color");

namespace {

// Guards the table returned by makers(). That function does not lock, so its callers must hold
// this mutex while they use the reference.
QMutex makersMutex;

// A function-local static is built on first use, so the table is ready even if a maker is
// registered during static initialisation elsewhere.
QHash<QString, RZPDFImprint::Maker> &makers()
{
    // The wrappers of engine annotations and fields and the stroke kinds are
    // ours from the start; the other own kinds are installed by their subsystem.
    static QHash<QString, RZPDFImprint::Maker> table{
        {QStringLiteral("link"), &RZPDFAnnotationLink::imprintWith},
        {QStringLiteral("annotationText"), &RZPDFAnnotationText::imprintWith},
        {QStringLiteral("widgetButton"), &RZPDFAnnotationWidgetButton::imprintWith},
        {QStringLiteral("widgetText"), &RZPDFAnnotationWidgetText::imprintWith},
        {QStringLiteral("widgetChoice"), &RZPDFAnnotationWidgetChoice::imprintWith},
        {QStringLiteral("line"), &RZPDFLineImprint::imprintWith},
        {QStringLiteral("highlight"), &RZPDFHighlightImprint::imprintWith},
        {QStringLiteral("path"), &RZPDFStrokeImprint::imprintWith},
    };
    return table;
}

bool finite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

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

// A size with a negative or non-finite side becomes 0 by 0 as a whole; the good side is not kept.
QSizeF safeSize(const QSizeF &s)
{
    return std::isfinite(s.width()) && std::isfinite(s.height()) && s.isValid() ? s : QSizeF(0, 0);
}

// Whether moving a coordinate from a to b shows at the second decimal.
bool changedAtSecondDecimal(double a, double b)
{
    // Both values are rounded to hundredths and compared: 1.001 to 1.004 stays at 100 and counts
    // as unmoved, while 1.004 to 1.006 goes from 100 to 101 and counts as moved.
    return qint64((a + 0.005) * 100) != qint64((b + 0.005) * 100);
}

} // namespace

RZPDFImprint::RZPDFImprint() = default;
RZPDFImprint::~RZPDFImprint() = default;

// copy() fills the object returned here, so a subclass that does not override this would be copied
// as a plain image object.
RZPDFImprintPtr RZPDFImprint::newInstance() const
{
    return std::make_shared<RZPDFImprint>();
}

// --- Class factory ---------------------------------------------------------------------------------

const QStringList &RZPDFImprint::classChoosingKeys()
{
    // Order decides when several keys are present: a dictionary with both "line" and "path"
    // becomes a line. "textData" has no maker in the built-in table, so it takes the fallback
    // until one is installed.
    static const QStringList keys{QStringLiteral("link"),      QStringLiteral("annotationText"),
                                  QStringLiteral("widgetButton"), QStringLiteral("widgetText"),
                                  QStringLiteral("textData"),  QStringLiteral("line"),
                                  QStringLiteral("highlight"), QStringLiteral("path"),
                                  QStringLiteral("widgetChoice")};
    return keys;
}

void RZPDFImprint::setClassForKey(const QString &key, Maker maker)
{
    // Inserting replaces an existing maker for the key; a null maker removes it, and objects with
    // that key then go to the fallback.
    QMutexLocker lock(&makersMutex);
    if (maker)
        makers().insert(key, std::move(maker));
    else
        makers().remove(key);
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
            // A key that is present but holds a null value does not choose a class; the search
            // goes on to the next key.
            const QVariant value = dictionary.value(key);
            if (!value.isValid() || value.isNull())
                continue;
            Maker maker;
            {
                // The maker is copied under the lock and called after it is released. QMutex is
                // not recursive by default, so a maker that came back into the factory while it
                // was held would deadlock.
                QMutexLocker lock(&makersMutex);
                maker = makers().value(key);
            }
            if (maker)
                return maker(engine, page);
            // No class for this kind yet: show it as a picture but keep what
            // its own class would need.
            RZPDFImprintPtr object = fallback(engine, page);
            // With this flag storeDictionary merges instead of replacing, so a re-render does not
            // wipe the keys of the class that is absent here.
            if (object)
                object->m_keepsForeignKeys = true;
            return object;
        }
    }
    // Reached without an engine object or when no choosing key has a value; the object is then not
    // marked as keeping foreign keys.
    return fallback(engine, page);
}

RZPDFImprintPtr RZPDFImprint::imprintWithImageRep(const QImage &image, RZPDFPage *page)
{
    if (image.isNull())
        return nullptr;
    const QSizeF size = RZPDFDrawing::imageSizeInPoints(image);
    const QRectF frame(QPointF(0, 0), size);
    const QByteArray pdf = RZPDFDrawing::onePagePDF(
        frame, [&](QPainter &painter) { RZPDFDrawing::drawImage(painter, frame, image, frame); });
    EngineImprint engine = KWPDFImprint::imprintWithData(pdf, computeOriginOffsetWithPage(page, QPointF(0, 0)));
    if (!engine)
        return nullptr;
    // Size and an empty dictionary are set before make, because initWith finds no stored points
    // and derives the four corners from the engine's location and size.
    engine->setSize(size);
    engine->setDictionary({});
    return make<RZPDFImprint>(engine, page);
}

QPointF RZPDFImprint::computeOriginOffsetWithPage(const RZPDFPage *page, const QPointF &point)
{
    if (!page)
        return point;
    // From page to engine coordinates: with the cropped box at (10, 20), the point (5, 5) becomes
    // (15, 25). computeRectOriginOffsetWithinPage goes the other way.
    const QPointF origin = page->croppedMediaBox().topLeft();
    return point + QPointF(float(origin.x()), float(origin.y()));
}

QRectF RZPDFImprint::computeRectOriginOffsetWithinPage(const RZPDFPage *page, const QRectF &rect)
{
    if (!page)
        return rect;
    return rect.translated(-page->croppedMediaBox().topLeft());
}

QPointF RZPDFImprint::computeOriginOffsetWith(const QPointF &point) const
{
    const RZPDFPagePtr owner = page();
    return computeOriginOffsetWithPage(owner.get(), point);
}

QVariantList RZPDFImprint::arrayFromArray(const double *values, int count)
{
    QVariantList list;
    // A null pointer or a count of zero or less gives an empty list.
    for (int i = 0; values && i < count; ++i)
        list.append(values[i]);
    return list;
}

// --- Life -----------------------------------------------------------------------------------------------

void RZPDFImprint::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    // Set first because the write-back below ends in a re-render. If that ran, it would store the
    // default lock and colour over the stored ones before they are read.
    m_beingInitialized = true;
    m_pdfImprint = engine;
    m_page = page ? page->weak_from_this() : std::weak_ptr<RZPDFPage>();
    m_controlPoints.clear();
    m_hasControlPoints = false;

    const QVariantMap dictionary = engine ? engine->dictionary() : QVariantMap();
    // Without an engine the dictionary is empty and no points are found, so the branch below can
    // use the engine without testing it.
    std::optional<std::vector<QPointF>> stored = controlPointsFromStoredValue(dictionary.value(ControlPointsKey));
    if (stored) {
        const QTransform matrix = engine->matrix();
        // A matrix with a non-finite entry is ignored, leaving the points as stored rather than
        // spoiling all of them.
        const bool applyMatrix = !matrix.isIdentity() && finite(matrix);
        if (applyMatrix)
            for (QPointF &p : *stored)
                p = matrix.map(p);
        // Writing back what is already stored would only mark the document
        // changed: the points go back when the matrix moved them or the
        // stored box does not match them.
        setControlPointsNoSideEffects(*stored);
        const QRectF box = drawnBounds();
        // The stored box is in engine coordinates, so the corner of the points' box is offset by
        // the page before the two are compared.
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
        // Only a boolean or a number can lock the object. A string such as "true" is ignored,
        // although QVariant would convert it.
        const QVariant locked = dictionary.value(LockedKey);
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
    // The new object has no page yet, so points derived by initWith lack the page offset; this
    // object's own points replace them below.
    RZPDFImprintPtr object = newInstance();
    object->initWith(m_pdfImprint ? m_pdfImprint->copy() : nullptr, nullptr);
    // initWith has ended the suspension, so it is switched on again to keep the setters below from
    // rendering one by one.
    object->m_beingInitialized = true;
    object->m_keepsForeignKeys = m_keepsForeignKeys;
    object->setColor(m_color);
    if (m_hasControlPoints)
        object->setControlPoints(m_controlPoints);
    if (m_locked)
        object->setLocked(true);
    object->m_beingInitialized = false;
    return object;
}

void RZPDFImprint::setPage(RZPDFPage *page)
{
    m_page = page ? page->weak_from_this() : std::weak_ptr<RZPDFPage>();
    m_beingInitialized = false;
    // The control points stay the same while the page may have another cropped box, so the
    // engine's location must be worked out again.
    resized();
}

void RZPDFImprint::setPageWithoutRedraw(RZPDFPage *page)
{
    m_page = page ? page->weak_from_this() : std::weak_ptr<RZPDFPage>();
    // Rendering stays off until setPage or doneInitialization ends the suspension; this call
    // leaves the engine's location unchanged.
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

QString RZPDFImprint::description() const
{
    // Indexed by the value of Kind, so the names must stay in the enum's order and a new kind
    // needs its entry at the same position.
    static const char *const names[] = {
        "RZPDFImprint", "RZPDFTextImprint", "RZPDFLineImprint", "RZPDFHighlightImprint",
        "RZPDFStrokeImprint", "RZPDFProxyImageImprint", "RZPDFAnnotationText", "RZPDFAnnotationLink",
        "RZPDFAnnotationFreeText", "RZPDFAnnotationLine", "RZPDFAnnotationShape", "RZPDFAnnotationPolygon",
        "RZPDFAnnotationMarkup", "RZPDFAnnotationStamp", "RZPDFAnnotationCaret", "RZPDFAnnotationInk",
        "RZPDFAnnotationPopup", "RZPDFAnnotationFileAttachment", "RZPDFAnnotationSound",
        "RZPDFAnnotationWidgetText", "RZPDFAnnotationWidgetButton", "RZPDFAnnotationWidgetChoice",
        "RZPDFAnnotationWidgetSignature"};
    const RZPDFPagePtr owner = page();
    const auto widget = std::dynamic_pointer_cast<KWPDFAnnotationWidget>(m_pdfImprint);
    const QString field = widget ? widget->fieldName() : QStringLiteral("Not a field");
    const QRectF b = drawnBounds();
    return QString::asprintf("imprint[%s] (%p)[page %p, pdfPage %p] pdfImprint[%p] FieldName: %s "
                             "location %.1f %.1f %.1f %.1f",
                             names[int(kind())], static_cast<const void *>(this),
                             static_cast<const void *>(owner.get()),
                             static_cast<const void *>(owner ? owner->pdfPage().get() : nullptr),
                             static_cast<const void *>(m_pdfImprint.get()), qPrintable(field), b.x(), b.y(),
                             b.width(), b.height());
}

// --- Control points ------------------------------------------------------------------------------------

const std::vector<QPointF> &RZPDFImprint::controlPoints()
{
    // The four placeholder points live in memory only; asking for them neither writes the
    // dictionary nor renders.
    if (!m_hasControlPoints) {
        m_controlPoints.assign(4, QPointF(0, 0));
        m_hasControlPoints = true;
    }
    return m_controlPoints;
}

void RZPDFImprint::setControlPointsNoSideEffects(const std::vector<QPointF> &points)
{
    m_controlPoints = points;
    m_hasControlPoints = !points.empty();
}

void RZPDFImprint::setControlPoints(const std::vector<QPointF> &points)
{
    // The points must be in place first: both the dictionary entry and the new engine box are
    // computed from them.
    setControlPointsNoSideEffects(points);
    pushControlPointsToPDFDictionary();
    resized();
}

void RZPDFImprint::setRectControlPointsOrigin(const QPointF &origin, const QPointF &corner, float rotation)
{
    // Corner order matters to boundsWithRotation. Origin (10, 20) and corner (110, 70) give (10,
    // 20), (10, 70), (110, 70), (110, 20).
    setControlPoints({origin, QPointF(origin.x(), corner.y()), corner, QPointF(corner.x(), origin.y())});
    if (rotation != 0) {
        // Qt applies the leftmost matrix first: the origin moves to (0, 0), the points turn, and
        // the origin moves back, so the first point stays put.
        transform(QTransform::fromTranslate(-origin.x(), -origin.y()) * QTransform().rotate(rotation)
                  * QTransform::fromTranslate(origin.x(), origin.y()));
    }
}

void RZPDFImprint::pushControlPointsToPDFDictionary()
{
    if (!m_pdfImprint)
        return;
    // Read, changed and written back as a whole, so the other stored keys survive.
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
    // Eight bytes a point, x before y. The point (1, 2) is stored as 3F 80 00 00 40 00 00 00 on
    // every platform, with coordinates narrowed to float.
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
    // Reverses the bytes of whole words, so applying it twice restores the input; one to three
    // bytes left at the end are untouched.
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
    // Twenty bytes hold two points, and the remaining four bytes are dropped.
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
    // The size is checked before decoding, so an oversized value costs no allocation for points.
    // Fewer than eight bytes hold no complete point and are refused too.
    if (data.size() < 8 || data.size() / 8 > MaxStoredControlPoints)
        return std::nullopt;
    std::vector<QPointF> points = pointsFromSwizzled(data);
    // A single bad coordinate rejects the whole set, and initWith then falls back to the corners
    // of the engine's box.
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
    if (page && page->pdfPage()) {
        const QRectF crop = page->croppedMediaBox();
        // The double modulo brings negative angles into range, so -180 counts as 180. Then the box
        // is measured from the opposite corner: on a 600 by 800 crop, a 200 by 100 box at (100,
        // 50) gets its origin at (300, 650).
        if ((page->rotationAngle() % 360 + 360) % 360 == 180)
            origin = QPointF(crop.width() - (location.x() + size.width()),
                             crop.height() - (location.y() + size.height()));
        else
            origin = location - crop.topLeft();
    }
    const QPointF corner = origin + QPointF(size.width(), size.height());
    return {origin, QPointF(origin.x(), corner.y()), corner, QPointF(corner.x(), origin.y())};
}

void RZPDFImprint::setBaseControlPointsFromPDFImprint(const EngineImprint &engine, RZPDFPage *page)
{
    const std::vector<QPointF> points = baseControlPoints(engine, page);
    // Opposite corners 0 and 2 are enough to rebuild the rectangle. Unlike the same step in
    // initWith, this one writes the points back and resizes.
    setRectControlPointsOrigin(points[0], points[2], 0);
}

// --- Geometry ----------------------------------------------------------------------------------------------

QRectF RZPDFImprint::drawnBounds() const
{
    if (m_controlPoints.empty())
        return {};
    // The smallest y becomes the rectangle's top in Qt's terms. With PDF's upward y axis,
    // topLeft() is therefore the lower left corner, which is what engine locations need.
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
    // An angle can be read only from four corners in the order of setRectControlPointsOrigin;
    // other counts give the plain bounds and angle 0.
    if (m_controlPoints.size() != 4) {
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
    // Turning the diagonal back gives the unrotated size. With points 0, 2 and 3 at (0, 0), (-50,
    // 100) and (0, 100) the angle is 90, and the diagonal becomes (100, 50).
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
        changed = changed || changedAtSecondDecimal(p.x(), q.x()) || changedAtSecondDecimal(p.y(), q.y());
        // The mapped point is kept even when the move is too small to count; the threshold only
        // decides whether the dictionary and engine box are updated.
        p = q;
    }
    if (changed) {
        pushControlPointsToPDFDictionary();
        resized();
    }
    // Runs whether or not the points counted as changed. A 100 by 50 picture turned by 90 degrees
    // ends up with an upright box 50 wide and 100 high.
    if (kind() == Kind::Image || kind() == Kind::ProxyImage) {
        // Pictures keep no rotation: only the box around where they went.
        const QRectF b = bounds();
        m_controlPoints = {b.topLeft(), QPointF(b.x(), b.y() + b.height()),
                           QPointF(b.x() + b.width(), b.y() + b.height()), QPointF(b.x() + b.width(), b.y())};
        pushControlPointsToPDFDictionary();
        resized();
    }
}

// --- Appearance, colour, lock ------------------------------------------------------------------------------

QVariantMap RZPDFImprint::commonDictionary() const
{
    QVariantMap dictionary{{ControlPointsKey, controlPointsInPowerPCFormat()}, {LockedKey, m_locked}};
    // An unset colour is left out, so reading the dictionary back gives an invalid colour again
    // instead of black.
    if (m_color.isValid())
        dictionary.insert(ColorKey, m_color);
    return dictionary;
}

void RZPDFImprint::storeDictionary(const QVariantMap &dictionary)
{
    if (!m_pdfImprint)
        return;
    if (m_keepsForeignKeys) {
        QVariantMap merged = m_pdfImprint->dictionary();
        for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
            merged.insert(it.key(), it.value());
        m_pdfImprint->setDictionary(merged);
    } else {
        // Replaces everything stored before: a key missing from `dictionary` is gone afterwards.
        m_pdfImprint->setDictionary(dictionary);
    }
}

void RZPDFImprint::setAppearance(const QByteArray &pdf)
{
    if (!m_pdfImprint || pdf.isEmpty())
        return;
    // Data that cannot be opened as a PDF leaves the current appearance in place.
    if (std::shared_ptr<KWPDFDocument> appearance = KWPDFDocument::initWithData(pdf))
        m_pdfImprint->setDocument(appearance);
}

void RZPDFImprint::rerenderInRect(const QRectF &rect)
{
    // During a drag the engine's box still follows through resized; the dictionary and the page's
    // change notice wait until the drag type is 0 again and something renders.
    if (m_beingInitialized || m_dragType != 0)
        return;
    // Counted before the engine test, so an object without an engine object also adds to the
    // count.
    noteRerendered();
    if (!m_pdfImprint)
        return;
    // A picture's appearance is drawn scaled into its box and pictures keep
    // no rotation (see transform), so the appearance itself stays as it is:
    // redrawing it would only resample it.
    storeDictionary(commonDictionary());
    m_pdfImprint->setSize(rect.size());
    const RZPDFPagePtr owner = page();
    m_pdfImprint->setLocation(owner && owner->pdfPage() ? rect.topLeft() + owner->croppedMediaBox().topLeft()
                                                        : rect.topLeft());
    if (owner)
        owner->pageChanged();
}

void RZPDFImprint::rerender()
{
    rerenderInRect(drawnBounds());
}

void RZPDFImprint::resized()
{
    // Done outside rerender so that the engine's location and size stay current even while
    // rendering is suspended.
    if (m_pdfImprint) {
        const QRectF b = drawnBounds();
        m_pdfImprint->setLocation(computeOriginOffsetWith(b.topLeft()));
        m_pdfImprint->setSize(b.size());
    }
    rerender();
}

void RZPDFImprint::fixTransform()
{
    // Moves a picture's corners to whole points, so 2.4 becomes 2 and 2.6 becomes 3.
    if (kind() == Kind::Image)
        for (QPointF &p : m_controlPoints)
            p = QPointF(std::trunc(p.x() + 0.5), std::trunc(p.y() + 0.5));
    const QRectF b = drawnBounds();
    if (m_pdfImprint) {
        m_pdfImprint->setLocation(computeOriginOffsetWith(b.topLeft()));
        const std::shared_ptr<KWPDFDocument> appearance = m_pdfImprint->document();
        // An appearance page of exactly the box's size already fits, so moving it is enough and
        // the re-render is skipped.
        if (appearance && appearance->pageCount() > 0
            && appearance->pageAtIndex(0)->mediaBox().size() == b.size())
            return;
    }
    rerenderInRect(b);
}

void RZPDFImprint::setColor(const QColor &color)
{
    m_color = color;
    // During initialisation the colour is only remembered; the render that ends it writes the
    // colour to the dictionary.
    if (!m_beingInitialized)
        rerender();
}

int RZPDFImprint::locationCompare(const RZPDFImprint &a, const RZPDFImprint &b)
{
    // Non-finite locations count as the origin. A NaN would compare as different from everything
    // and break the consistent order that sorting relies on.
    const QPointF pa = a.m_pdfImprint ? safePoint(a.m_pdfImprint->location()) : QPointF();
    const QPointF pb = b.m_pdfImprint ? safePoint(b.m_pdfImprint->location()) : QPointF();
    if (pa.y() != pb.y())
        return pa.y() > pb.y() ? -1 : 1;
    if (pa.x() != pb.x())
        return pa.x() < pb.x() ? -1 : 1;
    return 0;
}

int RZPDFImprint::layer() const
{
    // Objects the engine marks to be flattened get the lower number; the others, and objects
    // without an engine object, get 0.
    return m_pdfImprint && m_pdfImprint->flatten() ? -1 : 0;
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
    // Only the user's own home is expanded: "~/a.png" works, while "~name/a.png" is taken
    // literally. If nothing exists at the result, the previous path is kept.
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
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
        // Emptied before storing, because storeDictionary may merge with what is there. Old keys
        // would otherwise survive and could choose another class when the object is read again.
        m_pdfImprint->setDictionary({});
        m_pdfImprint->removeFileName();
        // Stored here as well as by the render, so points, lock and colour are written even while
        // rendering is suspended.
        storeDictionary(commonDictionary());
    }
    rerender();
}

void RZPDFImprint::setImageData(const QByteArray &data)
{
    const QImage image = QImage::fromData(data);
    // Data that does not decode to an image changes nothing: the appearance, dictionary and cached
    // raster all stay.
    if (image.isNull())
        return;
    const QRectF box = bounds();
    setAppearance(RZPDFDrawing::onePagePDF(
        box, [&](QPainter &painter) { RZPDFDrawing::drawImage(painter, box, image, box); }));
    if (m_pdfImprint)
        m_pdfImprint->setDictionary({});
    rerender();
    // The cached raster shows the old picture; clearing it makes computeImageRep build one from
    // the new appearance.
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
    // Only widths are compared, and the scale stays between 1 and 8: for a page 100 points wide, a
    // 250 point box gives 2.5 and a 1000 point box gives 8 instead of 10.
    double scale = 1;
    if (pageSize.width() > 0 && box.width() > pageSize.width())
        scale = box.width() / pageSize.width();
    return first->image(std::min(scale, 8.0), false);
}

QImage RZPDFImprint::computeImageRep()
{
    // If there is no appearance to draw, the result stays null and the next call tries again.
    if (m_imageRep.isNull())
        m_imageRep = rasterOfAppearance();
    return m_imageRep;
}

QImage RZPDFImprint::computeImageRepRGB()
{
    // Draws afresh on each call and replaces the cached raster, so a later computeImageRep returns
    // this ARGB version until the cache is cleared or replaced.
    m_imageRep = rasterOfAppearance().convertToFormat(QImage::Format_ARGB32);
    return m_imageRep;
}
