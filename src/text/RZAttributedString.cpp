/*
 * Treats a QTextDocument as one string with attribute runs. formatRuns flattens blocks and
 * fragments into contiguous runs; the alpha, font and attribute queries work on those, and the
 * edits turn a run's range back into a cursor selection. These edits change formats, not
 * characters, so runs taken beforehand keep their positions. Alignment is read and set block by
 * block, and a text without paragraph formats falls back on the installed language lookup.
 */
#include "text/RZAttributedString.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace rzattributedstring {

namespace {

// A function-local static exists from its first use, whatever the order of static initialisation.
// The setter assigns through the same reference that defaultAlignment calls.
std::function<QString()> &isoLangCodeProvider()
{
    static std::function<QString()> provider;
    return provider;
}

// Only these four properties count. A paragraph that sets just a top margin is taken as
// unformatted, so alignment() moves on to the next one and applyAlignment() rewrites the whole
// text.
bool hasParagraphStyle(const QTextBlockFormat &f)
{
    return f.hasProperty(QTextFormat::BlockAlignment) || f.hasProperty(QTextFormat::BlockLeftMargin)
           || f.hasProperty(QTextFormat::BlockRightMargin) || f.hasProperty(QTextFormat::TextIndent);
}

// Formats without a font all give an invalid value and compare equal. Colour and underline are
// left out, so they do not start a new font run.
QVariant fontKey(const QTextCharFormat &f)
{
    if (!hasFont(f))
        return {};
    return QVariantList{f.fontFamilies(), f.property(QTextFormat::FontFamily), f.property(QTextFormat::FontPointSize),
                        f.property(QTextFormat::FontWeight), f.property(QTextFormat::FontItalic)};
}

// Runs of equal keys over the format runs, merged where neighbours agree.
template <typename Key>
std::vector<std::pair<RZTextRange, QVariant>> runsBy(const QTextDocument &text, Key key)
{
    std::vector<std::pair<RZTextRange, QVariant>> runs;
    for (const FormatRun &run : formatRuns(text)) {
        const QVariant value = key(run.format);
        if (!runs.empty() && runs.back().second == value && runs.back().first.end() == run.range.location)
            runs.back().first.length += run.range.length;
        else
            runs.push_back({run.range, value});
    }
    return runs;
}

// Sets only the properties present in the format and leaves the characters' others alone. The
// range must lie within the text.
void mergeFormat(QTextDocument &text, const RZTextRange &range, const QTextCharFormat &format)
{
    QTextCursor cursor(&text);
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
}

// The leading number of a field, read as C's strtol and strtod would: what
// follows the number is ignored and a field without one reads as 0.
double leadingNumber(const QString &field, bool integer)
{
    // The integer form stops at a decimal point: "3.7" reads as 3, while the other form reads
    // "0.50abc" as 0.5. Too large an exponent gives infinity, which the caller handles.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+"));
    const QRegularExpressionMatch m = (integer ? whole : number).match(field);
    if (!m.hasMatch())
        return 0;
    return m.captured(0).trimmed().toDouble();
}

} // namespace

// The document also counts the last block's separator, so an empty one has a count of 1 and a
// length of 0.
int textLength(const QTextDocument &text)
{
    return std::max(0, text.characterCount() - 1);
}

bool hasFont(const QTextCharFormat &f)
{
    return f.hasProperty(QTextFormat::FontFamilies) || f.hasProperty(QTextFormat::FontFamily)
           || f.hasProperty(QTextFormat::FontPointSize);
}

// Adds each paragraph break as a character of its own after the block's fragments. For "ab", an
// empty paragraph and "cd" the pieces are 0-1, 2, 3 and 4-5, six characters as in textLength;
// touching pieces with equal formats are joined, across paragraphs too.
std::vector<FormatRun> formatRuns(const QTextDocument &text)
{
    std::vector<FormatRun> runs;
    const auto add = [&runs](int location, int length, const QTextCharFormat &format) {
        if (length <= 0)
            return;
        if (!runs.empty() && runs.back().format == format && runs.back().range.end() == location)
            runs.back().range.length += length;
        else
            runs.push_back({{location, length}, format});
    };
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        QTextCharFormat last = block.charFormat();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            add(fragment.position(), fragment.length(), fragment.charFormat());
            last = fragment.charFormat();
        }
        if (block.next().isValid())
            add(block.position() + block.length() - 1, 1, last);
    }
    return runs;
}

std::vector<std::pair<RZTextRange, QVariant>> attributeRuns(const QTextDocument &text, int property)
{
    return runsBy(text, [property](const QTextCharFormat &f) { return f.property(property); });
}

