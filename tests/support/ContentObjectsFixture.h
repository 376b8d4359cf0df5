#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>

#include <array>

class QTransform;

namespace ledrintest {

// A Letter page whose content draws one of each kind of content object: a
// line of text, a picture (2 x 2 pixels: green, red / blue, yellow), a
// group of filled paths and a line of text inside a form; a second page
// shares the page resources and draws the same picture. Each object is a
// part of the content that a test may replace by a hand-edited version to
// make the file an edit should give.
struct ContentObjectsFixture {
    enum Part { Text, Picture, Paths, FormText, PartCount };
    // Content before each part (a state it sets for the part) and the part.
    static constexpr std::array<const char *, PartCount> prefixes = {"", "", "0 0 1 rg ", ""};
    std::array<QByteArray, PartCount> parts = {
        "BT /F1 24 Tf 72 700 Td (Moving words) Tj ET",
        "q 100 0 0 50 300 500 cm /Im1 Do Q",
        "72 300 80 40 re f 200 300 m 280 360 l 300 300 l h f",
        "/Fm1 Do",
    };
    // A point inside each object, engine page space.
    static QPointF inside(Part part);

    // The file with the parts as they stand; through qpdf (object streams,
    // compressed streams) when `rewritten` and qpdf is at hand.
    QByteArray pdf(bool rewritten = true) const;
    // A part drawn moved and scaled by the matrix (a b c d e f in page
    // space), by hand: "q <matrix> cm <part> Q".
    void transform(Part part, const QTransform &matrix);
};

} // namespace ledrintest
