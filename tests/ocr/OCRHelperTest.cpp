#include "ocr/KWPDFOCRView.h"
#include "support/OtherReaders.h"
#include "support/PaintedPdf.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ledrintest::letterPdf;

struct Word
{
    QString text;
    QRectF box; // points from the top-left
    double baseline = 0;
};

constexpr double Dpi = 300;

// A 6 x 2 inch page at 300 dpi with one line of 18-point text; the words'
// boxes as the text system lays them out, in points.
QImage renderedPage(QImage::Format format, QList<Word> *words)
{
    QImage image(1800, 600, format);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(std::lround(Dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(Dpi / 0.0254)));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(int(18 * Dpi / 72));
    const QFontMetricsF metrics(font);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QPointF origin(100, 250);
    const QString line = QStringLiteral("Recognition works on scanned pages");
    painter.drawText(origin, line);
    qsizetype from = 0;
    for (const QString &w : line.split(QLatin1Char(' '))) {
        const double x = origin.x() + metrics.horizontalAdvance(line.left(from));
        const QRectF ink = metrics.tightBoundingRect(w).translated(x, origin.y());
        const double k = 72 / Dpi;
        words->append({w, QRectF(ink.x() * k, ink.y() * k, ink.width() * k, ink.height() * k), origin.y() * k});
        from += w.size() + 1;
    }
    return image;
}

// The words of the result XML, in points from the top-left.
QList<Word> wordsOf(const QByteArray &xml, double *lineBaseline, double *fontSize)
{
    QList<Word> words;
    QXmlStreamReader reader(xml);
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (!reader.isStartElement())
            continue;
        const auto a = [&](const char *name) { return reader.attributes().value(QLatin1String(name)).toDouble() / 20; };
        if (reader.name() == QLatin1String("ln")) {
            *lineBaseline = a("baseLine");
            *fontSize = a("fontSize") * 20 / 96;
        } else if (reader.name() == QLatin1String("wd")) {
            const QRectF box(QPointF(a("l"), a("t")), QPointF(a("r"), a("b")));
            words.append({reader.readElementText(), box, 0});
        }
    }
    return words;
}

// A Letter page scanned at 150 dpi: the rows' cells in 20-point text,
// rows `rowStep` pixels apart, columns 500.
QImage letterScan(const QList<QStringList> &rows, int rowStep)
{
    QImage scan(1275, 1650, QImage::Format_Grayscale8);
    scan.fill(Qt::white);
    QPainter painter(&scan);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(int(20 * 150 / 72));
    painter.setFont(font);
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < rows[row].size(); ++column)
            painter.drawText(QPointF(150 + 500 * column, 250 + rowStep * row), rows[row][column]);
    return scan;
}

// A Letter PDF: the first page a scan (a picture of the lines, nothing
// else), the second real text.
QByteArray scanAndTextPdf(const QStringList &scanned, const QString &typed)
{
    QList<QStringList> rows;
    for (const QString &line : scanned)
        rows.append({line});
    const QImage scan = letterScan(rows, 100);
    return letterPdf([&](QPdfWriter &writer, QPainter &painter) {
        painter.drawImage(QRectF(0, 0, 612, 792), scan);
        writer.newPage();
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(14);
        painter.setFont(font);
        painter.drawText(QPointF(72, 100), typed);
    });
}

// One entry of a ZIP file's bytes.
QByteArray zipEntry(const QByteArray &zip, const QString &name)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("x.zip")));
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size())
        return {};
    file.close();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file.fileName(), name});
    if (!unzip.waitForFinished(60000))
        return {};
    return unzip.readAllStandardOutput();
}

// The body of a Word document (word/document.xml).
QByteArray documentXml(const QByteArray &docx)
{
    return zipEntry(docx, QStringLiteral("word/document.xml"));
}

