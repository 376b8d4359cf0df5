#pragma once

#include "graphics/RZDrawingOptions.h"

#include "model/RZPDFDocument.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "geometry/RZBezierPath.h"
#include "graphics/RZCanvasDrawable.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KWPDFAnnotation;
class KWPDFDocument;
class KWPDFImprint;
class QPainter;
class QObject;
class RZCanvas;
class RZCollector;

// The base of every page object: the application's own objects and the
// wrappers of engine annotations and form fields. It wraps one engine object
// (its one-page appearance PDF, location, size, matrix and private
// dictionary) and keeps the control points, lock and colour. A plain
// RZPDFImprint is an image object.
//
// Objects are set up with re-rendering suspended (from creation until they
// are placed on a page, or between stillBeingInitialized and
// doneInitialization) and while dragged; every other change of geometry,
// colour or picture re-renders at once.
class RZPDFImprint : public RZCanvasDrawable, public std::enable_shared_from_this<RZPDFImprint> {
public:
    using EngineImprint = std::shared_ptr<KWPDFImprint>;
    using Maker = std::function<RZPDFImprintPtr(const EngineImprint &, RZPDFPage *)>;

    // The exact class of an object, for the places that ask for exactly one class.
    enum class Kind {
        Image,
        Text,
        Line,
        Highlight,
        Stroke,
        ProxyImage,
        AnnotationText,
        AnnotationLink,
        AnnotationFreeText,
        AnnotationLine,
        AnnotationShape,
        AnnotationPolygon,
        AnnotationMarkup,
        AnnotationStamp,
        AnnotationCaret,
        AnnotationInk,
        AnnotationPopup,
        AnnotationFileAttachment,
        AnnotationSound,
        WidgetText,
        WidgetButton,
        WidgetChoice,
        WidgetSignature,
    };

    // Stored dictionary keys common to every object.
    static const QString ControlPointsKey;   // "controlPoints"
    static const QString LockedKey;          // "locked"
    static const QString ColorKey;           // "color"
    // Most control points a stored object may bring; more is refused.
    static constexpr int MaxStoredControlPoints = 100000;

    RZPDFImprint();
    virtual ~RZPDFImprint();
    RZPDFImprint(const RZPDFImprint &) = delete;
    RZPDFImprint &operator=(const RZPDFImprint &) = delete;

    virtual Kind kind() const { return Kind::Image; }
    // A new, empty object of the same class (the copy starts from it).
    virtual RZPDFImprintPtr newInstance() const;

    // --- Class factory --------------------------------------------------------------
    // The keys that choose a class, in the order they are tested.
    static const QStringList &classChoosingKeys();
    // Installs the maker of the class a key chooses (null: none). The
    // annotation and form-field wrappers are installed from the start.
    static void setClassForKey(const QString &key, Maker maker);
    // Installs the wrapper class of engine annotations of `type` (for form
    // fields, of `widgetType` too; -1 for other annotations). Null: none.
    static void setClassForAnnotationType(int type, int widgetType, Maker maker);
    // The wrapper of an engine annotation, of the class installed for its
    // kind; none for kinds without one.
    static RZPDFImprintPtr imprintForAnnotation(const std::shared_ptr<KWPDFAnnotation> &annotation,
                                                RZPDFPage *page);
    // The object of the class chosen by the first of the keys present in the
    // engine object's dictionary; an image object when there is none.
    static RZPDFImprintPtr imprintWith(const EngineImprint &engine, RZPDFPage *page);
    // The same, with `fallback` making the object when no key chooses (what
    // a subclass that inherits the factory gets).
    static RZPDFImprintPtr imprintWithFallback(const EngineImprint &engine, RZPDFPage *page, const Maker &fallback);
    // Makes an object of class T and reads the stored object into it.
    template <class T>
    static std::shared_ptr<T> make(const EngineImprint &engine, RZPDFPage *page)
    {
        auto object = std::make_shared<T>();
        object->initWith(engine, page);
        return object;
    }

    // A new image object showing the picture at its own size at the page origin.
    static RZPDFImprintPtr imprintWithImageRep(const QImage &image, RZPDFPage *page);

    static QPointF computeOriginOffsetWithPage(const RZPDFPage *page, const QPointF &point);
    static QRectF computeRectOriginOffsetWithinPage(const RZPDFPage *page, const QRectF &rect);
    QPointF computeOriginOffsetWith(const QPointF &point) const;
    // Places the engine object over `rect` (page space as shown): an
    // annotation where its page's PDF space has it (turned with the page),
    // the application's own objects moved by the page's origin (the engine
    // turns them with the page when it writes them).
    void placeEngineImprint(const QRectF &rect);
    static QVariantList arrayFromArray(const double *values, int count);
    // Whether a stored value is a number (files may bring any type).
    static bool isStoredNumber(const QVariant &value);

