// A file the engine opens while its copy is made beside the opening: the
// document holds the file as it was when the reading began, or there is no
// document when the file changed meanwhile.

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFError.h"
#include "kwpdf/KWPDFFileReading.h"
#include "kwpdf/KWPDFPage.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

namespace {

QByteArray spacedRef(int n)
{
    return QByteArray::number(n) + " 0 R ";
}

// One page saying "real page", its content's /Length the object holding
// `length` (its true length when empty); `filler` bytes in an object no page
// uses make a file long enough to open before its copy is in.
QByteArray pdfWith(qsizetype filler, const QByteArray &length = {})
{
    RawPdfBuilder b;
    const int catalog = b.reserve(), pages = b.reserve(), page = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const QByteArray text = "BT /F1 12 Tf 20 100 Td (real page) Tj ET";
    const int counted = b.add(length.isEmpty() ? QByteArray::number(text.size()) : length);
    const int content = b.add("<< /Length " + spacedRef(counted) + ">>\nstream\n" + text + "\nendstream");
    if (filler > 0)
        b.add("(" + QByteArray(filler, 'x') + ")");
    b.set(page, "<< /Type /Page /Parent " + spacedRef(pages) + "/MediaBox [0 0 200 200] /Contents " + spacedRef(content)
                    + "/Resources << /Font << /F1 " + spacedRef(font) + ">> >> >>");
    b.set(pages, "<< /Type /Pages /Kids [" + spacedRef(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + spacedRef(pages) + ">>");
    b.setRoot(catalog);
    return b.data();
}

// Past the length below which the engine passes over every byte to open.
constexpr qsizetype longFiller = qsizetype(34) << 20;

const QByteArray &longPdf()
{
    static const QByteArray data = pdfWith(longFiller);
    return data;
}

// Begins reading the file at `path`.
std::shared_ptr<KWPDFFileReading> beginReading(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return KWPDFFileReading::begin(file.handle());
}

// Copies the file as the launch does, on this thread.
void copyNow(KWPDFFileReading &reading)
{
    QFile file;
    const int handle = reading.duplicateHandle();
    ASSERT_TRUE(file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    reading.copied(file.readAll());
}

bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Writes "(fake page)" over "(real page)" in the file at `path`, its size
// and modification time as they were: only its change time tells.
bool rewriteInPlace(const QString &path, const QByteArray &data)
{
    const int handle = open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    struct stat before = {};
    const qsizetype at = data.indexOf("(real page)");
    bool done = handle >= 0 && fstat(handle, &before) == 0 && at > 0
                && pwrite(handle, "(fake page)", 11, off_t(at)) == 11;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    done = done && futimens(handle, times) == 0;
    if (handle >= 0)
        close(handle);
    return done;
}

} // namespace

// Cut short, rewritten in place (its modification time set back, so that
// only its change time tells) or grown after the reading began, before or
// while the engine read it: what it read may mix two files. No document,
// never a crash; the file is then read again.
TEST(KWPDFFileReading, AFileChangedAfterItsReadingBeganOpensNoDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    enum class Change { CutShort, RewrittenInPlace, Grown };
    for (const bool longFile : {false, true}) {
        for (const Change change : {Change::CutShort, Change::RewrittenInPlace, Change::Grown}) {
            SCOPED_TRACE(testing::Message() << (longFile ? "long file, " : "short file, ") << int(change));
            const QByteArray data = longFile ? longPdf() : pdfWith(0);
            const QString path = dir.filePath(QStringLiteral("changed.pdf"));
            ASSERT_TRUE(write(path, data));
            const auto reading = beginReading(path);
            ASSERT_TRUE(reading);
            EXPECT_EQ(reading->opensBeforeCopied(), longFile);
            {
                const int handle = open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
                ASSERT_GE(handle, 0);
                struct stat before = {};
                ASSERT_EQ(fstat(handle, &before), 0);
                if (change == Change::CutShort) {
                    ASSERT_EQ(ftruncate(handle, off_t(data.size() / 2)), 0);
                } else if (change == Change::Grown) {
                    ASSERT_EQ(pwrite(handle, "\n%%\n", 4, off_t(data.size())), 4);
                } else {
                    // Another page text of the same length.
                    const qsizetype at = data.indexOf("(real page)");
                    ASSERT_EQ(pwrite(handle, "(fake page)", 11, off_t(at)), 11);
                    const struct timespec times[2] = {before.st_atim, before.st_mtim};
                    ASSERT_EQ(futimens(handle, times), 0);
                }
                close(handle);
            }
            copyNow(*reading);
            KWPDFError error;
            EXPECT_FALSE(KWPDFDocument::initWithFileReading(reading, &error));
            EXPECT_FALSE(error.message().isEmpty());
            EXPECT_FALSE(reading->settledCopy());
        }
    }
}

// Once open, a long file's document reads its copy, not the file: the file
// cut to nothing on disk changes neither its pages nor what it saves, held
// as read or written out anew after a change.
TEST(KWPDFFileReading, ALongFileReadsItsCopyOnceOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(write(path, longPdf()));
    const auto reading = beginReading(path);
    ASSERT_TRUE(reading);
    ASSERT_TRUE(reading->opensBeforeCopied());
    copyNow(*reading);
    KWPDFError error;
    const auto doc = KWPDFDocument::initWithFileReading(reading, &error);
    ASSERT_TRUE(doc) << error.message().toStdString();
    ASSERT_TRUE(write(path, QByteArray()));
    ASSERT_EQ(doc->pageCount(), 1);
    EXPECT_EQ(doc->pageAtIndex(0)->pageString(), QStringLiteral("real page"));
    EXPECT_TRUE(doc->dataRepresentation() == longPdf());
    doc->setDocumentAttributeForKey(KWPDFDocumentTitleAttribute, QStringLiteral("changed"));
    const QByteArray saved = doc->dataRepresentation(&error);
    ASSERT_FALSE(saved.isEmpty()) << error.message().toStdString();
    const auto again = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pageAtIndex(0)->pageString(), QStringLiteral("real page"));
    EXPECT_GT(saved.size(), longFiller);
}

// Stream lengths no reader can use are repaired once the copy is in, and
// the file counts as repaired, as one opened from its bytes does.
TEST(KWPDFFileReading, BadLengthsOfALongFileAreRepairedSoItSaves)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bad.pdf"));
    ASSERT_TRUE(write(path, pdfWith(longFiller, "-4")));
    const auto reading = beginReading(path);
    ASSERT_TRUE(reading);
    copyNow(*reading);
    KWPDFError error;
    const auto doc = KWPDFDocument::initWithFileReading(reading, &error);
    ASSERT_TRUE(doc) << error.message().toStdString();
    ASSERT_EQ(doc->pageCount(), 1);
    EXPECT_TRUE(doc->wasOpenedOnSecondTry());
    const QByteArray saved = doc->dataRepresentationForUpdatedDocument(&error);
    ASSERT_FALSE(saved.isEmpty()) << error.message().toStdString();
    const auto again = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pageAtIndex(0)->pageString(), QStringLiteral("real page"));
}

