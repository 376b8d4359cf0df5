#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The definitions the dictionary programs print, read into entries a person
// reads: sdcv's JSON answer (`-j`) and dict's text (its count line and
// "From … [db]:" headings taken apart, lines it wrapped joined again, its
// cross-reference braces dropped), or a dictd database's definition. The programs' words are never read as
// markup: `html` escapes everything it is given.
class RZDictionaryEntries {
public:
    struct Entry {
        QString dictionary;
        QString headword;
        QString text;
    };

    // The entries of `sdcv -j`; none for "[]"; nothing when the answer is not
    // sdcv's JSON. Definitions a dictionary keeps as HTML come as plain text.
    static std::optional<std::vector<Entry>> fromSdcvJson(const QByteArray &json);
    // Whether `sdcv -j -l` named at least one dictionary.
    static bool sdcvListsDictionaries(const QByteArray &json);
    // The entries of dict's answer (exit status 0).
    static std::vector<Entry> fromDictText(const QString &text);
    // One definition of a dictd database, as it reads in dict's answer.
    static QString readableDefinition(const QString &text);
    // The entries as the definition window shows them.
    static QString html(const std::vector<Entry> &entries);
};