    // --- Life --------------------------------------------------------------------------
    // Reads a stored object; subclasses call it first and read their keys after.
    virtual void initWith(const EngineImprint &engine, RZPDFPage *page);
    // The same class over a copy of the engine object, on no page.
    virtual RZPDFImprintPtr copy() const;
    // Stores the page, ends initialisation and re-renders.
    virtual void setPage(RZPDFPage *page);
    void setPageWithoutRedraw(RZPDFPage *page);
    RZPDFPagePtr page() const { return m_page.lock(); }
    void stillBeingInitialized() { m_beingInitialized = true; }
    void doneInitialization();
    virtual void postAddTo(RZPDFPage *page);
    virtual void preRemoveFrom(RZPDFPage *page);
    virtual void prepareToSave();
    virtual QString description() const;
    // The name of the object's exact class ("RZPDFAnnotationWidgetText").
    QString className() const;

    // --- Control points ---------------------------------------------------------------------
    // Four points at the origin are made when none are set.
    virtual const std::vector<QPointF> &controlPoints();
    int nControlPoints() const { return int(m_controlPoints.size()); }
    bool hasControlPoints() const { return m_hasControlPoints; }
    // Stores the points, writes them into the stored dictionary and resizes.
    virtual void setControlPoints(const std::vector<QPointF> &points);
    void setControlPointsNoSideEffects(const std::vector<QPointF> &points);
    // The four corners (origin, (ox, cy), corner, (cx, oy)), turned by
    // `rotation` degrees about the origin.
    void setRectControlPointsOrigin(const QPointF &origin, const QPointF &corner, float rotation);
    void pushControlPointsToPDFDictionary();
    QByteArray controlPointsInPowerPCFormat() const;
    // Points as big-endian single-precision pairs, and a byte-order swap of
    // every 32-bit word.
    static QByteArray swizeledControlPoints64(const std::vector<QPointF> &points);
    static QByteArray swizeledControlPoints(const QByteArray &words);
    // The points of a stored "controlPoints" value; nothing when it is not
    // data, holds a non-finite number or too many points.
    static std::optional<std::vector<QPointF>> controlPointsFromStoredValue(const QVariant &value);
    void setBaseControlPointsFromPDFImprint(const EngineImprint &engine, RZPDFPage *page);
    // Re-reads the points of an object placed from its engine rectangle (none
    // stored), as opening the file again would; nothing is written.
    void rereadBaseControlPoints();

    // --- Geometry ----------------------------------------------------------------------------
    // Bounds of the path through the points (zero without points).
    virtual QRectF drawnBounds() const;
    virtual QRectF bounds() const { return drawnBounds(); }
    // Where the object paints, when that reaches beyond its bounds.
    virtual QRectF paintedBounds() const { return bounds(); }
    // The unrotated rectangle of four points and its angle in degrees.
    QRectF boundsWithRotation(float *angle) const;
    // Maps the points; an image object keeps their axis-aligned bounds.
    virtual void transform(const QTransform &transform);
    // Moves the picture of an object that stands for page content along with
    // the page; nothing for the others.
    virtual void transformImageDataWithATransform(const QTransform &transform) { Q_UNUSED(transform); }
    // Reading order: higher on the page first, then further left. -1, 0, 1.
    static int locationCompare(const RZPDFImprint &a, const RZPDFImprint &b);

    // The path through the control points, closed when there are more than
    // two; what hit tests and the selection use as the object's outline.
    virtual RZBezierPath boundsPath() const;
    // The midpoint of p0 and p(n/2).
    QPointF centerPoint() const;
    QRectF selectionBoundsWithZoom(float zoom) const;
    // Grown by d = 2.5/zoom + 1 on the left and bottom and by 2d + 0.5 in
    // width and height (single precision).
    static QRectF rectExpandedForSelection(const QRectF &rect, float zoom);
    // The point opposite control point i: i + n/2, less n when that reaches n.
    int indexOriginForControlPoint(int index) const;
    QPointF originForControlPoint(int index) const;

    // Scripting geometry: p0 and the size of boundsWithRotation.
    float xPosition() const;
    float yPosition() const;
    virtual float width() const;
    virtual float height() const;
    void setXPosition(float x);
    void setYPosition(float y);
    virtual void setWidth(float width);
    virtual void setHeight(float height);

