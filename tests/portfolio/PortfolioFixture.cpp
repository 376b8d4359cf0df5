/*
 * Builds small portfolio PDFs in memory and reads PDFs back through mutool, so that the tests
 * compare the engine with data it did not write itself. Each builder reserves object numbers for
 * the folders, links them through /Child, /Next and /Parent, adds one stream and one filespec per
 * file, and finally hangs the folder tree and the name tree on the catalog. A file's folder is
 * given by the "<id>" prefix of its name-tree key, not by the folder objects. The mutool helpers
 * record a test failure when the tool can't be run.
 */
#include "PortfolioFixture.h"

#include "portfolio/RZCollectionWindowController.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <utility>
#include <vector>

using ledrintest::RawPdfBuilder;
using ledrintest::ref;

namespace portfoliotest {

QByteArray handMadePortfolio(const QString &absoluteName)
{
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder pdf = RawPdfBuilder::withPages(1, &pages, &catalog);
    // The numbers are reserved first because the folders refer to each other in both directions:
    // the root names Reports as its child while Reports names the root as its parent.
    const int root = pdf.reserve(), reports = pdf.reserve(), images = pdf.reserve(), archive = pdf.reserve();
    pdf.set(root, "<< /Type /Folder /ID 0 /Name (Root) /Child " + ref(reports) + " >>");
    // Only the first child hangs on /Child; its siblings follow through /Next. Images is therefore
    // reached from Reports, not from the root directly.
    pdf.set(reports, "<< /Type /Folder /ID 1 /Name (Reports) /Parent " + ref(root) + " /Child " + ref(archive)
                         + " /Next " + ref(images) + " >>");
    pdf.set(images, "<< /Type /Folder /ID 2 /Name (Images) /Parent " + ref(root) + " >>");
    pdf.set(archive, "<< /Type /Folder /ID 3 /Name (Archive) /Parent " + ref(reports) + " >>");

    // Name-tree key and the name the embedded file's entry records.
    const QByteArray absolute = absoluteName.toUtf8();
    // A PDF name tree needs its keys in sorted order, so a new entry must go in its sorted place.
    // Under "<2>", the dot of "../x" comes before the slash of an absolute path, and both come
    // before "noname".
    const std::vector<std::pair<QByteArray, QByteArray>> files = {
        {"<1>a.txt", "a.txt"},       {"<2>../x", "../x"}, {"<2>" + absolute, absolute},
        {"<2>noname", ""},           {"<3>deep.txt", "deep.txt"}, {"top.txt", "top.txt"}};
    QByteArray names;
    for (const auto &[key, stored] : files) {
        // The size counts the added "!": a.txt has 6 bytes, and the nameless file has 1.
        const int stream = pdf.addStream(stored + "!", "<< /Type /EmbeddedFile /Params << /Size "
                                                           + QByteArray::number(stored.size() + 1) + " >> >>");
        // An empty stored name leaves out both /F and /UF, so a reader has to find a name by
        // itself.
        const QByteArray specName = stored.isEmpty() ? QByteArray() : " /F " + RawPdfBuilder::literal(QString::fromUtf8(stored))
                                                                          + " /UF " + RawPdfBuilder::literal(QString::fromUtf8(stored));
        const int spec = pdf.add("<< /Type /Filespec" + specName + " /EF << /F " + ref(stream) + " >> >>");
        names += RawPdfBuilder::literal(QString::fromUtf8(key)) + " " + ref(spec) + " ";
    }
    const int tree = pdf.add("<< /Names [ " + names + "] >>");
    pdf.appendEntries(catalog, "/Collection << /Type /Collection /Folders " + ref(root) + " /View /D >> /Names << /EmbeddedFiles "
                                   + ref(tree) + " >>");
    return pdf.data();
}

QByteArray keyNamedPortfolio()
{
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder pdf = RawPdfBuilder::withPages(1, &pages, &catalog);
    const int root = pdf.reserve(), archive = pdf.reserve();
    pdf.set(root, "<< /Type /Folder /ID 0 /Name (Root) /Child " + ref(archive) + " >>");
    pdf.set(archive, "<< /Type /Folder /ID 3 /Name (Archive) /Parent " + ref(root) + " >>");
    QByteArray names;
    // The prefix "<0>" puts a file in the root explicitly, where handMadePortfolio uses a key with
    // no prefix.
    for (const QByteArray &key : {QByteArray("<0>top.txt"), QByteArray("<3>deep.txt")}) {
        const int stream = pdf.addStream(key, "<< /Type /EmbeddedFile >>");
        const QByteArray name = RawPdfBuilder::literal(QString::fromUtf8(key));
        const int spec = pdf.add("<< /Type /Filespec /F " + name + " /UF " + name + " /EF << /F " + ref(stream) + " >> >>");
        names += name + " " + ref(spec) + " ";
    }
    const int tree = pdf.add("<< /Names [ " + names + "] >>");
    pdf.appendEntries(catalog, "/Collection << /Type /Collection /Folders " + ref(root) + " /View /D >> /Names << /EmbeddedFiles "
                                   + ref(tree) + " >>");
    return pdf.data();
}

QString objectsWithMutool(const QByteArray &pdf)
{
    bool available = false;
    const QByteArray out = ledrintest::PdfFixtureBuilder::toolOutput(QStringLiteral("mutool"),
                                                                     {QStringLiteral("show"), QStringLiteral("{}"),
                                                                      QStringLiteral("grep")},
                                                                     pdf, &available);
    // EXPECT is used because ASSERT can't return from a function that has a result; the caller
    // goes on with whatever output there is.
    EXPECT_TRUE(available) << "mutool is missing";
    return QString::fromLatin1(out);
}

QString pathWithMutool(const QByteArray &pdf, const QString &path)
{
    bool available = false;
    const QByteArray out = ledrintest::PdfFixtureBuilder::toolOutput(
        QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"), path}, pdf, &available);
    EXPECT_TRUE(available) << "mutool is missing";
    return QString::fromLatin1(out);
}

QStringList popupTitles(const RZCollectionWindowController &window)
{
    QStringList out;
    // Items are taken from top to bottom, so the last title is the root's.
    for (int i = 0; i < window.foldersPopup()->count(); ++i)
        out << window.foldersPopup()->itemText(i);
    return out;
}

} // namespace portfoliotest
