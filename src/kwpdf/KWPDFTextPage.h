#pragma once

#include "kwpdf/KWPDFBaseline.h"

#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QString>

#include <vector>

// The text of one page at one generation: the page string (UTF-16), a box per
// UTF-16 unit and the lines in reading order. Immutable once built, so it may
// be handed to any thread.
class KWPDFTextPage
{
public:
    struct Character {
        QRectF bounds;     // null for separators the engine inserted between lines
        QPointF origin;
        float fontSize = 0;
        int line = -1;     // index into baselines(), -1 for separators
        int font = -1;     // index into fonts
        QRgb color = 0;    // fill colour, opaque RGB
    };
    struct Font {
        QString name;
        bool bold = false;
        bool italic = false;
    };

    QString string;
    std::vector<Character> characters;   // one per UTF-16 unit of string
    std::vector<KWPDFBaseline> lines;
    std::vector<Font> fonts;
    quint64 generation = 0;
};
