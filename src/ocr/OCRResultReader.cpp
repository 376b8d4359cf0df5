/*
 * Turns recognition XML into positioned text runs and form items: the whole document is loaded
 * into a flat Tree, which is then queried by element name and ancestry. Each collector builds its
 * own Tree, so nothing carries over between calls, and a failed parse gives an empty list instead
 * of a partial one. For text, each chosen ln element goes to readLine, which places the words and
 * uses the measurer to spread kerning until the measured width agrees with the recognised
 * positions. Form items need no measuring; their rectangles come straight from the attributes.
 */
#include "ocr/OCRResultReader.h"

#include "ocr/OCRTextMeasurer.h"

#include "foundation/KWXmlReading.h"

#include <QHash>

#include <cmath>
#include <limits>
#include <vector>

namespace ledrin {

namespace {

// Parent and children are indexes into the tree's node vector, not pointers, so they stay good
// when the vector grows and moves its nodes. A parent of -1 marks the root.
struct Node
{
    QString name;
    QHash<QString, QString> attributes;
    QString text;
    int parent = -1;
    std::vector<int> children;
};

// The parsed document; nodes are in document order.
class Tree
{
public:
    // Keeps a stack of the open elements' indexes; its top is the parent of the next element and
    // the owner of the next text. False means the nodes read so far are incomplete and must not be
    // used.
    bool parse(const QByteArray &bytes)
    {
        KWXmlReading xml(bytes, KWXmlReading::Limits{.maximumDepth = OCRResultReader::MaxDepth});
        const QXmlStreamReader &reader = xml.stream();
        std::vector<int> open;
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: {
                if (int(m_nodes.size()) >= OCRResultReader::MaxElements)
                    return false;
                Node node;
                // Names are kept without their namespace prefix, so two attributes that differ
                // only in prefix share one entry and the later one wins.
                node.name = reader.name().toString();
                for (const QXmlStreamAttribute &a : reader.attributes())
                    node.attributes.insert(a.name().toString(), a.value().toString());
                node.parent = open.empty() ? -1 : open.back();
                const int index = int(m_nodes.size());
                // The child is linked under the index it is about to get, so nothing may be added
                // to the vector between taking the index and the push below. The parent is read
                // here because the node is moved away next.
                if (node.parent >= 0)
                    m_nodes[node.parent].children.push_back(index);
                m_nodes.push_back(std::move(node));
                open.push_back(index);
                break;
            }
            case QXmlStreamReader::EndElement:
                open.pop_back();
                break;
            case QXmlStreamReader::Characters:
                if (!open.empty())
                    m_nodes[open.back()].text += reader.text();
                break;
            default:
                break;
            }
        }
        return !xml.hasError();
    }

    const Node &node(int i) const { return m_nodes[size_t(i)]; }

    // Elements named `name` whose ancestors, nearest first, are named `path`.
    std::vector<int> find(const QString &name, const QStringList &path) const
    {
        // Scans all nodes in index order, so matches come back in document order. The path need
        // not reach the root: ancestors beyond its last step are not looked at.
        std::vector<int> found;
        for (int i = 0; i < int(m_nodes.size()); ++i) {
            if (m_nodes[size_t(i)].name != name)
                continue;
            int at = m_nodes[size_t(i)].parent;
            bool match = true;
            for (const QString &step : path) {
                if (at < 0 || m_nodes[size_t(at)].name != step) {
                    match = false;
                    break;
                }
                at = m_nodes[size_t(at)].parent;
            }
            if (match)
                found.push_back(i);
        }
        return found;
    }

    std::vector<int> children(int parent, const QString &name) const
    {
        std::vector<int> found;
        for (int c : node(parent).children) {
            if (node(c).name == name)
                found.push_back(c);
        }
        return found;
    }

