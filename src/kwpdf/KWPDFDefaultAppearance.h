#pragma once

#include <QColor>
#include <QString>

// The readers of a default appearance string (/DA): font, size and text
// colour, answered once for every annotation that keeps one. A class that
// has a default appearance answers getFontName; the single-part getters
// follow from it.
class KWPDFDefaultAppearance
{
public:
    virtual ~KWPDFDefaultAppearance() = default;

    // Answers false (no name, size 0, no colour) for the parts it lacks.
    virtual bool getFontName(QString *name, double *size, QColor *color) const = 0;
    QString fontName() const;
    double fontSize() const;
    QColor textColor() const;
};
