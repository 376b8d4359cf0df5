#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace ledrintest {

// A dictd database written as dictfmt and dictzip write one: the text of
// the entries one after the other, and name.index with a line per entry,
// "headword TAB offset TAB length" in dictd's base 64, in the order given.
// The text is compressed as dictzip does (deflate flushed at every chunk of
// `chunkLength` bytes, the chunks' sizes in the gzip header's "RA" field),
// or as plain gzip without that field, or left uncompressed (name.dict).
struct DictdDatabase {
    struct Entry {
        QByteArray headword;
        QByteArray text;
    };
    enum class Text { Dictzip, Gzip, Plain };

    QString name = QStringLiteral("tiny");
    std::vector<Entry> entries;
    Text kind = Text::Dictzip;
    int chunkLength = 64;

    // Writes the files into `folder`; false when it could not.
    bool write(const QString &folder) const;
    // The text compressed as `kind` says.
    QByteArray compressedText() const;
};

// A number in dictd's base 64.
QByteArray dictdNumber(qint64 value);

} // namespace ledrintest
