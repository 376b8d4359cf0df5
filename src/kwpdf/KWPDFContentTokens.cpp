/*
 * Splits a PDF content stream into tokens, decodes its string tokens and gathers the text they
 * show. contentTokens records only kinds and byte ranges into the input, so callers cut the bytes
 * out themselves. contentStrings does so for each token, has contentStringBytes undo the escapes
 * or hex digits, and uses the BT and ET operators to decide which strings belong together. The
 * results are raw string bytes: no font encoding is applied.
 */
#include "kwpdf/KWPDFContentTokens.h"

#include <algorithm>
#include <cctype>

namespace {

bool isContentSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isContentDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
        || c == '%';
}

// Where an inline image's data that starts at `from` ends: at the "EI"
// that stands alone after white space, or the end.
qsizetype inlineImageEnd(const QByteArray &b, qsizetype from)
{
    // Image data may hold these two letters by chance, so "xEIy" is passed over and the search
    // goes on one byte later.
    for (qsizetype at = b.indexOf("EI", from); at >= 0; at = b.indexOf("EI", at + 1))
        if (at > from && isContentSpace(b[at - 1]) && (at + 2 >= b.size() || isContentSpace(b[at + 2]) || isContentDelimiter(b[at + 2])))
            return at;
    return b.size();
}

} // namespace

std::vector<KWPDFContentToken> kwpdf::contentTokens(const QByteArray &b)
{
    std::vector<KWPDFContentToken> out;
    const qsizetype n = b.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = b[i];
        if (isContentSpace(c)) {
            ++i;
            continue;
        }
        if (c == '%') {
            while (i < n && b[i] != '\n' && b[i] != '\r')
                ++i;
            continue;
        }
        const qsizetype start = i;
        KWPDFContentToken::Kind kind = KWPDFContentToken::Other;
        if (c == '(') {
            kind = KWPDFContentToken::Literal;
            // The opening parenthesis raises the depth to 1 itself, so "(a(b)c)" ends at the outer
            // one. A string that is never closed runs to the end of the data.
            int depth = 0;
            while (i < n) {
                const char d = b[i++];
                // The escaped byte is skipped, so "\)" neither closes the string nor changes the
                // depth.
                if (d == '\\')
                    ++i;
                else if (d == '(')
                    ++depth;
                else if (d == ')' && --depth == 0)
                    break;
            }
        } else if (c == '<' && i + 1 < n && b[i + 1] == '<') {
            i += 2;
        } else if (c == '<') {
            kind = KWPDFContentToken::Hex;
            while (i < n && b[i] != '>')
                ++i;
            ++i;
        } else if (c == '>' && i + 1 < n && b[i + 1] == '>') {
            i += 2;
        } else if (c == '/') {
            kind = KWPDFContentToken::Name;
            ++i;
            while (i < n && !isContentSpace(b[i]) && !isContentDelimiter(b[i]))
                ++i;
        } else if (isContentDelimiter(c)) {
            // A stray delimiter, such as a single ">", becomes a token of one byte, so the loop
            // moves on with malformed input too.
            ++i;
        } else {
            while (i < n && !isContentSpace(b[i]) && !isContentDelimiter(b[i]))
                ++i;
        }
        // An unclosed hex string or a trailing backslash can leave i one past the end, hence the
        // min.
        out.push_back({kind, start, std::min(i, n)});
        // An inline image's data is no content: one token up to its "EI".
        if (kind == KWPDFContentToken::Other && i - start == 2 && b[start] == 'I' && b[start + 1] == 'D' && i < n) {
            // The one byte after "ID" separates it from the data and belongs to neither token. The
            // closing "EI" is left for the next round, which reads it as an ordinary operator.
            const qsizetype data = i + 1;
            i = inlineImageEnd(b, data);
            if (i > data)
                out.push_back({KWPDFContentToken::Other, data, i});
        }
    }
    return out;
}

QByteArray kwpdf::contentStringBytes(const QByteArray &token, KWPDFContentToken::Kind kind)
{
    QByteArray out;
    if (kind == KWPDFContentToken::Hex) {
        QByteArray digits;
        for (char c : token.mid(1, token.size() - 2))
            if (std::isxdigit(uchar(c)))
                digits += c;
        // A missing last digit counts as 0: "<48656>" is read as 48 65 60.
        if (digits.size() % 2)
            digits += '0';
        return QByteArray::fromHex(digits);
    }
    const QByteArray inner = token.mid(1, token.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        char c = inner[i];
        // A backslash that ends the string has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 >= inner.size()) {
            out += c;
            continue;
        }
        c = inner[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        // A backslash before a line end continues the string on the next line and adds nothing; CR
        // LF counts as one line end.
        case '\r':
            if (i + 1 < inner.size() && inner[i + 1] == '\n')
                ++i;
            break;
        case '\n': break;
        default:
            if (c >= '0' && c <= '7') {
                int value = 0, digits = 0;
                // Takes up to three octal digits: "\101" gives 1, 8, 65, the letter A, while in
                // "\0053" the 3 is a character of its own. Only the low eight bits are kept, so
                // "\777" gives 255.
                while (digits < 3 && i < inner.size() && inner[i] >= '0' && inner[i] <= '7') {
                    value = value * 8 + (inner[i++] - '0');
                    ++digits;
                }
                // The digit loop stopped one past the last digit, and the for loop is about to
                // step on again.
                --i;
                out += char(value & 0xFF);
            } else {
                // Covers the escaped parentheses and backslash; an unknown escape just loses its
                // backslash.
                out += c;
            }
        }
    }
    return out;
}

std::vector<QByteArray> kwpdf::contentStrings(const QByteArray &bytes)
{
    std::vector<QByteArray> out;
    QByteArray shown;
    bool inText = false;
    for (const KWPDFContentToken &token : contentTokens(bytes)) {
        const QByteArray word = bytes.mid(token.start, token.end - token.start);
        if (token.kind == KWPDFContentToken::Literal || token.kind == KWPDFContentToken::Hex) {
            const QByteArray string = contentStringBytes(word, token.kind);
            // Strings of one text object are joined, so "BT (Hel) Tj (lo) Tj ET" gives "Hello".
            // Outside text each string stands alone, even an empty one.
            if (inText)
                shown += string;
            else
                out.push_back(string);
        } else if (token.kind == KWPDFContentToken::Other && (word == "BT" || word == "ET")) {
            // BT closes a run as well, so text whose ET is missing does not merge with the next
            // text object.
            if (!shown.isEmpty())
                out.push_back(shown);
            shown.clear();
            inText = word == "BT";
        }
    }
    // Text still open at the end of the stream is returned too.
    if (!shown.isEmpty())
        out.push_back(shown);
    return out;
}