// The cells of a workbook's sheet `n` (from 1), "A1=text", in document order.
QStringList sheetCells(const QByteArray &xlsx, int n)
{
    QXmlStreamReader xml(zipEntry(xlsx, QStringLiteral("xl/worksheets/sheet%1.xml").arg(n)));
    QStringList cells;
    QString reference;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("c"))
            reference = xml.attributes().value(QLatin1String("r")).toString();
        else if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            cells << reference + QLatin1Char('=') + xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return cells;
}

// A cell's reference, "B3" for column 1 of row 2 (both from 0).
QString cellName(int column, int row)
{
    return QChar(char16_t(u'A' + column)) + QString::number(row + 1);
}

// A Letter PDF whose first page is a typed table, the second a scan of one.
QByteArray tablePdf(const QList<QStringList> &typed, const QList<QStringList> &scanned)
{
    const QImage scan = letterScan(scanned, 80);
    return letterPdf([&](QPdfWriter &writer, QPainter &painter) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(12);
        painter.setFont(font);
        for (int row = 0; row < typed.size(); ++row)
            for (int column = 0; column < typed[row].size(); ++column)
                painter.drawText(QPointF(72 + 200 * column, 100 + 18 * row), typed[row][column]);
        writer.newPage();
        painter.drawImage(QRectF(0, 0, 612, 792), scan);
    });
}

// The paragraphs of a Word document's body, each its runs' text joined.
QStringList wordParagraphs(const QByteArray &docx)
{
    QXmlStreamReader xml(documentXml(docx));
    QStringList paragraphs;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("w:p"))
            paragraphs << QString();
        else if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("w:t") && !paragraphs.isEmpty())
            paragraphs.last() += xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    for (QString &p : paragraphs)
        p = p.simplified();
    paragraphs.removeAll(QString());
    return paragraphs;
}

// The text of a Word document's body, its runs joined, tags left out.
QString wordText(const QByteArray &docx)
{
    QXmlStreamReader xml(documentXml(docx));
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("w:t"))
            text += xml.readElementText();
        else if (xml.isEndElement() && xml.qualifiedName() == QLatin1String("w:p"))
            text += QLatin1Char(' ');
    }
    return text.simplified();
}


// The document the helper converts `pdf` of `pages` pages into
// ("Converters.Text.DOCX", "Converters.Text.XLSX"); empty when it does not.
QByteArray converted(const QByteArray &pdf, int pages, const QString &conversion)
{
    KWPDFOCRView view;
    QByteArray out;
    if (view.convertDocument(pdf, pages, conversion, QCoreApplication::applicationDirPath(), &out)
        != KWPDFOCRView::Replied)
        return {};
    return out;
}

// Each row's cells typed at the columns' left edges, rows 18 points apart
// from y = 100 down.
void typeRows(QPainter &painter, const QList<QStringList> &rows, const double *columns)
{
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < rows[row].size(); ++column)
            painter.drawText(QPointF(columns[column], 100 + 18 * row), rows[row][column]);
}