    // --- Geometry edits -----------------------------------------------------------------------
    // Moves point i; the neighbours of a rectangle's corner follow so that an
    // axis-aligned rectangle stays one.
    void translateViaControlPoint(int index, const QPointF &offset);
    // Scales in the object's own rotated frame about the point `translation`
    // brings to the origin.
    void scaleAroundTranslation(const QTransform &translation, const QTransform &scale);
    // The four rectangle points of drawnBounds, unrotated.
    virtual void normalizeRectangle();
    // Scales down (never up) to fit `rect`'s size and centres on whole
    // numbers, the object taken to start at the page origin.
    void sizeToFit(const QRectF &rect);
    void sizeToFit(const QSizeF &size, const QRectF &rect);
    // Moves the object with a group whose bounds are `group` so that the
    // group's centre goes to `point`, kept inside `limit`.
    void fixCenterOfRect(const QRectF &group, const QPointF &point, const QRectF &limit);

    // --- Hit testing and selection ---------------------------------------------------------------
    // The first control point whose 8/zoom handle square holds the point, or -1.
    int controlPointIndexAt(const QPointF &point, float zoom) const;
    // The first side (point i to i + 1) whose side rectangle holds the
    // point, or -1; always -1 with fewer than three points.
    int controlSideIndexAt(const QPointF &point, float zoom) const;
    // Adds the object when the collector's point is on a handle or side of
    // an unlocked, resizable object of the collector's layer.
    virtual void addIfControlPointSelected(RZCollector &collector);
    // Adds the object when the collector's point lies in it (within four
    // units) or its rectangle meets the object.
    virtual void addIfSelected(RZCollector &collector);
    // A cursor rectangle of a handle or side, in view coordinates; no cursor
    // for a slanted side.
    struct CursorRect {
        QRectF rect;
        std::optional<Qt::CursorShape> cursor;
    };
    // The cursor rectangles of the handles at `zoom`, moved by the origin of
    // the page's rectangle in the view.
    std::vector<CursorRect> resetCursorRects(float zoom, const QRectF &pageRectInView) const;

    // --- Editing views ------------------------------------------------------------------------------
    virtual void commitViews(QObject *docDisplay);
    virtual void resignViews(QObject *docDisplay) { Q_UNUSED(docDisplay); }
    virtual void blurWithDocDisplay(QObject *docDisplay) { Q_UNUSED(docDisplay); }

    // --- Drawing ------------------------------------------------------------------------------------
    // What the document view hands the selection drawing: its painter in
    // page space, the zoom, the visible part of the page (page space), the
    // conversion of page rectangles into its scrolling view and the way to
    // have a rectangle of that view redisplayed.
    struct SelectionContext {
        QPainter *painter = nullptr;
        float zoom = 1;
        QRectF visiblePageRect;
        std::function<QRectF(const QRectF &)> pageToScrollView;
        std::function<void(const QRectF &)> redisplay;
    };
    virtual void prepareForDrawing(QObject *view) { Q_UNUSED(view); }
    void prepareForDrawingDocDisplayPageNo(QObject *view, QObject *docDisplay, qint64 pageNo);
    virtual void noMoreDrawingIn(QObject *view) { Q_UNUSED(view); }
    virtual void ensureScriptInit() {}
    // Draws when the document draws a flattened copy, on screen, or when the
    // object prints; a flattened copy leaves out objects hidden on screen.
    virtual void drawIn(RZCanvas &canvas, QObject *view = nullptr);
    // The editing raster, or else the appearance scaled into the bounds.
    void draw(RZCanvas &canvas) override;
    void drawSelection(const SelectionContext &context);
    // Redisplays the previous outline rectangle, records the new one and
    // strokes selectionOutlinePath in `color`.
    virtual void drawSelectionOutlineWithColor(const SelectionContext &context, const QColor &color);
    // Draws an appearance (one-page PDF, the annotation's appearance through
    // its own matrix) turned by `extraTurn` degrees into `box`, or else into
    // boundsWithRotation.
    void drawWithAppearanceData(RZCanvas &canvas, const QByteArray &pdf, int extraTurn = 0,
                                const QRectF &box = QRectF());
    void drawWithAppearanceDocument(RZCanvas &canvas, const std::shared_ptr<KWPDFDocument> &appearance,
                                    int extraTurn = 0, const QRectF &box = QRectF());
    // Makes the object's own drawing the engine annotation's normal
    // appearance; false for an object that is no annotation.
    bool setupAppearance();

