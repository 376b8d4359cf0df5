/*
 * Manages rubber stamps: their type, colour, rotation and appearance. Type and colour live in the
 * annotation's dictionary, and the setters write there and then call rerender, which reads
 * everything back, has KWPDFAnnotationStampRenderer produce a one-off PDF and installs that
 * through setDocument. Rotation is kept apart: the stamp is drawn upright and turned by the
 * appearance matrix. A stamp whose type is not in the table is never drawn by rerender and keeps
 * the appearance it has.
 */
#include "kwpdf/KWPDFAnnotationStamp.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFAnnotationStampRenderer.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPainting.h"


#include <cmath>

namespace {
struct StampKind
{
    int type;
    int family;
    const char *name;     // also the /Name written
    int color;
};
// Family 1 business, 2 signing, 3 review; 4 the custom shapes.
const StampKind kinds[] = {
    {1, 1, "Approved", 1},         {2, 1, "NotApproved", 0},        {3, 1, "Draft", 2},
    {4, 1, "Final", 1},            {5, 1, "Confidential", 0},       {6, 1, "ForComment", 2},
    {7, 1, "ForPublicRelease", 1}, {8, 1, "NotForPublicRelease", 0}, {9, 1, "Void", 0},
    {10, 1, "Completed", 1},       {11, 2, "SignHere", 3},          {12, 2, "InitialHere", 3},
    {13, 2, "Witness", 3},         {14, 2, "Accepted", 1},          {15, 2, "Rejected", 0},
    {21, 3, "Reviewed", 2},        {22, 3, "Received", 2},          {23, 3, "Revised", 4},
    {24, 3, "Verified", 1},        {25, 3, "Urgent", 0},            {26, 3, "Paid", 1},
    {27, 3, "Preliminary", 4},     {35, 4, "Box", 2},               {36, 4, "RoundedBox", 2},
    {37, 4, "Arrow", 2},
};
// The position is the stored colour number, so the order must match the renderer's palette, and
// the literal 6 in the range checks must match the length.
const char *const colorNames[] = {"Red", "Green", "Blue", "Orange", "Purple", "Grey"};

// Returns a pointer into the static table, which callers may keep, or null for an unlisted number
// such as 0.
const StampKind *kindOf(int type)
{
    for (const StampKind &k : kinds)
        if (k.type == type)
            return &k;
    return nullptr;
}

const QByteArray typeKey = "RZ_StampType";
const QByteArray colorKey = "RZ_StampColor";
const QByteArray rotationKey = "RZ_Rotation";
} // namespace

KWPDFAnnotationStamp::Ptr KWPDFAnnotationStamp::annotationWithContents(const QString &contents, const QRectF &rect,
                                                                      int stampType, const QString &title,
                                                                      const std::shared_ptr<KWPDFPage> &page)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationStamp>();
    const StampKind *kind = kindOf(stampType);
    // An empty rectangle keeps its corner and takes the renderer's natural size, but only for a
    // known type; otherwise it is passed on empty.
    QRectF where = rect.normalized();
    if (where.isEmpty() && kind)
        where = QRectF(where.topLeft(), KWPDFAnnotationStampRenderer::naturalSize(stampType, contents));
    KWPDFObject::Entries extra{{"Contents", KWPDFMakeString(contents)}, {"T", KWPDFMakeString(title)}};
    if (kind) {
        extra.emplace_back("Name", KWPDFMakeName(QString::fromLatin1(kind->name)));
        extra.emplace_back(typeKey, KWPDFMakeInteger(stampType));
    }
    if (!createRaw(a.get(), "Stamp", where, page, extra))
        return nullptr;
    // Does nothing for a stamp of no type, which then waits for an appearance from
    // renderStampAppearance or setDocument.
    a->rerender();
    return a;
}

QStringList KWPDFAnnotationStamp::namesForStampFamily(int family)
{
    QStringList names;
    // Family 4 yields an empty list, although its types can be looked up by name or number.
    if (family < 1 || family > 3)
        return names;
    for (const StampKind &k : kinds)
        if (k.family == family)
            names.append(QString::fromLatin1(k.name));
    return names;
}

int KWPDFAnnotationStamp::stampTypeForName(const QString &name)
{
    for (const StampKind &k : kinds)
        if (name == QLatin1String(k.name))
            return k.type;
    return StampTypeNone;
}

QString KWPDFAnnotationStamp::nameForStampType(int type)
{
    const StampKind *k = kindOf(type);
    return k ? QString::fromLatin1(k->name) : QString();
}