// Where a Word document's body breaks the format's schema: a table without
// its properties and grid before its rows, or whose grid has fewer or more
// columns than its rows take; properties out of the schema's order or not
// in it; a cell not ending in a paragraph; a text size not in whole
// half-points. One line a fault.
QStringList formatFaults(const QByteArray &documentXml)
{
    static const std::map<QString, QStringList> sequences{
        {QStringLiteral("tblPr"),
         {"tblStyle", "tblpPr", "tblOverlap", "bidiVisual", "tblStyleRowBandSize", "tblStyleColBandSize", "tblW", "jc",
          "tblCellSpacing", "tblInd", "tblBorders", "shd", "tblLayout", "tblCellMar", "tblLook", "tblCaption",
          "tblDescription"}},
        {QStringLiteral("tcPr"),
         {"cnfStyle", "tcW", "gridSpan", "hMerge", "vMerge", "tcBorders", "shd", "noWrap", "tcMar", "textDirection",
          "tcFitText", "vAlign", "hideMark"}},
        {QStringLiteral("tcBorders"),
         {"top", "left", "bottom", "right", "insideH", "insideV", "tl2br", "tr2bl"}},
        {QStringLiteral("trPr"), {"cnfStyle", "divId", "gridBefore", "gridAfter", "wBefore", "wAfter", "cantSplit",
                                  "trHeight", "tblHeader", "tblCellSpacing", "jc", "hidden"}},
        {QStringLiteral("pPr"),
         {"pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
          "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap", "overflowPunct",
          "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid", "spacing", "ind",
          "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc", "textDirection", "textAlignment",
          "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr", "sectPr", "pPrChange"}},
        {QStringLiteral("rPr"),
         {"rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike", "dstrike", "outline", "shadow",
          "emboss", "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color", "spacing", "w", "kern",
          "position", "sz", "szCs", "highlight", "u", "effect", "bdr", "shd", "fitText", "vertAlign", "rtl", "cs", "em",
          "lang", "eastAsianLayout", "specVanish", "oMath"}},
        {QStringLiteral("tbl"), {"tblPr", "tblGrid", "tr"}},
        {QStringLiteral("tr"), {"tblPrEx", "trPr", "tc"}},
    };
    static const QString wordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    struct Open {
        QString name;
        QStringList children;
        int columns = 0; // a row's grid columns, a grid's columns
        int span = 1;    // a cell's
    };
    QStringList faults;
    std::vector<Open> open;
    std::vector<int> grids; // the grid's columns of each open table, -1 before its grid
    QXmlStreamReader xml(documentXml);
    while (!xml.atEnd()) {
        xml.readNext();
        const bool word = xml.namespaceUri() == wordNamespace;
        const QString name = xml.name().toString();
        if (xml.isStartElement()) {
            if (!open.empty() && word)
                open.back().children << name;
            const QString value = xml.attributes().value(wordNamespace, QStringLiteral("val")).toString();
            if (word && (name == QLatin1String("sz") || name == QLatin1String("szCs"))
                && !QRegularExpression(QStringLiteral("^[0-9]+$")).match(value).hasMatch())
                faults << QStringLiteral("w:%1 of %2").arg(name, value);
            if (word && name == QLatin1String("gridSpan") && open.size() >= 2)
                open[open.size() - 2].span = value.toInt();
            if (word && name == QLatin1String("gridCol") && !open.empty())
                ++open.back().columns;
            if (word && name == QLatin1String("tbl"))
                grids.push_back(-1);
            open.push_back({word ? name : QString(), {}, 0, 1});
        } else if (xml.isEndElement() && !open.empty()) {
            const Open closed = open.back();
            open.pop_back();
            const auto sequence = sequences.find(closed.name);
            if (sequence != sequences.end()) {
                qsizetype at = 0;
                for (const QString &child : closed.children) {
                    const qsizetype found = sequence->second.indexOf(child, at);
                    if (found < 0) {
                        faults << QStringLiteral("w:%1 in w:%2 (%3)").arg(child, closed.name,
                                                                          closed.children.join(QLatin1Char(' ')));
                        break;
                    }
                    // Rows and cells repeat; other properties come once.
                    at = child == QLatin1String("tr") || child == QLatin1String("tc") ? found : found + 1;
                }
            }
            if (closed.name == QLatin1String("tbl")) {
                if (closed.children.mid(0, 2) != QStringList{QStringLiteral("tblPr"), QStringLiteral("tblGrid")})
                    faults << QStringLiteral("w:tbl without its properties and grid first");
                grids.pop_back();
            } else if (closed.name == QLatin1String("tblGrid") && !grids.empty()) {
                grids.back() = closed.columns;
            } else if (closed.name == QLatin1String("tc") && !open.empty()) {
                open.back().columns += closed.span;
                if (closed.children.isEmpty() || closed.children.last() != QLatin1String("p"))
                    faults << QStringLiteral("w:tc not ending in a paragraph");
            } else if (closed.name == QLatin1String("tr") && !grids.empty() && grids.back() >= 0
                       && closed.columns != grids.back()) {
                faults << QStringLiteral("a row of %1 columns in a grid of %2").arg(closed.columns).arg(grids.back());
            }
        }
    }
    if (xml.hasError())
        faults << xml.errorString();
    return faults;
}
} // namespace

