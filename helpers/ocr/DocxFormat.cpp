/*
 * Reads the document's XML into a tree of nodes, corrects the tree and writes it out again.
 * parseInto builds the tree with every tag kept as literal text, conformTree walks it and
 * reorders, renames or rounds a few kinds of element, and write joins the pieces, so what the walk
 * leaves alone comes out as it was read. Matching goes by a node's name but output by its open and
 * close text, so a change to one has to be made in the other too.
 */
#include "DocxFormat.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// One piece of the document as written: an element with its start and end
// tags as they stand, or (without a name) text, a comment or a declaration.
struct Node {
    // For text, comments and declarations this is the whole piece. A self-closed element has its
    // full tag here and an empty close.
    QString open;
    QString name;
    QList<Node> children;
    QString close;
};

// Where the tag starting at `from` ends (past its '>'), quoted values
// skipped; the end of the text when it does not.
qsizetype tagEnd(const QString &in, qsizetype from)
{
    // A missing terminator gives the end of the input, so the parser still moves forward and
    // stops.
    const auto past = [&](const QString &end) {
        const qsizetype at = in.indexOf(end, from);
        return at < 0 ? in.size() : at + end.size();
    };
    // Comments and CDATA may hold '>' and unpaired quotes, so they are ended by their own
    // terminators before the quote scan below can see them.
    if (in.mid(from, 4) == QLatin1String("<!--"))
        return past(QStringLiteral("-->"));
    if (in.mid(from, 9) == QLatin1String("<![CDATA["))
        return past(QStringLiteral("]]>"));
    // The quote that opened the current value, or null outside one. In <a b="x>y"> the first '>'
    // is passed over, and an apostrophe inside double quotes does not end the value.
    QChar quote;
    for (qsizetype i = from + 1; i < in.size(); ++i) {
        const QChar c = in.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return i + 1;
        }
    }
    return in.size();
}

QString nameOf(const QString &tag)
{
    // Both </w:p> and <w:p> give w:p, and <w:b/> gives w:b because the slash ends the name.
    const qsizetype from = tag.startsWith(QLatin1String("</")) ? 2 : 1;
    qsizetype to = from;
    while (to < tag.size() && !tag.at(to).isSpace() && tag.at(to) != QLatin1Char('>') && tag.at(to) != QLatin1Char('/'))
        ++to;
    return tag.mid(from, to - from);
}

// Reads the children of `parent` up to its end tag.
void parseInto(const QString &in, qsizetype &pos, Node &parent)
{
    // The position is shared with the nested calls: when one returns after its element's end tag,
    // this loop goes on right behind it. End tags are not compared with the open element's name,
    // so the input has to be properly nested.
    while (pos < in.size()) {
        if (in.at(pos) != QLatin1Char('<')) {
            qsizetype next = in.indexOf(QLatin1Char('<'), pos);
            if (next < 0)
                next = in.size();
            parent.children.append(Node{in.mid(pos, next - pos), {}, {}, {}});
            pos = next;
            continue;
        }
        const qsizetype end = tagEnd(in, pos);
        const QString tag = in.mid(pos, end - pos);
        pos = end;
        if (tag.startsWith(QLatin1String("</"))) {
            parent.close = tag;
            return;
        }
        if (tag.startsWith(QLatin1String("<?")) || tag.startsWith(QLatin1String("<!"))) {
            parent.children.append(Node{tag, {}, {}, {}});
            continue;
        }
        Node element{tag, nameOf(tag), {}, {}};
        // A self-closed element has no end tag to stop at; descending into it would take its
        // following siblings as children.
        if (!tag.endsWith(QLatin1String("/>")))
            parseInto(in, pos, element);
        parent.children.append(std::move(element));
    }
}

void write(const Node &node, QString &out)
{
    out += node.open;
    for (const Node &child : node.children)
        write(child, out);
    out += node.close;
}

Node element(const QString &name, QList<Node> children)
{
    // Without children the element is written self-closed, as <w:tblPr/>.
    if (children.isEmpty())
        return Node{QLatin1Char('<') + name + QStringLiteral("/>"), name, {}, {}};
    return Node{QLatin1Char('<') + name + QLatin1Char('>'), name, std::move(children),
                QStringLiteral("</") + name + QLatin1Char('>')};
}

