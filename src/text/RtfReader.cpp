/*
 * Turns RTF bytes into a QTextDocument in two passes over different data. The parser first walks
 * the bytes once, keeping a stack of group states: an opening brace copies the current state, a
 * closing one drops the copy, so formatting set inside a group ends with it. Each decoded
 * character goes where the top state's destination sends it: body text, font table, colour table
 * or nowhere. Body text gathers as paragraphs of runs that hold table indices. Only when the input
 * is read are those indices resolved to fonts and colours and written through a cursor, so parsing
 * has to come before building the document.
 */
#include "text/RtfReader.h"

#include "text/RZTextAlignment.h"
#include "text/RtfCharacterState.h"

#include <QColor>
#include <QFontDatabase>
#include <QHash>
#include <QSet>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace ledrin {

namespace {

// Windows code page 1252 for the bytes 0x80..0x9F; the rest of the upper
// half is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Maps one byte to one character. For example, 0x80 reads entry 0 of the table, U+20AC, while 0xE9
// is outside the table's range and becomes U+00E9 directly.
QChar decodeByte(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(kCp1252High[byte - 0x80]);
    return QChar(byte);
}

// Where the characters of a group go. It is part of the group state, so groups nested in a skipped
// or table group inherit it, and the closing brace brings the outer destination back.
enum class Destination { Text, FontTable, ColorTable, Skip };

using CharState = RtfCharacterState;

struct ParaState {
    RZTextAlignment alignment = RZTextAlignment::Natural;
    int leftIndent = 0; // twips
    int firstIndent = 0;
    int rightIndent = 0;
};

// Everything a brace pair saves and restores. Parser state that must outlive a group, such as the
// tables and the paragraphs, belongs in the parser instead.
struct GroupState {
    CharState chars;
    ParaState para;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
};

// Consecutive characters that share one character state.
struct Run {
    QString text;
    CharState chars;
};

struct Paragraph {
    ParaState para;
    // Character state at the paragraph's end; it matters just for a paragraph without runs, where
    // it gives the empty line its font.
    CharState endChars;
    std::vector<Run> runs;
};

// RTF writers name fonts by their PostScript name ("DejaVuSans-Bold"); the
// font database knows families ("DejaVu Sans") and styles.
struct ResolvedFont {
    QString family;
    bool bold = false;
    bool italic = false;
};

ResolvedFont resolveFontName(const QString &name);

// Holds the state of one read. Call parse() once, and makeDocument() after it has returned true.
class Parser {
public:
    Parser(const QByteArray &data, const RtfReader::Limits &limits) : m_data(data), m_limits(limits) {}

    bool parse();
    std::unique_ptr<QTextDocument> makeDocument() const;

private:
    bool atEnd() const { return m_pos >= m_data.size(); }
    // Needs atEnd() to be false; the cast keeps bytes from 0x80 up positive for the character
    // tests and decodeByte.
    unsigned char peek() const { return static_cast<unsigned char>(m_data[m_pos]); }
    void readControl();
    void controlWord(const QByteArray &word, bool hasParam, int param);
    void text(QChar c);
    void unicode(int value);
    void endParagraph();
    bool consumeSkip();
    QTextCharFormat charFormat(const CharState &state) const;
    QString fontFamily(int font) const;
    ResolvedFont resolvedFont(const QString &name) const;

    // A reference, not a copy: the caller's bytes must stay alive and unchanged while the parser
    // is in use.
    const QByteArray &m_data;
    RtfReader::Limits m_limits;
    mutable QHash<QString, ResolvedFont> m_resolved; // at most one entry per font of the table
    qsizetype m_pos = 0;
    std::vector<GroupState> m_stack;
    int m_overflowDepth = 0; // groups opened beyond the depth limit
    // Set by \* and used up by the next control word that reaches controlWord; an opening brace
    // clears it too.
    bool m_nextIsIgnorable = false;
    int m_skipChars = 0;     // fallback characters still to drop after \u
    bool m_done = false;

    int m_defaultFont = 0;
    QHash<int, QString> m_fonts;
    // Stays -1 until the font table gives a number with \f; a name that ends before that is not
    // stored.
    int m_fontNumber = -1;
    QString m_fontName;
    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    // Tells an empty colour entry, which means the default colour, from an explicit black with all
    // three parts 0.
    bool m_colorHasValue = false;

