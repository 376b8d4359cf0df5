/*
 * Runs external programs on documents and turns what they answer into images, text, lists or new
 * PDFs. Many functions go through runOtherReader, which writes the input to a file, fills in the
 * paths, runs the tool and answers the bytes of its output file; they differ in their arguments
 * and in how they parse those bytes. Image extraction, tiffinfo, LibreOffice and Python start a
 * process of their own, as they need a working folder, a file that exists already, a profile or
 * standard output. Where there is an `available`, it tells a missing tool from a run that failed.
 */
#include "support/OtherReaders.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

namespace ledrintest {

// Runs `tool` with `arguments`, where "IN" stands for the PDF written to a
// file and "OUT" for an output path; answers the output file's bytes.
QByteArray runOtherReader(const QString &tool, QStringList arguments, const QByteArray &pdf, const QString &outName,
                   bool *available)
{
    const QString program = requiredTool(tool);
    // Set before the first return, so a caller can tell an empty answer for want of the tool from
    // one after a failed run.
    if (available)
        *available = !program.isEmpty();
    if (program.isEmpty())
        return {};
    const QString dir = makeTempDir(tool);
    const QString in = dir + QStringLiteral("/in.pdf"), out = dir + QLatin1Char('/') + outName;
    if (!writeFile(in, pdf))
        return {};
    // Only an argument that is a placeholder as a whole is replaced. OUTBASE is the output path
    // without an extension, for a tool that adds its own; outName must then be "out" plus that
    // extension, or the file is not found below.
    for (QString &argument : arguments) {
        if (argument == QLatin1String("IN"))
            argument = in;
        else if (argument == QLatin1String("OUT"))
            argument = out;
        else if (argument == QLatin1String("OUTBASE"))
            argument = dir + QStringLiteral("/out");
    }
    QProcess p;
    p.start(program, arguments);
    // A timeout, a crash and any exit code but 0 all give the same empty answer, so a half-written
    // output file is not taken for a result.
    if (!p.waitForFinished(ledrintest::hangBoundMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


QImage renderWithPoppler(const QByteArray &pdf, int page, bool *available)
{
    const QString n = QString::number(page);
    // With -singlefile pdftoppm adds no page number to the name, only ".png", so OUTBASE ends up
    // as the out.png read back. At 72 dpi one pixel is one point.
    const QByteArray png = runOtherReader(QStringLiteral("pdftoppm"),
                                   {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                    QStringLiteral("-singlefile"), QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                                    QStringLiteral("IN"), QStringLiteral("OUTBASE")},
                                   pdf, QStringLiteral("out.png"), available);
    return png.isEmpty() ? QImage() : QImage::fromData(png, "PNG");
}

QString textWithPoppler(const QByteArray &pdf, int page, bool *available)
{
    // The same number is first and last page, so the text is that of one page; a failed run gives
    // an empty string.
    const QString n = QString::number(page);
    return QString::fromUtf8(runOtherReader(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-f"), n, QStringLiteral("-l"), n, QStringLiteral("IN"),
                                      QStringLiteral("OUT")},
                                     pdf, QStringLiteral("out.txt"), available));
}

QString textWithMutool(const QByteArray &pdf, int page, bool *available)
{
    return QString::fromUtf8(runOtherReader(QStringLiteral("mutool"),
                                     {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                      QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("OUT"),
                                      QStringLiteral("IN"), QString::number(page)},
                                     pdf, QStringLiteral("out.txt"), available));
}

// Counts the annotations and, among them, those whose /P entry names a page that is in the page
// tree. It takes two runs over the same PDF: the first lists the tree's pages, the second prints
// the objects, and the object numbers of both are compared as text.
AnnotationPageLinks annotationPageLinksWithMutool(const QByteArray &pdf, bool *available)
{
    AnnotationPageLinks links;
    const QString tree = QString::fromUtf8(runOtherReader(
        QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-o"), QStringLiteral("OUT"),
                                   QStringLiteral("IN"), QStringLiteral("pages")},
        pdf, QStringLiteral("pages.txt"), available));
    QSet<QString> pages;
    // A line such as "page 1 = 4 0 R" yields "4". Without the multiline option ^ would match only
    // at the start of the whole listing, and so find the first page at most.
    static const QRegularExpression pageLine(QStringLiteral("^page \\d+ = (\\d+) 0 R"),
                                             QRegularExpression::MultilineOption);
    for (auto it = pageLine.globalMatch(tree); it.hasNext();)
        pages.insert(it.next().captured(1));
    // With "grep" mutool prints each object on a line of its own, which is what lets the loop
    // below judge an annotation by one line. The first run has already set `available`.
    const QString objects = QString::fromUtf8(runOtherReader(
        QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-g"), QStringLiteral("-o"),
                                   QStringLiteral("OUT"), QStringLiteral("IN"), QStringLiteral("grep")},
        pdf, QStringLiteral("objects.txt"), nullptr));
    // The space after /P keeps /Parent and /Popup from matching.
    static const QRegularExpression pageLink(QStringLiteral("/P (\\d+) 0 R"));
    for (const QString &line : objects.split(QLatin1Char('\n'))) {
        if (!line.contains(QStringLiteral("/Type/Annot")))
            continue;
        ++links.annotations;
        const QRegularExpressionMatch link = pageLink.match(line);
        // Adds 1 or 0. With pages 4 and 9 in the tree, "/P 9 0 R" counts and "/P 12 0 R" does not;
        // an annotation without /P raises only the total.
        links.toPagesOfTheTree += link.hasMatch() && pages.contains(link.captured(1));
    }
    return links;
}

std::vector<QImage> imagesExtractedByMutool(const QByteArray &pdf, bool *available)
{
    std::vector<QImage> images;
    const QString program = requiredTool(QStringLiteral("mutool"));
    if (available)
        *available = !program.isEmpty();
    if (program.isEmpty())
        return images;
    // The tool writes its files into the folder it runs in.
    const QString dir = makeTempDir(QStringLiteral("extract"));
    if (!writeFile(dir + QStringLiteral("/in.pdf"), pdf))
        return images;
    QProcess p;
    p.setWorkingDirectory(dir);
    // -r has the images written as RGB. The input is named relative to the working folder set
    // above.
    p.start(program, {QStringLiteral("extract"), QStringLiteral("-r"), QStringLiteral("in.pdf")});
    if (!p.waitForFinished(ledrintest::hangBoundMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return images;
    const QDir out(dir);
    // The folder also holds in.pdf and perhaps extracted fonts, so only image files are taken, in
    // the order of their names.
    for (const QString &name : out.entryList({QStringLiteral("image-*")}, QDir::Files, QDir::Name)) {
        const QImage image(out.filePath(name));
        // A file Qt can't decode is left out, so the list may be shorter than the number of images
        // extracted.
        if (!image.isNull())
            images.push_back(image);
    }
    return images;
}

// QDF mode writes streams uncompressed, and without object streams each object stands in the file
// as plain text that a test can search. qpdf exits with 3 when it merely warns, which
// runOtherReader treats as a failure, so the answer is then empty.
QByteArray uncompressedWithQpdf(const QByteArray &pdf, bool *available)
{
    return runOtherReader(QStringLiteral("qpdf"),
                          {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), QStringLiteral("IN"),
                           QStringLiteral("OUT")},
                          pdf, QStringLiteral("out.pdf"), available);
}

// Lists the entries of the form's Fields array as "name", or "name n" when the field has n kids.
// Names and kids come from two runs with a wildcard path and are paired by line number.
QStringList topFieldsWithMutool(const QByteArray &pdf, bool *available)
{
    // `ran` is passed on as runOtherReader's `available`; only the first call needs it, since both
    // use the same tool.
    const auto show = [&](const QString &path, bool *ran) {
        return QString::fromUtf8(runOtherReader(QStringLiteral("mutool"),
                                                {QStringLiteral("show"), QStringLiteral("-o"), QStringLiteral("OUT"),
                                                 QStringLiteral("IN"), path},
                                                pdf, QStringLiteral("show.txt"), ran))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QStringList names = show(QStringLiteral("Root/AcroForm/Fields/*/T"), available);
    const QStringList kids = show(QStringLiteral("Root/AcroForm/Fields/*/Kids"), nullptr);
    QStringList fields;
    // \b: QString::count also counts overlapping matches ("4 0 R" inside "14 0 R").
    static const QRegularExpression reference(QStringLiteral("\\b\\d+ \\d+ R"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString field = names[i].trimmed();
        // mutool prints a string in parentheses: "(Address)" becomes "Address". A name printed in
        // another form is kept as it is.
        if (field.startsWith(QLatin1Char('(')) && field.endsWith(QLatin1Char(')')))
            field = field.mid(1, field.size() - 2);
        // A kids line holding "5 0 R 14 0 R" counts 2, so the field reads "Address 2". A line
        // without references, or no line for this index, counts 0 and adds no number.
        const qsizetype count = i < kids.size() ? kids[i].count(reference) : 0;
        if (count > 0)
            field += QLatin1Char(' ') + QString::number(count);
        fields.append(field);
    }
    return fields;
}

// Makes a one-page PDF with a square, an ink stroke and a line as annotations; update() builds the
// appearance of each before the file is saved. In page space the square given as y 112 to 192 lies
// from 600 to 680, and the line runs from (300, 492) to (450, 412).
QByteArray drawingsMadeByMutool(bool *available)
{
    // The script's space has y down from the page's top: 792 - y.
    const QByteArray script = R"(
var doc = new PDFDocument();
doc.insertPage(-1, doc.addPage([0, 0, 612, 792], 0, {}, ""));
var page = doc.loadPage(0);
var square = page.createAnnotation("Square");
square.setRect([100, 112, 200, 192]);
square.setColor([1, 0, 0]);
square.update();
var ink = page.createAnnotation("Ink");
ink.setInkList([[[100, 400], [150, 450], [200, 400]]]);
ink.setColor([0, 0, 1]);
ink.update();
var line = page.createAnnotation("Line");
line.setLine([300, 300], [450, 380]);
line.setColor([0, 0.5, 0]);
line.update();
doc.save(scriptArgs[0]);
)";
    // The script goes where a reader's input would.
    return runOtherReader(QStringLiteral("mutool"), {QStringLiteral("run"), QStringLiteral("IN"), QStringLiteral("OUT")},
                          script, QStringLiteral("drawings.pdf"), available);
}

// Makes a page whose text holds `word`, with notes lying over it that hold the word as well. The
// text's baseline at 700 is 92 in the script's space, inside the free text box (80 to 100) and the
// square (85 to 98). The circle lies well away and does not hold the word. With `elsewhere`, three
// more notes with the word are added, the highlight among them over the other line, whose baseline
// is at 392.
QByteArray wordUnderNotesMadeByMutool(const QString &word, bool elsewhere, bool *available)
{
    // The script's space has y down from the page's top: 792 - y.
    QByteArray script = R"(
var word = "WORD";
var doc = new PDFDocument();
var font = doc.addSimpleFont(new Font("Helvetica"));
var res = doc.addObject({Font: {F1: font}});
var content = "BT /F1 14 Tf 72 700 Td (Plain " + word + " words) Tj ET BT /F1 14 Tf 72 400 Td (Other line) Tj ET";
doc.insertPage(-1, doc.addPage([0, 0, 612, 792], 0, res, content));
var page = doc.loadPage(0);
function note(type, rect, text) {
    var a = page.createAnnotation(type);
    if (rect)
        a.setRect(rect);
    a.setContents(text);
    return a;
}
var free = note("FreeText", [100, 80, 200, 100], "Free " + word + " box");
free.getObject().put("RC", doc.newString("<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\">"
                                         + "<p>Free <b>" + word + "</b> box</p></body>"));
free.update();
note("Text", [125, 80, 145, 100], "Note " + word).update();
note("Square", [110, 85, 160, 98], "Square " + word).update();
note("Circle", [400, 700, 450, 750], "Keep me").update();
if (ELSEWHERE) {
    note("FreeText", [300, 500, 500, 530], "Far " + word + " text").update();
    var mark = note("Highlight", null, "Mark " + word);
    mark.setQuadPoints([[70, 380, 150, 380, 70, 396, 150, 396]]);
    mark.update();
    note("Text", [400, 600, 420, 620], "Far note " + word).update();
}
doc.save(scriptArgs[0]);
)";
    // The word is put unescaped into a script string, and from there into a PDF string in
    // parentheses and into XHTML, so it must hold no quotes, backslashes, parentheses or markup
    // characters. It is replaced first, so a word containing ELSEWHERE would itself be changed by
    // the second replacement.
    script.replace("WORD", word.toUtf8()).replace("ELSEWHERE", elsewhere ? "true" : "false");
    // The script goes where a reader's input would.
    return runOtherReader(QStringLiteral("mutool"), {QStringLiteral("run"), QStringLiteral("IN"), QStringLiteral("OUT")},
                          script, QStringLiteral("notes.pdf"), available);
}

// Writes out what the annotations of each page hold, as text a test can search: first the
// annotation's dictionary as printed, then every string and stream reached from it, decoded. The
// walk skips P, Parent, Popup and IRT, which lead to other objects than the annotation's own, and
// goes no deeper than 8 levels. Indirect objects already seen are not walked again, which ends
// cycles and means a shared appearance is written once.
QByteArray annotationsWithMutool(const QByteArray &pdf, bool *available)
{
    static const QByteArray script = R"(
var doc = new PDFDocument(scriptArgs[1]);
var out = new Buffer();
var seen = {};
function walk(obj, depth) {
    if (depth > 8 || obj === null || obj === undefined)
        return;
    if (typeof obj != "object" || typeof obj.isIndirect != "function") {
        out.writeLine(String(obj));
        return;
    }
    if (obj.isIndirect()) {
        if (seen[obj.asIndirect()])
            return;
        seen[obj.asIndirect()] = true;
    }
    if (obj.isStream()) {
        out.writeBuffer(obj.readStream());
        out.writeLine("");
    }
    if (obj.isString())
        out.writeLine(obj.asString());
    if (obj.isArray())
        for (var i = 0; i < obj.length; ++i)
            walk(obj.get(i), depth + 1);
    else if (obj.isDictionary())
        obj.forEach(function (key, value) {
            if (key != "P" && key != "Parent" && key != "Popup" && key != "IRT")
                walk(value, depth + 1);
        });
}
for (var i = 0; i < doc.countPages(); ++i) {
    var annots = doc.findPage(i).get("Annots");
    for (var k = 0; annots && k < annots.length; ++k) {
        out.writeLine(annots.get(k).resolve().toString());
        walk(annots.get(k), 0);
    }
}
out.save(scriptArgs[0]);
)";
    const QString dir = makeTempDir(QStringLiteral("annotations"));
    // runOtherReader's input is the script here, so the PDF needs a file of its own; the script
    // opens it as scriptArgs[1] and saves its text to scriptArgs[0].
    const QString file = dir + QStringLiteral("/read.pdf");
    if (!writeFile(file, pdf)) {
        // runOtherReader, which otherwise sets `available`, is not reached on this path, so it is
        // set here.
        if (available)
            *available = !requiredTool(QStringLiteral("mutool")).isEmpty();
        return {};
    }
    return runOtherReader(QStringLiteral("mutool"),
                          {QStringLiteral("run"), QStringLiteral("IN"), QStringLiteral("OUT"), file}, script,
                          QStringLiteral("annotations.txt"), available);
}

// Answers only what tiffinfo prints on standard output; its messages on standard error are not
// part of the result.
QString tiffInfo(const QString &path)
{
    QProcess process;
    process.start(requiredTool(QStringLiteral("tiffinfo")), {path});
    process.waitForFinished(hangBoundMs);
    return QString::fromUtf8(process.readAllStandardOutput());
}

namespace {

// `path` converted by LibreOffice with `filter` ("txt:Text"), read as UTF-8.
QString convertedByLibreOffice(const QString &path, const QString &filter, const QString &extension, bool *available)
{
    const QString program = requiredTool(QStringLiteral("soffice"));
    if (available)
        *available = !program.isEmpty();
    if (program.isEmpty())
        return {};
    const QString dir = makeTempDir(QStringLiteral("soffice"));
    QProcess p;
    // A profile of its own, so that no other LibreOffice running blocks it.
    p.start(program, {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/profile"),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"),
                      dir, path});
    if (!p.waitForFinished(ledrintest::hangBoundMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    // LibreOffice names the result after the input, with only the last extension exchanged:
    // "a.b.docx" gives "a.b.txt". `extension` must therefore match the one that `filter` begins
    // with.
    QFile file(dir + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QLatin1Char('.') + extension);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Takes the path of a file that exists already, unlike the readers above that take bytes. The
// result is written to a temporary folder, not beside the input.
QString textWithLibreOffice(const QString &path, bool *available)
{
    return convertedByLibreOffice(path, QStringLiteral("txt:Text"), QStringLiteral("txt"), available);
}

QString csvWithLibreOffice(const QString &path, bool *available)
{
    // Fields split by commas, quoted with '"', in UTF-8 (76).
    return convertedByLibreOffice(path, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                  QStringLiteral("csv"), available);
}

namespace {

// Runs `script` with Debian's Python (its python3-docx and python3-openpyxl)
// on `data` written to a file named `name`; the script prints the tables as
// JSON.
QList<OfficeTable> tablesByPython(const QString &script, const QByteArray &data, const QString &name, QString *refusal)
{
    // Debian's own interpreter: another one on the path lacks its modules.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3 is not installed; the tests need it (tools/packages.txt)";
        return {};
    }
    const QString path = makeTempDir(QStringLiteral("python")) + QLatin1Char('/') + name;
    if (!writeFile(path, data))
        return {};
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, path});
    // An uncaught Python exception ends the interpreter with code 1 and its traceback on standard
    // error, so a document the module won't open comes back as text in `refusal`. That pointer
    // must not be null. It is left untouched on success, and also when Python is missing or the
    // file can't be written.
    if (!p.waitForFinished(hangBoundMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *refusal = QString::fromUtf8(p.readAllStandardError()).trimmed();
        return {};
    }
    QList<OfficeTable> tables;
    for (const QJsonValue &table : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        OfficeTable rows;
        for (const QJsonValue &row : table.toArray())
            rows.append(row.toVariant().toStringList());
        tables.append(rows);
    }
    return tables;
}

} // namespace

// Reads the tables at the top level of the document's body; one nested in a cell is not listed
// separately. python-docx gives a merged cell once for each grid column it spans, so its text
// repeats within the row.
QList<OfficeTable> tablesWithPythonDocx(const QByteArray &docx, QString *refusal)
{
    return tablesByPython(QStringLiteral("import docx, json, sys\n"
                                         "d = docx.Document(sys.argv[1])\n"
                                         "print(json.dumps([[[c.text for c in r.cells] for r in t.rows]"
                                         " for t in d.tables]))\n"),
                          docx, QStringLiteral("read.docx"), refusal);
}

// Answers one table per worksheet, in workbook order. Cells without a value become empty strings
// and those at a row's end are dropped: a, none, 3, none gives "a", "", "3". A blank row stays as
// an empty list, so the rows after it keep their places. The workbook is loaded without data_only,
// so a formula cell gives its formula, such as "=A1+B1", and not its result.
QList<OfficeTable> sheetsWithOpenpyxl(const QByteArray &xlsx, QString *refusal)
{
    return tablesByPython(QStringLiteral("import openpyxl, json, sys\n"
                                         "def cells(r):\n"
                                         "    r = ['' if v is None else str(v) for v in r]\n"
                                         "    while r and not r[-1]: r.pop()\n"
                                         "    return r\n"
                                         "b = openpyxl.load_workbook(sys.argv[1])\n"
                                         "print(json.dumps([[cells(r) for r in s.iter_rows(values_only=True)]"
                                         " for s in b.worksheets]))\n"),
                          xlsx, QStringLiteral("read.xlsx"), refusal);
}

} // namespace ledrintest