void rename(Node &node, const QString &name)
{
    // Only the name after '<' is replaced, so attributes stay: <w:start w:val="single"/> becomes
    // <w:left w:val="single"/>. This needs the old name's length, so node.name is set last.
    node.open.replace(1, node.name.size(), name);
    if (!node.close.isEmpty())
        node.close = QStringLiteral("</") + name + QLatin1Char('>');
    node.name = name;
}

// The schema's sequences of the properties the writer puts out of order.
const QStringList tableProperties{
    QStringLiteral("w:tblStyle"),   QStringLiteral("w:tblpPr"),      QStringLiteral("w:tblOverlap"),
    QStringLiteral("w:bidiVisual"), QStringLiteral("w:tblStyleRowBandSize"), QStringLiteral("w:tblStyleColBandSize"),
    QStringLiteral("w:tblW"),       QStringLiteral("w:jc"),          QStringLiteral("w:tblCellSpacing"),
    QStringLiteral("w:tblInd"),     QStringLiteral("w:tblBorders"),  QStringLiteral("w:shd"),
    QStringLiteral("w:tblLayout"),  QStringLiteral("w:tblCellMar"),  QStringLiteral("w:tblLook"),
    QStringLiteral("w:tblCaption"), QStringLiteral("w:tblDescription")};
const QStringList cellProperties{
    QStringLiteral("w:cnfStyle"),  QStringLiteral("w:tcW"),        QStringLiteral("w:gridSpan"),
    QStringLiteral("w:hMerge"),    QStringLiteral("w:vMerge"),     QStringLiteral("w:tcBorders"),
    QStringLiteral("w:shd"),       QStringLiteral("w:noWrap"),     QStringLiteral("w:tcMar"),
    QStringLiteral("w:textDirection"), QStringLiteral("w:tcFitText"), QStringLiteral("w:vAlign"),
    QStringLiteral("w:hideMark")};
const QStringList cellBorders{QStringLiteral("w:top"),     QStringLiteral("w:left"),    QStringLiteral("w:bottom"),
                              QStringLiteral("w:right"),   QStringLiteral("w:insideH"), QStringLiteral("w:insideV"),
                              QStringLiteral("w:tl2br"),   QStringLiteral("w:tr2bl")};

// The element children in the sequence's order (others after them, as
// they were); the blanks between them go.
QList<Node> inOrder(QList<Node> children, const QStringList &sequence)
{
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](const Node &n) { return n.name.isEmpty() && n.open.trimmed().isEmpty(); }),
                   children.end());
    // The rank is the place in the sequence. Names not listed, and comments, share the rank one
    // past its end.
    const auto rank = [&](const Node &n) {
        const qsizetype at = sequence.indexOf(n.name);
        return at < 0 ? sequence.size() : at;
    };
    // The sort must be stable, or children of equal rank could change places.
    std::stable_sort(children.begin(), children.end(), [&](const Node &a, const Node &b) { return rank(a) < rank(b); });
    return children;
}

QString attribute(const Node &node, const QString &name)
{
    // Finds double-quoted values only. A missing attribute gives an empty string, which the
    // callers' toInt() reads as 0.
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral("\\s*=\\s*\"([^\"]*)\""));
    return pattern.match(node.open).captured(1);
}

// A size of text in whole half-points: the writer puts fractions.
void wholeHalfPoints(Node &size)
{
    static const QRegularExpression value(QStringLiteral("(w:val\\s*=\\s*\")([^\"]*)(\")"));
    const QRegularExpressionMatch match = value.match(size.open);
    // Stays false when there is no w:val or it is not a number, and the tag is then left as it
    // was.
    bool ok = false;
    const double halfPoints = match.captured(2).toDouble(&ok);
    if (!ok)
        return;
    // Halves round away from zero, so 21.5 becomes 22; 0.3 would round to 0 and is raised to 1.
    const QString whole = QString::number(std::max<long>(1, std::lround(halfPoints)));
    size.open.replace(match.capturedStart(2), match.capturedLength(2), whole);
}