// Opened from its reads, a long file's document is there before its copy:
// the copier below runs only when something first waits for the copy. Then
// the document holds the file as read (kept: its save is the file's), or it
// read a file changed meanwhile, or one with lengths to repair: both to be
// read again, and nothing is written from them.
TEST(KWPDFFileReading, ADocumentOpenedBeforeItsCopySettlesAndWritesOnlyWhenKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    enum class Case { Unchanged, RewrittenDuringCopy, BadLengths };
    for (const Case which : {Case::Unchanged, Case::RewrittenDuringCopy, Case::BadLengths}) {
        SCOPED_TRACE(int(which));
        const QByteArray data = which == Case::BadLengths ? pdfWith(longFiller, "-4") : longPdf();
        const QString path = dir.filePath(QStringLiteral("held.pdf"));
        ASSERT_TRUE(write(path, data));
        const auto reading = beginReading(path);
        ASSERT_TRUE(reading);
        bool copying = false;
        reading->setCopier([&](int handle) {
            copying = true;
            if (which == Case::RewrittenDuringCopy) {
                EXPECT_TRUE(rewriteInPlace(path, data));
            }
            QFile file;
            EXPECT_TRUE(file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
            return file.readAll();
        });
        KWPDFError error;
        const auto doc = KWPDFDocument::initWithFileReadingBeforeCopied(reading, &error);
        ASSERT_TRUE(doc) << error.message().toStdString();
        ASSERT_EQ(doc->pageCount(), 1);
        EXPECT_EQ(doc->pageAtIndex(0)->pageString(), QStringLiteral("real page"));
        EXPECT_FALSE(copying);
        EXPECT_FALSE(doc->readingSettled());

        // Saving settles first.
        const QByteArray unchanged = doc->dataRepresentationForUpdatedDocument(&error);
        EXPECT_TRUE(copying);
        ASSERT_TRUE(doc->readingSettled());
        const KWPDFDocument::Settled settled = doc->settleReading();
        if (which == Case::Unchanged) {
            EXPECT_EQ(settled, KWPDFDocument::Settled::Kept);
            EXPECT_TRUE(unchanged == data);
            doc->setDocumentAttributeForKey(KWPDFDocumentTitleAttribute, QStringLiteral("changed"));
            const QByteArray saved = doc->dataRepresentationForUpdatedDocument(&error);
            ASSERT_FALSE(saved.isEmpty()) << error.message().toStdString();
            QString report;
            EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, nullptr, &report)) << report.toStdString();
            const auto again = KWPDFDocument::initWithData(saved);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->pageAtIndex(0)->pageString(), QStringLiteral("real page"));
            continue;
        }
        EXPECT_EQ(settled, which == Case::BadLengths ? KWPDFDocument::Settled::ReadAgain
                                                      : KWPDFDocument::Settled::Changed);
        EXPECT_TRUE(unchanged.isEmpty());
        EXPECT_FALSE(error.message().isEmpty());
        doc->setDocumentAttributeForKey(KWPDFDocumentTitleAttribute, QStringLiteral("changed"));
        EXPECT_TRUE(doc->dataRepresentationForUpdatedDocument().isEmpty());
        EXPECT_TRUE(doc->dataRepresentation().isEmpty());
        const QString target = dir.filePath(QStringLiteral("written.pdf"));
        EXPECT_FALSE(doc->writeToURL(target));
        EXPECT_FALSE(QFile::exists(target));
    }
}