    // Starts with one open paragraph and never becomes empty, since text() and endParagraph()
    // write to the last element without a check.
    std::vector<Paragraph> m_paragraphs{Paragraph{}};
    // Counts body characters and paragraph breaks together, so a long series of empty paragraphs
    // reaches the limit as well.
    qsizetype m_textLength = 0;
};

// Fails just when the input does not begin, after white space, with the RTF signature. Anything
// malformed later is tolerated: input that stops early leaves its open groups on the stack, and
// makeDocument() finishes from there.
bool Parser::parse()
{
    qsizetype start = 0;
    while (start < m_data.size() && std::isspace(static_cast<unsigned char>(m_data[start])))
        ++start;
    if (!m_data.mid(start, 5).startsWith("{\\rtf"))
        return false;
    m_pos = start;
    while (!atEnd() && !m_done) {
        const unsigned char c = peek();
        if (c == '{') {
            ++m_pos;
            m_skipChars = 0;
            // Groups past the limit are counted but get no state, and their text is dropped. The
            // count lets the matching closing braces be paired off before the real stack is popped
            // again.
            if (m_overflowDepth > 0 || int(m_stack.size()) >= m_limits.maxGroupDepth) {
                ++m_overflowDepth;
                continue;
            }
            m_stack.push_back(m_stack.empty() ? GroupState{} : m_stack.back());
            m_nextIsIgnorable = false;
        } else if (c == '}') {
            ++m_pos;
            m_skipChars = 0;
            if (m_overflowDepth > 0) {
                --m_overflowDepth;
                continue;
            }
            // This has to happen before the pop: once the root is gone the stack is empty, and
            // makeDocument() can no longer take the final state from it.
            if (m_stack.size() == 1) {
                // The root closes: the open paragraph takes the state at the end.
                m_paragraphs.back().para = m_stack.back().para;
                m_paragraphs.back().endChars = m_stack.back().chars;
            }
            if (!m_stack.empty()) {
                const Destination closing = m_stack.back().destination;
                m_stack.pop_back();
                // A font or colour entry ends with its group when no ';' came.
                if (closing == Destination::FontTable && (m_stack.empty() || m_stack.back().destination != Destination::FontTable))
                    m_fontName.clear();
            }
            // Bytes after the root's closing brace are not read.
            if (m_stack.empty())
                m_done = true;
        } else if (c == '\\') {
            readControl();
        } else {
            ++m_pos;
            // Bare line ends only wrap the RTF source. They are neither text nor fallback
            // characters, so they leave the skip count alone.
            if (m_overflowDepth > 0 || c == '\r' || c == '\n')
                continue;
            if (consumeSkip())
                continue;
            text(decodeByte(c));
        }
    }
    return true;
}

// Uses up one pending fallback character; true tells the caller to drop the character it has just
// read.
bool Parser::consumeSkip()
{
    if (m_skipChars <= 0)
        return false;
    --m_skipChars;
    return true;
}

// Reads one control symbol or control word at the backslash. Its whole syntax is consumed even
// when the result is dropped, so that digits or delimiters do not turn up later as text.
void Parser::readControl()
{
    ++m_pos; // the backslash
    if (atEnd())
        return;
    const unsigned char c = peek();
    if (!std::isalpha(c)) {
        ++m_pos;
        if (m_overflowDepth > 0)
            return;
        if (c == '\'') {
            int value = 0, digits = 0;
            while (digits < 2 && !atEnd() && std::isxdigit(peek())) {
                const unsigned char h = peek();
                value = value * 16 + (std::isdigit(h) ? h - '0' : (std::tolower(h) - 'a' + 10));
                ++digits;
                ++m_pos;
            }
            // Checked after the hex digits are consumed, because an escape such as \'e9 counts as
            // one fallback character, not four.
            if (consumeSkip())
                return;
            if (digits > 0)
                text(decodeByte(static_cast<unsigned char>(value)));
            return;
        }
        if (c == '*') {
            m_nextIsIgnorable = true;
            return;
        }
        if (consumeSkip())
            return;
        switch (c) {
        case '\\': case '{': case '}': text(QChar(c)); break;
        case '~': text(QChar(0x00A0)); break;
        case '-': text(QChar(0x00AD)); break;
        case '_': text(QChar(0x2011)); break;
        // A backslash before a line end means \par. Going through controlWord keeps it subject to
        // the group's destination.
        case '\n': case '\r': controlWord("par", false, 0); break;
        default: break;
        }
        return;
    }

    // Letters past 32 are consumed but not kept. The words compared with below are all shorter, so
    // a cut word matches none of them.
    QByteArray word;
    while (!atEnd() && std::isalpha(peek())) {
        if (word.size() < 32)
            word.append(char(peek()));
        ++m_pos;
    }
    bool hasParam = false;
    bool negative = false;
    qint64 param = 0;
    if (!atEnd() && peek() == '-') {
        negative = true;
        ++m_pos;
    }
    while (!atEnd() && std::isdigit(peek())) {
        hasParam = true;
        // Stops accumulating after about twelve digits, which keeps the product well within 64
        // bits; further digits are still consumed. The clamp below then brings the value into int
        // range.
        if (param < 100000000000LL)
            param = param * 10 + (peek() - '0');
        ++m_pos;
    }
    // One space after a control word is its delimiter and not text, so in "\b  x" the second space
    // is the first bold character.
    if (!atEnd() && peek() == ' ')
        ++m_pos;
    if (negative)
        param = -param;
    param = std::clamp<qint64>(param, INT_MIN + 1LL, INT_MAX);
    if (m_overflowDepth > 0)
        return;
    // Handled here because controlWord returns early in a skipped group, where picture data
    // usually sits. In "\bin5 abc}d" the five bytes after the delimiter are jumped over, so the
    // brace among them does not close a group.
    if (word == "bin") {
        // Raw binary data follows; it is never text.
        const qint64 n = std::clamp<qint64>(param, 0, m_data.size() - m_pos);
        m_pos += n;
        return;
    }
    if (m_skipChars > 0 && word != "u") {
        --m_skipChars;
        return;
    }
    controlWord(word, hasParam, int(param));
}

void Parser::controlWord(const QByteArray &word, bool hasParam, int param)
{
    if (m_stack.empty())
        return;
    GroupState &g = m_stack.back();
    // Read and cleared before the destination check, so the mark applies to this one word even if
    // the word is then ignored.
    const bool ignorable = m_nextIsIgnorable;
    m_nextIsIgnorable = false;
    if (g.destination == Destination::Skip)
        return;

    // Destinations whose content is not body text. The rest of the group is dropped, nested groups
    // included, because they copy the Skip destination when they open.
    static const QByteArrayList skipped = {
        "info", "stylesheet", "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator",
        "pict", "object", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
        "footerf", "footnote", "fldinst", "themedata", "colorschememapping", "latentstyles",
        "datastore", "xmlnstbl", "filetbl", "shp", "nonshppict", "userprops", "annotation",
        "atnid", "atnauthor", "bkmkstart", "bkmkend", "pgdsctbl", "mmathPr", "falt", "panose"};
    if (word == "fonttbl") {
        g.destination = Destination::FontTable;
        return;
    }
    if (word == "colortbl") {
        g.destination = Destination::ColorTable;
        return;
    }
    if (skipped.contains(word)) {
        g.destination = Destination::Skip;
        return;
    }

    // Formatting words inside the font table must not reach the character state, so every word
    // ends here. A new \f also discards a name still being collected.
    if (g.destination == Destination::FontTable) {
        if (word == "f" && hasParam) {
            m_fontNumber = param;
            m_fontName.clear();
        } else if (ignorable) {
            g.destination = Destination::Skip;
        }
        return;
    }
    if (g.destination == Destination::ColorTable) {
        const int v = std::clamp(param, 0, 255);
        if (word == "red") { m_red = v; m_colorHasValue = true; }
        else if (word == "green") { m_green = v; m_colorHasValue = true; }
        else if (word == "blue") { m_blue = v; m_colorHasValue = true; }
        else if (ignorable) g.destination = Destination::Skip;
        return;
    }

    CharState &cs = g.chars;
    ParaState &ps = g.para;
    // A toggle without a number switches on: \b and \b1 start bold, \b0 ends it.
    const bool on = !hasParam || param != 0;
    if (word == "par") {
        endParagraph();
    } else if (word == "pard") {
        ps = ParaState{};
    } else if (word == "plain") {
        // Back to the defaults: font -1, which selects the \deff font, and 24 half points, which
        // is 12 points. The paragraph settings are untouched.
        cs = CharState{};
    } else if (word == "line") {
        text(QChar::LineSeparator);
    } else if (word == "tab") {
        text(QChar(u'\t'));
    } else if (word == "u" && hasParam) {
        unicode(param);
    } else if (word == "uc") {
        g.unicodeSkip = std::clamp(param, 0, 16);
    } else if (word == "deff") {
        m_defaultFont = param;
    } else if (word == "f") {
        cs.font = param;
    } else if (word == "fs") {
        if (hasParam)
            cs.halfPoints = std::clamp(param, 2, 3200);
    } else if (word == "b") {
        cs.bold = on;
    } else if (word == "i") {
        cs.italic = on;
    } else if (word == "ul" || word == "uld" || word == "uldb" || word == "uldash" || word == "uldashd"
               || word == "uldashdd" || word == "ulth" || word == "ulw" || word == "ulwave" || word == "uldb"
               || word == "ulhwave" || word == "ulldash" || word == "ulthd" || word == "ulthdash") {
        cs.underline = on;
    } else if (word == "ulnone") {
        cs.underline = false;
    } else if (word == "cf") {
        cs.foreground = std::max(0, param);
    } else if (word == "cb" || word == "highlight" || word == "chcbpat") {
        cs.background = std::max(0, param);
    } else if (word == "ql") {
        ps.alignment = RZTextAlignment::Left;
    } else if (word == "qr") {
        ps.alignment = RZTextAlignment::Right;
    } else if (word == "qc") {
        ps.alignment = RZTextAlignment::Center;
    } else if (word == "qj") {
        ps.alignment = RZTextAlignment::Justified;
    } else if (word == "li") {
        ps.leftIndent = std::clamp(param, -200000, 200000);
    } else if (word == "fi") {
        ps.firstIndent = std::clamp(param, -200000, 200000);
    } else if (word == "ri") {
        ps.rightIndent = std::clamp(param, -200000, 200000);
    } else if (word == "emdash") {
        text(QChar(0x2014));
    } else if (word == "endash") {
        text(QChar(0x2013));
    } else if (word == "bullet") {
        text(QChar(0x2022));
    } else if (word == "lquote") {
        text(QChar(0x2018));
    } else if (word == "rquote") {
        text(QChar(0x2019));
    } else if (word == "ldblquote") {
        text(QChar(0x201C));
    } else if (word == "rdblquote") {
        text(QChar(0x201D));
    } else if (ignorable) {
        // An ignorable destination we do not know: drop the whole group.
        g.destination = Destination::Skip;
    }
}

void Parser::unicode(int value)
{
    if (value < 0)
        value += 65536;
    if (value >= 0 && value <= 0xFFFF)
        text(QChar(char16_t(value)));
    // Set even when the value was out of range and gave no character; the fallback is dropped in
    // either case.
    m_skipChars = m_stack.empty() ? 1 : m_stack.back().unicodeSkip;
}

// Delivers one decoded character to the current destination. Once the body limit is reached
// characters are dropped, but parsing goes on and the groups stay balanced.
void Parser::text(QChar c)
{
    if (m_stack.empty() || m_textLength >= m_limits.maxTextLength)
        return;
    GroupState &g = m_stack.back();
    switch (g.destination) {
    case Destination::Skip:
        return;
    case Destination::FontTable:
        if (c == u';') {
            // With the table full, a new number is refused while a number already present can
            // still be redefined.
            if (m_fontNumber >= 0 && (m_fonts.size() < m_limits.maxFonts || m_fonts.contains(m_fontNumber)))
                m_fonts.insert(m_fontNumber, m_fontName.trimmed());
            m_fontName.clear();
        } else if (m_fontName.size() < 256) {
            m_fontName.append(c);
        }
        return;
    case Destination::ColorTable:
        if (c == u';') {
            // The position in the list is the index that \cf uses.
            // "\colortbl;\red255\green0\blue0;" stores an invalid colour at 0 for the empty first
            // entry and red at 1, so \cf1 gives red.
            if (int(m_colors.size()) < m_limits.maxColors)
                m_colors.push_back(m_colorHasValue ? QColor(m_red, m_green, m_blue) : QColor());
            m_red = m_green = m_blue = 0;
            m_colorHasValue = false;
        }
        return;
    case Destination::Text:
        break;
    }
    // Control characters other than the tab carry nothing a page text shows.
    if (c.unicode() < 0x20 && c != u'\t')
        return;
    if (c == QChar::ParagraphSeparator) {
        endParagraph();
        return;
    }
    std::vector<Run> &runs = m_paragraphs.back().runs;
    // A run goes on as long as the state compares equal, not until the next control word: "ab{\i
    // }cd" yields a single run, since nothing was written in italics.
    if (runs.empty() || !(runs.back().chars == g.chars))
        runs.push_back(Run{QString(), g.chars});
    runs.back().text.append(c);
    ++m_textLength;
}

// Paragraph settings are taken when the paragraph ends, so a \qc placed anywhere before the \par
// governs all of it. They stay in the group state and apply to the next paragraph too, until
// \pard.
void Parser::endParagraph()
{
    if (m_stack.empty() || m_stack.back().destination != Destination::Text || m_textLength >= m_limits.maxTextLength)
        return;
    Paragraph &p = m_paragraphs.back();
    p.para = m_stack.back().para;
    p.endChars = m_stack.back().chars;
    m_paragraphs.push_back(Paragraph{});
    ++m_textLength;
}

// A number missing from the table, or one with an empty name, falls back to the default font. The
// result can still be empty, and charFormat() then sets no family.
QString Parser::fontFamily(int font) const
{
    QString name = m_fonts.value(font < 0 ? m_defaultFont : font);
    if (name.isEmpty())
        name = m_fonts.value(m_defaultFont);
    return name;
}

// The font families installed, by name and by name without spaces and case.
struct FamilyIndex {
    QSet<QString> families;
    QHash<QString, QString> squeezed;
};

// Built on the first call and kept, so fonts installed afterwards are not found. Qt's font
// database needs a QGuiApplication to exist by then.
const FamilyIndex &familyIndex()
{
    static const FamilyIndex index = [] {
        FamilyIndex i;
        for (const QString &family : QFontDatabase::families()) {
            i.families.insert(family);
            i.squeezed.insert(QString(family).remove(u' ').toLower(), family);
        }
        return i;
    }();
    return index;
}

// Tries the exact family first, then splits off a known style suffix. With DejaVu Sans installed,
// "DejaVuSans-Bold" becomes base "DejaVuSans" and bold; the base squeezes to "dejavusans", which
// finds "DejaVu Sans".
ResolvedFont resolveFontName(const QString &name)
{
    ResolvedFont r{name};
    const FamilyIndex &index = familyIndex();
    if (name.isEmpty() || index.families.contains(name))
        return r;
    QString base = name;
    const int dash = int(name.lastIndexOf(u'-'));
    if (dash > 0) {
        const QString style = name.mid(dash + 1).toLower();
        static const QStringList known = {"bold", "italic", "oblique", "bolditalic", "boldoblique",
                                          "regular", "roman", "book"};
        // An unknown suffix is left in the name, as the dash may belong to the family itself.
        if (known.contains(style)) {
            base = name.left(dash);
            r.bold = style.startsWith(u"bold");
            r.italic = style.endsWith(u"italic") || style.endsWith(u"oblique");
        }
    }
    // Without a match the base name is kept, and Qt chooses a substitute when the text is laid
    // out.
    r.family = index.squeezed.value(QString(base).remove(u' ').toLower(), base);
    return r;
}

ResolvedFont Parser::resolvedFont(const QString &name) const
{
    const auto it = m_resolved.constFind(name);
    if (it != m_resolved.cend())
        return *it;
    return *m_resolved.insert(name, resolveFontName(name));
}

QTextCharFormat Parser::charFormat(const CharState &s) const
{
    QTextCharFormat f;
    const QString name = fontFamily(s.font);
    bool bold = s.bold, italic = s.italic;
    if (!name.isEmpty()) {
        const ResolvedFont r = resolvedFont(name);
        f.setFontFamilies(QStringList{r.family});
        // Bold and italic add up from the name and the run: a font named with "-Bold" stays bold
        // even under \b0.
        bold = bold || r.bold;
        italic = italic || r.italic;
    }
    f.setFontPointSize(s.halfPoints / 2.0);
    if (bold)
        f.setFontWeight(QFont::Bold);
    if (italic)
        f.setFontItalic(true);
    if (s.underline)
        f.setFontUnderline(true);
    // Entry 0 of the colour table (and any missing entry) is the default.
    if (s.foreground > 0 && size_t(s.foreground) < m_colors.size() && m_colors[size_t(s.foreground)].isValid())
        f.setForeground(m_colors[size_t(s.foreground)]);
    if (s.background > 0 && size_t(s.background) < m_colors.size() && m_colors[size_t(s.background)].isValid())
        f.setBackground(m_colors[size_t(s.background)]);
    return f;
}

// Converts twips, twentieths of a point: \li720\fi-360 gives a left margin of 36 and a text indent
// of -18, a hanging first line. Zero values leave the property unset.
QTextBlockFormat blockFormat(const ParaState &p)
{
    QTextBlockFormat f;
    f.setAlignment(rzQtAlignment(p.alignment));
    if (p.leftIndent)
        f.setLeftMargin(p.leftIndent / 20.0);
    if (p.firstIndent)
        f.setTextIndent(p.firstIndent / 20.0);
    if (p.rightIndent)
        f.setRightMargin(p.rightIndent / 20.0);
    return f;
}

QString sanitized(QString text)
{
    // Lone surrogates from broken \u pairs become replacement characters.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Steps over both halves of a valid pair, so the low half is not taken for a lone
        // surrogate on the next turn.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

std::unique_ptr<QTextDocument> Parser::makeDocument() const
{
    auto document = std::make_unique<QTextDocument>();
    // Keeps the construction out of the undo stack; otherwise the first undo could take away the
    // loaded text. It is switched on again once the content is complete.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    // Works on a copy because the method is const and the last paragraph may still need its final
    // state.
    std::vector<Paragraph> paragraphs = m_paragraphs;
    // Input that ends inside the root group: the last paragraph takes the
    // state reached there.
    if (!m_stack.empty()) {
        paragraphs.back().para = m_stack.back().para;
        paragraphs.back().endChars = m_stack.back().chars;
    }
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph &p = paragraphs[i];
        // The block's own character format comes from its first run; an empty paragraph uses its
        // end state, which keeps the font and height of a blank line.
        const QTextCharFormat endFormat = charFormat(p.runs.empty() ? p.endChars : p.runs.front().chars);
        if (i == 0) {
            // A new QTextDocument already has one block. The first paragraph formats that block,
            // as inserting another would leave an empty line at the top.
            cursor.setBlockFormat(blockFormat(p.para));
            cursor.setBlockCharFormat(endFormat);
        } else {
            cursor.insertBlock(blockFormat(p.para), endFormat);
        }
        for (const Run &run : p.runs)
            cursor.insertText(sanitized(run.text), charFormat(run.chars));
    }
    document->setUndoRedoEnabled(true);
    // Inserting the text marks the document as modified; a freshly read one must not look edited.
    document->setModified(false);
    return document;
}

} // namespace

std::unique_ptr<QTextDocument> RtfReader::read(const QByteArray &data)
{
    return read(data, Limits{});
}

// Returns null for input over the size limit or without the RTF signature. The other limits do not
// fail the read: content beyond them is dropped and the rest still gives a document.
std::unique_ptr<QTextDocument> RtfReader::read(const QByteArray &data, const Limits &limits)
{
    if (data.size() > limits.maxInputBytes)
        return nullptr;
    Parser parser(data, limits);
    if (!parser.parse())
        return nullptr;
    return parser.makeDocument();
}

} // namespace ledrin
