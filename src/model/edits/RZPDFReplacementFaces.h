#pragma once

#include "kwpdf/KWPDFPage.h"

#include <QString>
#include <QTextCharFormat>

#include <map>
#include <optional>
#include <vector>

// The faces a page's lines are set in again when text in them is replaced,
// so that they keep the look they had. A font is set in the program the page
// draws it with (the file's embedded program, or the engine's stand-in for
// a font the file leaves out, the standard fonts among them) where that
// program has every letter needed: by its family when this system has it,
// else made known to this program once. Failing that, in the face this
// system has by the font's name when it sets the page's letters at their
// widths (the font itself or a metric twin).
class RZPDFReplacementFaces
{
public:
    explicit RZPDFReplacementFaces(const KWPDFPage &engine) : m_engine(engine) {}

    // `format` (a run of the page's rich text, its family the page font's
    // name) in a face that sets every character of `letters`, or nothing
    // when there is none. `pageLetters`, whose widths on the page add up to
    // `widthOnPage`: letters the page sets in that font, by which a face of
    // this system is told to be the font or its metric twin.
    std::optional<QTextCharFormat> faceFor(const QTextCharFormat &format, const QString &letters,
                                           const QString &pageLetters, double widthOnPage);

    // `format` in the face this system draws for its family: the font of
    // that name, or the stand-in the system picks (which the format then
    // names, so it draws the same wherever it is opened again).
    static QTextCharFormat systemFace(QTextCharFormat format);
    // The width of `text` set in `format`'s face and size, in points.
    static double setWidth(const QString &text, const QTextCharFormat &format);

private:
    const KWPDFPage &m_engine;
    std::optional<std::vector<KWPDFPage::FontProgram>> m_programs;
};