    // Takes the element's own text first and then that of its children, so text standing after a
    // child element moves in front of that child's text. The recursion goes no deeper than the
    // depth limit given to the parser.
    QString stringValue(int i) const
    {
        QString s = node(i).text;
        for (int c : node(i).children)
            s += stringValue(c);
        return s;
    }

    // A missing attribute gives an empty string, which reads as 0, so callers can't tell it from a
    // real 0 and must check the attributes themselves where that matters.
    int attribute(int i, const char *name) const
    {
        return OCRResultReader::intValue(node(i).attributes.value(QLatin1String(name)));
    }

    QRectF rect(int i, double height) const
    {
        return OCRResultReader::rectFromOCRItem(attribute(i, "l"), attribute(i, "t"), attribute(i, "r"),
                                                attribute(i, "b"), height);
    }

private:
    std::vector<Node> m_nodes;
};

QString faceName(bool bold, bool italic)
{
    if (bold && italic)
        return QStringLiteral("Helvetica-BoldOblique");
    if (bold)
        return QStringLiteral("Helvetica-Bold");
    if (italic)
        return QStringLiteral("Helvetica-Oblique");
    return QStringLiteral("Helvetica");
}

QString wordText(const QString &raw)
{
    QString text = raw.trimmed();
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

// Builds the run word by word. `mark` is where the stretch being fitted begins, and `target` is
// where its right edge should lie, measured from the line's left edge.
OCRTextRun readLine(const Tree &tree, int line, double height, const OCRTextMeasurer &measurer)
{
    const Node &ln = tree.node(line);
    const bool lineBold = OCRResultReader::boolValue(ln.attributes.value(QStringLiteral("bold")));
    const bool lineItalic = OCRResultReader::boolValue(ln.attributes.value(QStringLiteral("italic")));
    const QString lineFace = faceName(lineBold, lineItalic);
    // A fontSize of 1152 gives 12 points.
    const double size = double(float(tree.attribute(line, "fontSize"))) / 96;

    OCRTextRun run;
    run.pointSize = size;
    QRectF rect = tree.rect(line, height);
    const double baseline = height - tree.attribute(line, "baseLine") / 20.0;
    // With y growing upwards, the rectangle's "top" is its lower edge: it is put at the baseline
    // shifted by the descender, and the height stays as it was.
    rect.moveTop(baseline + measurer.descender(lineFace, size));
    double widthLimit = rect.width();
    const double heightLimit = rect.height();

    QString face = lineFace;
    qsizetype mark = 0;
    double target = 0;
    // Text, faces and kerning must stay the same length, one entry per UTF-16 unit, because the
    // measurer takes them together and later steps index kerning by text position.
    const auto append = [&](const QString &s) {
        run.text += s;
        for (qsizetype i = 0; i < s.size(); ++i) {
            run.faces.append(face);
            run.kerning.append(0);
        }
    };
    // Never reports more than the line's own box. The limits are captured by reference, so a later
    // cut to widthLimit counts in the measurements after it.
    const auto measure = [&] {
        const QSizeF natural = measurer.size(run.text, run.faces, run.kerning, size);
        return QSizeF(qMin(natural.width(), widthLimit), qMin(natural.height(), heightLimit));
    };

    const std::vector<int> &children = ln.children;
    for (size_t k = 0; k < children.size(); ++k) {
        const int child = children[k];
        const Node &node = tree.node(child);
        const bool last = k + 1 == children.size();
        if (node.name == QLatin1String("wd")) {
            // An empty word adds nothing; skipping it keeps the rest of the page.
            const QString text = wordText(tree.stringValue(child));
            if (!text.isEmpty()) {
                const auto attr = [&](const char *name) { return node.attributes.value(QLatin1String(name)); };
                const bool hasBold = node.attributes.contains(QStringLiteral("bold"));
                const bool hasItalic = node.attributes.contains(QStringLiteral("italic"));
                face = lineFace;
                bool wordBold = false;
                // The word's own attribute beats the line's: in a bold line, a word with bold="0"
                // is set regular, while a word without the attribute inherits bold.
                if ((!hasBold && lineBold) || OCRResultReader::boolValue(attr("bold"))) {
                    face = QStringLiteral("Helvetica-Bold");
                    wordBold = true;
                }
                if ((!hasItalic && lineItalic) || OCRResultReader::boolValue(attr("italic")))
                    face = wordBold ? QStringLiteral("Helvetica-BoldOblique") : QStringLiteral("Helvetica-Oblique");
                const QRectF word = tree.rect(child, height);
                // The gap before the word goes after the space in front of
                // it, never into the word: spread over its letters, a wide
                // gap (a table's columns) would pull the word apart.
                mark = run.text.size();
                // With the line at x 10, the word at x 60 and the text so far measuring 42, the
                // space gets 60 - 10 - 42 = 8 more. This has to happen before the word is
                // appended, or its width would be measured too.
                if (run.text.endsWith(QLatin1Char(' ')))
                    run.kerning[mark - 1] += word.x() - rect.x() - measure().width();
                const double wordBaseline = node.attributes.contains(QStringLiteral("baseLine"))
                                                ? height - tree.attribute(child, "baseLine") / 20.0
                                                : baseline;
                run.words.append({mark, QPointF(word.x(), wordBaseline)});
                target = word.x() + word.width() - rect.x();
                append(text);
            }
        } else if (node.name == QLatin1String("space") && last) {
            // A space that ends the line is not added to the text; its width is taken off the
            // limit instead, so the run's box does not cover it.
            widthLimit -= tree.attribute(child, "width") / 20.0;
        }
        // Usually fits the word just added. It also fits a space left from the previous step when
        // no word followed it, as with two spaces in a row.
        if (run.text.size() > mark) {
            const double measured = measure().width();
            // Differences within the same whole point are left alone. With a target of 50.4, a
            // measured 46.4 and four letters, each letter gets a kerning of 1.
            if (std::trunc(target) != std::trunc(measured)) {
                const double each = (target - measured) / double(run.text.size() - mark);
                for (qsizetype i = mark; i < run.text.size(); ++i)
                    run.kerning[i] = each;
            }
        }
        mark = run.text.size();
        // The mark was set before this space, so a following word moves it on past the space, and
        // anything else leaves the space to be fitted. The space takes the face of the word before
        // it.
        if (node.name == QLatin1String("space") && !last) {
            target += tree.attribute(child, "width") / 20.0;
            append(QStringLiteral(" "));
        }
    }
    // Spaces can still end the text, for instance when an empty word came last. Word starts
    // recorded in the run stay valid, since a word's text is trimmed and stops the chopping.
    while (run.text.endsWith(QLatin1Char(' '))) {
        run.text.chop(1);
        run.faces.removeLast();
        run.kerning.removeLast();
    }
    const QSizeF box = measure();
    run.rect = QRectF(rect.x(), rect.y(), box.width(), box.height());
    return run;
}

} // namespace

