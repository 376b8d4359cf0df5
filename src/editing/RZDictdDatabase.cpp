/*
 * Finds a word in a dictd index and returns the texts its lines point at. For the length of one
 * call the index is mapped and scanned line by line; a matching line yields an offset and a length
 * in the uncompressed text, which are read through one RZDictzipFile and made readable by
 * RZDictionaryEntries. An object holds just its two paths, so each call opens the files anew. The
 * bytes handed between the helpers are a view of the mapping and must not outlive the MappedIndex
 * they came from.
 */
#include "editing/RZDictdDatabase.h"
#include "editing/RZDictzipFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

// dictd's base 64, most significant digit first; a number of at most 8
// digits (48 bits), more than any file holds.
std::optional<qint64> dictdNumber(const char *begin, const char *end)
{
    // An empty field is refused rather than read as 0. The limit on digits keeps the sum far
    // inside a qint64, so a result is never negative.
    if (begin == end || end - begin > 8)
        return std::nullopt;
    qint64 value = 0;
    for (const char *c = begin; c != end; ++c) {
        int digit;
        if (*c >= 'A' && *c <= 'Z')
            digit = *c - 'A';
        else if (*c >= 'a' && *c <= 'z')
            digit = *c - 'a' + 26;
        else if (*c >= '0' && *c <= '9')
            digit = *c - '0' + 52;
        else if (*c == '+')
            digit = 62;
        else if (*c == '/')
            digit = 63;
        else
            return std::nullopt;
        // "Bk" is 1 and 36, so 1 * 64 + 36 = 100.
        value = value * 64 + digit;
    }
    return value;
}

bool isAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAsciiSpace(char c)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed,
    // the ASCII characters QChar::isSpace() accepts besides the space.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A headword as dictd compares it: lower case, and unless every character
// counts, only letters, digits and spaces.
QString dictdComparable(const QString &word, bool allChars)
{
    // "Ice-Cream 2" becomes "icecream 2", or "ice-cream 2" when every character counts. Runs of
    // spaces are not collapsed. For ASCII input the rules must stay those of
    // asciiHeadwordEquals(), or a match would depend on which of the two was used.
    QString out;
    out.reserve(word.size());
    for (const QChar c : word.toLower()) {
        if (c.isSpace())
            out += QLatin1Char(' ');
        else if (allChars || c.isLetterOrNumber())
            out += c;
    }
    return out;
}

// Whether an ASCII headword compares equal to an ASCII word already made
// comparable, without building a string per line.
bool asciiHeadwordEquals(const char *begin, const char *end, const QByteArray &comparable, bool allChars)
{
    // Counts the characters of `comparable` matched so far; a character that does not count leaves
    // it where it is. "Ice-cream" against "icecream" skips the hyphen and ends at 8.
    qsizetype at = 0;
    for (const char *c = begin; c != end; ++c) {
        char ch = *c;
        if (isAsciiSpace(ch))
            ch = ' ';
        else if (!allChars && !isAsciiAlnum(ch))
            continue;
        else if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
        if (at >= comparable.size() || comparable[at] != ch)
            return false;
        ++at;
    }
    // A headword that is only the beginning of the word, "ice" for "icecream", stops short here
    // and does not match.
    return at == comparable.size();
}

// The first line of the index whose headword is one of `headwords`
// (dictd's marks of the database itself are written two ways).
std::optional<QByteArray> markLine(const QByteArray &index, std::initializer_list<const char *> headwords)
{
    // The spellings are tried in the order given: the first one wins even where the second stands
    // earlier in the index.
    for (const char *headword : headwords) {
        // With the tab in the search, a longer headword that merely begins with this one is not
        // taken for it.
        const QByteArray line = QByteArray(headword) + '\t';
        qsizetype at = index.startsWith(line) ? 0 : index.indexOf('\n' + line);
        if (at < 0)
            continue;
        // The search found the newline before the line; one step on is the headword itself.
        if (at > 0)
            ++at;
        const qsizetype end = index.indexOf('\n', at);
        // The last line may have no newline, and -1 then takes everything to the end.
        return index.mid(at, end < 0 ? -1 : end - at);
    }
    return std::nullopt;
}

