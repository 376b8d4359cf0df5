/*
 * Turns dictionary answers into plain entries, and entries into escaped HTML. Text from dict is
 * cut at its headings and each body goes through readableBody(), the step that
 * readableDefinition() applies to a whole dictd text; sdcv's JSON is already split into entries
 * and skips it. Entries left without text are dropped by both parsers, so an empty list means that
 * there is no definition. Nothing but the compiled patterns is kept between calls.
 */
#include "editing/RZDictionaryEntries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocument>

#include <algorithm>
#include <climits>

namespace {

// dict wraps its lines at about 70 columns: a line at least this long went
// on in the next one.
constexpr int wrappedLine = 55;

// Only spaces count; a tab ends the indentation.
int indentOf(const QString &line)
{
    int n = 0;
    while (n < line.size() && line.at(n) == QLatin1Char(' '))
        ++n;
    return n;
}

bool isBlank(const QString &line)
{
    return line.trimmed().isEmpty();
}

// The body of one of dict's definitions: its common indentation taken off,
// the lines it wrapped joined again (a longer or deeper-indented line goes
// on after a long one), cross-reference braces dropped.
QString readableBody(QStringList lines)
{
    while (!lines.isEmpty() && isBlank(lines.first()))
        lines.removeFirst();
    while (!lines.isEmpty() && isBlank(lines.last()))
        lines.removeLast();
    // Still INT_MAX after the loop only when no lines are left, and then the loop that subtracts
    // it does not run either.
    int common = INT_MAX;
    for (const QString &line : lines)
        if (!isBlank(line))
            common = std::min(common, indentOf(line));
    QStringList out;
    int lastIndent = 0;
    qsizetype lastLength = 0;
    for (const QString &raw : lines) {
        QString line = raw;
        line.replace(QLatin1Char('\t'), QLatin1String("    "));
        if (isBlank(line)) {
            // A run of blank lines becomes one empty line, and none comes first.
            if (!out.isEmpty() && !out.last().isEmpty())
                out.append(QString());
            lastLength = 0;
            continue;
        }
        // Never negative: expanding tabs can only add to the leading spaces counted in `common`.
        const int indent = indentOf(line) - common;
        const QString words = line.trimmed();
        // A numbered sense ("n 1:", "2:", "3.") starts a line of its own.
        static const QRegularExpression sense(QStringLiteral("^(?:[a-z]+ )?\\d+[:.] "));
        // With the limit of 55, a line of 68 columns takes the next one on unless that is indented
        // less or starts a numbered sense; after a line of 40 columns the next always stands
        // alone. An empty last line keeps paragraphs apart.
        if (!out.isEmpty() && !out.last().isEmpty() && lastLength >= wrappedLine && indent >= lastIndent
            && !sense.match(words).hasMatch()) {
            // dict breaks after a hyphen of a hyphenated word too.
            QString &joined = out.last();
            // "well-" followed by "known" gives "well-known"; a dash with a space before it still
            // gets a space after it.
            if (!(joined.endsWith(QLatin1Char('-')) && joined.size() > 1 && joined.at(joined.size() - 2).isLetter()))
                joined += QLatin1Char(' ');
            joined += words;
        } else {
            out.append(QString(indent, QLatin1Char(' ')) + words);
            // Set only by the line that starts a paragraph, so a deeper continuation does not keep
            // the following lines from joining.
            lastIndent = indent;
        }
        // The length of this source line, indentation included, not of the joined one: it alone
        // tells whether dict wrapped here.
        lastLength = line.size();
    }
    static const QRegularExpression reference(QStringLiteral("\\{([^{}]*)\\}"));
    // Done on the joined text, so a reference wrapped over two lines loses both its braces:
    // "{cat}" becomes "cat".
    return out.join(QLatin1Char('\n')).replace(reference, QStringLiteral("\\1"));
}

} // namespace

std::optional<std::vector<RZDictionaryEntries::Entry>> RZDictionaryEntries::fromSdcvJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    std::vector<Entry> entries;
    for (const QJsonValue &value : document.array()) {
        // A value that is no object gives an empty one, whose missing definition is skipped below.
        const QJsonObject found = value.toObject();
        QString text = found.value(QLatin1String("definition")).toString().trimmed();
        // Dictionaries kept as HTML ("h" type) are shown as the text they mark up.
        if (Qt::mightBeRichText(text)) {
            // Read as a document of its own, only for its text.
            QTextDocument marked;
            marked.setHtml(text);
            text = marked.toPlainText().trimmed();
        }
        if (text.isEmpty())
            continue;
        entries.push_back({found.value(QLatin1String("dict")).toString().trimmed(),
                           found.value(QLatin1String("word")).toString().trimmed(), text});
    }
    return entries;
}

bool RZDictionaryEntries::sdcvListsDictionaries(const QByteArray &json)
{
    // A failed parse leaves a null document, which is no array, so the error needs no look of its
    // own.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isArray() && !document.array().isEmpty();
}

std::vector<RZDictionaryEntries::Entry> RZDictionaryEntries::fromDictText(const QString &text)
{
    static const QRegularExpression count(QStringLiteral("^\\d+ definitions? found$"));
    // "From Some Dictionary [sd]:" yields "Some Dictionary": the first group is lazy and leaves
    // the bracketed name to the optional part.
    static const QRegularExpression heading(QStringLiteral("^From (.+?)(?: \\[[^\\]]*\\])?:$"));
    std::vector<Entry> entries;
    QStringList body;
    QString dictionary;
    bool inEntry = false;
    // Ends the entry being gathered. Text before the first heading belongs to no entry and is
    // thrown away here.
    const auto close = [&] {
        if (inEntry)
            if (const QString readable = readableBody(body); !readable.isEmpty())
                entries.push_back({dictionary, QString(), readable});
        body.clear();
    };
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString plain = line;
        if (plain.endsWith(QLatin1Char('\r')))
            plain.chop(1);
        // The count is skipped only ahead of the first heading; the same words inside a definition
        // are kept.
        if (!inEntry && count.match(plain.trimmed()).hasMatch())
            continue;
        if (const QRegularExpressionMatch from = heading.match(plain); from.hasMatch()) {
            // Must come before `dictionary` changes, since the body gathered so far belongs to the
            // previous heading.
            close();
            dictionary = from.captured(1).trimmed();
            inEntry = true;
            continue;
        }
        body.append(plain);
    }
    // A reply without headings (another dict) is one entry of its own.
    if (!inEntry) {
        // Makes close() keep the whole body; an empty reply still gives no entry.
        inEntry = true;
        dictionary.clear();
    }
    close();
    return entries;
}

QString RZDictionaryEntries::readableDefinition(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return readableBody(lines);
}

QString RZDictionaryEntries::html(const std::vector<Entry> &entries)
{
    QString out;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        if (i > 0)
            out += QLatin1String("<hr/>");
        if (!entry.headword.isEmpty())
            out += QLatin1String("<p><b>") + entry.headword.toHtmlEscaped() + QLatin1String("</b></p>");
        // pre-wrap keeps the line breaks and indentation readableBody() left in, which HTML would
        // otherwise fold into single spaces.
        out += QLatin1String("<p style=\"white-space: pre-wrap\">") + entry.text.toHtmlEscaped()
               + QLatin1String("</p>");
        if (!entry.dictionary.isEmpty())
            out += QLatin1String("<p style=\"color: gray\">") + entry.dictionary.toHtmlEscaped() + QLatin1String("</p>");
    }
    return out;
}
