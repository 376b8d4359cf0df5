#pragma once

#include "geometry/RZBezierPath.h"
#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

class RZPDFDocDisplay;
class RZPDFScribbleImprint;

// What the creating tools of a document view share between their presses:
// the look the editing bar gives new objects, the highlighter's colour and
// the freehand stroke a later one may extend. Reached as
// RZPDFDocDisplayObjectFactory::of(view); main thread only.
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
    // A freehand stroke begun this soon after the last one ended joins it.
    static constexpr double continuationSeconds = 1.0;

    const Look &currentLook() const { return m_look; }
    void setCurrentLook(const Look &look) { m_look = look; }
    // The highlighter's colour (full alpha; strokes take half).
    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor &color) { m_highlightColor = color; }
    void setCurrentPropertiesInImprint(RZPDFImprint &imprint) const;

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
    void setLastScribble(const std::shared_ptr<RZPDFScribbleImprint> &stroke);
    void forgetLastScribble();
    // The freehand object on `page` that a stroke ended now continues (begun
    // soon enough after the last one ended), or null.
    std::shared_ptr<RZPDFScribbleImprint> continuedScribble(const RZPDFPagePtr &page) const;
    // Adds `path` to the continued object's path.
    void extendLastScribble(const RZBezierPath &path);
    // Whether a freehand path is smoothed: unless Command was held, a
    // tablet's the other way round.
    bool smooths(bool command) const { return !command != m_wasDrawnWithTablet; }

private:
    Look m_look;
    QColor m_highlightColor = QColor(255, 255, 0);
    double m_lastMouseDownAt = 0;
    double m_lastMouseUpAt = -1000;
    bool m_wasDrawnWithTablet = false;
    std::optional<RZBezierPath> m_lastCreatedScribble;
    std::weak_ptr<RZPDFScribbleImprint> m_lastScribbleImprint;
};