int OCRResultReader::intValue(const QString &value)
{
    qsizetype i = 0;
    while (i < value.size() && value.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < value.size() && (value.at(i) == QLatin1Char('-') || value.at(i) == QLatin1Char('+')))
        negative = value.at(i++) == QLatin1Char('-');
    qint64 n = 0;
    for (; i < value.size() && value.at(i) >= QLatin1Char('0') && value.at(i) <= QLatin1Char('9'); ++i) {
        n = n * 10 + (value.at(i).unicode() - '0');
        // Checked after each digit, so the 64-bit sum can't overflow however long the number is.
        // "-2147483648" also leaves here, with the right value.
        if (n > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return int(negative ? -n : n);
}

// Only the first character counts: "0", "false", "01" and a value with a leading space are all
// false.
bool OCRResultReader::boolValue(const QString &value)
{
    if (value.isEmpty())
        return false;
    const QChar c = value.at(0);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
        || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

// With l 200, t 100, r 600, b 300 and a height of 792, the result is x 10, y 777, width 20, height
// 10. Edges are not put in order, so r below l gives a negative width.
QRectF OCRResultReader::rectFromOCRItem(int l, int t, int r, int b, double bitmapHeight)
{
    const double left = double(float(l)) / 20;
    const double top = double(float(t)) / 20;
    const double right = double(float(r)) / 20;
    const double bottom = double(float(b)) / 20;
    return QRectF(left, bitmapHeight - bottom, right - left, bottom - top);
}

QList<OCRTextRun> OCRResultReader::collectStringsAndRectsFromData(const QByteArray &xml, double bitmapHeight,
                                                                  const OCRTextMeasurer &measurer)
{
    Tree tree;
    if (xml.isEmpty() || !tree.parse(xml))
        return {};
    const QStringList underZones = {QStringLiteral("zones"), QStringLiteral("page")};
    std::vector<int> tableLines;
    for (int table : tree.find(QStringLiteral("tableZone"), underZones)) {
        for (int cell : tree.children(table, QStringLiteral("cellZone"))) {
            for (int line : tree.children(cell, QStringLiteral("ln")))
                tableLines.push_back(line);
        }
    }
    std::vector<std::vector<int>> blocks;
    for (int zone : tree.find(QStringLiteral("textZone"), underZones))
        blocks.push_back(tree.children(zone, QStringLiteral("ln")));
    // Without a text zone there would be no first block to take the table lines, so an empty one
    // stands in.
    if (blocks.empty())
        blocks.emplace_back();
    // Table lines follow those of the first text zone and precede the second's: zones with a1, a2
    // and b1 and a table line t1 read a1, a2, t1, b1.
    blocks.front().insert(blocks.front().end(), tableLines.begin(), tableLines.end());

    QList<OCRTextRun> runs;
    for (const std::vector<int> &lines : blocks) {
        for (int line : lines)
            runs.append(readLine(tree, line, bitmapHeight, measurer));
    }
    return runs;
}

QList<OCRFormItem> OCRResultReader::collectFormFieldsFromData(const QByteArray &xml, double bitmapHeight)
{
    Tree tree;
    if (xml.isEmpty() || !tree.parse(xml))
        return {};
    std::vector<int> zones = tree.find(QStringLiteral("formZone"),
                                       {QStringLiteral("zone"), QStringLiteral("zones"), QStringLiteral("page")});
    // The loop appends cells and tables to the list it walks; the count taken beforehand keeps it
    // to the form zones themselves.
    const size_t formZoneCount = zones.size();
    for (size_t z = 0; z < formZoneCount; ++z) {
        const std::vector<int> tables = tree.children(zones[z], QStringLiteral("tableZone"));
        for (int table : tables) {
            for (int cell : tree.children(table, QStringLiteral("cellZone")))
                zones.push_back(cell);
        }
        zones.insert(zones.end(), tables.begin(), tables.end());
    }
    std::vector<int> inputLines;
    std::vector<int> checkBoxes;
    std::vector<int> groups;
    const auto collect = [&](int zone) {
        for (int i : tree.children(zone, QStringLiteral("inputLine")))
            inputLines.push_back(i);
        for (int c : tree.children(zone, QStringLiteral("checkBox")))
            checkBoxes.push_back(c);
    };
    for (int zone : zones) {
        collect(zone);
        for (int g : tree.children(zone, QStringLiteral("formGroup")))
            groups.push_back(g);
    }
    // Groups come after all zones, and a group inside another group is not searched.
    for (int group : groups)
        collect(group);

    QList<OCRFormItem> items;
    // Check boxes come before input lines in the result, whatever their order on the page.
    for (int c : checkBoxes)
        items.append({QStringLiteral("checkBox"), tree.rect(c, bitmapHeight)});
    for (int i : inputLines)
        items.append({QStringLiteral("inputLine"), tree.rect(i, bitmapHeight)});
    return items;
}

} // namespace ledrin
