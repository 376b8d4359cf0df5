#pragma once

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

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KWPDFImprint;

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
class RZPDFImprint : public std::enable_shared_from_this<RZPDFImprint> {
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
    static QVariantList arrayFromArray(const double *values, int count);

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

    // --- Control points ---------------------------------------------------------------------
    // Four points at the origin are made when none are set.
    const std::vector<QPointF> &controlPoints();
    int nControlPoints() const { return int(m_controlPoints.size()); }
    bool hasControlPoints() const { return m_hasControlPoints; }
    // Stores the points, writes them into the stored dictionary and resizes.
    void setControlPoints(const std::vector<QPointF> &points);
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

    // --- Geometry ----------------------------------------------------------------------------
    // Bounds of the path through the points (zero without points).
    virtual QRectF drawnBounds() const;
    virtual QRectF bounds() const { return drawnBounds(); }
    // The unrotated rectangle of four points and its angle in degrees.
    QRectF boundsWithRotation(float *angle) const;
    // Maps the points; an image object keeps their axis-aligned bounds.
    virtual void transform(const QTransform &transform);
    // Moves the picture of an object that stands for page content along with
    // the page; nothing for the others.
    virtual void transformImageDataWithATransform(const QTransform &transform) { Q_UNUSED(transform); }
    // Reading order: higher on the page first, then further left. -1, 0, 1.
    static int locationCompare(const RZPDFImprint &a, const RZPDFImprint &b);

    // --- Appearance, colour, lock ------------------------------------------------------------
    virtual void rerenderInRect(const QRectF &rect);
    void rerender();
    virtual void resized();
    void fixTransform();
    virtual void setColor(const QColor &color);
    virtual QColor color() const { return m_color; }
    bool hasColor() const { return m_color.isValid(); }
    double alphaValue() const { return m_color.isValid() ? m_color.alphaF() : 1.0; }
    bool locked() const { return m_locked; }
    void setLocked(bool on) { m_locked = on; }
    virtual int layer() const;
    bool isAnnotation() const;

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
    QByteArray imageData() const;
    void setImageData(const QByteArray &data);
    void setImageRep(const QImage &image);
    QImage imageRep() const { return m_imageRep; }
    // A raster of the picture for editing, made once.
    QImage computeImageRep();
    QImage computeImageRepRGB();
    void clearCaches() { m_imageRep = QImage(); }
    void releaseImageRep() { m_imageRep = QImage(); }

    // The engine object's stored dictionary (empty without one).
    QVariantMap storedDictionary() const;
    // How many times the appearance was re-rendered (a diagnostic for tests
    // and tools).
    int rerenderCount() const { return m_rerenderCount; }

protected:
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
