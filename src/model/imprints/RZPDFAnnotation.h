#pragma once

#include "model/imprints/RZPDFImprint.h"

#include <QString>
#include <QTransform>

#include <memory>

class KWPDFAnnotation;
class RZPDFAnnotationPopup;
class RZPDFNoteEditor;

// The base of the wrappers of engine annotations and form fields: a page
// object over an engine annotation (or, for an object stored with an
// annotation's key, over a content object; then pdfAnnotation is null).
//
// The annotation keeps its PDF attributes in the engine object: setters
// write through, except while the object is being initialised, so reading a
// document never rewrites its values.
class RZPDFAnnotation : public RZPDFImprint {
public:
    // The platform's compositing operation numbers the blend modes map to.
    enum CompositionOperation { SourceOver = 2, Multiply = 14, Darken = 17 };

    std::shared_ptr<KWPDFAnnotation> pdfAnnotation() const;
    // The text the annotations summary lists for the wrapper.
    virtual QString displayStringRep() const override;
    QString searchStringRep() const override { return displayStringRep(); }
    // The annotation's text (its contents), empty without an annotation.
    QString contents() const;
    // Whether the kind has a note the view can open.
    virtual bool supportsPopups() const { return false; }
    // Whether the page may keep a bitmap of the object for the screen: only
    // an annotation that carries its own appearance.
    bool canBeCachedForScreen() const override;
    // The blend mode of the appearance: the graphics state /R0 of the normal
    // appearance first, then the annotation's own /BM.
    int compositionOperation() const override;
    // The lock is the engine annotation's Locked flag (bit 8) and nothing else.
    bool locked() const override;
    void setLocked(bool on) override;
    // Collected at most once by one hit test.
    void addIfSelected(RZCollector &collector) override;
    // Moves the points, and the note window of the popup with them.
    void transform(const QTransform &transform) override;
    // Takes the engine popup off the engine page; the link to it is cut
    // unless the insertion of this object is being undone.
    void preRemoveFrom(RZPDFPage *page) override;
    // The same class over a copy of the engine annotation, on no page, with
    // the user as author, the current date, the same colour and points and
    // a copy of the popup joined to it.
    RZPDFImprintPtr copy() const override;

    // --- The note editor ----------------------------------------------------------------------
    // The editor open on this annotation in a view (it links and unlinks
    // itself); null when none.
    RZPDFNoteEditor *noteController() const { return m_noteController; }
    void setNoteController(RZPDFNoteEditor *editor) { m_noteController = editor; }
    // The editor exists and its window is in sight.
    bool hasVisibleNoteEditor() const;
    // The open editor's text is written into the annotation (the document
    // is marked changed when it changed); with no view the editor is taken
    // down as well.
    void commitViews(QObject *docDisplay) override;
    void resignViews(QObject *docDisplay) override;
    // The engine popup's open flag (false without a popup).
    bool isOpen() const;
    // Notes as scripts see them: the text being edited while the note is
    // in sight, else the contents (RZPDFNoteEdit writes what they set).
    QString contentsFromScript() const;
    // Marks the owning document changed (a change done).
    void markDocumentChanged() const;

    // The popup object joined to this annotation (the popup sets it when
    // given its parent).
    std::shared_ptr<RZPDFAnnotationPopup> popup() const { return m_popup; }
    void setPopup(const std::shared_ptr<RZPDFAnnotationPopup> &popup) { m_popup = popup; }

    // Page space (crop box origin, the page turned as shown) -> engine page
    // space; a half turn mirrors through the crop box's centre.
    static QTransform pageToEngine(const RZPDFPage *page);

    // The author new annotations get: the user's name when the preference
    // says to add it, else the empty string.
    static QString authorForNewAnnotation();
    // The author once the text was edited: whoever wrote the note stays its
    // author; a note without one gets the name new annotations get.
    static QString authorAfterEdit(const QString &author);
    // The blend mode of an engine annotation, as compositionOperation reads it.
    static int compositionOperationOf(const KWPDFAnnotation &annotation);

protected:
    // A wrapper of class T over the engine object; none without one.
    template <class T>
    static RZPDFImprintPtr makeWrapper(const EngineImprint &engine, RZPDFPage *page)
    {
        if (!engine)
            return nullptr;
        return make<T>(engine, page);
    }
    // Wraps a newly made engine annotation for `page`: printed, its
    // appearance drawn (the engine may fit the rectangle to the drawing, so
    // the object starts from the settled rectangle).
    template <class T>
    static std::shared_ptr<T> wrapNew(const EngineImprint &engine, RZPDFPage *page)
    {
        if (!settleNew(engine))
            return nullptr;
        return make<T>(engine, page);
    }
    static bool settleNew(const EngineImprint &engine);
    // Strokes `path` with the engine's width and dash in color(), nothing
    // filled; nothing for a width of 0.
    void strokeFallback(QPainter &painter, RZBezierPath path) const;
    // The engine rectangle of a page-space rectangle.
    static QRectF engineRect(const RZPDFPage *page, const QRectF &rect);
    // The turn, in degrees of the page-space painter, that shows the
    // annotation's appearance as the page shows it (0 on upright pages).
    int pageTurn() const;
    // Engine page space <-> page space (the page as shown); for many
    // points, map them with engineToPage() taken once.
    QTransform engineToPage() const;
    QPointF pagePoint(const QPointF &enginePoint) const;
    QPointF enginePoint(const QPointF &pagePoint) const;

    // What the drawn kinds share. Draws the normal appearance when there is
    // one, else `fallback` inside a saved graphics state.
    void drawAppearanceOr(RZCanvas &canvas, const std::function<void(QPainter &)> &fallback);
    // Moves and sizes the engine annotation to the page-space rectangle and
    // reports the page change; no appearance is built here.
    void moveEngineAnnotation(const QRectF &rect);
    // The engine dash pattern as drawn (phase 0), empty when solid.
    std::vector<qreal> engineDash() const;
    // The dash pattern for panels: two or more values, else none.
    QVariantList patternArrayOfEngine() const;
    void setEnginePattern(const QVariantList &pattern);
    float engineStrokeWidth() const;
    void setEngineStrokeWidth(float width);
    // Reads the engine colour into color() without writing anything back.
    void takeEngineColor(bool onlyWhenPresent);
    // The engine colours with the annotation's opacity (/CA) as alpha;
    // invalid when there is none.
    QColor engineColor() const;
    QColor engineFillColor() const;
    // Writes a colour (none removes it); the stroke colour's alpha becomes
    // the annotation's opacity.
    void writeEngineColor(const QColor &color);
    void writeEngineFillColor(const QColor &color);

private:
    std::shared_ptr<RZPDFAnnotationPopup> m_popup;
    RZPDFNoteEditor *m_noteController = nullptr;
};

// The class boilerplate of a wrapper: its factory, exact kind and empty copy.
#define RZ_ANNOTATION_WRAPPER(Class, KindValue)                                                    \
public:                                                                                            \
    static RZPDFImprintPtr imprintWith(const EngineImprint &engine, RZPDFPage *page)               \
    {                                                                                              \
        return makeWrapper<Class>(engine, page);                                                   \
    }                                                                                              \
    Kind kind() const override { return Kind::KindValue; }                                         \
    RZPDFImprintPtr newInstance() const override { return std::make_shared<Class>(); }
