#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <utility>

class QFontMetricsF;
class QPlainTextEdit;

// The note window inside the document view: a pale yellow body with a
// title bar (close box at the left, delete box at the right), the author
// and the date, the note text and a resize grip. It lives in the view's
// coordinates (points, y up) and is placed and scaled by the view's
// transform, so it scrolls and zooms with the page. The title bar moves it
// and the grip resizes it, within the page widened by 150 points on either
// side, never below 80 by 60 points.
class RZPDFNoteSizeDragView : public QWidget {
    Q_OBJECT
public:
    static constexpr double titleHeight = 18;
    static constexpr double infoHeight = 14;
    static constexpr double boxSize = 16;
    static constexpr double gripSize = 12;
    static constexpr double sideRoom = 150;
    static constexpr double minimumWidth = 80;
    static constexpr double minimumHeight = 60;

    explicit RZPDFNoteSizeDragView(QWidget *parent);

    // The note's rectangle in view coordinates and where that lands in the
    // widget: `toWidget` maps view coordinates to the widget's parent.
    QRectF frameRect() const { return m_frame; }
    void setFrameRect(const QRectF &frame);
    void place(const QTransform &toWidget);
    // The page's rectangle in the view, which limits moves and resizes.
    void setPageRect(const QRectF &pageRect) { m_pageRect = pageRect; }

    QPlainTextEdit *textView() const { return m_text; }
    void setTitle(const QString &title);
    void setInfo(const QString &author, const QString &date);
    // The author and date as a row of `width` shows them side by side: the
    // author takes up to half of it, and what does not fit is elided.
    static std::pair<QString, QString> fittedInfo(const QFontMetricsF &metrics, const QString &author,
                                                  const QString &date, double width, double gap);
    QString author() const { return m_author; }
    QString date() const { return m_date; }
    QColor windowColor() const { return m_color; }
    void setWindowColor(const QColor &color);
    bool textHasFocus() const;

    // What the editor is told: the close box or Escape, the delete box,
    // the end of a move or resize.
    std::function<void()> onClose;
    std::function<void()> onDelete;
    std::function<void()> onFrameChanged;

    // The boxes' and the grip's rectangles in widget pixels.
    QRectF closeBoxRect() const;
    QRectF deleteBoxRect() const;
    QRectF gripRect() const;
    QRectF titleBarRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Drag { None, Move, Resize, Close, Delete };
    double zoom() const { return m_zoom; }
    void layoutText();
    QRectF limitedFrame(const QRectF &frame, Drag drag) const;

    QPlainTextEdit *m_text = nullptr;
    QRectF m_frame;
    QRectF m_pageRect;
    QTransform m_toWidget;
    double m_zoom = 1;
    QString m_title;
    QString m_author;
    QString m_date;
    QColor m_color = QColor(255, 255, 0);
    Drag m_drag = Drag::None;
    bool m_pressedInside = false;
    QPointF m_pressAt;
    QRectF m_startFrame;
};