// A cell without w:gridSpan, or with one that is zero or unreadable, counts as one column.
int spanOf(const Node &cell)
{
    for (const Node &properties : cell.children)
        if (properties.name == QLatin1String("w:tcPr"))
            for (const Node &p : properties.children)
                if (p.name == QLatin1String("w:gridSpan"))
                    return std::max(1, attribute(p, QStringLiteral("w:val")).toInt());
    return 1;
}

// Grid columns a row takes: its cells' spans and the columns left before
// and after it.
int columnsOf(const Node &row)
{
    // A row with w:gridBefore 1 and cells spanning 2 and 1 takes 4 columns.
    int columns = 0;
    for (const Node &child : row.children) {
        if (child.name == QLatin1String("w:tc"))
            columns += spanOf(child);
        else if (child.name == QLatin1String("w:trPr"))
            for (const Node &p : child.children)
                if (p.name == QLatin1String("w:gridBefore") || p.name == QLatin1String("w:gridAfter"))
                    columns += std::max(0, attribute(p, QStringLiteral("w:val")).toInt());
    }
    return columns;
}

// The width a table's grid shares out: a Letter page's text at one-inch
// margins, in twentieths of a point. Tables are laid out to fit their
// content, so this only starts them.
constexpr int GridWidth = 9360;

// Rebuilds the table as properties, grid, then everything else in its old order. Properties
// standing loose among the table's children are merged with those already in w:tblPr.
void conformTable(Node &table)
{
    QList<Node> properties, rest;
    bool hasGrid = false;
    for (Node &child : table.children) {
        if (child.name == QLatin1String("w:tblPr"))
            properties += child.children;
        else if (tableProperties.contains(child.name))
            properties.append(std::move(child));
        else {
            // Has to be read before the move on the next line empties the child.
            hasGrid = hasGrid || child.name == QLatin1String("w:tblGrid");
            rest.append(std::move(child));
        }
    }
    QList<Node> children{element(QStringLiteral("w:tblPr"), inOrder(properties, tableProperties))};
    if (!hasGrid) {
        // Starting at 1 gives a table without rows one column and keeps the division below from
        // being by zero.
        int columns = 1;
        for (const Node &row : std::as_const(rest))
            if (row.name == QLatin1String("w:tr"))
                columns = std::max(columns, columnsOf(row));
        QList<Node> grid;
        for (int c = 0; c < columns; ++c) {
            // Integer division: 3 columns get 3120 each, 7 get 1337 each, which leaves 1 unit
            // unassigned.
            const QString tag = QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(GridWidth / columns);
            grid.append(Node{tag, QStringLiteral("w:gridCol"), {}, {}});
        }
        children.append(element(QStringLiteral("w:tblGrid"), grid));
    }
    children += rest;
    table.children = children;
}

void conformTree(Node &node)
{
    // Innermost first, so a table nested in a cell is finished before the table around it is
    // rebuilt.
    for (Node &child : node.children)
        conformTree(child);
    if (node.name == QLatin1String("w:tbl")) {
        conformTable(node);
    } else if (node.name == QLatin1String("w:tcPr")) {
        node.children = inOrder(node.children, cellProperties);
    } else if (node.name == QLatin1String("w:tcBorders")) {
        // Renaming comes before sorting: w:start is not in cellBorders and would be ranked behind
        // the diagonals.
        for (Node &side : node.children) {
            if (side.name == QLatin1String("w:start"))
                rename(side, QStringLiteral("w:left"));
            else if (side.name == QLatin1String("w:end"))
                rename(side, QStringLiteral("w:right"));
        }
        node.children = inOrder(node.children, cellBorders);
    } else if (node.name == QLatin1String("w:sz") || node.name == QLatin1String("w:szCs")) {
        wholeHalfPoints(node);
    }
}

} // namespace

namespace DocxFormat {

QByteArray conform(const QByteArray &documentXml)
{
    const QString in = QString::fromUtf8(documentXml);
    // A nameless node without tags of its own, holding the declaration and the document element
    // side by side.
    Node root;
    qsizetype pos = 0;
    parseInto(in, pos, root);
    conformTree(root);
    QString out;
    // An eighth more leaves room for added grids and property elements; it only saves
    // reallocations.
    out.reserve(in.size() + in.size() / 8);
    write(root, out);
    return out.toUtf8();
}

} // namespace DocxFormat
