#include "SheetTable.h"

#include <algorithm>
#include <cmath>

namespace SheetTable {

namespace {

// A run of words of one line without a wide gap.
struct Part {
    QString text;
    double left = 0;
    int column = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

    std::vector<std::vector<Part>> parts(lines.size());
    std::vector<double> edges;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<Word> &line = lines[i];
        std::stable_sort(line.begin(), line.end(), [](const Word &a, const Word &b) { return a.left < b.left; });
        double right = 0;
        for (const Word &w : line) {
            if (parts[i].empty() || w.left - right > size) {
                parts[i].push_back({w.text, w.left, 0});
                edges.push_back(w.left);
            } else {
                parts[i].back().text += QLatin1Char(' ') + w.text;
            }
            right = std::max(right, w.right);
        }
    }

    // Columns: left edges within half the text's size of each other, shared
    // by at least two lines (on a page of one line, every edge).
    std::sort(edges.begin(), edges.end());
    const double tolerance = std::max(3.0, size / 2);
    std::vector<std::pair<double, int>> clusters; // first edge, lines
    double last = 0;
    for (double edge : edges) {
        if (clusters.empty() || edge - last > tolerance)
            clusters.push_back({edge, 0});
        ++clusters.back().second;
        last = edge;
    }
    const int needed = lines.size() > 1 ? 2 : 1;
    std::vector<double> columns;
    for (const auto &[edge, count] : clusters) {
        if (count >= needed)
            columns.push_back(edge);
    }

    QList<QStringList> table;
    for (std::vector<Part> &line : parts) {
        QStringList row;
        for (Part &part : line) {
            // The last column starting at or before the part (within the
            // tolerance); the first one for a part left of every column.
            int column = 0;
            for (size_t c = 0; c < columns.size(); ++c) {
                if (columns[c] <= part.left + tolerance)
                    column = int(c);
            }
            while (row.size() <= column)
                row.append(QString());
            row[column] = row[column].isEmpty() ? part.text : row[column] + QLatin1Char(' ') + part.text;
        }
        table.append(row);
    }
    return table;
}

} // namespace SheetTable
