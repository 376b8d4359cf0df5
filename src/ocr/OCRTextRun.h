#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace ledrin {

// One recognised line ready to be drawn invisibly over the page: every
// character carries its face and the kerning after it, so that each word
// ends where the recognised word ends. Drawn with a transparent colour, no
// stroke and no ligatures; the rectangle is in points from the bottom-left of
// the page image.
struct OCRTextRun
{
    QString text;
    QRectF rect;
    double pointSize = 0;
    QList<QString> faces;      // font name per character
    QList<double> kerning;     // points added after each character
    // Where each word begins: its first character and the start of its
    // baseline (points from the bottom-left of the page image). On a skewed
    // scan a line's baseline slants, and each word stands at its own height.
    struct WordStart
    {
        qsizetype index = 0;
        QPointF origin;
    };
    QList<WordStart> words;
};

} // namespace ledrin
