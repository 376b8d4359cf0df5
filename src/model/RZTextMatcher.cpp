/*
 * Searches by bringing both texts to one form: canonically decomposed, case-folded when asked,
 * line breaks joined. Beside each folded text runs `origin`, which gives for every UTF-16 unit the
 * index of the source character it came from, so that hits can be turned back into source ranges.
 * The constructor folds the text searched for once; find() folds the range it searches at each
 * call, and findAll() does so unless its ASCII shortcut applies. Folded text goes through
 * matchesEitherWay(), which merges the hits with and without line-end hyphens.
 */
#include "model/RZTextMatcher.h"

#include <algorithm>

namespace {

bool isMark(char32_t c)
{
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

// Appends the canonical decomposition of `c` (recursively), folded when asked.
void appendDecomposed(char32_t c, bool ignoreCase, QString *out, std::vector<int> *origin, int from)
{
    if (c < 0x80) {
        out->append(QChar(ignoreCase && c >= 'A' && c <= 'Z' ? c + 32 : c));
        origin->push_back(from);
        return;
    }
    // Each part is decomposed in turn, as it may have a decomposition of its own, and every unit
    // gets the same `from`. "é" (U+00E9) at index 4 gives "e" and U+0301, both with origin 4. The
    // test against `c` below stops endless recursion on a character that yields itself.
    if (QChar::decompositionTag(c) == QChar::Canonical) {
        const QString parts = QChar::decomposition(c);
        for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
            char32_t part = it->unicode();
            if (it->isHighSurrogate() && it + 1 != parts.cend() && (it + 1)->isLowSurrogate()) {
                part = QChar::surrogateToUcs4(*it, *(it + 1));
                ++it;
            }
            if (part != c)
                appendDecomposed(part, ignoreCase, out, origin, from);
        }
        return;
    }
    // Folding maps one code point to one code point, so "ß" does not become "ss".
    if (ignoreCase)
        c = QChar::toCaseFolded(c);
    if (QChar::requiresSurrogates(c)) {
        out->append(QChar(QChar::highSurrogate(c)));
        out->append(QChar(QChar::lowSurrogate(c)));
        // Pushed twice because `origin` must stay as long as `out`: matches() indexes both with
        // the same positions.
        origin->push_back(from);
        origin->push_back(from);
    } else {
        out->append(QChar(char16_t(c)));
        origin->push_back(from);
    }
}

bool breaksLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

bool isBlankOrBreak(QChar c)
{
    return c == u' ' || c == u'\t' || breaksLine(c);
}

bool isHyphen(QChar c)
{
    return c == u'-' || c == QChar(0x00AD) || c == QChar(0x2010);
}

// A line break counts as one space, with the blanks around it: a phrase
// that wraps at a line end is found. After a hyphen the break joins the
// two lines, so a word hyphenated there is found as written with it; the
// places of those hyphens in the joined text go to *hyphens, so that it is
// found without them too.
void joinLines(QString *out, std::vector<int> *origin, std::vector<qsizetype> *hyphens)
{
    if (std::none_of(out->cbegin(), out->cend(), breaksLine))
        return;
    QString joined;
    std::vector<int> where;
    joined.reserve(out->size());
    where.reserve(origin->size());
    const qsizetype n = out->size();
    // A run of blanks holding a break shrinks to one space with the origin of its first blank: "a
    // \n b" gives "a b" with origins 0, 1, 4. "co-\nop" gives "co-op", and 2 goes to *hyphens.
    for (qsizetype i = 0; i < n;) {
        if (!isBlankOrBreak(out->at(i))) {
            joined.append(out->at(i));
            where.push_back((*origin)[size_t(i)]);
            ++i;
            continue;
        }
        qsizetype end = i;
        bool breaks = false;
        for (; end < n && isBlankOrBreak(out->at(end)); ++end)
            breaks = breaks || breaksLine(out->at(end));
        // A run inside a line is kept unit by unit, so two spaces there match only two spaces.
        if (!breaks) {
            joined.append(QStringView(*out).mid(i, end - i));
            where.insert(where.end(), origin->begin() + i, origin->begin() + end);
        } else if (joined.isEmpty() || !isHyphen(joined.back())) {
            joined.append(u' ');
            where.push_back((*origin)[size_t(i)]);
        } else if (hyphens && joined.size() >= 2 && joined.at(joined.size() - 2).isLetter()) {
            // The place counts in `joined`, not in the source. In "3-\n4" the lines join as well,
            // but the hyphen is not listed because no letter stands before it.
            hyphens->push_back(joined.size() - 1);
        }
        i = end;
    }
    *out = std::move(joined);
    *origin = std::move(where);
}

bool isAscii(const QString &s, int from, int to)
{
    const QChar *d = s.constData();
    for (int i = from; i < to; ++i)
        if (d[i].unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

RZTextMatcher::RZTextMatcher(const QString &text, bool ignoreCase) : m_ignoreCase(ignoreCase)
{
    std::vector<int> origin;
    fold(text, 0, int(text.size()), &m_folded, &origin);
    // Tested on the folded text, after joinLines() has run on it too: a break in the text searched
    // for has already become a space or gone after a hyphen.
    m_ascii = isAscii(m_folded, 0, int(m_folded.size()));
    m_spansLines =
        std::any_of(m_folded.cbegin(), m_folded.cend(), [](QChar c) { return isBlankOrBreak(c) || c == u'-'; });
}

void RZTextMatcher::fold(const QString &in, int from, int to, QString *out, std::vector<int> *origin,
                        std::vector<qsizetype> *hyphens) const
{
    out->reserve(to - from);
    origin->reserve(size_t(to - from));
    for (int i = from; i < to; ++i) {
        char32_t c = in.at(i).unicode();
        const int start = i;
        // A surrogate pair is read as one character with the index of its first half. A high
        // surrogate just before `to` is taken alone, so nothing outside the range is read.
        if (QChar::isHighSurrogate(c) && i + 1 < to && in.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), in.at(i + 1).unicode());
            ++i;
        }
        appendDecomposed(c, m_ignoreCase, out, origin, start);
    }
    joinLines(out, origin, hyphens);
}

std::vector<RZTextMatcher::Match> RZTextMatcher::matchesEitherWay(const QString &folded,
                                                                  const std::vector<int> &origin,
                                                                  const std::vector<qsizetype> &hyphens, int end,
                                                                  bool firstOnly) const
{
    std::vector<Match> found = matches(folded, origin, end, firstOnly);
    if (hyphens.empty())
        return found;
    // The same text without the hyphens that end lines inside a word.
    QString bare;
    std::vector<int> where;
    bare.reserve(folded.size());
    where.reserve(origin.size());
    // The places in `hyphens` ascend, so one iterator keeps step with the copy. "co-op" with a
    // hyphen at 2 becomes "coop", and a hit on that still covers all six units of "co-\nop" in the
    // source.
    auto next = hyphens.begin();
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (next != hyphens.end() && *next == i) {
            ++next;
            continue;
        }
        bare.append(folded.at(i));
        where.push_back(origin[size_t(i)]);
    }
    const std::vector<Match> more = matches(bare, where, end, firstOnly);
    found.insert(found.end(), more.begin(), more.end());
    // A hit away from the line-end hyphens comes out of both passes. Sorting puts equal starts
    // together, the longer first, so the merge below keeps one of them. With `firstOnly` each pass
    // gives its own first hit and the earlier one wins.
    std::sort(found.begin(), found.end(), [](const Match &a, const Match &b) {
        return a.location != b.location ? a.location < b.location : a.length > b.length;
    });
    // Never overlapping: the first of two that meet stays.
    std::vector<Match> merged;
    for (const Match &m : found)
        if (merged.empty() || m.location >= merged.back().location + merged.back().length)
            merged.push_back(m);
    if (firstOnly && merged.size() > 1)
        merged.resize(1);
    return merged;
}

