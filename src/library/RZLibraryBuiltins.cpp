/*
 * Builds ready-made stroke objects with matching icon images, from shapes coded here and from SVG
 * drawings in the resources. Paths pass through imprintFromArg, which moves them to the origin and
 * fits an object to them, then through iconFromStrokeImprint, which paints that object small.
 * Objects and icons go into parallel lists, so an index in one must mean the same item in the
 * other. The lists are filled on first request, and the icon and tooltip getters call the object
 * getter first to make sure of that.
 */
#include "library/RZLibraryBuiltins.h"

#include "geometry/RZPathText.h"
#include "geometry/svg/RZSVGImporter.h"
#include "graphics/RZCanvas.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "platform/Bundle.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

namespace {
const QRectF BuiltinSquare(0, 0, 72, 72);
constexpr qreal BuiltinCornerRadius = 16;
// Icons: built-in shapes 48 high, marks 40; both lifted by 4.
constexpr int BuiltinIconSize = 48;
constexpr float IconOffset = 4;
} // namespace

RZLibraryBuiltins &RZLibraryBuiltins::shared()
{
    static RZLibraryBuiltins builtins;
    return builtins;
}

const RZPDFImprintList &RZLibraryBuiltins::globalBuiltinsLibrary() { return shared().builtinsLibrary(); }

const RZPDFImprintList &RZLibraryBuiltins::builtinsLibrary()
{
    if (!m_builtins) {
        // The list must exist before the first addBuiltIn, which dereferences it unchecked.
        m_builtins.emplace();
        m_builtinIcons.clear();
        RZBezierPath square;
        square.moveTo({0, 0});
        square.lineTo({0, 72});
        square.lineTo({72, 72});
        square.lineTo({72, 0});
        square.closePath();
        addBuiltIn(square);
        addBuiltIn(RZBezierPath::bezierPathWithOvalInRect(BuiltinSquare));
        RZBezierPath line;
        line.moveTo({0, 0});
        line.lineTo({72, 72});
        addBuiltIn(line);
        QPainterPath rounded;
        rounded.addRoundedRect(BuiltinSquare, BuiltinCornerRadius, BuiltinCornerRadius);
        addBuiltIn(RZBezierPath::fromQPainterPath(rounded));
    }
    return *m_builtins;
}

const QList<QImage> &RZLibraryBuiltins::builtinsLibraryIcons()
{
    builtinsLibrary();
    return m_builtinIcons;
}

void RZLibraryBuiltins::addBuiltIn(const RZBezierPath &path)
{
    const auto stroke = imprintFromArg(RZBezierPathList{path});
    m_builtins->push_back(stroke);
    // A failed object still gets a null icon, so both lists grow by one and the indexes stay in
    // step.
    m_builtinIcons.append(stroke ? iconFromStrokeImprint(*stroke, BuiltinIconSize, IconOffset) : QImage());
}

const RZPDFImprintList &RZLibraryBuiltins::proofreaderMarksLibrary()
{
    if (!m_marks) {
        m_marks.emplace();
        m_markIcons.clear();
        m_rowToolTips.clear();
        // A missing or unreadable drawing adds nothing.
        for (const QString &name : {QStringLiteral("marks1"), QStringLiteral("marks2")}) {
            QFile file(platform::Bundle::mainBundle().pathForResource(name, QStringLiteral("svg")));
            RZSVGImporter importer;
            // A failed read is not tried again: the list already exists by now, so later calls
            // return it as it is.
            if (file.open(QIODevice::ReadOnly) && importer.importData(file.readAll()))
                processSVGpaths(importer);
        }
    }
    return *m_marks;
}

const QList<QImage> &RZLibraryBuiltins::proofreaderMarksLibraryIcons()
{
    proofreaderMarksLibrary();
    return m_markIcons;
}

const QStringList &RZLibraryBuiltins::proofreaderRowToolTips()
{
    proofreaderMarksLibrary();
    return m_rowToolTips;
}

void RZLibraryBuiltins::processSVGpaths(const RZSVGImporter &importer)
{
    // Needed when a caller comes here directly. The list then counts as loaded, and
    // proofreaderMarksLibrary will not read the drawings into it.
    if (!m_marks)
        m_marks.emplace();
    for (const RZSVGMark &group : importer.marksToArrayOfDicts()) {
        const QList<RZBezierPathList> *kinds[RowLength] = {&group.editing, &group.proofreading, &group.margin};
        // A group with two editing marks, one proofreading mark and no margin mark gives two rows:
        // editing, proofreading, empty; then editing, empty, empty. Its name is appended twice.
        for (int row = 0; row < 2; ++row) {
            bool any = false;
            for (const QList<RZBezierPathList> *kind : kinds)
                any = any || kind->size() > row;
            // The first row always shows; the second only for marks left.
            if (row > 0 && !any)
                break;
            // Adds exactly RowLength entries, empty cells included, so an entry's index divided by
            // RowLength is its row in the tooltips.
            for (const QList<RZBezierPathList> *kind : kinds)
                addProofreaderMark(kind->size() > row ? std::optional(kind->at(row)) : std::nullopt);
            m_rowToolTips.append(group.name);
        }
    }
}