TEST(OCRHelper, WordExportReadsTheTextOfScannedPages)
{
    const QStringList scanned{QStringLiteral("Quarterly harvest report"), QStringLiteral("Apples doubled this autumn")};
    const QByteArray pdf = scanAndTextPdf(scanned, QStringLiteral("Typed closing remarks"));
    KWPDFOCRView view;
    QByteArray docx;
    ASSERT_EQ(view.convertDocument(pdf, 2, QStringLiteral("Converters.Text.DOCX"),
                                   QCoreApplication::applicationDirPath(), &docx),
              KWPDFOCRView::Replied);
    ASSERT_TRUE(docx.startsWith("PK"));
    const QString text = wordText(docx);
    // The scan's lines in their order, then the typed page's own text.
    const qsizetype first = text.indexOf(scanned[0]);
    const qsizetype second = text.indexOf(scanned[1]);
    const qsizetype typed = text.indexOf(QStringLiteral("Typed closing remarks"));
    EXPECT_GE(first, 0) << text.toStdString();
    EXPECT_GT(second, first) << text.toStdString();
    EXPECT_GT(typed, second) << text.toStdString();
    // The typed page is taken as it stands, not read a second time.
    EXPECT_EQ(text.count(QStringLiteral("Typed closing")), 1) << text.toStdString();
}

// A report whose pages carry a small picture above their text: the Word
// document holds every word pdftotext reads, the pictured pages' too, and
// the pictures.
TEST(OCRHelper, WordExportKeepsTheTextOfPagesWithAPicture)
{
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    const QStringList words{"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    const int pages = 4;
    const QByteArray pdf = letterPdf([&](QPdfWriter &writer, QPainter &painter) {
        QFont body(QStringLiteral("Liberation Serif"));
        body.setPointSize(11);
        painter.setFont(body);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            // The picture first, as a layout program writes a page that
            // opens with it.
            const bool pictured = page % 2 == 0;
            if (pictured)
                painter.drawImage(QRectF(72, 72, 60, 40), picture);
            painter.drawText(QPointF(72, pictured ? 140 : 90), QStringLiteral("Chapter %1").arg(page + 1));
            for (int line = 0; line < 30; ++line) {
                QStringList text;
                for (int k = 0; k < 10; ++k)
                    text << words[(page * 7 + line * 3 + k) % words.size()];
                painter.drawText(QPointF(72, 170 + 16 * line), text.join(QLatin1Char(' ')));
            }
        }
    });
    qsizetype expected = 0;
    for (int page = 1; page <= pages; ++page) {
        bool available = false;
        const QString text = ledrintest::textWithPoppler(pdf, page, &available);
        ASSERT_TRUE(available) << "pdftotext is needed";
        expected += text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
    }
    ASSERT_EQ(expected, pages * (2 + 30 * 10));
    KWPDFOCRView view;
    QByteArray docx;
    ASSERT_EQ(view.convertDocument(pdf, pages, QStringLiteral("Converters.Text.DOCX"),
                                   QCoreApplication::applicationDirPath(), &docx),
              KWPDFOCRView::Replied);
    const QString text = wordText(docx);
    EXPECT_EQ(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), expected) << text.toStdString();
    for (int page = 1; page <= pages; ++page)
        EXPECT_TRUE(text.contains(QStringLiteral("Chapter %1").arg(page))) << page;
    EXPECT_EQ(documentXml(docx).count("<w:drawing"), 2);
}

