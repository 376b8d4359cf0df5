#pragma once

#include "kwpdf/KWPDFError.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <vector>

class KWPDFPage;

// One recognised line: its text drawn from `origin` (the start of its
// baseline) at `fontSize`, with `kerning[i]` points added after character i
// so that its words end where the recognised words end. Each of `starts`
// draws the characters from its index on from its own origin: the words of
// a skewed scan's line stand each on its part of the slanting baseline,
// level, where other readers take them for words of one size.
struct KWPDFOCRLine
{
    struct Start
    {
        qsizetype index = 0;
        QPointF origin;
    };
    QString text;
    QPointF origin;
    double fontSize = 0;
    QList<double> kerning;
    QList<Start> starts;
};

// The recognised-text layer of a page: invisible text (render mode 3) in
// Helvetica (or, for text WinAnsi cannot hold, a font of UTF-16 codes) drawn over the page's own content, which stays untouched. The
// layer is three streams of the page's /Contents: one before the page's own
// streams (saving the graphics state, and turning the picture by the deskew
// angle), one after them (restoring it) and the text. The text stream keeps
// the page's /Contents and /Resources as they were, so that taking the layer
// off again gives the page back exactly; a page whose own streams changed
// meanwhile only loses the layer's streams.
class KWPDFOCRLayer
{
public:
    static bool hasLayer(const KWPDFPage &page);
    // Puts `lines` on the page as its layer, replacing the one it has.
    // `imageToPage` maps the lines' frame (points, y up: the page as shown,
    // or that turned so that its scan stands upright) into the page's own
    // space, and the text runs along the frame's x; `deskewDegrees` turns
    // the page's picture counter-clockwise about the page's centre, and the
    // lines' positions with it (the text itself stays level). A word that begins
    // on text the page has of its own (printed, or recognised by another
    // program) is left out: recognising such a page again adds only what
    // its text lacks.
    static bool setLayer(KWPDFPage &page, const std::vector<KWPDFOCRLine> &lines, const QTransform &imageToPage,
                         double deskewDegrees, KWPDFError *error = nullptr);
    // Whether the characters [from, from + length) of the page string are
    // recognised text: each one the content draws is drawn invisibly (the
    // way recognised text lies over its scan), and there is at least one.
    static bool isOCRTextInRange(const KWPDFPage &page, int from, int length);
    // Takes the layer off; true when there was none.
    static bool removeLayer(KWPDFPage &page, KWPDFError *error = nullptr);
    // The text stream's operators for the lines (no font binding): lines
    // WinAnsi can hold in `fontName`, others in `unicodeFontName`, whose
    // codes are UTF-16 units.
    static QByteArray textContent(const std::vector<KWPDFOCRLine> &lines, const QTransform &imageToPage,
                                  const QTransform &deskew, const QByteArray &fontName,
                                  const QByteArray &unicodeFontName);
    // The WinAnsi code of a character, 0 when it has none.
    static uchar winAnsiCode(QChar c);
    static bool isWinAnsi(const QString &text);
    // Every character's advance in the font of UTF-16 codes, in ems.
    static constexpr double UnicodeAdvance = 0.5;
};
