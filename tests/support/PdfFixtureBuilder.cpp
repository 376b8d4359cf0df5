/*
 * Collects pages with their content streams, writes them as one PDF whose object numbers follow
 * from the page order, and runs command line tools on PDF bytes. data() builds the file afresh
 * from the stored pages, noting each object's offset as it goes, so it can be called again after
 * more pages are added. The tool functions are static and need no builder: each looks up the
 * program, puts the bytes in a file in a temporary directory, runs the tool and turns its result
 * into bytes or a verdict.
 */
#include "support/PdfFixtureBuilder.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace ledrintest {

PdfFixtureBuilder &PdfFixtureBuilder::addPage(const Page &page)
{
    m_pages.push_back(page);
    return *this;
}

PdfFixtureBuilder &PdfFixtureBuilder::addTextPage(const QString &text, double x, double y, const QSizeF &size)
{
    Page page;
    page.size = size;
    page.content = textOp(text, x, y);
    return addPage(page);
}

PdfFixtureBuilder &PdfFixtureBuilder::setEncryptFilter(const QByteArray &filter)
{
    m_encryptFilter = filter;
    return *this;
}

// Fixed notation, because PDF numbers have no exponent form. Two decimals are kept: 612 becomes
// 612.00 and 0.004 becomes 0.00.
static QByteArray num(double v)
{
    return QByteArray::number(v, 'f', 2);
}