// Lines a layout broke: a hyphen the layout added goes when the word is
// joined again; one the text has (a part number, a name) stays. A heading
// is a paragraph of its own.
TEST(OCRHelper, WordExportKeepsHardHyphensAndHeadingsApart)
{
    const QByteArray pdf = letterPdf([](QPdfWriter &, QPainter &painter) {
        QFont heading(QStringLiteral("Liberation Sans"));
        heading.setPointSize(16);
        heading.setBold(true);
        painter.setFont(heading);
        painter.drawText(QPointF(72, 120), QStringLiteral("Delivery Notes"));
        QFont body(QStringLiteral("Liberation Sans"));
        body.setPointSize(12);
        painter.setFont(body);
        const QStringList lines{QStringLiteral("The crate holds part AC-"), QStringLiteral("00002-08 and a well packed"),
                                QStringLiteral("consignment of hyphen-"), QStringLiteral("ated words from Baden-"),
                                QStringLiteral("Baden, which arrive today.")};
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QPointF(72, 140 + 15 * i), lines[i]);
    });
    KWPDFOCRView view;
    QByteArray docx;
    ASSERT_EQ(view.convertDocument(pdf, 1, QStringLiteral("Converters.Text.DOCX"),
                                   QCoreApplication::applicationDirPath(), &docx),
              KWPDFOCRView::Replied);
    const QStringList paragraphs = wordParagraphs(docx);
    ASSERT_EQ(paragraphs.size(), 2) << paragraphs.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(paragraphs[0], QStringLiteral("Delivery Notes"));
    EXPECT_EQ(paragraphs[1], QStringLiteral("The crate holds part AC-00002-08 and a well packed consignment of "
                                            "hyphenated words from Baden-Baden, which arrive today."));
}

// Tables other programs open: the format requires a table's properties and
// the grid of its columns before its rows, and a reader that holds the
// file to it (python-docx) refuses a table without them. A ruled table,
// its header merged over two columns, reads back cell by cell, and nothing
// in the body breaks the schema's order.
TEST(OCRHelper, WordExportTablesMeetTheFormat)
{
    const QList<QStringList> rows{{QStringLiteral("Fruit"), QStringLiteral("Bought and sold")},
                                  {QStringLiteral("Apples"), QStringLiteral("30"), QStringLiteral("12")},
                                  {QStringLiteral("Pears"), QStringLiteral("18"), QStringLiteral("9")}};
    const QByteArray pdf = letterPdf([&](QPdfWriter &, QPainter &painter) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(11);
        painter.setFont(font);
        // Rules as thin filled bars, as office programs draw them.
        const double left = 72, top = 100, width = 120, height = 22;
        for (int row = 0; row <= rows.size(); ++row)
            painter.fillRect(QRectF(left, top + height * row, 3 * width, 1), Qt::black);
        for (int column = 0; column <= 3; ++column) {
            // The header's second cell spans the last two columns.
            const double from = top + (column == 2 ? height : 0);
            painter.fillRect(QRectF(left + width * column, from, 1, top + height * rows.size() - from + 1), Qt::black);
        }
        for (int row = 0; row < rows.size(); ++row)
            for (int column = 0; column < rows[row].size(); ++column)
                painter.drawText(QPointF(left + width * column + 6, top + height * row + 15), rows[row][column]);
        QFont body(QStringLiteral("Liberation Serif"));
        body.setPointSizeF(10.5);
        painter.setFont(body);
        painter.drawText(QPointF(72, 300), QStringLiteral("Counted at the market on Friday."));
    });
    const QByteArray docx = converted(pdf, 1, QStringLiteral("Converters.Text.DOCX"));
    ASSERT_FALSE(docx.isEmpty());
    QString refusal;
    const QList<ledrintest::OfficeTable> tables = ledrintest::tablesWithPythonDocx(docx, &refusal);
    EXPECT_EQ(tables.size(), 1) << refusal.toStdString();
    QList<QStringList> grid = rows;
    grid[0].append(rows[0][1]); // a merged cell is read in each place it covers
    QList<QStringList> read = tables.value(0);
    for (QStringList &row : read)
        for (QString &cell : row)
            cell = cell.simplified(); // (the writer spaces words with tabs)
    EXPECT_EQ(read, grid);
    EXPECT_EQ(formatFaults(documentXml(docx)).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_TRUE(wordText(docx).contains(QStringLiteral("Counted at the market on Friday."))) << wordText(docx).toStdString();
}