// The index's bytes, mapped: empty when it cannot be read or is too long.
class MappedIndex {
public:
    explicit MappedIndex(const QString &path) : m_file(path)
    {
        // On any failure the bytes stay empty, which the callers treat as an index without lines.
        if (!m_file.open(QIODevice::ReadOnly) || m_file.size() <= 0 || m_file.size() > RZDictdDatabase::longestIndex)
            return;
        if (uchar *data = m_file.map(0, m_file.size()))
            m_bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(m_file.size()));
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    // Declared before m_bytes, so destroyed after it: the bytes are a view of this file's mapping
    // and own nothing.
    QFile m_file;
    QByteArray m_bytes;
};

} // namespace

RZDictdDatabase::RZDictdDatabase(const QString &indexPath) : m_index(indexPath)
{
    // "x.index" leads to "x.dict.dz", or to "x.dict" when there is no compressed text. The plain
    // path is also kept when neither exists; databasesIn() drops such a database.
    QString base = indexPath;
    if (base.endsWith(QLatin1String(".index")))
        base.chop(6);
    m_text = base + QStringLiteral(".dict.dz");
    if (!QFileInfo::exists(m_text))
        m_text = base + QStringLiteral(".dict");
}

std::vector<RZDictdDatabase> RZDictdDatabase::databasesIn(const QString &folder)
{
    std::vector<RZDictdDatabase> databases;
    if (folder.isEmpty())
        return databases;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.index")}, QDir::Files | QDir::Readable, QDir::Name)) {
        RZDictdDatabase database(dir.filePath(name));
        if (QFileInfo(database.m_text).isFile())
            databases.push_back(std::move(database));
    }
    return databases;
}

QString RZDictdDatabase::name() const
{
    const MappedIndex index(m_index);
    return nameIn(index.bytes());
}

QString RZDictdDatabase::nameIn(const QByteArray &index) const
{
    // Every failure below ends in this name: no mark line, too few fields, a malformed number, an
    // unreadable or an empty text.
    const QString fallback = QFileInfo(m_index).completeBaseName();
    const std::optional<QByteArray> line = markLine(index, {"00-database-short", "00databaseshort"});
    if (!line)
        return fallback;
    const QList<QByteArray> fields = line->split('\t');
    const auto offset = fields.size() >= 3 ? dictdNumber(fields[1].cbegin(), fields[1].cend()) : std::nullopt;
    const auto length = fields.size() >= 3 ? dictdNumber(fields[2].cbegin(), fields[2].cend()) : std::nullopt;
    const std::vector<QString> found = offset && length ? texts({{*offset, *length}}) : std::vector<QString>();
    if (found.empty())
        return fallback;
    // The entry repeats its headword on its first line; the name follows.
    QString text = found.front().trimmed();
    for (const QLatin1String mark : {QLatin1String("00-database-short"), QLatin1String("00databaseshort")})
        if (text.startsWith(mark))
            text = text.mid(mark.size()).trimmed();
    // The name may run over several lines; this makes it one line with single spaces.
    text = text.simplified();
    return text.isEmpty() ? fallback : text;
}