std::vector<RZTextMatcher::Match> RZTextMatcher::matches(const QString &folded, const std::vector<int> &origin,
                                                         int end, bool firstOnly) const
{
    std::vector<Match> found;
    const qsizetype n = folded.size(), m = m_folded.size();
    qsizetype at = 0;
    // Callers turn away an empty m_folded; with a length of 0 a hit would not move `at` on.
    while (at + m <= n) {
        const qsizetype p = folded.indexOf(m_folded, at, Qt::CaseSensitive);
        if (p < 0)
            break;
        const qsizetype e = p + m;
        // Whole characters only, and not the base of a longer accented one.
        const bool startsWhole = p == 0 || origin[size_t(p)] != origin[size_t(p - 1)];
        // Neighbouring units with the same origin belong to one source character: searching "e" in
        // a precomposed "é" stops between two units of equal origin and is refused.
        const bool endsWhole = e == n || origin[size_t(e)] != origin[size_t(e - 1)];
        // Catches an accent that is a source character of its own, where the origins differ. A
        // text searched for that itself ends in a mark is let through.
        const bool accentFollows = e < n && isMark(folded.at(e).unicode()) && !isMark(m_folded.back().unicode());
        if (!startsWhole || !endsWhole || accentFollows) {
            // Goes on one unit later rather than after the refused hit, since a good one may
            // overlap it.
            at = p + 1;
            continue;
        }
        const int location = origin[size_t(p)];
        // The hit ends where the next folded unit starts in the source, so characters dropped by
        // joining inside it are counted: "a b" in "a \n b" has length 5.
        const int stop = e == n ? end : origin[size_t(e)];
        found.push_back({location, stop - location});
        if (firstOnly)
            break;
        at = e;
    }
    return found;
}

