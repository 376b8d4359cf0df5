/*
 * Checks the path helpers against real files, folders and links in fresh temporary folders. The
 * helpers fall into three groups: following a link by one level, creating a randomly named file
 * from a template, and finding a free name by adding a number. The numbering exists in a path form
 * and a URL form, which treat folders with a dot in their name differently, so the same set of
 * taken names is run through both. Failure is reported by a null string or an empty URL.
 */
#include "foundation/RZStringPaths.h"
#include "foundation/RZURL.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

using namespace rzstring;

namespace {

// Creates or empties the file; it is closed, and so written out, when f goes out of scope. A
// failed ASSERT leaves this helper but not the test that called it.
void touch(const QString &path, const QByteArray &content = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(content);
}

// A file that cannot be opened gives a null string, which differs from any expected content.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(RZStringPaths, ResolvesOneLevelOfSymbolicLinks)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("links"));
    QDir(dir).mkdir(QStringLiteral("sub"));
    touch(dir + QStringLiteral("/target.pdf"));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/target.pdf"), dir + QStringLiteral("/absolute")));
    // QFile::link is given a full path, while symlink stores its text as it stands;
    // "../target.pdf" therefore has to be read from the folder sub, not from the working
    // directory.
    ASSERT_EQ(::symlink("../target.pdf", qPrintable(dir + QStringLiteral("/sub/relative"))), 0);
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/absolute"), dir + QStringLiteral("/second")));
    ASSERT_EQ(::symlink("nowhere", qPrintable(dir + QStringLiteral("/dangling"))), 0);

    const struct {
        const char *path, *expected;
    } cases[] = {
        {"/absolute", "/target.pdf"},
        {"/sub/relative", "/target.pdf"},   // relative to the link's folder
        {"/second", "/absolute"},           // one level only
        {"/target.pdf", "/target.pdf"},     // no link: itself
        {"/missing.pdf", "/missing.pdf"},
        {"/dangling", "/nowhere"},
    };
    for (const auto &c : cases) {
        const QString got = stringByResolvingAliasesOrSymlinksInPath(dir + QString::fromUtf8(c.path));
        // The result may still hold "sub/../target.pdf". cleanPath shortens that as text, without
        // following links, so it cannot hide a wrong number of levels.
        EXPECT_EQ(QDir::cleanPath(got), dir + QString::fromUtf8(c.expected)) << c.path;
    }
    EXPECT_EQ(stringByResolvingAliasesOrSymlinksInPath(QString()), QString());
}

TEST(RZStringPaths, RandomFileNameCreatesTheFileAtOnce)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("random"));
    QSet<QString> names;
    // The templates differ in the number of X's, four or six, and in having a dot before them.
    for (const char *tmpl : {"/temppdf.XXXX", "/dragXXXXXX", "/wordXXXXXX", "/librarypdf.XXXX"}) {
        const QString templ = dir + QString::fromUtf8(tmpl);
        const QString path = randomFileNameInPath(templ);
        ASSERT_FALSE(path.isNull()) << tmpl;
        // The X's of the file name (the random folder's own name may hold some).
        const qsizetype xs = templ.size() - templ.indexOf(QStringLiteral("XX"), dir.size());
        // For "/temppdf.XXXX" xs is 4: everything before the last four characters must come back
        // unchanged, and those four must be letters or digits.
        EXPECT_EQ(path.left(path.size() - xs), templ.left(templ.size() - xs));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]+$")).match(path.right(xs)).hasMatch()) << qPrintable(path);
        struct stat st;
        // lstat looks at the entry itself, so a symbolic link would fail the regular file check
        // below instead of passing for its target.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << "not created: " << qPrintable(path);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The file may be read and written by its owner and by nobody else.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 4);
    // The first call leaves its file behind, so the second cannot be given the same name.
    EXPECT_NE(randomFileNameInPath(dir + QStringLiteral("/aXXXXXX")), randomFileNameInPath(dir + QStringLiteral("/aXXXXXX")));

    EXPECT_TRUE(randomFileNameInPath(dir + QStringLiteral("/plain.pdf")).isNull());       // nothing to vary
    EXPECT_TRUE(randomFileNameInPath(dir + QStringLiteral("/no/such/XXXXXX")).isNull()); // no folder
}

TEST(RZStringPaths, RandomFileNameNeverFollowsAPlantedLink)
{
    // Every name the one-letter template can make is a link to a file another
    // user would like overwritten: no name is free, and the file stays intact.
    const QString dir = ledrintest::makeTempDir(QStringLiteral("planted"));
    const QString victim = dir + QStringLiteral("/victim");
    touch(victim, "keep");
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // One X stands for one of 62 characters, so the 62 links from "ta" to "t9" use up all names.
    for (QChar c : alphabet)
        ASSERT_TRUE(QFile::link(victim, dir + QStringLiteral("/t") + c));
    EXPECT_TRUE(randomFileNameInPath(dir + QStringLiteral("/tX")).isNull());
    EXPECT_EQ(readAll(victim), QStringLiteral("keep"));
    EXPECT_EQ(QFileInfo(victim).size(), 4);
}