// A sheet a page; a row a line, whether typed or scanned; a column where
// the lines' parts start at one edge. A title over the table stays in the
// first column; a wide gap inside a line starts a cell, a space does not.
TEST(OCRHelper, SpreadsheetHasASheetAPageAndTheColumnsOfItsTables)
{
    const QList<QStringList> typed{{QStringLiteral("Stock on hand this week")},
                                   {QStringLiteral("Fruit"), QStringLiteral("Amount")},
                                   {QStringLiteral("Green apples"), QStringLiteral("12")},
                                   {QStringLiteral("Pears"), QStringLiteral("7 crates")}};
    const QList<QStringList> scanned{{QStringLiteral("Name"), QStringLiteral("Town")},
                                     {QStringLiteral("Anna"), QStringLiteral("Basel")},
                                     {QStringLiteral("Bruno"), QStringLiteral("Lugano")}};
    KWPDFOCRView view;
    QByteArray xlsx;
    ASSERT_EQ(view.convertDocument(tablePdf(typed, scanned), 2, QStringLiteral("Converters.Text.XLSX"),
                                   QCoreApplication::applicationDirPath(), &xlsx),
              KWPDFOCRView::Replied);
    ASSERT_TRUE(xlsx.startsWith("PK"));
    const QByteArray workbook = zipEntry(xlsx, QStringLiteral("xl/workbook.xml"));
    EXPECT_EQ(workbook.count("<sheet "), 2) << workbook.constData();
    EXPECT_EQ(sheetCells(xlsx, 1), (QStringList{QStringLiteral("A1=Stock on hand this week"), QStringLiteral("A2=Fruit"),
                                                QStringLiteral("B2=Amount"), QStringLiteral("A3=Green apples"),
                                                QStringLiteral("B3=12"), QStringLiteral("A4=Pears"),
                                                QStringLiteral("B4=7 crates")}));
    EXPECT_EQ(sheetCells(xlsx, 2), (QStringList{QStringLiteral("A1=Name"), QStringLiteral("B1=Town"),
                                                QStringLiteral("A2=Anna"), QStringLiteral("B2=Basel"),
                                                QStringLiteral("A3=Bruno"), QStringLiteral("B3=Lugano")}));

}

// Columns are told by the gaps that line up down a table, however narrow:
// a table set close (gaps of 5.5 to 7 points between its columns, word
// spaces of about 3) keeps its three columns, its header three cells. An
// edge that only one line has (a remark set off far right on one row) is
// no column: the remark stays in the cell it falls in.
TEST(OCRHelper, SpreadsheetColumnsAreTheGapsThatLineUp)
{
    const QList<QStringList> close{{"Fruit on sale", "Unit price", "On hand"},
                                   {"Green pears", "1.20 a kg", "14 crates"},
                                   {"Ripe lemons", "0.90 a kg", "9 crates"},
                                   {"Brown dates", "3.10 a kg", "2 bags"}};
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(11);
    const QByteArray pdf = letterPdf([&](QPdfWriter &writer, QPainter &painter) {
        // Each column starts 5.5 points after the widest cell of the one
        // before: the gaps of the other rows are wider by what their cells
        // are narrower.
        const QFontMetricsF metrics(font, &writer);
        QList<double> edges{72};
        for (int column = 0; column + 1 < close.front().size(); ++column) {
            double widest = 0;
            for (const QStringList &row : close)
                widest = std::max(widest, metrics.horizontalAdvance(row[column]));
            edges.append(edges.last() + widest + 5.5);
        }
        for (const QStringList &row : close)
            for (int column = 0; column + 1 < row.size(); ++column)
                EXPECT_LE(edges[column + 1] - edges[column] - metrics.horizontalAdvance(row[column]), 7)
                    << row[column].toStdString();
        EXPECT_NEAR(metrics.horizontalAdvance(QLatin1Char(' ')), 3, 0.1);
        painter.setFont(font);
        for (int row = 0; row < close.size(); ++row)
            for (int column = 0; column < close[row].size(); ++column)
                painter.drawText(QPointF(edges[column], 100 + 15 * row), close[row][column]);
        writer.newPage();
        QFont wide(QStringLiteral("Liberation Sans"));
        wide.setPointSize(12);
        painter.setFont(wide);
        const QList<QStringList> remark{{"Name", "Town"}, {"Anna", "Basel"}, {"Bruno", "Lugano", "lakeside"}};
        const double columns[] = {72, 272, 450};
        typeRows(painter, remark, columns);
    });
    KWPDFOCRView view;
    QByteArray xlsx;
    ASSERT_EQ(view.convertDocument(pdf, 2, QStringLiteral("Converters.Text.XLSX"),
                                   QCoreApplication::applicationDirPath(), &xlsx),
              KWPDFOCRView::Replied);
    QStringList cells;
    for (int row = 0; row < close.size(); ++row)
        for (int column = 0; column < close[row].size(); ++column)
            cells << cellName(column, row) + QLatin1Char('=') + close[row][column];
    EXPECT_EQ(sheetCells(xlsx, 1), cells);
    EXPECT_EQ(sheetCells(xlsx, 2), (QStringList{QStringLiteral("A1=Name"), QStringLiteral("B1=Town"),
                                                QStringLiteral("A2=Anna"), QStringLiteral("B2=Basel"),
                                                QStringLiteral("A3=Bruno"), QStringLiteral("B3=Lugano lakeside")}));
}