std::vector<RZDictdDatabase::Place> RZDictdDatabase::placesOf(const QByteArray &index, const QString &word) const
{
    std::vector<Place> places;
    // The database's own flag decides how both the word and the headwords are reduced, so it is
    // read before either.
    const bool allChars = markLine(index, {"00-database-allchars", "00databaseallchars"}).has_value();
    const QString comparable = dictdComparable(word, allChars);
    // A word of nothing but punctuation may reduce to nothing. It would then equal every headword
    // that does the same, so it gets no places.
    if (comparable.isEmpty() || index.isEmpty())
        return places;
    // An ASCII word is compared byte by byte with ASCII headwords, which spares a QString for
    // nearly every line of a large index.
    const bool asciiWord = std::all_of(comparable.cbegin(), comparable.cend(), [](QChar c) { return c.unicode() < 0x80; });
    const QByteArray asciiComparable = asciiWord ? comparable.toLatin1() : QByteArray();
    // The index is sorted in dictd's own collation, which depends on the
    // database's flags and the server's locale: every line is read.
    const char *at = index.constData();
    const char *const end = at + index.size();
    while (at < end && int(places.size()) < mostDefinitions) {
        const char *lineEnd = static_cast<const char *>(memchr(at, '\n', size_t(end - at)));
        if (!lineEnd)
            lineEnd = end;
        const char *headwordEnd = static_cast<const char *>(memchr(at, '\t', size_t(lineEnd - at)));
        if (headwordEnd) {
            // An ASCII headword can never equal a word with other characters in it. The reverse
            // can happen: a curly apostrophe is dropped where only letters and digits count, so a
            // headword with any other byte takes the slower comparison.
            const bool asciiHeadword = std::all_of(at, headwordEnd, [](char c) { return quint8(c) < 0x80; });
            const bool match = asciiHeadword
                                   ? asciiWord && asciiHeadwordEquals(at, headwordEnd, asciiComparable, allChars)
                                   : dictdComparable(QString::fromUtf8(at, headwordEnd - at), allChars) == comparable;
            if (match) {
                // A carriage return would be read as a digit of the last number and spoil it.
                const char *content = lineEnd > at && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
                const char *offsetEnd = static_cast<const char *>(memchr(headwordEnd + 1, '\t', size_t(content - headwordEnd - 1)));
                // A further column after the length is allowed and ignored.
                const char *lengthEnd = offsetEnd ? static_cast<const char *>(memchr(offsetEnd + 1, '\t', size_t(content - offsetEnd - 1)))
                                                  : nullptr;
                const auto offset = offsetEnd ? dictdNumber(headwordEnd + 1, offsetEnd) : std::nullopt;
                const auto length = offsetEnd ? dictdNumber(offsetEnd + 1, lengthEnd ? lengthEnd : content) : std::nullopt;
                // "ice-cream" and "icecream" can both match and point at one text; the same place
                // is listed once, and only distinct places count towards mostDefinitions.
                if (offset && length
                    && std::none_of(places.begin(), places.end(),
                                    [&](const Place &p) { return p.offset == *offset && p.length == *length; }))
                    places.push_back({*offset, *length});
            }
        }
        at = lineEnd + 1;
    }
    return places;
}

std::vector<QString> RZDictdDatabase::texts(const std::vector<Place> &places) const
{
    std::vector<QString> found;
    // One reader serves all the places, so the text's header is parsed once. A place that cannot
    // be read is left out, and the result may be shorter than `places`.
    RZDictzipFile text(m_text);
    for (const Place &place : places)
        if (const std::optional<QByteArray> bytes = text.read(place.offset, place.length))
            found.push_back(QString::fromUtf8(*bytes));
    return found;
}

std::vector<RZDictionaryEntries::Entry> RZDictdDatabase::define(const QString &word) const
{
    const MappedIndex index(m_index);
    std::vector<RZDictionaryEntries::Entry> entries;
    const std::vector<QString> found = texts(placesOf(index.bytes(), word));
    if (found.empty())
        return entries;
    // Looked up only after a text was found, and from the mapping already at hand, so a miss costs
    // no second search.
    const QString dictionary = nameIn(index.bytes());
    for (const QString &text : found)
        if (const QString readable = RZDictionaryEntries::readableDefinition(text); !readable.isEmpty())
            entries.push_back({dictionary, QString(), readable});
    return entries;
}
