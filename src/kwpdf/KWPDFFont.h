#pragma once

#include <QString>

// Font names as PDF files use them.
class KWPDFFont
{
public:
    // The regular face's name for a font name: style suffixes dropped
    // ("Helvetica-BoldOblique" -> "Helvetica", "Arial,Bold" -> "Arial",
    // "ABCDEF+Times-Italic" -> "Times-Roman" for the base fonts).
    static QString regularName(const QString &fontName);
    // The PDF base-font name for a family name ("Helvetica", "Times-Roman", ...).
    static QString baseFontName(const QString &family);
};