int KWPDFAnnotationStamp::stampColorForName(const QString &name)
{
    for (int i = 0; i < 6; ++i)
        if (name.compare(QLatin1String(colorNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return NoStampColor;
}

QString KWPDFAnnotationStamp::nameForStampColor(int color)
{
    return color >= 0 && color < 6 ? QString::fromLatin1(colorNames[color]) : QString();
}

int KWPDFAnnotationStamp::stampType() const
{
    // The private number wins over /Name, but only if the table knows it. With no such number, a
    // /Name of Approved gives type 1, and an unknown name gives 0.
    const KWPDFObject t = objectForKey(typeKey);
    if (t.objectType() == KWPDFObject::Integer && kindOf(int(t.integerValue())))
        return int(t.integerValue());
    // Stamps of other programs: their standard name.
    return stampTypeForName(objectForKey("Name").stringValue());
}

void KWPDFAnnotationStamp::setStampType(int type)
{
    const StampKind *k = kindOf(type);
    setObjectForKey(typeKey, k ? KWPDFMakeInteger(type) : KWPDFObject());
    if (k)
        setObjectForKey("Name", KWPDFMakeName(QString::fromLatin1(k->name)));
    rerender();
}

int KWPDFAnnotationStamp::stampFamily() const
{
    const StampKind *k = kindOf(stampType());
    return k ? k->family : 0;
}

// A stored colour from 0 to 5 wins; otherwise the type's own colour applies, so a plain Approved
// stamp answers 1, green. Without a type the answer is NoStampColor.
int KWPDFAnnotationStamp::stampColor() const
{
    const KWPDFObject c = objectForKey(colorKey);
    if (c.objectType() == KWPDFObject::Integer && c.integerValue() >= 0 && c.integerValue() < 6)
        return int(c.integerValue());
    const StampKind *k = kindOf(stampType());
    return k ? k->color : NoStampColor;
}

void KWPDFAnnotationStamp::setStampColor(int color)
{
    // NoStampColor is out of range too, so passing it changes nothing.
    if (color < 0 || color >= 6)
        return;
    setObjectForKey(colorKey, KWPDFMakeInteger(color));
    rerender();
}

double KWPDFAnnotationStamp::rotationDegrees() const
{
    double v = 0;
    const KWPDFObject r = objectForKey(rotationKey);
    if (r.objectType() == KWPDFObject::Integer || r.objectType() == KWPDFObject::Real)
        v = r.realValue();
    return std::isfinite(v) ? v : 0;
}

void KWPDFAnnotationStamp::setRotationDegrees(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    // fmod keeps the sign: 450 becomes 90 and 360 becomes 0, while -90 stays -90 and is not equal
    // to 270.
    degrees = std::fmod(degrees, 360.0);
    // Must be read before the new angle is stored, since the old one is needed below to work out
    // the size.
    const double old = rotationDegrees();
    if (degrees == old)
        return;
    setObjectForKey(rotationKey, degrees == 0 ? KWPDFObject() : KWPDFMakeReal(degrees));
    // The appearance turns about its centre; the rectangle becomes the turned box.
    const QTransform turn = QTransform().rotate(degrees);
    const QRectF r = rect();
    const QTransform back = QTransform().rotate(-old);
    const QSizeF upright = back.mapRect(QRectF(QPointF(), r.size())).size();
    const QSizeF plain = old == 0 ? r.size() : upright;
    const QRectF turned = turn.mapRect(QRectF(QPointF(), plain));
    // The centre stays fixed: turning an unrotated 100 by 20 stamp by 90 degrees gives a 20 by 100
    // rectangle about the same point.
    const QPointF c = r.center();
    setObjectForKey("Rect", kwpdf::rectArray(QRectF(c.x() - turned.width() / 2, c.y() - turned.height() / 2,
                                                    turned.width(), turned.height())));
    setMatrix(turn);
}

void KWPDFAnnotationStamp::update()
{
    if (ref()->stale) {
        // Cleared before drawing, so a stamp that rerender leaves alone is not tried again on each
        // update.
        ref()->stale = false;
        rerender();
    }
}

void KWPDFAnnotationStamp::rerender()
{
    const int type = stampType();
    if (type == StampTypeNone || !kindOf(type))
        return;
    const double rotation = rotationDegrees();
    QSizeF size = rect().size();
    // The renderer wants the upright size: at 90 degrees a 20 by 100 rectangle yields 100 by 20.
    if (rotation != 0)
        size = QTransform().rotate(-rotation).mapRect(QRectF(QPointF(), size)).size();
    if (size.isEmpty())
        size = KWPDFAnnotationStampRenderer::naturalSize(type, contents());
    const QByteArray data = KWPDFAnnotationStampRenderer::pdfDataForStamp(type, stampColor(), contents(), size);
    auto doc = KWPDFDocument::initWithData(data);
    // If no document can be made from the data, the old appearance stays.
    if (doc && setDocument(doc)) {
        // Drawn by the engine: later changes draw it again.
        ref()->drawnByApplication = false;
        // The new appearance was drawn upright, so the turn has to be applied again after it is
        // installed.
        if (rotation != 0)
            setMatrix(QTransform().rotate(rotation));
    }
}

// Unlike rerender, this leaves drawnByApplication as setDocument set it, because the drawing comes
// from the caller.
bool KWPDFAnnotationStamp::renderStampAppearance(const std::function<void(QPainter &, const QRectF &)> &draw)
{
    auto doc = KWPDFDocument::initWithData(kwpdf::paintedPDF(rect().size(), draw));
    return doc && setDocument(doc);
}
