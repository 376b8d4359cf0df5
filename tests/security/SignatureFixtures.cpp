/*
 * Makes PDFs with signature fields, signs them and then damages or extends them in exact ways, so
 * that tests know what a validation has to find. The field makers give widget object numbers,
 * which both signers take to pick a field; an identity comes from a certificate that openssl makes
 * on the spot. Changes either overwrite bytes without moving the others or append an update after
 * the signed bytes, since a careless shift would break the offsets and hide the fault under test.
 * Failures mostly give empty bytes, often with a test failure added.
 */
#include "SignatureFixtures.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFIdentity.h"
#include "kwpdf/KWPDFPage.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace ledrintest {

QByteArray signatureFieldsPdf(int fields, std::vector<int> *widgets, int pageCount)
{
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b =
        RawPdfBuilder::withPages(pageCount, &pages, &catalog, {"BT /F1 24 Tf 72 700 Td (Signed content) Tj ET"});
    QByteArray annots, list;
    std::vector<int> nums;
    for (int i = 0; i < fields; ++i) {
        // Fields are 50 high and 80 apart: the first spans y 600 to 650, the second 520 to 570.
        const int y = 600 - 80 * i;
        const int w = b.add("<< /Type /Annot /Subtype /Widget /FT /Sig /F 4 /T (Sig" + QByteArray::number(i + 1)
                            + ") /Rect [72 " + QByteArray::number(y) + " 272 " + QByteArray::number(y + 50) + "] /P "
                            + ref(pages[0]) + " >>");
        nums.push_back(w);
        annots += ref(w) + " ";
    }
    // All fields sit on the first page whatever the page count. Each object is field and widget in
    // one, so the same list serves for /Annots and /Fields.
    b.appendEntries(pages[0], "/Annots [" + annots + "]");
    b.appendEntries(catalog, "/AcroForm << /Fields [" + annots + "] /SigFlags 3 >>");
    if (widgets)
        *widgets = nums;
    return b.data();
}

QByteArray inheritedSignatureFieldPdf(int *widget)
{
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(1, &pages, &catalog, {"BT /F1 24 Tf 72 700 Td (Signed content) Tj ET"});
    // Type and name stand on the parent alone, so a reader has to climb /Parent from the widget to
    // see that it is a signature. The form lists the parent and the page lists the kid, whose
    // number is the one handed back; the pointer for it must not be null.
    const int parent = b.add("<< /FT /Sig /T (Sig1) >>");
    const int kid = b.add("<< /Type /Annot /Subtype /Widget /F 4 /Rect [72 600 272 650] /P " + ref(pages[0])
                          + " /Parent " + ref(parent) + " >>");
    b.appendEntries(parent, "/Kids [" + ref(kid) + "]");
    b.appendEntries(pages[0], "/Annots [" + ref(kid) + "]");
    b.appendEntries(catalog, "/AcroForm << /Fields [" + ref(parent) + "] /SigFlags 3 >>");
    *widget = kid;
    return b.data();
}

