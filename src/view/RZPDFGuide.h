#pragma once

#include "model/RZPDFPage.h"

#include <QString>

// One alignment guide: an edge, a centre or a text baseline of a page object
// or of a line of page text, in page space (points, y up). A vertical guide
// lies at an x, a horizontal one at a y; the extent is where its source
// lies along it, so the line drawn can reach from the source to the
// dragged rectangle.
class RZPDFGuide {
public:
    enum Type : quint64 {
        LeftEdge = 0,         // vertical, x
        RightEdge = 1,        // vertical, x + width
        HorizontalCentre = 2, // vertical, x + width / 2
        VerticalCentre = 3,   // horizontal, y + height / 2
        TopEdge = 4,          // horizontal, y + height
        BottomEdge = 5,       // horizontal, y
        Baseline = 6,         // horizontal, a text baseline
    };

    RZPDFGuide() = default;
    RZPDFGuide(quint64 type, double coordinate, double imprintStart, double imprintEnd,
               RZPDFImprintPtr imprint = nullptr)
        : type(type), coordinate(coordinate), imprintStart(imprintStart), imprintEnd(imprintEnd),
          imprint(std::move(imprint))
    {
    }
    static RZPDFGuide guideOfType(quint64 type, double coordinate, double imprintStart, double imprintEnd,
                                  RZPDFImprintPtr imprint = nullptr)
    {
        return RZPDFGuide(type, coordinate, imprintStart, imprintEnd, std::move(imprint));
    }

    bool isVertical() const { return type < 3; }
    // "<RZPDFGuide: Type: t (coordinate [start:end])>", for debugging.
    QString description() const;

    quint64 type = LeftEdge;
    double coordinate = 0;
    double imprintStart = 0;
    double imprintEnd = 0;
    // None for a guide of the page text or a reference of the dragged rectangle.
    RZPDFImprintPtr imprint;
};

// Orders two guides by ascending coordinate: -1, 0 when equal, 1.
int guidesComparator(const RZPDFGuide &a, const RZPDFGuide &b);
