#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// A small strings table file ("key" = "value"; per entry, with /* */ and //
// comments) as found beside documents. Such a file comes from anywhere, so it
// is read with a size limit and parsed strictly: anything that is not a
// well-formed entry makes the whole file unreadable rather than half-read.
class RZStringsFile {
public:
    static constexpr qint64 maximumFileSize = 64 * 1024;

    // The entries of the file at `path`; nothing when the file is missing,
    // larger than `maxBytes`, not UTF-8 or UTF-16 text, or malformed.
    static std::optional<QHash<QString, QString>> read(const QString &path, qint64 maxBytes = maximumFileSize);
    // The entries of `data` (UTF-8, or UTF-16 with its byte-order mark).
    static std::optional<QHash<QString, QString>> parse(const QByteArray &data);
    // The entries of already decoded text.
    static std::optional<QHash<QString, QString>> parseText(const QString &text);
};
