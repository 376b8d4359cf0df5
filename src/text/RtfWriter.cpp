/*
 * Turns a text document into RTF bytes in one walk over its blocks and fragments. Each fragment's
 * format is reduced to a RunState, and only what differs from the run before is written out. The
 * body is built first because building it numbers the fonts and colours, and the header put in
 * front of it lists them. The tables and the last written state carry over from block to block, so
 * a Writer serves one document and one call of write().
 */
#include "text/RtfWriter.h"

#include "text/RZTextAlignment.h"
#include "text/RtfCharacterState.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <vector>

namespace ledrin {

namespace {

using RunState = RtfCharacterState;

class Writer {
public:
    explicit Writer(const QTextDocument &document) : m_document(document) {}
    QByteArray write();

private:
    RunState stateFor(const QTextCharFormat &format);
    int fontIndex(const QString &family);
    int colorIndex(const QColor &color);
    void switchTo(const RunState &state, QByteArray &out);
    static void appendText(const QString &text, QByteArray &out);

    const QTextDocument &m_document;
    QStringList m_fonts;
    std::vector<QColor> m_colors;
    RunState m_current;
    bool m_started = false;
};

int Writer::fontIndex(const QString &family)
{
    // Numbers follow the order of first use from 0, so a font's place in the list is also the
    // number written after \f. The header loop depends on that.
    int index = int(m_fonts.indexOf(family));
    if (index < 0) {
        index = int(m_fonts.size());
        m_fonts.append(family);
    }
    return index;
}

int Writer::colorIndex(const QColor &color)
{
    // rgb() leaves the alpha out, so colours that differ only in transparency share one entry.
    const QRgb rgb = color.toRgb().rgb();
    for (size_t i = 0; i < m_colors.size(); ++i) {
        if (m_colors[i].rgb() == rgb)
            return int(i) + 1; // entry 0 is the default colour
    }
    m_colors.push_back(QColor::fromRgb(rgb));
    // The size after the push is the new colour's number: the first colour stored gets 1, which
    // leaves 0 free for the default.
    return int(m_colors.size());
}

// Working out a state also enters its font and colours in the tables, so this has to run before
// the header is written. What the format leaves unset comes from the document's default font.
RunState Writer::stateFor(const QTextCharFormat &format)
{
    const QFont defaultFont = m_document.defaultFont();
    RunState s;
    QString family;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty())
        family = families.first();
    else if (format.hasProperty(QTextFormat::FontFamily))
        family = format.property(QTextFormat::FontFamily).toString();
    if (family.isEmpty())
        family = defaultFont.family();
    s.font = fontIndex(family);
    double size = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : defaultFont.pointSizeF();
    // A font sized in pixels reports a point size of -1. Written as a negated test, this also
    // catches a value that is not a number.
    if (!(size > 0))
        size = 12;
    // RTF counts font sizes in half points: 10.5 points become 21. The clamp keeps the result
    // between 2 and 3200.
    s.halfPoints = int(std::lround(std::clamp(size, 1.0, 1600.0) * 2));
    s.bold = format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() >= QFont::DemiBold
                                                         : defaultFont.weight() >= QFont::DemiBold;
    s.italic = format.hasProperty(QTextFormat::FontItalic) ? format.fontItalic() : defaultFont.italic();
    // Every underline style, wavy or dotted included, becomes the plain RTF underline.
    s.underline = format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline;
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        s.foreground = colorIndex(format.foreground().color());
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        s.background = colorIndex(format.background().color());
    return s;
}

void Writer::switchTo(const RunState &s, QByteArray &out)
{
    // The first run has no predecessor to differ from, so it states every attribute. Later ones
    // may rely on m_current even across paragraphs, since \pard resets paragraph properties only.
    const bool all = !m_started;
    const RunState &c = m_current;
    const qsizetype before = out.size();
    if (all || s.font != c.font)
        out += "\\f" + QByteArray::number(s.font);
    if (all || s.halfPoints != c.halfPoints)
        out += "\\fs" + QByteArray::number(s.halfPoints);
    if (all || s.bold != c.bold)
        out += s.bold ? "\\b" : "\\b0";
    if (all || s.italic != c.italic)
        out += s.italic ? "\\i" : "\\i0";
    if (all || s.underline != c.underline)
        out += s.underline ? "\\ul" : "\\ulnone";
    if (all || s.foreground != c.foreground)
        out += "\\cf" + QByteArray::number(s.foreground);
    if (all || s.background != c.background)
        out += "\\cb" + QByteArray::number(s.background);
    // The space ends the last control word and is swallowed by the reader. With nothing written it
    // must stay out, or it would show up as text.
    if (out.size() != before)
        out += ' ';
    m_current = s;
    m_started = true;
}

void Writer::appendText(const QString &text, QByteArray &out)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u == 0x00A0) {
            out += "\\~";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(qint16(u))) + ' ';
        }
    }
}

QByteArray Writer::write()
{
    // The body first: it fills the font and colour tables.
    QByteArray body;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat bf = block.blockFormat();
        body += "\\pard";
        switch (rzTextAlignment(bf.alignment())) {
        case RZTextAlignment::Left: body += "\\ql"; break;
        case RZTextAlignment::Right: body += "\\qr"; break;
        case RZTextAlignment::Center: body += "\\qc"; break;
        case RZTextAlignment::Justified: body += "\\qj"; break;
        case RZTextAlignment::Natural: break;
        }
        // A twip is a twentieth of a point: an indent of 36 points is written as 720.
        const auto twips = [](double points) { return QByteArray::number(qlonglong(std::llround(std::clamp(points, -10000.0, 10000.0) * 20))); };
        if (bf.leftMargin() != 0)
            body += "\\li" + twips(bf.leftMargin());
        if (bf.textIndent() != 0)
            body += "\\fi" + twips(bf.textIndent());
        if (bf.rightMargin() != 0)
            body += "\\ri" + twips(bf.rightMargin());
        body += ' ';
        bool any = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            switchTo(stateFor(fragment.charFormat()), body);
            appendText(fragment.text(), body);
            any = true;
        }
        // An empty paragraph keeps the attributes typing would use there.
        if (!any)
            switchTo(stateFor(block.charFormat()), body);
        // \par stands between paragraphs, not after the last one, so reading the result back adds
        // no empty paragraph at the end.
        if (block.next().isValid())
            body += "\\par\n";
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i) {
        out += "\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        // A semicolon ends a font table entry, so one inside the name would cut it short.
        appendText(QString(m_fonts.at(i)).remove(u';'), out);
        out += ';';
    }
    // The lone semicolon is the empty entry 0, the default colour, which is why colorIndex()
    // counts from 1.
    out += "}\n{\\colortbl;";
    for (const QColor &c : m_colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
               + QByteArray::number(c.blue()) + ';';
    out += "}\n";
    out += body;
    out += "}";
    return out;
}

} // namespace

QByteArray RtfWriter::write(const QTextDocument &document)
{
    return Writer(document).write();
}

} // namespace ledrin
