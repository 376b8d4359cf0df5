#pragma once

#include "geometry/RZBezierPath.h"
#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class RZPDFDocDisplay;
class RZPDFScribbleImprint;

// The document view's palette factory and the finishing of new objects: for
// the current tool a new page object is made at the pressed point (still
// off the page; the drag shapes it), and at mouse-up it is inserted with
// undo and whatever its kind needs next begins (editing a text box in
// place, continuing a freehand stroke, a highlight stamp). The annotation
// and form-field subsystems install the makers and finishers of their
// kinds here. Reached as RZPDFDocDisplayObjectFactory::of(view); main thread only.
class RZPDFDocDisplayObjectFactory : public QObject, public platform::Companion<RZPDFDocDisplayObjectFactory> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayObjectFactory(RZPDFDocDisplay &view);
    // The look the editing bar gives new objects.
    struct Look {
        QColor strokeColor = Qt::black;
        QColor fillColor;
        float strokeWidth = 1.0f;
        std::optional<QVariantList> pattern;
        QColor textColor;
        QColor textBackgroundColor;
        // Start and end of a line ("None", "OpenArrow", ...); empty: as made.
        QStringList strokeEndpoints;
    };
    // The highlighter's stroke width and the alpha of its colour.
    static constexpr float highlighterWidth = 8.0f;
    static constexpr float highlighterAlpha = 0.5f;
    // A freehand stroke begun this soon after the last one ended joins it.
    static constexpr double continuationSeconds = 1.0;
    // Sizes of new form fields: a submit button made by a click, the least
    // of a signature field, and the least width of a check box's label
    // with its 4-point gap.
    static constexpr QSizeF submitButtonSize{64, 24};
    static constexpr QSizeF minimumSignatureSize{120, 36};
    static constexpr double minimumLabelWidth = 84;

    // Makes the object of one palette state on `page` from the origin to
    // the corner (page space), or null for none.
    using Maker = std::function<RZPDFImprintPtr(RZPDFDocDisplay &view, const RZPDFPagePtr &page,
                                                const QPointF &origin, const QPointF &corner)>;
    // Finishes a new object of the kinds it knows (inserting it with
    // RZPDFDocDisplayInsertion); answers false for other kinds.
    using Finisher = std::function<bool(RZPDFDocDisplay &view, const RZPDFImprintPtr &imprint,
                                        const RZPDFPagePtr &page, bool withDefaultSize)>;
    // Installs a maker for a palette state, replacing the built-in one
    // (null removes it).
    static void setMakerForPaletteState(int state, Maker maker);
    // Finishers are asked before the built-in kinds, in the order installed.
    static void addFinisher(Finisher finisher);

    // --- Factory ------------------------------------------------------------------------------
    RZPDFImprintPtr createFromPaletteItemInRect(const QRectF &rect, const QPointF &origin, const QPointF &corner);
    const Look &currentLook() const { return m_look; }
    void setCurrentLook(const Look &look) { m_look = look; }
    // The highlighter's colour (full alpha; strokes take half).
    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor &color) { m_highlightColor = color; }
    void setCurrentPropertiesInImprint(RZPDFImprint &imprint) const;
    // The path of a built-in library shape (0 square, 1 circle, 2 line, 3
    // rounded square; 72 points).
    static RZBezierPath builtinShapePath(int index);

    // --- Finishing ------------------------------------------------------------------------------
    // Inserts the new object with undo and starts what its kind needs.
    // `command`: Command (Ctrl) held at mouse-up.
    void configureNewlyCreatedImprint(const RZPDFImprintPtr &imprint, const RZPDFPagePtr &page, bool command,
                                      bool withDefaultSize);

    // Freehand strokes: the times of the stroke's mouse-down and of the
    // previous mouse-up (seconds), and whether a tablet drew it.
    void setLastMouseDownAt(double seconds) { m_lastMouseDownAt = seconds; }
    void setLastMouseUpAt(double seconds) { m_lastMouseUpAt = seconds; }
    double lastMouseDownAt() const { return m_lastMouseDownAt; }
    double lastMouseUpAt() const { return m_lastMouseUpAt; }
    bool wasDrawnWithTablet() const { return m_wasDrawnWithTablet; }
    void setWasDrawnWithTablet(bool on) { m_wasDrawnWithTablet = on; }
    // The freehand object a later stroke may extend, and its accumulated path.
    std::shared_ptr<RZPDFScribbleImprint> lastScribbleImprint() const { return m_lastScribbleImprint.lock(); }
    void forgetLastScribble();

private:
    RZPDFImprintPtr makeBuiltin(int state, const RZPDFPagePtr &page, const QPointF &origin, const QPointF &corner);
    // The built-in kinds, one per kind of object.
    RZPDFImprintPtr makeFreehand(int state, const RZPDFPagePtr &page, const QPointF &origin, const QPointF &corner);
    RZPDFImprintPtr makeTextBox(int state, const RZPDFPagePtr &page, const QPointF &origin, const QPointF &corner);
    RZPDFImprintPtr makeNote(int state, const RZPDFPagePtr &page, const QPointF &origin, const QPointF &corner);
    RZPDFImprintPtr makePolygon(int state, const RZPDFPagePtr &page, const QPointF &origin, const QPointF &corner);
    RZPDFImprintPtr makeShape(int state, const RZPDFPagePtr &page, const QPointF &origin, const QPointF &corner);
    void finishButton(const RZPDFImprintPtr &button, const RZPDFPagePtr &page);
    void finishFreehand(const std::shared_ptr<RZPDFScribbleImprint> &stroke, const RZPDFPagePtr &page,
                        bool command);
    void insertHighlightStamp(const std::shared_ptr<RZPDFScribbleImprint> &stroke, const RZPDFPagePtr &page,
                              bool command);
    bool smooths(bool command) const { return !command != m_wasDrawnWithTablet; }

    RZPDFDocDisplay &m_view;
    Look m_look;
    QColor m_highlightColor = QColor(255, 255, 0);
    double m_lastMouseDownAt = 0;
    double m_lastMouseUpAt = -1000;
    bool m_wasDrawnWithTablet = false;
    std::optional<RZBezierPath> m_lastCreatedScribble;
    std::weak_ptr<RZPDFScribbleImprint> m_lastScribbleImprint;
};