QByteArray opensslPKCS12(const QString &subject, bool withKey)
{
    const QString dir = makeTempDir(QStringLiteral("openssl"));
    const QString openssl = QStringLiteral("openssl");
    // The certificate is self-signed and lasts 30 days. The key is written without a passphrase so
    // that the export below can read it without asking.
    toolOutput(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                         dir + QStringLiteral("/key.pem"), QStringLiteral("-out"), dir + QStringLiteral("/cert.pem"),
                         QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"), subject});
    QStringList args = {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"),
                        dir + QStringLiteral("/cert.pem"), QStringLiteral("-out"), dir + QStringLiteral("/id.p12"),
                        QStringLiteral("-passout"), QStringLiteral("pass:pass")};
    // Without the key the result holds a certificate that cannot sign, for tests of such an
    // identity file.
    if (withKey)
        args << QStringLiteral("-inkey") << dir + QStringLiteral("/key.pem");
    else
        args << QStringLiteral("-nokeys");
    toolOutput(openssl, args);
    QFile f(dir + QStringLiteral("/id.p12"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray testIdentityPKCS12(const QString &name, const QString &email)
{
    // A slash begins a new part of the subject, so neither the name nor the address may contain
    // one.
    return opensslPKCS12(QStringLiteral("/CN=%1/emailAddress=%2").arg(name, email));
}

std::shared_ptr<KWPDFIdentity> testIdentity(const QString &name, const QString &email)
{
    return KWPDFIdentity::fromPKCS12(testIdentityPKCS12(name, email), "pass");
}

QString toolOutput(const QString &tool, const QStringList &arguments)
{
    // The exit code is ignored and the error text follows the normal output, so callers judge a
    // tool by its text or by the file it wrote.
    QProcess p;
    p.start(requiredTool(tool), arguments);
    if (!p.waitForFinished(hangBoundMs))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

QByteArray signWithMutool(const QByteArray &pdf, int widget, const QByteArray &pkcs12, const QByteArray &passphrase)
{
    const QString dir = makeTempDir(QStringLiteral("mutoolsign"));
    const QString in = dir + QStringLiteral("/in.pdf"), out = dir + QStringLiteral("/out.pdf"),
                  id = dir + QStringLiteral("/id.p12");
    if (!writeFile(in, pdf) || !writeFile(id, pkcs12))
        return {};
    toolOutput(QStringLiteral("mutool"), {QStringLiteral("sign"), QStringLiteral("-s"), id, QStringLiteral("-P"),
                                          QString::fromUtf8(passphrase), QStringLiteral("-o"), out, in,
                                          QString::number(widget)});
    // A failed signing shows up here as a file that is not there, which gives empty bytes.
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray signWithEngine(const QByteArray &pdf, int widget, const std::shared_ptr<KWPDFIdentity> &identity)
{
    auto doc = KWPDFDocument::initWithData(pdf);
    if (!doc)
        return {};
    // Pages are searched for the signature widget with this object number, so the number of a
    // plain annotation or of a parent field ends in the failure below.
    for (const auto &page : doc->pages())
        for (const auto &annotation : page->annotationImprints())
            if (auto w = std::dynamic_pointer_cast<KWPDFAnnotationWidgetSignature>(annotation);
                w && w->objectNumber() == widget) {
                KWPDFError error;
                if (!doc->signDigitallyOnNextSaveWithIdentity(identity, w, &error)) {
                    ADD_FAILURE() << error.message().toStdString();
                    return {};
                }
                // The call before this one only queues the signature; writing the updated document
                // makes it. An empty result is reported here and also returned.
                const QByteArray out = doc->dataRepresentationForUpdatedDocument(&error);
                if (out.isEmpty())
                    ADD_FAILURE() << error.message().toStdString();
                return out;
            }
    ADD_FAILURE() << "no signature widget " << widget;
    return {};
}

QByteArray tampered(const QByteArray &pdf)
{
    // The page's width: inside the first signed range of every signature.
    QByteArray out = pdf;
    // The first 612 becomes 613, as the digit two places on is changed. The length stays the same,
    // so the offsets and byte ranges still fit and just the digest fails. Without a 612 the bytes
    // come back unchanged.
    const qsizetype at = out.indexOf("612");
    if (at >= 0)
        out[at + 2] = '3';
    return out;
}

namespace {

// The last number a pattern's first group captures in `pdf`, or -1.
qint64 lastNumber(const QByteArray &pdf, const char *pattern)
{
    // The last match wins because updates are appended: in a file signed twice the last startxref
    // is the one in force.
    qint64 found = -1;
    const QString text = QString::fromLatin1(pdf);
    for (const QRegularExpressionMatch &m : QRegularExpression(QLatin1String(pattern)).globalMatch(text))
        found = m.captured(1).toLongLong();
    return found;
}

} // namespace

QByteArray withUpdate(const QByteArray &pdf, const std::map<int, QByteArray> &objects,
                      const std::map<int, qint64> &reached)
{
    // Becomes /Prev of the new trailer, through which a reader still finds the objects this update
    // does not list.
    const qint64 previous = lastNumber(pdf, R"(startxref\s+(\d+))");
    const qint64 root = lastNumber(pdf, R"(/Root\s+(\d+)\s+0\s+R)");
    // The largest /Size in the file is taken, then raised if needed: a new object 20 in a file of
    // size 15 gives 21.
    qint64 size = 0;
    for (const QRegularExpressionMatch &m :
         QRegularExpression(QStringLiteral(R"(/Size\s+(\d+))")).globalMatch(QString::fromLatin1(pdf)))
        size = std::max(size, m.captured(1).toLongLong());
    // An object numbered past the table's end grows it.
    if (!objects.empty())
        size = std::max<qint64>(size, objects.rbegin()->first + 1);
    if (previous < 0 || root < 0 || size <= 0) {
        ADD_FAILURE() << "no trailer to update";
        return {};
    }
    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    // Entry 0 heads the list of free objects. A table entry must be exactly 20 bytes, which is why
    // offsets are padded to ten digits and a space stands before each newline.
    QByteArray table = "xref\n0 1\n0000000000 65535 f \n";
    // The offset is the length of the output before the object is added, so the table line has to
    // be built first.
    for (const auto &[number, body] : objects) {
        table += QByteArray::number(number) + " 1\n" + QByteArray::number(out.size()).rightJustified(10, '0')
                 + " 00000 n \n";
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    // These entries point at offsets given by the caller and add no body, so an object number can
    // be led to bytes already in the file.
    for (const auto &[number, offset] : reached)
        table += QByteArray::number(number) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0')
                 + " 00000 n \n";
    // Taken before the table is added, so it is the offset of the word xref that startxref must
    // give.
    const qsizetype xref = out.size();
    out += table + "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(root)
           + " 0 R /Prev " + QByteArray::number(previous) + " >>\nstartxref\n" + QByteArray::number(xref)
           + "\n%%EOF\n";
    return out;
}

QByteArray withPageReplaced(const QByteArray &pdf)
{
    // The page's is the one content stream a signature field's file refers to.
    const qint64 contents = lastNumber(pdf, R"(/Contents\s+(\d+)\s+0\s+R)");
    if (contents < 0) {
        ADD_FAILURE() << "no page contents";
        return {};
    }
    // The new stream is appended under the old number. The signed bytes stay as they were, but a
    // reader now shows the new text.
    const QByteArray text = "BT /F1 24 Tf 72 700 Td (Forged content) Tj ET";
    return withUpdate(pdf, {{int(contents), "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text
                                                + "\nendstream"}});
}

QByteArray objectBody(const QByteArray &pdf, int number)
{
    // The number must follow white space or the start, or a search for 2 would also match in 12 0
    // obj. The last definition wins, and a number not found gives an empty body.
    const QRegularExpression object(QStringLiteral(R"((?:^|\s)%1\s+0\s+obj\b(.*?)endobj)").arg(number),
                                    QRegularExpression::DotMatchesEverythingOption);
    QByteArray body;
    for (const QRegularExpressionMatch &m : object.globalMatch(QString::fromLatin1(pdf)))
        body = m.captured(1).trimmed().toLatin1();
    return body;
}

qint64 objectOffset(const QByteArray &pdf, int number)
{
    const QRegularExpression object(QStringLiteral(R"((?:^|\s)(%1\s+0\s+obj)\b)").arg(number));
    qint64 found = -1;
    for (const QRegularExpressionMatch &m : object.globalMatch(QString::fromLatin1(pdf)))
        found = m.capturedStart(1);
    return found;
}

SignedRanges allBut(qint64 head, qint64 tail)
{
    // The result is pairs of offset and length around the /Contents string. With from 1000, to
    // 9000 and size 9500, allBut(0, 7) gives 0, 1000, 9000, 493 and leaves the last 7 bytes
    // unsigned.
    return [head, tail](qint64 from, qint64 to, qint64 size) {
        return QList<qint64>{head, from - head, to, size - to - tail};
    };
}

QByteArray resigned(const QByteArray &pdf, const SignedRanges &ranges, const std::shared_ptr<KWPDFIdentity> &identity)
{
    // The last /ByteRange belongs to the signature added last, and /Contents is looked for after
    // it. A piece not found passes -1 along, so the one check of the end below covers them all.
    const qsizetype key = pdf.lastIndexOf("/ByteRange");
    const qsizetype open = key < 0 ? -1 : pdf.indexOf('[', key);
    const qsizetype close = open < 0 ? -1 : pdf.indexOf(']', open);
    const qsizetype from = close < 0 ? -1 : pdf.indexOf('<', pdf.indexOf("/Contents", close));
    const qsizetype to = from < 0 ? -1 : pdf.indexOf('>', from) + 1;
    if (to <= 0 || !identity) {
        ADD_FAILURE() << "no signature to sign again";
        return {};
    }
    // The new array is wider or narrower than the old: /Contents, which
    // follows it, starts that much later or earlier and ends where it did.
    QByteArray array;
    qsizetype shift = 0;
    // The array's width depends on offsets that move with that width, so it is worked out again
    // until it settles. If from is 1001 and the first round gives a shift of -3, the next writes
    // 998, one digit less, and the shift becomes -4.
    for (int round = 0; round < 4; ++round) {
        QByteArrayList numbers;
        for (const qint64 n : ranges(from + shift, to, pdf.size()))
            numbers << QByteArray::number(n);
        array = "[" + numbers.join(' ') + "]";
        const qsizetype wanted = array.size() - (close + 1 - open);
        if (wanted == shift)
            break;
        shift = wanted;
    }
    // The padding takes up the shift, so everything from the closing bracket on keeps its offset
    // and the file its size.
    const qsizetype room = to - from - 2 - shift;
    QByteArray out = pdf.left(open) + array + pdf.mid(close + 1, from - close - 1) + "<" + QByteArray(room, '0') + ">"
                     + pdf.mid(to);
    // Computed again from the final layout, so the bytes signed are the ones the written array
    // names.
    const QList<qint64> signedRanges = ranges(from + shift, to, out.size());
    QByteArray data;
    for (qsizetype i = 0; i + 1 < signedRanges.size(); i += 2)
        data += out.mid(signedRanges[i], signedRanges[i + 1]);
    const QByteArray hex = identity->signData(data).toHex();
    // Two hex digits stand for each byte. A shorter signature leaves zeros behind it as padding,
    // while a longer one would run over the closing bracket.
    if (hex.isEmpty() || hex.size() > room) {
        ADD_FAILURE() << "the signature does not fit: " << hex.size() << " of " << room;
        return {};
    }
    out.replace(from + shift + 1, hex.size(), hex);
    return out;
}

std::vector<std::shared_ptr<KWPDFDigitalSignature>> validatedSignatures(const QByteArray &pdf)
{
    const QString path = makeTempDir(QStringLiteral("sig")) + QStringLiteral("/doc.pdf");
    EXPECT_TRUE(writeFile(path, pdf));
    auto doc = KWPDFDocument::initWithData(pdf);
    EXPECT_TRUE(doc);
    if (!doc)
        return {};
    // The document is told its file before its signatures are read and validated; that file holds
    // the same bytes it was made from.
    doc->setFileURL(path);
    auto signatures = doc->digitalSignatures();
    KWPDFError error;
    EXPECT_TRUE(kwpdf::validateDigitalSignatures(*doc, signatures, &error)) << error.message().toStdString();
    return signatures;
}

} // namespace ledrintest
