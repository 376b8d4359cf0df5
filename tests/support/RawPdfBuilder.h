#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace ledrintest {

// Writes a PDF from objects given as plain syntax, numbered by the test, so
// a test can build any structure it needs (including hostile ones). Objects
// may refer to numbers reserved before they are written.
class RawPdfBuilder
{
public:
    // The next free object number.
    int reserve() { return m_next++; }
    // Sets object `number` to the syntax `body` (a dictionary, array, ...).
    RawPdfBuilder &set(int number, const QByteArray &body);
    int add(const QByteArray &body);
    // A stream object: `dictionary` without /Length (added), then the bytes.
    int addStream(const QByteArray &data, const QByteArray &dictionary = "<< >>");
    RawPdfBuilder &setStream(int number, const QByteArray &data, const QByteArray &dictionary = "<< >>");
    // Adds entries to the dictionary object `number` (before its closing ">>").
    RawPdfBuilder &appendEntries(int number, const QByteArray &entries);
    RawPdfBuilder &setRoot(int number)
    {
        m_root = number;
        return *this;
    }
    // Entries the trailer holds beside /Size and /Root (/Info, /ID...).
    RawPdfBuilder &addTrailerEntries(const QByteArray &entries)
    {
        m_trailer += " " + entries;
        return *this;
    }
    QByteArray data() const;

    // A catalog, page tree and `count` Letter pages with Helvetica as /F1
    // and the given content; answers the catalog and page numbers.
    static RawPdfBuilder withPages(int count, std::vector<int> *pages, int *catalog = nullptr,
                                   const std::vector<QByteArray> &contents = {});

    // A file of one page per text whose metadata stream cannot be read (its
    // /Length names no object) and whose cross-reference table reads but
    // gives every object the offset zero, which marks it free: other readers
    // rebuild the table from the objects and read the pages, a reader that
    // trusts the table finds none.
    static QByteArray withTableThatPointsNowhere(const QStringList &texts);

    // "(text)" with the PDF escapes.
    static QByteArray literal(const QString &text);
    // The UTF-16 code units of the text as hexadecimal digits (no brackets).
    static QByteArray utf16Hex(const QString &text);

private:
    std::map<int, QByteArray> m_objects;
    int m_next = 1;
    int m_root = 1;
    QByteArray m_trailer;
};

// "n 0 R": a reference to object `number`.
inline QByteArray ref(int number)
{
    return QByteArray::number(number) + " 0 R";
}

} // namespace ledrintest
