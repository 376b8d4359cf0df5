#include "SheetTable.h"

#include <algorithm>
#include <cmath>

namespace SheetTable {

namespace {

// A run of words of one line between cell breaks, with where each word
// starts.
struct Part {
    QString text;
    double left = 0;
    std::vector<std::pair<QString, double>> words;
};

// The white space between two neighbouring words of a line.
struct Gap {
    double from = 0, to = 0;
    double width() const { return to - from; }
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The widest stretch of white that `gap` shares with any gap of `line`.
double sharedWhite(const Gap &gap, const std::vector<Gap> &line)
{
    double widest = 0;
    for (const Gap &other : line)
        widest = std::max(widest, std::min(gap.to, other.to) - std::max(gap.from, other.from));
    return widest;
}

} // namespace

QList<QStringList> rows(std::vector<Word> words)
{
    words.erase(std::remove_if(words.begin(), words.end(), [](const Word &w) { return w.text.trimmed().isEmpty(); }),
                words.end());
    if (words.empty())
        return {};
    std::vector<double> heights;
    for (const Word &w : words)
        heights.push_back(std::max(1.0, w.bottom - w.top));
    // The size of the page's text: what tells a gap between cells from the
    // space between words, and which edges line up.
    const double size = median(heights);

    // Lines: words whose baselines lie within a third of the text's size,
    // whatever block or column the page put them in.
    std::stable_sort(words.begin(), words.end(), [](const Word &a, const Word &b) { return a.baseline < b.baseline; });
    std::vector<std::vector<Word>> lines;
    for (const Word &w : words) {
        if (lines.empty() || w.baseline - lines.back().front().baseline > size / 3)
            lines.emplace_back();
        lines.back().push_back(w);
    }
    std::vector<std::vector<Gap>> gaps(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<Word> &line = lines[i];
        std::stable_sort(line.begin(), line.end(), [](const Word &a, const Word &b) { return a.left < b.left; });
        double right = line.front().right;
        for (size_t k = 1; k < line.size(); ++k) {
            gaps[i].push_back({right, line[k].left});
            right = std::max(right, line[k].right);
        }
    }

    // Cell breaks: a gap wider than the text's size, or one whose white
    // runs on down the table, the line above or below being white over at
    // least four tenths of the size right there. A word space (a quarter of
    // the size) is narrower than that, and the wide spaces of two loose
    // lines of a paragraph seldom fall on each other.
    const double channel = 0.4 * size;
    const auto breaks = [&](size_t line, const Gap &gap) {
        if (gap.width() > size)
            return true;
        if (gap.width() < channel)
            return false;
        return (line > 0 && sharedWhite(gap, gaps[line - 1]) >= channel)
            || (line + 1 < lines.size() && sharedWhite(gap, gaps[line + 1]) >= channel);
    };
    std::vector<std::vector<Part>> parts(lines.size());
    // Each column edge candidate with the line it comes from.
    std::vector<std::pair<double, size_t>> edges;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<Word> &line = lines[i];
        for (size_t k = 0; k < line.size(); ++k) {
            if (k == 0 || breaks(i, gaps[i][k - 1])) {
                parts[i].push_back({line[k].text, line[k].left, {}});
                edges.emplace_back(line[k].left, i);
            } else {
                parts[i].back().text += QLatin1Char(' ') + line[k].text;
            }
            parts[i].back().words.emplace_back(line[k].text, line[k].left);
        }
    }

    // Columns: left edges within half the text's size of each other, shared
    // by at least two lines (on a page of one line, every edge); an edge
    // only one line has is no column, whatever else that line holds.
    std::sort(edges.begin(), edges.end());
    const double tolerance = std::max(3.0, size / 2);
    std::vector<double> columns;
    const size_t needed = lines.size() > 1 ? 2 : 1;
    for (size_t i = 0; i < edges.size();) {
        size_t end = i + 1;
        while (end < edges.size() && edges[end].first - edges[end - 1].first <= tolerance)
            ++end;
        std::vector<size_t> owners;
        for (size_t k = i; k < end; ++k)
            owners.push_back(edges[k].second);
        std::sort(owners.begin(), owners.end());
        if (size_t(std::unique(owners.begin(), owners.end()) - owners.begin()) >= needed)
            columns.push_back(edges[i].first);
        i = end;
    }

    // The last column starting at or before `left` (within the tolerance);
    // the first one left of every column.
    const auto columnOf = [&](double left) {
        int column = 0;
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c] <= left + tolerance)
                column = int(c);
        return column;
    };
    const auto startsColumn = [&](double left) {
        return std::any_of(columns.begin(), columns.end(),
                           [&](double edge) { return std::abs(edge - left) <= tolerance; });
    };
    // A row of a table (a line of several cells) takes the columns the
    // rest of the table found: a cell running on over a column's edge, a
    // word of it starting there, is split there. (A header's titles set
    // closer than the cells under them.) A line of one part is text
    // across the table, whatever edges its words pass.
    for (std::vector<Part> &line : parts) {
        if (line.size() < 2)
            continue;
        std::vector<Part> split;
        for (const Part &part : line) {
            for (size_t k = 0; k < part.words.size(); ++k) {
                const auto &[text, left] = part.words[k];
                if (k == 0 || (startsColumn(left) && columnOf(left) != columnOf(split.back().left)))
                    split.push_back({text, left, {}});
                else
                    split.back().text += QLatin1Char(' ') + text;
            }
        }
        line = std::move(split);
    }

    QList<QStringList> table;
    for (const std::vector<Part> &line : parts) {
        QStringList row;
        for (const Part &part : line) {
            const int column = columnOf(part.left);
            while (row.size() <= column)
                row.append(QString());
            row[column] = row[column].isEmpty() ? part.text : row[column] + QLatin1Char(' ') + part.text;
        }
        table.append(row);
    }
    return table;
}

} // namespace SheetTable
