#pragma once

#include <QList>
#include <QRectF>
#include <QString>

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
};
