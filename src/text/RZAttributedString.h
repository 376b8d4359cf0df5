#pragma once

#include "text/RZTextAlignment.h"
#include "text/RZTextRange.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>
#include <QTextDocumentFragment>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QTextDocument;

// Operations on page texts (a QTextDocument holds the attributed text) that
// text objects, free-text annotations and form fields share.
//
// A text is seen as a string in which every paragraph break is one
// character, each character carrying the format of its run; a paragraph
// break carries the format of the character before it, or the block's own
// character format when its paragraph is empty.
namespace rzattributedstring {

struct FormatRun {
    RZTextRange range;
    QTextCharFormat format;
};

// Number of characters of the text (paragraph breaks included).
int textLength(const QTextDocument &text);
// Runs of equal character formats in text order, covering the whole text.
std::vector<FormatRun> formatRuns(const QTextDocument &text);
// Runs of equal values of one format property (an invalid value where a
// run does not have it), covering the whole text.
std::vector<std::pair<RZTextRange, QVariant>> attributeRuns(const QTextDocument &text, int property);
// Whether a format names a font (family or size) rather than inheriting one.
bool hasFont(const QTextCharFormat &format);

// "location,length,alpha" for every run of a text colour whose alpha is
// below 1, joined by ","; empty when every colour is opaque.
QString alphaString(const QTextDocument &text);
// Gives the runs of an alpha string their alpha back. Stops at the first
// group that does not lie within the text.
void applyAlphaString(QTextDocument &text, const QString &alphaString);

// A label carrying a link, single underlined, in blue or the given colour.
QTextDocumentFragment attributedStringWithLink(const QString &link, const QString &label, const QFont &font);
QTextDocumentFragment attributedStringWithLink(const QString &link, const QString &label, const QColor &color,
                                               const QFont &font);

// The property's value when one run of it covers the whole text.
QVariant singleAttributeOrNil(const QTextDocument &text, int property);
// The one font of the text, or the largest font when runs differ in size.
std::optional<QFont> largestFontOrNil(const QTextDocument &text);

// The language of the interface ("ISOLangCode" of the localised strings)
// decides the alignment of texts without paragraph formats. The application
// installs the lookup at start-up; without one the language is unknown.
void setIsoLangCodeProvider(std::function<QString()> provider);
RZTextAlignment defaultAlignment();
RZTextAlignment alignment(const QTextDocument &text);
bool containsWrapNeedingAlignment(const QTextDocument &text);

void removeAttribute(QTextDocument &text, int property);
// Merges a character format into every run and every paragraph's own.
void applyToWholeText(QTextDocument &text, const QTextCharFormat &format);
// The font at the start of the text (where typing would start).
QFont fontAtStart(const QTextDocument &text);
void setSizeOfTextTo(QTextDocument &text, float size);
// Every paragraph gets the alignment and a head indent of 0.
void applyAlignment(QTextDocument &text, RZTextAlignment alignment);

} // namespace rzattributedstring
