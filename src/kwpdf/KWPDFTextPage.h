#pragma once

#include "kwpdf/KWPDFBaseline.h"
#include "kwpdf/KWPDFBlob.h"

#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QString>

#include <memory>
#include <vector>

class KWPDFPageContent;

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
        int glyph = -1;    // the glyph of the page content drawing it, -1 for inserted spaces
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
    std::vector<KWPDFBlob> blobs;        // in page-string order
    // The content the characters were tied to (same generation).
    std::shared_ptr<const KWPDFPageContent> content;
    quint64 generation = 0;
    // False while only the engine's reading is in (string, boxes, lines):
    // no glyph, blob or content yet. textPage() answers tied snapshots only.
    bool tied = false;
};