// Runs are split by the whole brush, so neighbouring colours with the same alpha give separate
// groups. Red at half alpha over the first three characters gives "0,3,0.50".
QString alphaString(const QTextDocument &text)
{
    QString result;
    for (const auto &[range, value] : attributeRuns(text, QTextFormat::ForegroundBrush)) {
        if (!value.isValid() || range.length <= 0)
            continue;
        const QBrush brush = value.value<QBrush>();
        if (brush.style() == Qt::NoBrush)
            continue;
        const float alpha = float(brush.color().toRgb().alphaF());
        if (alpha < 1) {
            if (!result.isEmpty())
                result += u',';
            result += QString::asprintf("%lu,%lu,%.2f", static_cast<unsigned long>(range.location),
                                        static_cast<unsigned long>(range.length), double(alpha));
        }
    }
    return result;
}

// Groups are applied in order, so those before a bad one stay applied. Leftover fields are
// ignored: seven fields make two groups.
void applyAlphaString(QTextDocument &text, const QString &alphaString)
{
    if (alphaString.isEmpty())
        return;
    const QStringList fields = alphaString.split(u',');
    if (fields.size() < 3)
        return;
    const qint64 length = textLength(text);
    const std::vector<FormatRun> runs = formatRuns(text);
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3) {
        // Kept as doubles until checked against the text length, so a huge number cannot overflow
        // an int first.
        const double location = leadingNumber(fields[i], true);
        const double count = leadingNumber(fields[i + 1], true);
        double alpha = leadingNumber(fields[i + 2], false);
        // Stored strings come from files: a group outside the text ends the walk.
        if (location < 0 || count < 0 || location + count > double(length))
            return;
        // Infinity, from a field such as "1e999", counts as opaque. Finite values are clamped: 1.5
        // becomes 1 and -2 becomes 0.
        if (!std::isfinite(alpha))
            alpha = 1;
        alpha = std::clamp(alpha, 0.0, 1.0);
        const RZTextRange range{int(location), int(count)};
        if (range.length == 0)
            continue;
        // The string stores no colour, so it comes from the run holding the group's first
        // character, or is black if that run has no brush.
        QColor color(Qt::black);
        for (const FormatRun &run : runs) {
            if (run.range.contains(range.location)) {
                if (run.format.hasProperty(QTextFormat::ForegroundBrush)
                    && run.format.foreground().style() != Qt::NoBrush)
                    color = run.format.foreground().color().toRgb();
                break;
            }
        }
        color.setAlphaF(float(alpha));
        QTextCharFormat format;
        format.setForeground(color);
        mergeFormat(text, range, format);
    }
}

QTextDocumentFragment attributedStringWithLink(const QString &link, const QString &label, const QFont &font)
{
    return attributedStringWithLink(link, label, QColor(0, 0, 255), font);
}

QTextDocumentFragment attributedStringWithLink(const QString &link, const QString &label, const QColor &color,
                                               const QFont &font)
{
    // A scratch document will do, as the fragment copies its content. Only what the caller set
    // explicitly on the font enters the format.
    QTextDocument document;
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setAnchor(true);
    format.setAnchorHref(link);
    format.setForeground(color);
    format.setFontUnderline(true);
    QTextCursor(&document).insertText(label, format);
    return QTextDocumentFragment(&document);
}

// Equal neighbours are already merged, so a first run as long as the text is the only one. The
// result is invalid for an empty text, for mixed values and for a property missing throughout.
QVariant singleAttributeOrNil(const QTextDocument &text, int property)
{
    const auto runs = attributeRuns(text, property);
    if (runs.empty())
        return {};
    const auto &[range, value] = runs.front();
    if (range.location == 0 && range.length == textLength(text))
        return value;
    return {};
}

std::optional<QFont> largestFontOrNil(const QTextDocument &text)
{
    const std::vector<FormatRun> all = formatRuns(text);
    if (all.empty())
        return std::nullopt;
    std::vector<const FormatRun *> runs;
    for (const FormatRun &run : all) {
        // Runs that differ only in colour and the like collapse here, so a text in one font counts
        // as a single run below. The pointers lead into the list above, which must stay unchanged.
        if (runs.empty() || fontKey(runs.back()->format) != fontKey(run.format))
            runs.push_back(&run);
    }
    const auto fontOf = [](const FormatRun *run) -> std::optional<QFont> {
        if (!hasFont(run->format))
            return std::nullopt;
        return run->format.font();
    };
    if (runs.size() == 1)
        return fontOf(runs.front());
    std::optional<QFont> largest = fontOf(runs.front());
    bool grew = false;
    for (size_t i = 1; i < runs.size(); ++i) {
        const std::optional<QFont> font = fontOf(runs[i]);
        if (font && (!largest || font->pointSizeF() > largest->pointSizeF())) {
            largest = font;
            grew = true;
        }
    }
    return grew ? largest : std::nullopt;
}

