#include "PagesTestSupport.h"

#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QFile>

#include <vector>

namespace pagestest {

QByteArray threePages(bool requiredField)
{
    using ledrintest::RawPdfBuilder;
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder pdf = RawPdfBuilder::withPages(
        3, &pages, &catalog,
        {"BT /F1 36 Tf 72 700 Td (Alpha) Tj ET 1 0 0 rg 100 400 80 80 re f",
         "BT /F1 36 Tf 72 700 Td (Beta) Tj ET", "BT /F1 36 Tf 72 700 Td (Gamma) Tj ET"});
    // /Rect takes two corners where the content's "re" takes a corner and a size: 100 + 80 = 180
    // and 400 + 80 = 480, so blue covers the red exactly.
    const int square = pdf.add("<< /Type /Annot /Subtype /Square /Rect [100 400 180 480] /F 4 /C [0 0 1] "
                               "/IC [0 0 1] /BS << /W 1 >> >>");
    pdf.appendEntries(pages[0], "/Annots [" + QByteArray::number(square) + " 0 R]");
    // /Ff 2 sets the Required flag, and with no /V the field counts as empty.
    const int field = pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Ff " + QByteArray(requiredField ? "2" : "0") + " /F 4 "
                              "/Rect [100 300 300 324] /P " + QByteArray::number(pages[1]) + " 0 R "
                              "/DA (/Helv 12 Tf 0 g) >>");
    pdf.appendEntries(pages[1], "/Annots [" + QByteArray::number(field) + " 0 R]");
    pdf.appendEntries(catalog, "/AcroForm << /Fields [" + QByteArray::number(field) + " 0 R] "
                               "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
    return pdf.data();
}

namespace {

int countPixels(const QImage &image, bool red)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool isRed = c.red() > 200 && c.green() < 80 && c.blue() < 80;
            const bool isBlue = c.blue() > 200 && c.red() < 80 && c.green() < 80;
            count += red ? isRed : isBlue;
        }
    }
    return count;
}

} // namespace

QString fakeMailProgram(QString *record)
{
    const QString folder = ledrintest::makeTempDir();
    *record = folder + QStringLiteral("/args");
    const QString script = folder + QStringLiteral("/mail");
    // The list is written under another name and then moved, so whoever waits for *record to have
    // a size finds it complete.
    if (!ledrintest::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + record->toUtf8() + ".part' && mv '"
                                     + record->toUtf8() + ".part' '" + record->toUtf8() + "'\n"))
        return {};
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts drops the piece after the last newline, and would drop an empty
    // argument too.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int redPixels(const QImage &image)
{
    return countPixels(image, true);
}

int bluePixels(const QImage &image)
{
    return countPixels(image, false);
}

} // namespace pagestest