std::vector<RZTextMatcher::Match> RZTextMatcher::findAll(const QString &in) const
{
    std::vector<Match> found;
    if (m_folded.isEmpty() || in.isEmpty())
        return found;
    const int n = int(in.size());
    // Only these two breaks are looked for, because the result is used after the text has proved
    // to be ASCII.
    const auto breaksLines = [&] { return in.contains(u'\n') || in.contains(u'\r'); };
    // A hyphen ending a line joins it to the next, whatever is searched for.
    const auto hyphenEndsLine = [&] {
        for (qsizetype at = in.indexOf(u'-'); at >= 0; at = in.indexOf(u'-', at + 1)) {
            qsizetype after = at + 1;
            while (after < n && (in.at(after) == u' ' || in.at(after) == u'\t'))
                ++after;
            if (after < n && breaksLine(in.at(after)))
                return true;
        }
        return false;
    };
    if (m_ascii && isAscii(in, 0, n) && (!breaksLines() || (!m_spansLines && !hyphenEndsLine()))) {
        // The common case needs no folded copy: positions are the same (a
        // text without a blank or hyphen spans a line break only where a
        // hyphen ends the line).
        const Qt::CaseSensitivity cs = m_ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const int m = int(m_folded.size());
        // Stepping by the whole length keeps hits apart: "aa" in "aaaa" is found at 0 and 2.
        for (qsizetype at = in.indexOf(m_folded, 0, cs); at >= 0; at = in.indexOf(m_folded, at + m, cs))
            found.push_back({int(at), m});
        return found;
    }
    QString folded;
    std::vector<int> origin;
    std::vector<qsizetype> hyphens;
    fold(in, 0, n, &folded, &origin, &hyphens);
    return matchesEitherWay(folded, origin, hyphens, n, false);
}

std::optional<RZTextMatcher::Match> RZTextMatcher::find(const QString &in, int from, int to, bool backwards) const
{
    // `to` is clamped against the clamped `from`, so a reversed range becomes empty and finds
    // nothing.
    from = std::clamp(from, 0, int(in.size()));
    to = std::clamp(to, from, int(in.size()));
    if (m_folded.isEmpty() || from == to)
        return std::nullopt;
    QString folded;
    std::vector<int> origin;
    std::vector<qsizetype> hyphens;
    fold(in, from, to, &folded, &origin, &hyphens);
    // Going backwards needs every hit, as the last one is wanted.
    const auto found = matchesEitherWay(folded, origin, hyphens, to, !backwards);
    if (found.empty())
        return std::nullopt;
    if (!backwards)
        return found.front();
    // Backwards the last hit may overlap one found going forwards.
    Match last = found.back();
    // "aa" in "aaa" is found at 0 going forwards; searching again from 1 finds the hit at 1, and
    // from 2 nothing, so 1 is the answer. The inner calls search forwards and so do not recurse
    // further.
    for (int start = last.location + 1; start < to; ++start) {
        const auto later = find(in, start, to, false);
        if (!later)
            break;
        last = *later;
        start = later->location;
    }
    return last;
}