    // --- Printing and visibility --------------------------------------------------------------------
    // Whether the object prints with the comments and notes `options` ask for.
    bool shouldPrint(const RZDrawingOptions &options) const;
    // Off screen an object that does not print draws nothing, except while it
    // draws its own appearance to be stored in the file.
    bool isLeftOutOf(const RZCanvas &canvas) const;
    bool isHiddenForScreen() const;
    bool isAlwaysHidden() const;

    // --- Search ------------------------------------------------------------------------------------------
    virtual QString displayStringRep() const { return {}; }
    virtual QString searchStringRep() const { return {}; }
    // Every case-insensitive occurrence in searchStringRep: (location, the
    // whole text); empty when none.
    std::vector<std::pair<int, QString>> search(const QString &text) const;

    // --- Behaviour flags (subclasses answer otherwise) --------------------------------------------
    virtual bool canResize() const { return true; }
    virtual bool shouldResizeProportionally() const { return false; }
    virtual bool isUsedWithGuides() const { return true; }
    virtual bool isUsedWithBaselineGuides() const { return false; }
    // Only objects used with baseline guides have one; the others answer 0.
    virtual float distanceFromTopToBaselineGuide() const { return 0; }
    virtual bool canBeCachedForScreen() const { return m_imageRep.isNull(); }
    virtual bool canDrawInBackground() const { return true; }
    virtual bool prefersNotToBeCached() const { return false; }
    // The platform's compositing operation numbers: 2 source over, 14
    // multiply, 17 darken.
    virtual int compositionOperation() const { return 2; }
    virtual bool hitTest(const QPointF &point) const
    {
        Q_UNUSED(point);
        return true;
    }
    virtual bool hasName() const { return false; }
    // The outline drawn around the selected object; none by default.
    virtual std::optional<RZBezierPath> selectionOutlinePath() const { return std::nullopt; }

    // --- Appearance, colour, lock ------------------------------------------------------------
    virtual void rerenderInRect(const QRectF &rect);
    void rerender();
    virtual void resized();
    virtual void fixTransform();
    virtual void setColor(const QColor &color);
    virtual QColor color() const { return m_color; }
    bool hasColor() const { return m_color.isValid(); }
    double alphaValue() const { return m_color.isValid() ? m_color.alphaF() : 1.0; }
    virtual bool locked() const { return m_locked; }
    virtual void setLocked(bool on) { m_locked = on; }
    virtual int layer() const;
    // Merged into the page: the engine object's flatten mark, layer -1 while
    // set. The mark is saved with the object.
    void setFlatten(bool on);
    bool isAnnotation() const;

    // --- Drawing attributes the selection's style commands change ------------------------------
    // Not every kind has every attribute; each kind answers the ones it has.
    // Values: colours as QColor, an invalid QVariant for none; the stroke
    // width as a float in points; the dash pattern as a list of lengths
    // (invalid: solid); the line ends as a QStringList of two names
    // (invalid: none); the wrap flag as an int (0 or 1).
    enum class Attribute {
        StrokeColor,
        FillColor,
        TextColor,
        TextBackgroundColor,
        StrokeWidth,
        Pattern,
        StrokeEndpoints,
        Wrap,
    };
    bool answers(Attribute attribute) const;
    // Invalid for an attribute the kind has not, or has no value of.
    QVariant attribute(Attribute attribute) const;
    // False (nothing changed) for an attribute the kind has not.
    bool setAttribute(Attribute attribute, const QVariant &value);

    // --- Form fields (answered by the field wrappers) ----------------------------------------
    virtual bool answersFieldName() const { return false; }
    virtual QString fieldName() const { return {}; }
    virtual void setFieldName(const QString &name) { Q_UNUSED(name); }

    // --- Plain accessors -------------------------------------------------------------------
    EngineImprint pdfImprint() const { return m_pdfImprint; }
    void setPdfImprint(const EngineImprint &engine) { m_pdfImprint = engine; }
    QString path() const { return m_path; }
    // Keeps only a path at which a file exists (the empty string too).
    void setPath(const QString &path);
    bool isBeingCreated() const { return m_beingCreated; }
    void setBeingCreated(bool on) { m_beingCreated = on; }
    bool beingInitialized() const { return m_beingInitialized; }
    void setBeingInitialized(bool on) { m_beingInitialized = on; }
    int dragType() const { return m_dragType; }
    void setDragType(int type) { m_dragType = type; }
    void beingDragged(int type) { m_dragType = type; }
    QRectF prevOutlineRect() const { return m_prevOutlineRect; }
    void setPrevOutlineRect(const QRectF &rect) { m_prevOutlineRect = rect; }

