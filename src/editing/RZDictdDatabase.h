#pragma once

#include "editing/RZDictionaryEntries.h"

#include <QString>
#include <QStringList>

#include <vector>

// A dictionary as dictd serves it, read without the server: its index
// (name.index: "headword TAB offset TAB length" a line, the numbers in
// dictd's base 64) and its text (name.dict.dz or name.dict, RZDictzipFile).
// Words match as dictd matches them: in any case, and, unless the database
// keeps every character ("00-database-allchars"), with only letters,
// digits and spaces counting. Safe on any thread; nothing is kept open.
class RZDictdDatabase {
public:
    // The index's path; the text lies beside it.
    explicit RZDictdDatabase(const QString &indexPath);

    // The databases of a folder, in the order of their names: every index
    // with its text beside it.
    static std::vector<RZDictdDatabase> databasesIn(const QString &folder);

    // The database's name ("00-database-short"), else its file's.
    QString name() const;
    // The definitions of `word`, as dict shows them, each with the
    // database's name.
    std::vector<RZDictionaryEntries::Entry> define(const QString &word) const;

    // The longest index read, and the most definitions one word gets.
    static constexpr qint64 longestIndex = 256 << 20;
    static constexpr int mostDefinitions = 64;

private:
    struct Place {
        qint64 offset;
        qint64 length;
    };
    QString nameIn(const QByteArray &index) const;
    std::vector<Place> placesOf(const QByteArray &index, const QString &word) const;
    std::vector<QString> texts(const std::vector<Place> &places) const;

    QString m_index;
    QString m_text;
};