void setIsoLangCodeProvider(std::function<QString()> provider)
{
    isoLangCodeProvider() = std::move(provider);
}

RZTextAlignment defaultAlignment()
{
    // New paragraphs run in the natural direction; the interface language
    // decides which side that is.
    const QString code = isoLangCodeProvider() ? isoLangCodeProvider()() : QString();
    if (code.isEmpty())
        return RZTextAlignment::Left;
    // The lookup is asked on each call, so a changed language takes effect at once. "ar" gives
    // Right; a code unknown to QLocale becomes the C locale and gives Left.
    return QLocale(code).textDirection() == Qt::LeftToRight ? RZTextAlignment::Left : RZTextAlignment::Right;
}

RZTextAlignment alignment(const QTextDocument &text)
{
    // The first formatted paragraph speaks for the whole text. If it sets only a margin or indent,
    // Qt reports left alignment for it.
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat f = block.blockFormat();
        if (hasParagraphStyle(f))
            return rzTextAlignment(f.alignment());
    }
    return defaultAlignment();
}

bool containsWrapNeedingAlignment(const QTextDocument &text)
{
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat f = block.blockFormat();
        if (!hasParagraphStyle(f))
            continue;
        const RZTextAlignment a = rzTextAlignment(f.alignment());
        if (a != RZTextAlignment::Left && a != RZTextAlignment::Natural)
            return true;
    }
    return false;
}

void removeAttribute(QTextDocument &text, int property)
{
    for (const FormatRun &run : formatRuns(text)) {
        if (!run.format.hasProperty(property))
            continue;
        // A merge cannot take a property away, so the run's format is copied, stripped and set
        // whole.
        QTextCharFormat format = run.format;
        format.clearProperty(property);
        QTextCursor cursor(&text);
        cursor.setPosition(run.range.location);
        cursor.setPosition(run.range.end(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    // Empty paragraphs keep the property in their own character format.
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        // An empty last paragraph has no character in formatRuns, so only this pass reaches it.
        QTextCharFormat format = block.charFormat();
        if (format.hasProperty(property)) {
            format.clearProperty(property);
            QTextCursor(block).setBlockCharFormat(format);
        }
    }
}

void setSizeOfTextTo(QTextDocument &text, float size)
{
    // The edit block makes all the size changes one undo step. Runs without a font are passed over
    // and go on inheriting.
    QTextCursor editing(&text);
    editing.beginEditBlock();
    for (const FormatRun &run : formatRuns(text)) {
        if (!hasFont(run.format))
            continue;
        QTextCharFormat format;
        format.setFontPointSize(size);
        mergeFormat(text, run.range, format);
    }
    editing.endEditBlock();
}

void applyToWholeText(QTextDocument &text, const QTextCharFormat &format)
{
    QTextCursor all(&text);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    // Empty paragraphs have no characters for the merge above to reach; this covers them.
    all.mergeBlockCharFormat(format);
}

QFont fontAtStart(const QTextDocument &text)
{
    // The cast is needed because QTextCursor takes a non-const document; nothing is changed. In a
    // non-empty first paragraph this is the first character's format, and resolve fills what it
    // leaves unset.
    return QTextCursor(const_cast<QTextDocument *>(&text)).charFormat().font().resolve(text.defaultFont());
}

void applyAlignment(QTextDocument &text, RZTextAlignment alignment)
{
    if (textLength(text) == 0)
        return;
    QTextCursor cursor(&text);
    cursor.beginEditBlock();
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!hasParagraphStyle(format)) {
            // No paragraph format here: the default one goes on the whole text.
            QTextBlockFormat plain;
            plain.setAlignment(rzQtAlignment(alignment));
            plain.setLeftMargin(0);
            // setBlockFormat replaces the format, also on paragraphs already handled. If the
            // second of three is unformatted, all three end up with just the alignment and a zero
            // left margin, so the outer loop can stop.
            for (QTextBlock b = text.begin(); b.isValid(); b = b.next())
                QTextCursor(b).setBlockFormat(plain);
            break;
        }
        format.setAlignment(rzQtAlignment(alignment));
        format.setLeftMargin(0);
        QTextCursor(block).setBlockFormat(format);
    }
    cursor.endEditBlock();
}

} // namespace rzattributedstring