void RZLibraryBuiltins::addProofreaderMark(const std::optional<RZBezierPathList> &paths)
{
    if (!m_marks)
        m_marks.emplace();
    if (!paths) {
        m_marks->push_back(nullptr);
        m_markIcons.append(QImage());
        return;
    }
    QRectF united;
    bool first = true;
    for (const RZBezierPath &path : *paths) {
        // Paths without elements have no say in the common bounds.
        if (path.elementCount() == 0)
            continue;
        united = first ? path.bounds() : united.united(path.bounds());
        first = false;
    }
    // SVG counts y downwards, pages upwards.
    const QTransform upright(1, 0, 0, -1, -united.x(), united.y() + united.height());
    // All paths share one transform, which keeps their places relative to each other. With bounds
    // at (10, 20), 30 wide and 40 high, the point (10, 20) goes to (0, 40) and (10, 60) to (0, 0).
    RZBezierPathList turned;
    for (const RZBezierPath &path : *paths)
        turned.push_back(path.transformed(upright));
    const auto stroke = imprintFromArg(turned);
    m_marks->push_back(stroke);
    m_markIcons.append(stroke ? iconFromStrokeImprint(*stroke) : QImage());
}

std::shared_ptr<RZPDFStrokeImprint> RZLibraryBuiltins::imprintFromArg(const QString &pathText)
{
    return imprintFromArg(RZPathText::bezierPathsFromString(pathText));
}

std::shared_ptr<RZPDFStrokeImprint> RZLibraryBuiltins::imprintFromArg(const RZBezierPathList &paths)
{
    auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFStrokeImprint::imprintWith(nullptr, nullptr));
    if (!stroke)
        return nullptr;
    stroke->stillBeingInitialized();
    stroke->setBeingCreated(true);
    // A provisional box; the real size is set below, once the moved drawing has been measured.
    stroke->setRectControlPointsOrigin(QPointF(0, 0), QPointF(72, 72), 0);
    stroke->setColor(Qt::black);
    stroke->setFillColor(QColor());
    stroke->setStrokeWidthF(1.0f);
    stroke->normalizeRectangle();
    // The drawing starts at the origin.
    const QRectF bounds = RZPathText::boundsForPaths(paths, 0);
    RZBezierPathList moved;
    for (const RZBezierPath &path : paths)
        moved.push_back(path.transformed(QTransform::fromTranslate(-bounds.x(), -bounds.y())));
    const QRectF size = RZPathText::boundsForPaths(moved, 0);
    stroke->setRectControlPointsOrigin(QPointF(0, 0), QPointF(size.width(), size.height()), 0);
    stroke->setBeingCreated(false);
    stroke->setBezierPaths(moved);
    return stroke;
}

QImage RZLibraryBuiltins::iconFromStrokeImprint(const RZPDFStrokeImprint &imprint, int size, float yoffset)
{
    const RZBezierPathList paths = imprint.bezierPaths();
    const QRectF b = RZPathText::boundsForPaths(paths, imprint.strokeWidthF());
    if (b.height() <= 0 || size <= 0)
        return {};
    // Two pixels of margin and the lift come off the height first. At size 40 and offset 4, 34
    // remain: a drawing 68 high gets 0.5, while one 17 high would get 2 and is held to 1 unless it
    // is wider than 136.
    float s = float(size - 2 - yoffset) / float(b.height());
    // A small drawing is not blown up, save a long thin one a little.
    if (s > 1)
        s = b.width() / b.height() > 8 ? std::min(s, 2.0f) : 1.0f;
    const int width = int(b.width() * s) + 2;
    QImage icon(width, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // The icon counts y upwards, as pages do.
    painter.translate(0, size);
    painter.scale(1, -1);
    painter.translate(1, yoffset + 1);
    // The further 0.9 shrinks the drawing towards its lower left, within an image sized for the
    // full scale.
    painter.scale(0.9 * s, 0.9 * s);
    RZCanvas canvas(painter, RZCanvas::Target::Bitmap);
    // Works on a copy, since the colour is changed for the icon and the caller's object must keep
    // its own.
    auto drawn = std::dynamic_pointer_cast<RZPDFStrokeImprint>(imprint.copy());
    if (drawn) {
        drawn->setColor(Qt::black);
        // Dividing by the scale cancels it: 1.3 / s drawn at 0.9 * s comes to about 1.17 pixels
        // for any s.
        drawn->drawInternal(canvas, paths, 1.3f / s);
    }
    // Painting must end before the image is returned, or the painter would still be active on it.
    painter.end();
    return icon;
}
