#pragma once

#include <QString>

#include <optional>
#include <vector>

// Finds a text in another the way people expect a find command to: a
// precomposed letter matches the same letter written with a combining
// accent (and the other way round), case is ignored when asked, accents
// always count, and a hit never ends inside a character or before an accent
// that belongs to its last letter. A hit's length is that of the characters
// it covers in the searched text, which can differ from the length of the
// text searched for ("é" precomposed against "e" plus a combining acute).
// A line break, with the blanks around it, counts as one space (after a
// hyphen, as nothing), so a phrase wrapped at a line end is found whole;
// a word hyphenated at a line end is found with its hyphen and without it.
// Thread-safe once made.
class RZTextMatcher {
public:
    struct Match {
        int location = 0;
        int length = 0;
        bool operator==(const Match &other) const = default;
    };

    RZTextMatcher(const QString &text, bool ignoreCase);

    bool isEmpty() const { return m_folded.isEmpty(); }
    // Every hit, in text order, never overlapping: the search goes on after
    // the end of each hit.
    std::vector<Match> findAll(const QString &in) const;
    // The first hit inside [from, to) of `in` (the last one when backwards).
    std::optional<Match> find(const QString &in, int from, int to, bool backwards = false) const;

private:
    // `in` from `from` to `to` decomposed (and case-folded), with the index
    // in `in` of the character each unit came from; *hyphens gets the places
    // in `out` of the hyphens that end a line inside a word.
    void fold(const QString &in, int from, int to, QString *out, std::vector<int> *origin,
              std::vector<qsizetype> *hyphens = nullptr) const;
    // matches() of the folded text, and of it without those hyphens.
    std::vector<Match> matchesEitherWay(const QString &folded, const std::vector<int> &origin,
                                        const std::vector<qsizetype> &hyphens, int end, bool firstOnly) const;
    // The hits of the folded text, as ranges of `in`.
    std::vector<Match> matches(const QString &folded, const std::vector<int> &origin, int end,
                               bool firstOnly) const;

    QString m_folded;
    bool m_ignoreCase = false;
    bool m_ascii = true;
    // It holds a blank or a hyphen, so a hit may span a line break.
    bool m_spansLines = false;
};
