/*
 * Turns a strings table into a hash in three stages: read checks and loads the file, parse picks
 * the encoding from the byte-order mark and decodes, and parseText runs a Parser over the text. A
 * caller can enter at any stage, and the first failure ends the work with no result. Parser makes
 * one forward pass in which its methods share the position m_pos, and it hands out the table only
 * after reaching the end of the text.
 */
#include "foundation/RZStringsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) {}

    std::optional<QHash<QString, QString>> run()
    {
        QHash<QString, QString> entries;
        for (;;) {
            if (!skipBlanks())
                return std::nullopt;
            // The end is accepted only between entries, so a text with nothing but blanks and
            // comments gives an empty table, not a failure.
            if (atEnd())
                return entries;
            QString key, value;
            // The && chain is the grammar of one entry, read from left to right. A step that fails
            // may leave the position and the strings half advanced, so parsing cannot resume after
            // it.
            if (!token(key) || !skipBlanks() || !expect(u'=') || !skipBlanks() || !token(value) || !skipBlanks()
                || !expect(u';'))
                return std::nullopt;
            // A repeated key keeps its last value.
            entries.insert(key, value);
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives the null character, which equals none of the characters the parser
    // tests for, so callers can look ahead without a bounds check.
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }

    // Spaces and comments; false for a comment that never ends.
    bool skipBlanks()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == u'/' && peek(1) == u'*') {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                if (end < 0)
                    return false;
                m_pos = end + 2;
            } else if (c == u'/' && peek(1) == u'/') {
                while (!atEnd() && peek() != u'\n')
                    ++m_pos;
            } else {
                break;
            }
        }
        return true;
    }

    bool expect(char16_t c)
    {
        if (peek() != QChar(c))
            return false;
        ++m_pos;
        return true;
    }

    static bool isWordChar(QChar c)
    {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'.' || c == u'-' || c == u'$'
            || c == u':' || c == u'/';
    }

    bool token(QString &out)
    {
        if (peek() == u'"')
            return quoted(out);
        const qsizetype start = m_pos;
        while (!atEnd() && isWordChar(peek()))
            ++m_pos;
        out = m_text.mid(start, m_pos - start);
        // An unquoted word needs at least one character; an empty string has to be written as "".
        return !out.isEmpty();
    }

    bool quoted(QString &out)
    {
        ++m_pos; // the opening quote
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c == u'"')
                return true;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (atEnd())
                return false;
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case u'"': out += u'"'; break;
            case u'\'': out += u'\''; break;
            case u'\\': out += u'\\'; break;
            case u'n': out += u'\n'; break;
            case u't': out += u'\t'; break;
            case u'r': out += u'\r'; break;
            case u'u':
            case u'U': {
                bool ok = false;
                const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
                // Near the end of the text mid returns fewer than four characters, which could
                // still convert.
                if (!ok || m_text.mid(m_pos, 4).size() != 4)
                    return false;
                m_pos += 4;
                // Each escape is one UTF-16 unit, so a character above U+FFFF takes two of them, a
                // surrogate pair.
                out += QChar(char16_t(code));
                break;
            }
            default:
                return false;
            }
        }
        return false; // no closing quote
    }

    // Held by reference: the text must outlive the parser, which parseText ensures by using both
    // within one call.
    const QString &m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<QHash<QString, QString>> RZStringsFile::read(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file may have grown since it was looked at.
    const QByteArray data = file.read(maxBytes + 1);
    // One byte more than allowed was requested, so a file of exactly maxBytes passes and a longer
    // one shows.
    if (data.size() > maxBytes)
        return std::nullopt;
    return parse(data);
}

std::optional<QHash<QString, QString>> RZStringsFile::parse(const QByteArray &data)
{
    QStringDecoder decoder;
    QByteArray body = data;
    if (data.startsWith("\xFF\xFE")) {
        decoder = QStringDecoder(QStringDecoder::Utf16LE);
        body = data.mid(2);
    } else if (data.startsWith("\xFE\xFF")) {
        decoder = QStringDecoder(QStringDecoder::Utf16BE);
        body = data.mid(2);
    } else {
        decoder = QStringDecoder(QStringDecoder::Utf8);
        if (data.startsWith("\xEF\xBB\xBF"))
            body = data.mid(3);
    }
    const bool utf16 = body.size() != data.size() && !data.startsWith("\xEF\xBB\xBF");
    if (utf16 && body.size() % 2 != 0)
        return std::nullopt;
    const QString text = decoder.decode(body);
    // The null test also turns away UTF-16 without a mark when it holds ASCII text, since each
    // such character carries a zero byte.
    if (decoder.hasError() || text.contains(QChar(u'\0')))
        return std::nullopt;
    return parseText(text);
}

std::optional<QHash<QString, QString>> RZStringsFile::parseText(const QString &text)
{
    return Parser(text).run();
}