TEST(RZStringPaths, UUIDStringIsStandardAndNew)
{
    const QString a = UUIDString();
    // Groups of 8, 4, 4, 4 and 12 hexadecimal digits; lower case letters would fail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(a).hasMatch()) << qPrintable(a);
    EXPECT_NE(a, UUIDString());
}

// Gives each test its own folder with a fixed set of taken names: files with and without
// extension, two folders and a link that leads nowhere. The tests name entries relative to it
// through path() and url().
class UniqueNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = ledrintest::makeTempDir(QStringLiteral("unique"));
        for (const char *f : {"Invoice.pdf", "Invoice 1.pdf", "Notes", "archive.tar.gz"})
            touch(path(f));
        for (const char *d : {"Scans", "Reports.2019"})
            QDir(dir).mkdir(QString::fromUtf8(d));
        // An existence check that follows links would call this name free, so the code under test
        // has to look at the link itself.
        ASSERT_EQ(::symlink("nowhere", qPrintable(path("Taken.pdf"))), 0);
    }
    QString path(const char *name) const { return dir + QLatin1Char('/') + QString::fromUtf8(name); }
    QUrl url(const char *name) const { return QUrl::fromLocalFile(path(name)); }
    QString dir;
};

TEST_F(UniqueNames, PathsSkipTakenNamesAndStartAtOne)
{
    // unique is the name itself when it is free, otherwise the first free number; after skips the
    // name itself in either case. For "Invoice.pdf" the name and number 1 are taken, so both give
    // 2.
    const struct {
        const char *path, *unique, *after;
    } cases[] = {
        {"Free.pdf", "Free.pdf", "Free 1.pdf"},
        {"Invoice.pdf", "Invoice 2.pdf", "Invoice 2.pdf"},
        {"Notes", "Notes 1", "Notes 1"},                           // no extension: no dot
        {"archive.tar.gz", "archive.tar 1.gz", "archive.tar 1.gz"},
        {"Taken.pdf", "Taken 1.pdf", "Taken 1.pdf"},               // a dangling link takes its name
        {"Reports.2019", "Reports 1.2019", "Reports 1.2019"},      // the path form always keeps the extension
    };
    for (const auto &c : cases) {
        EXPECT_EQ(uniquePath(path(c.path)), path(c.unique)) << c.path;
        EXPECT_EQ(uniquePathAfterCurrentPath(path(c.path)), path(c.after)) << c.path;
    }
    // The root has no file name that a number could be added to.
    EXPECT_TRUE(uniquePathAfterCurrentPath(QStringLiteral("/")).isNull());
}

TEST_F(UniqueNames, URLsNumberFoldersWithoutExtension)
{
    EXPECT_EQ(rzurl::kwpdf_uniqueURL(url("Free.pdf")), url("Free.pdf"));
    EXPECT_EQ(rzurl::kwpdf_uniqueURL(url("Invoice.pdf")), url("Invoice 2.pdf"));
    EXPECT_EQ(rzurl::kwpdf_uniqueURL(url("Scans")), url("Scans 1"));
    // The folder on disk decides here: "2019" is part of its name, not an extension, so the number
    // goes to the end. The plain AfterCurrentURL form further down splits at the dot as the path
    // form does.
    EXPECT_EQ(rzurl::kwpdf_uniqueURL(url("Reports.2019")), url("Reports.2019 1"));
    EXPECT_EQ(rzurl::kwpdf_uniqueFolderURLAfterCurrentURL(url("Reports.2019")), url("Reports.2019 1"));
    EXPECT_EQ(rzurl::kwpdf_uniqueURLAfterCurrentURL(url("Reports.2019")), url("Reports 1.2019"));
    EXPECT_EQ(rzurl::uniqueURLAfterCurrentURL(url("Free.pdf"), false), url("Free 1.pdf"));
    // A URL that is not a local file has no folder to look in, so the result is empty rather than
    // the URL unchanged.
    EXPECT_TRUE(rzurl::kwpdf_uniqueURL(QUrl(QStringLiteral("https://example.org/a.pdf"))).isEmpty());
    EXPECT_TRUE(rzurl::uniqueURLAfterCurrentURL(QUrl(), false).isEmpty());
}

TEST_F(UniqueNames, NoResultWhenAllNamesAreTaken)
{
    touch(path("Full.pdf"));
    // The numbers end at 999. With those and the bare name taken the search gives up; freeing 999
    // shows that the last number is still tried.
    for (int n = 1; n <= 999; ++n)
        touch(dir + QStringLiteral("/Full %1.pdf").arg(n));
    EXPECT_TRUE(uniquePath(path("Full.pdf")).isNull());
    EXPECT_TRUE(rzurl::kwpdf_uniqueURL(url("Full.pdf")).isEmpty());
    QFile::remove(dir + QStringLiteral("/Full 999.pdf"));
    EXPECT_EQ(uniquePath(path("Full.pdf")), dir + QStringLiteral("/Full 999.pdf"));
}