// A header takes the columns its body found: titles set closer together
// than a column gap ("Qty" and "Price" 3 points apart over a body whose
// numbers stand apart) go each into its own column. The workbook is read
// back by a reader that holds it to the format (openpyxl).
TEST(OCRHelper, SpreadsheetHeaderTakesTheColumnsOfItsBody)
{
    const QList<QStringList> rows{{QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Price")},
                                  {QStringLiteral("Apples"), QStringLiteral("3"), QStringLiteral("1.20")},
                                  {QStringLiteral("Pears"), QStringLiteral("12"), QStringLiteral("0.90")}};
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(12);
    const QByteArray pdf = letterPdf([&](QPdfWriter &writer, QPainter &painter) {
        const QFontMetricsF metrics(font, &writer);
        const double columns[] = {72, 272, 272 + metrics.horizontalAdvance(QStringLiteral("Qty")) + 3};
        painter.setFont(font);
        typeRows(painter, rows, columns);
    });
    const QByteArray xlsx = converted(pdf, 1, QStringLiteral("Converters.Text.XLSX"));
    ASSERT_FALSE(xlsx.isEmpty());
    QString refusal;
    const QList<ledrintest::OfficeTable> sheets = ledrintest::sheetsWithOpenpyxl(xlsx, &refusal);
    ASSERT_EQ(sheets.size(), 1) << refusal.toStdString();
    EXPECT_EQ(sheets[0], rows);
}


TEST(OCRHelper, RecognisesARenderedPage)
{
    for (QImage::Format format : {QImage::Format_Grayscale8, QImage::Format_RGB32}) {
        SCOPED_TRACE(int(format));
        QList<Word> expected;
        KWPDFOCRView view;
        view.setBitmap(renderedPage(format, &expected));
        ASSERT_EQ(view.recognizeUsingPluginsPath(QCoreApplication::applicationDirPath()), KWPDFOCRView::Replied);
        EXPECT_EQ(view.ocrResult(), 0);
        double baseline = 0;
        double fontSize = 0;
        const QList<Word> found = wordsOf(view.ocrXMLData(), &baseline, &fontSize);
        ASSERT_EQ(found.size(), expected.size()) << view.ocrXMLData().constData();
        for (int i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(expected[i].text.toStdString());
            EXPECT_EQ(found[i].text, expected[i].text);
            EXPECT_NEAR(found[i].box.left(), expected[i].box.left(), 1.5);
            EXPECT_NEAR(found[i].box.right(), expected[i].box.right(), 1.5);
            EXPECT_NEAR(found[i].box.top(), expected[i].box.top(), 1.5);
            EXPECT_NEAR(found[i].box.bottom(), expected[i].box.bottom(), 1.5);
        }
        EXPECT_NEAR(baseline, expected[0].baseline, 1.5);
        EXPECT_NEAR(fontSize, 18, 18 * 0.2);
        EXPECT_NEAR(view.autoDeskewRotation(), 0, 0.2);
        const auto runs = view.collectStringsAndRects();
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].text, QStringLiteral("Recognition works on scanned pages"));
        // The run's words end at the recognised edges: its width is the line's.
        EXPECT_NEAR(runs[0].rect.x() + runs[0].rect.width(), found.last().box.right(), 1.0);
    }
}