    // --- Image data ----------------------------------------------------------------------------
    // The appearance as a one-page PDF.
    virtual QByteArray imageData() const;
    // Takes what imageData gives, or an image file's bytes.
    virtual void setImageData(const QByteArray &data);
    virtual void setImageRep(const QImage &image);
    QImage imageRep() const { return m_imageRep; }
    // A raster of the picture for editing, made once.
    virtual QImage computeImageRep();
    QImage computeImageRepRGB();
    // Paints the rectangles (the objects' page space) into the picture where
    // they lie on the page: mapped through the object's placement, so a
    // rotated or scaled picture is painted under them and nowhere else; a
    // pixel partly under a rectangle is painted too. No undo. False when the
    // picture is no bitmap or no rectangle meets it.
    virtual bool fillRects(const QList<QRectF> &rects, const QColor &color);
    // The painting itself; `unitToPage` places the picture's unit square (y
    // up, as PDF places images) on the page. A 1-bit picture is painted in
    // grey and brought back to 1 bit.
    static bool fillRectsInImage(QImage &image, const QTransform &unitToPage, const QList<QRectF> &rects,
                                 const QColor &color);
    void clearCaches() { m_imageRep = QImage(); }
    void releaseImageRep() { m_imageRep = QImage(); }

    // The engine object's stored dictionary (empty without one).
    QVariantMap storedDictionary() const;
    // How many times the appearance was re-rendered (a diagnostic for tests
    // and tools).
    int rerenderCount() const { return m_rerenderCount; }

protected:
    // Reads an attribute into `read`, or writes `write`; with neither only
    // says whether the kind has it. Every object has a stroke colour; a kind
    // with more answers them and hands the rest to its base.
    virtual bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read);
    // The common case of accessAttribute: a getter and a setter of one value.
    template <class Get, class Set>
    static bool accessWith(const QVariant *write, QVariant *read, Get get, Set set)
    {
        if (read)
            *read = get();
        else if (write)
            set(*write);
        return true;
    }
    static QVariant colorValue(const QColor &color) { return color.isValid() ? QVariant(color) : QVariant(); }
    static QVariant listValue(const QVariantList &list) { return list.isEmpty() ? QVariant() : QVariant(list); }
    // The fill colour, or the width and dash pattern, of a kind that keeps
    // them under the usual names; false for the other attributes.
    template <class T>
    static bool accessFillOf(T &object, Attribute attribute, const QVariant *write, QVariant *read)
    {
        if (attribute != Attribute::FillColor)
            return false;
        return accessWith(
            write, read, [&] { return colorValue(object.fillColor()); },
            [&](const QVariant &v) { object.setFillColor(v.value<QColor>()); });
    }
    template <class T>
    static bool accessStrokeOf(T &object, Attribute attribute, const QVariant *write, QVariant *read)
    {
        if (attribute == Attribute::StrokeWidth)
            return accessWith(
                write, read, [&] { return QVariant(object.strokeWidthF()); },
                [&](const QVariant &v) { object.setStrokeWidthF(v.toFloat()); });
        if (attribute == Attribute::Pattern)
            return accessWith(
                write, read, [&] { return listValue(object.patternArray()); },
                [&](const QVariant &v) { object.setPatternArray(v.toList()); });
        return false;
    }

    // The dictionary written by a re-render: points, lock and colour.
    QVariantMap commonDictionary() const;
    // Writes `dictionary` into the engine object.
    void storeDictionary(const QVariantMap &dictionary);
    // A new one-page appearance for the engine object.
    void setAppearance(const QByteArray &pdf);
    void noteRerendered() { ++m_rerenderCount; }
    // Made for a key whose class is not installed: its other keys are kept.
    bool m_keepsForeignKeys = false;

private:
    static std::vector<QPointF> pointsFromSwizzled(const QByteArray &data);
    static std::vector<QPointF> baseControlPoints(const EngineImprint &engine, const RZPDFPage *page);
    QImage rasterOfAppearance() const;

    std::vector<QPointF> m_controlPoints;
    bool m_hasControlPoints = false;
    bool m_locked = false;
    bool m_beingCreated = false;
    bool m_drawingOwnAppearance = false;
    bool m_beingInitialized = true;
    int m_dragType = 0;
    QColor m_color;
    std::weak_ptr<RZPDFPage> m_page;
    EngineImprint m_pdfImprint;
    QImage m_imageRep;
    QString m_path;
    QRectF m_prevOutlineRect;
    int m_rerenderCount = 0;
};
