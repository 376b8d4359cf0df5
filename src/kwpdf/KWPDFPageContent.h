#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <memory>
#include <vector>

struct kw_image_facts;

// What a page's content streams draw, as our own interpreter read them at one
// generation of the page: every operator with its byte range in the decoded
// stream holding it, the glyphs, images, marked-content spans and content
// objects. Form XObjects are entered. Geometry is engine page space. Immutable
// once built, so it may be handed to any thread.
class KWPDFPageContent
{
public:
    struct Stream {
        int objectNumber = 0;
        int parent = -1;         // stream that drew this form, -1 for the page's own
        int doOp = -1;           // the Do that entered it
        int depth = 0;           // form nesting, 0 for the page's own streams
        QByteArray name;         // the form's resource name
        QTransform ctm;          // a form's space -> page space (identity for the page's own)
    };
    struct Op {
        int stream = 0;
        int start = 0, end = 0;  // operands through operator, decoded bytes
        int code = 0;            // operator letters packed (see opName)
        int object = -1;         // content object, -1 when none
        float kernAfter = 0;     // TJ numbers after the last glyph
        QByteArray name() const;
    };
    struct Glyph {
        int op = 0;
        quint32 code = 0;        // code bytes, big-endian
        int codeLength = 1;
        int cid = 0;
        // Unicode (U+FFFD when the font says nothing), held inline: a page
        // has tens of thousands of glyphs.
        char16_t units[8] = {};
        int unitCount = 0;
        QString text() const { return QString(reinterpret_cast<const QChar *>(units), unitCount); }
        QPointF origin;
        // The corners ul, ur, lr, ll as x, y pairs: single precision keeps
        // the tens of thousands of glyphs of a page small.
        float quad[8] = {};
        float size = 0;          // on the page
        float fontSize = 0;      // the Tf operand
        float alpha = 1;         // fill alpha
        int renderMode = 0;      // Tr (3 = invisible)
        int font = -1;
        float kernBefore = 0;    // TJ numbers just before the glyph
        float advance = 0;       // text-space advance with Tc, Tw and Tz
        float charSpace = 0, wordSpace = 0, horizontalScale = 1;
        QRectF bounds() const
        {
            float x0 = quad[0], x1 = quad[0], y0 = quad[1], y1 = quad[1];
            for (int k = 2; k < 8; k += 2) {
                x0 = std::min(x0, quad[k]);
                x1 = std::max(x1, quad[k]);
                y0 = std::min(y0, quad[k + 1]);
                y1 = std::max(y1, quad[k + 1]);
            }
            return QRectF(QPointF(x0, y0), QPointF(x1, y1));
        }
    };
    struct Font {
        QByteArray name;         // resource name
        QString baseFont;        // without a subset prefix
        int objectNumber = 0;
        int kind = 1;            // 1 simple, 0 Type0, 3 Type3
        bool vertical = false;
        int codeBytes = 1;
    };
    struct Image {
        int op = 0;
        int objectNumber = 0;    // 0 for an inline image
        QByteArray name;
        QTransform placement;    // unit square -> page space
        int pixelWidth = 0, pixelHeight = 0, bitsPerComponent = 0, components = 0;
        bool dct = false, softMask = false, imageMask = false;
        qint64 length = 0;       // stored bytes (an inline image's data)
        QRectF bounds() const { return placement.mapRect(QRectF(0, 0, 1, 1)); }
        void setFacts(const kw_image_facts &facts);
    };
    struct Span {               // BMC/BDC through EMC
        int stream = 0, start = 0, end = 0;
        QByteArray tag, subtype;
    };
    enum ObjectKind { TextBlock = 1, ImageObject = 2, PathGroup = 3 };
    struct Object {
        ObjectKind kind = TextBlock;
        int stream = 0;
        int firstOp = 0, lastOp = 0;
        QRectF bounds;
        QTransform ctm;          // at its first operator
    };

    // Interprets the page's content; an empty result when it cannot be read.
    static std::shared_ptr<const KWPDFPageContent> build(void *kwdoc, int pageObjectNumber, quint64 generation);
    // How many times build() has run on the calling thread (for tests: what
    // must not read a page's content can be checked not to).
    static quint64 buildCount();
    // The interpreter over bare bytes with no resources (the fuzz target).
    static std::shared_ptr<const KWPDFPageContent> parse(const QByteArray &content);

    std::vector<Stream> streams;
    std::vector<Op> ops;
    std::vector<Glyph> glyphs;
    std::vector<Font> fonts;
    std::vector<Image> images;
    std::vector<Span> spans;
    std::vector<Object> objects;
    bool truncated = false;      // a bound on hostile input was hit
    quint64 generation = 0;

    // The topmost content object whose bounds hold the point, -1 when none.
    int objectAt(const QPointF &point) const;
    // The glyphs drawn by one operator, in order.
    std::vector<int> glyphsOfOp(int op) const;
};