QByteArray PdfFixtureBuilder::textOp(const QString &text, double x, double y, double size, int renderMode)
{
    QByteArray escaped;
    // A bare parenthesis or backslash could end or alter the string, so a(b is written as a\(b.
    // Text outside Latin-1 needs cjkTextOp.
    for (char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    // The render mode is written even when 0, because Tr outlives ET and would carry over to the
    // next text on the page.
    return "BT /F1 " + num(size) + " Tf " + QByteArray::number(renderMode) + " Tr " + num(x) + " " + num(y)
           + " Td (" + escaped + ") Tj ET\n";
}

QByteArray PdfFixtureBuilder::cjkTextOp(const QString &text, double x, double y, double size)
{
    // The encoding of /F2 reads units of two bytes, so each must fill four digits: A gives 0041,
    // U+4E2D gives 4e2d.
    QByteArray hex;
    for (QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    return "BT /F2 " + num(size) + " Tf " + num(x) + " " + num(y) + " Td <" + hex + "> Tj ET\n";
}

QByteArray PdfFixtureBuilder::data() const
{
    QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<qsizetype> offsets;   // offsets[i] = object i + 1
    // Must run just before the object's text is appended, since the current length of out becomes
    // its offset. Objects are begun in number order without gaps, so no slot of the table stays
    // unset.
    auto begin = [&](int number) {
        if (int(offsets.size()) < number)
            offsets.resize(size_t(number));
        offsets[size_t(number - 1)] = out.size();
        out += QByteArray::number(number) + " 0 obj\n";
    };
    const int pageCount = int(m_pages.size());
    // 1 catalog, 2 pages, 3 Helvetica, 4 CJK font, 5 CJK descendant, then
    // per page: page object and content stream.
    begin(1);
    out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    begin(2);
    out += "<< /Type /Pages /Count " + QByteArray::number(pageCount) + " /Kids [";
    // Page i is object 6 + 2i and its content 7 + 2i: the third page is object 10 with its content
    // in 11. The loop that writes the pages must use the same numbers.
    for (int i = 0; i < pageCount; ++i)
        out += QByteArray::number(6 + 2 * i) + " 0 R ";
    out += "] >>\nendobj\n";
    begin(3);
    out += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n";
    begin(4);
    out += "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UTF16-H "
           "/DescendantFonts [5 0 R] >>\nendobj\n";
    begin(5);
    out += "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >> "
           "/FontDescriptor << /Type /FontDescriptor /FontName /STSong-Light /Flags 6 "
           "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >> "
           "/DW 1000 >>\nendobj\n";
    for (int i = 0; i < pageCount; ++i) {
        const Page &p = m_pages[size_t(i)];
        begin(6 + 2 * i);
        out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(p.size.width()) + " " + num(p.size.height())
               + "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents "
               + QByteArray::number(7 + 2 * i) + " 0 R";
        if (p.rotate)
            out += " /Rotate " + QByteArray::number(p.rotate);
        // PDF's y goes up, so top(), the smaller y of a QRectF, is the lower edge here: QRectF(10,
        // 20, 100, 200) gives 10 20 110 220.
        if (!p.cropBox.isNull())
            out += " /CropBox [" + num(p.cropBox.left()) + " " + num(p.cropBox.top()) + " "
                   + num(p.cropBox.right()) + " " + num(p.cropBox.bottom()) + "]";
        out += " >>\nendobj\n";
        begin(7 + 2 * i);
        // The length covers the content alone; the line break before endstream is not part of it.
        out += "<< /Length " + QByteArray::number(p.content.size()) + " >>\nstream\n" + p.content
               + "\nendstream\nendobj\n";
    }
    // The first number after the pages, which is also the /Size the trailer needs, one above the
    // highest number. Two pages use objects 1 to 9, so size is 10; an encryption dictionary then
    // becomes object 10 and size 11.
    int size = 6 + 2 * pageCount;
    QByteArray trailerExtra;
    if (!m_encryptFilter.isEmpty()) {
        begin(size);
        out += "<< /Filter /" + m_encryptFilter + " /V 4 /R 4 /Length 128 /P -4 "
               "/O <00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff> "
               "/U <00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff> >>\nendobj\n";
        trailerExtra = " /Encrypt " + QByteArray::number(size) + " 0 R /ID [<0123456789abcdef0123456789abcdef>"
                       " <0123456789abcdef0123456789abcdef>]";
        ++size;
    }
    // Taken before the word xref is appended, because startxref must give the place of that word.
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    // Every entry must be exactly 20 bytes, the space before the line break included, since
    // readers reach entry n by multiplying.
    for (qsizetype off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root 1 0 R" + trailerExtra + " >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

static QString qpdfProgram()
{
    return requiredTool(QStringLiteral("qpdf"));
}

QByteArray PdfFixtureBuilder::encryptWithQpdf(const QByteArray &pdf, const QString &user, const QString &owner,
                                              int bits, bool aes, const QStringList &restrictions,
                                              const QStringList &options)
{
    const QString qpdf = qpdfProgram();
    if (qpdf.isEmpty())
        return {};
    const QString dir = makeTempDir(QStringLiteral("qpdf"));
    const QString in = dir + QStringLiteral("/in.pdf"), out = dir + QStringLiteral("/out.pdf");
    if (!writeFile(in, pdf))
        return {};
    // The order matters to qpdf: general options come first, then --encrypt with the passwords,
    // key length and restrictions, closed by a bare --, and only then the two files.
    QStringList args = options;
    args << QStringLiteral("--allow-weak-crypto") << QStringLiteral("--encrypt") << user << owner
         << QString::number(bits);
    // Only 128 bits leaves a choice of cipher: 40 is always RC4 and 256 always AES, so aes is
    // ignored for those.
    if (bits == 128)
        args << QStringLiteral("--use-aes=%1").arg(aes ? QStringLiteral("y") : QStringLiteral("n"));
    args << restrictions << QStringLiteral("--") << in << out;
    QProcess p;
    p.start(qpdf, args);
    // Stricter than qpdfCheck: exit code 3, a file written with warnings, counts as a failure
    // here.
    if (!p.waitForFinished(ledrintest::hangBoundMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    QFile r(out);
    if (!r.open(QIODevice::ReadOnly))
        return {};
    return r.readAll();
}

bool PdfFixtureBuilder::qpdfCheck(const QByteArray &pdf, const QString &password, bool *available,
                                  QString *output)
{
    const QString qpdf = qpdfProgram();
    if (available)
        *available = !qpdf.isEmpty();
    if (qpdf.isEmpty())
        return false;
    const QString path = makeTempDir(QStringLiteral("check")) + QStringLiteral("/check.pdf");
    if (!writeFile(path, pdf))
        return false;
    QProcess p;
    QStringList args{QStringLiteral("--check")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    args << path;
    p.start(qpdf, args);
    p.waitForFinished(ledrintest::hangBoundMs);
    // Filled whether the check passes or not, standard output first and then the errors. It stays
    // untouched when qpdf is missing or the file cannot be written.
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    // Exit 0 = clean, 3 = warnings only; 2 = errors.
    return p.exitStatus() == QProcess::NormalExit && (p.exitCode() == 0 || p.exitCode() == 3);
}

QByteArray PdfFixtureBuilder::toolOutput(const QString &program, const QStringList &arguments, const QByteArray &pdf,
                                         bool *available)
{
    const QString path = requiredTool(program);
    if (available)
        *available = !path.isEmpty();
    const QString file = makeTempDir(QStringLiteral("tool")) + QStringLiteral("/in.pdf");
    if (path.isEmpty() || !writeFile(file, pdf))
        return {};
    QStringList args = arguments;
    // The marker is replaced inside longer arguments as well, so --in={} becomes --in= followed by
    // the path.
    args.replaceInStrings(QStringLiteral("{}"), file);
    QProcess p;
    p.start(path, args);
    p.waitForFinished(ledrintest::hangBoundMs);
    // The exit code is not looked at: whatever the tool printed is answered, even when it ended
    // with an error.
    return p.readAllStandardOutput();
}

} // namespace ledrintest