TEST(OCRHelper, FindsTheZonesOfAGeneratedForm)
{
    // 6 x 3 inches at 300 dpi: a label, a 2-inch rule, two 12-point boxes and
    // a letter O of the same size, which is no box.
    QImage image(1800, 900, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(std::lround(Dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(Dpi / 0.0254)));
    {
        QPainter painter(&image);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(int(14 * Dpi / 72));
        painter.setFont(font);
        painter.drawText(QPointF(100, 290), QStringLiteral("Name O"));
        painter.fillRect(QRect(500, 298, 600, 4), Qt::black);
        painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(QRect(1300, 250, 50, 50));
        painter.drawRect(QRect(1500, 250, 50, 50));
    }
    KWPDFOCRView view;
    view.setBitmap(image);
    view.setDetectFormFields(true);
    ASSERT_EQ(view.recognizeUsingPluginsPath(QCoreApplication::applicationDirPath()), KWPDFOCRView::Replied);
    const auto items = view.collectFormFields();
    ASSERT_EQ(items.size(), 3) << view.ocrXMLData().constData();
    const double k = 72 / Dpi;
    const double height = 900 * k;
    const QString types[] = {"checkBox", "checkBox", "inputLine"};
    const QRectF boxes[] = {{1298 * k, height - 302 * k, 54 * k, 54 * k},
                            {1498 * k, height - 302 * k, 54 * k, 54 * k}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i].itemType, types[i]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(items[i].rect.x(), boxes[i].x(), 1.5);
        EXPECT_NEAR(items[i].rect.y(), boxes[i].y(), 1.5);
        EXPECT_NEAR(items[i].rect.width(), boxes[i].width(), 1.5);
        EXPECT_NEAR(items[i].rect.height(), boxes[i].height(), 1.5);
    }
    // The input line spans the rule and reaches up over a line of text.
    EXPECT_NEAR(items[2].rect.x(), 500 * k, 1.5);
    EXPECT_NEAR(items[2].rect.width(), 600 * k, 1.5);
    EXPECT_NEAR(items[2].rect.y(), height - 302 * k, 1.5);
    EXPECT_GT(items[2].rect.height(), 10);
}

TEST(OCRHelper, SlopeIsTheClockwiseTurnThatStraightensThePage)
{
    // Lines running up to the right by 1 degree.
    QImage image(1800, 900, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(std::lround(Dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(Dpi / 0.0254)));
    {
        QPainter painter(&image);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(int(14 * Dpi / 72));
        painter.setFont(font);
        painter.translate(900, 450);
        painter.rotate(-1);
        for (int i = 0; i < 5; ++i)
            painter.drawText(QPointF(-800, -300 + 120 * i),
                             QStringLiteral("Straight lines of text tell the skew of the page"));
    }
    KWPDFOCRView view;
    view.setBitmap(image);
    ASSERT_EQ(view.recognizeUsingPluginsPath(QCoreApplication::applicationDirPath()), KWPDFOCRView::Replied);
    EXPECT_NEAR(view.autoDeskewRotation(), 1.0, 0.3);
}
