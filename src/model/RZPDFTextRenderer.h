#pragma once

#include "model/RZPDFDocument.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;
class RZPDFPage;

// Collects short texts placed on a page and turns them into one locked image
// object whose appearance is PDF (text stays text). Used for line numbers,
// and for headers and footers.
class RZPDFTextRenderer {
public:
    enum Alignment { Left = 0, Right = 1, Center = 2 };
    struct Entry {
        QString text;
        QFont font;
        QColor color = Qt::black;
        QPointF point;          // engine page space; the box's bottom is at y
        Alignment alignment = Left;
    };

    void addText(const QString &text, const QFont &font, const QPointF &point, Alignment alignment,
                 const QColor &color = Qt::black);
    const std::vector<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }

    // The box of one entry: its text's size, bottom at y, its left, right
    // or centre at x.
    static QRectF boxOf(const Entry &entry);
    // The union of every box (null without entries).
    QRectF bounds() const;
    // A locked image object covering the union grown by one point, drawing
    // every text; not inserted into the page. None without entries.
    RZPDFImprintPtr imprint(RZPDFPage *page) const;
    // One-page PDF drawing every text, and in *frame the box it covers
    // (the union grown by one point, in the entries' space); empty without
    // entries.
    QByteArray appearance(QRectF *frame) const;
    // The texts of several renderers as one PDF, a page each in order, so
    // that a font they share is in it once; frames[i] is the box page i
    // covers (the union grown by at least one point, to whole points).
    // Empty when one of them has no entries.
    static QByteArray appearances(const std::vector<RZPDFTextRenderer> &renderers, std::vector<QRectF> *frames);

private:
    // Draws every text with the painter y down from the frame's top edge.
    void drawTexts(QPainter &painter, const QRectF &frame) const;

    std::vector<Entry> m_entries;
};
