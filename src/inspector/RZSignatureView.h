#pragma once

#include "geometry/RZBezierPath.h"
#include "model/RZPDFPage.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class KWPDFDocument;
class RZCanvas;
class QMimeData;
class RZLibraryManager;

// The area a signature is written in: with the mouse or a pen (tablet
// events), or given as a picture (an image or PDF file dropped, an image or
// PDF on the clipboard, copied page objects, a saved library item, a shape
// or mark of the library). It holds
// either strokes (each a polyline with its width and colour) or one picture
// (PDF or image data), never both, and turns what it holds into the
// signature: a one-page PDF just big enough for the drawing.
class RZSignatureView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool hasSignature READ hasSignature NOTIFY hasSignatureChanged)
public:
    struct Stroke {
        QPolygonF points; // one point: a dot
        float width = 0;
    };
    // Where a point falls in a stroke.
    enum Phase { Began = 0, Moved = 1, Ended = 2 };
    // Larger files and clipboard data are refused unread.
    static constexpr qsizetype MaxDataBytes = 64 * 1024 * 1024;

    explicit RZSignatureView(QWidget *parent = nullptr);
    ~RZSignatureView() override;

    const QList<Stroke> &strokes() const { return m_strokes; }
    const QList<QColor> &colors() const { return m_colors; }
    // The colour of the strokes begun from now on; a missing or fully
    // transparent colour draws black (an invisible signature is no signature).
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    float strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(float width) { m_strokeWidth = width; }
    // The picture (PDF or image data), or empty.
    QByteArray data() const { return m_data; }
    void setData(const QByteArray &data);
    bool hasSignature() const { return m_hasSignature; }

    // Adds a point (view coordinates) to the strokes; points closer than
    // 2 points to the stroke's last point are dropped. Drawing drops the picture.
    void addPoint(const QPointF &point, int phase);
    void clear();
    // The signature as a one-page PDF; empty when nothing drawable is held.
    QByteArray signatureData() const;

    // --- Pictures (each replaces what the view held) ---
    // Copied or stored page objects, drawn together on one page.
    bool addItems(const RZPDFImprintList &imprints);
    // An image, scaled down to fit the view when larger.
    bool addImage(const QImage &image);
    // Page 0 of a PDF, scaled down to fit the view when larger.
    bool addPDFData(const QByteArray &pdf);
    // Exactly one image or PDF file (PostScript refused).
    bool addDataFromFiles(const QStringList &paths);
    // A row of the library store.
    bool addImprintsFromLibraryItemIndex(RZLibraryManager &library, int row);
    // A drawing (a built-in shape or proofreader mark), in black.
    bool addPaths(const RZBezierPathList &paths);
    // Clipboard or drop contents: a saved library item, copied page
    // objects, files, PDF, TIFF or PNG (PostScript refused), a shape or mark
    // of the library. False when nothing was added.
    bool insertFromMimeData(const QMimeData *mime);
    static bool canInsertFromMimeData(const QMimeData *mime);
    // Paste from the clipboard.
    bool paste();

signals:
    void hasSignatureChanged(bool hasSignature);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setHasSignature(bool has);
    // A picture of `size` points drawn by `draw` (page space, y up) at the
    // scale that fits it into the view (never enlarged).
    bool setFittedPicture(const QSizeF &size, const std::function<void(RZCanvas &)> &draw);
    void drawStrokes(QPainter &painter, const QRectF &inside) const;

    QList<Stroke> m_strokes;
    QList<QColor> m_colors;
    QColor m_color = Qt::black;
    float m_strokeWidth = 3;
    QByteArray m_data;
    // What the picture looks like on screen, made when it is set.
    QImage m_shown;
    bool m_hasSignature = false;
    bool m_tabletDown = false;
};
