/*
 * Exercises embedded files, portfolio folders and sounds, largely by round trip: a document is
 * built through the API or from raw PDF objects, saved to bytes and parsed into a second document,
 * whose answers are compared with what went in. Small helpers supply the input, two going through
 * the disk and one building a sound file in memory. Other checks write files or folders out and
 * look at where they landed. Each test builds its own documents, but within a test the order of
 * steps matters, since later checks use the files, folders and ids left by earlier ones.
 */
#include "kwpdf/KWPDFAnnotationFileAttachment.h"
#include "kwpdf/KWPDFAnnotationSound.h"
#include "kwpdf/KWPDFCollection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFFolder.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFSound.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

using ledrintest::ref;

namespace {
// The QFile is closed as the function returns, so the bytes are on disk before the caller opens
// the returned path.
QString writeFile(const QString &name, const QByteArray &data)
{
    const QString path = ledrintest::makeTempDir(QStringLiteral("files")) + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike; callers compare against non-empty content to tell them apart.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An AIFF (or AIFF-C with `compression`) of 16-bit samples at 22050 Hz.
QByteArray aiff(const QByteArray &bigEndianSamples, int channels, const char *compression = nullptr)
{
    // A frame is one 16-bit sample for each channel: 128 bytes make 32 frames in stereo and 64 in
    // mono.
    const quint32 frames = quint32(bigEndianSamples.size() / (2 * channels));
    // COMM has fixed offsets: channels at 0, frame count at 2, bits per sample at 6, and the
    // ten-byte rate at 8, which fills the 18 bytes.
    QByteArray comm(18, '\0');
    qToBigEndian<quint16>(quint16(channels), comm.data());
    qToBigEndian<quint32>(frames, comm.data() + 2);
    qToBigEndian<quint16>(16, comm.data() + 6);
    // 22050 as an 80-bit extended number.
    const uchar rate[10] = {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    std::memcpy(comm.data() + 8, rate, 10);
    QByteArray samples = bigEndianSamples;
    if (compression) {
        // AIFF-C extends COMM with the four-character compression type and a name; the two zero
        // bytes are an empty counted name and its padding to an even length.
        comm += QByteArray(compression, 4) + QByteArray("\x00\x00", 2);
        // "sowt" means little-endian samples, so each byte pair is swapped in the copy. A reader
        // that handles it must swap back and return the samples the caller passed in.
        if (std::memcmp(compression, "sowt", 4) == 0)
            for (int i = 0; i + 1 < samples.size(); i += 2)
                std::swap(samples[i], samples[i + 1]);
    }
    // The size field counts the body alone; an odd body is followed by a padding byte that the
    // field leaves out, which keeps the next chunk on an even offset.
    auto chunk = [](const char *id, const QByteArray &body) {
        QByteArray out(id, 4);
        QByteArray size(4, '\0');
        qToBigEndian<quint32>(quint32(body.size()), size.data());
        return out + size + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    };
    const QByteArray body = QByteArray(compression ? "AIFC" : "AIFF") + chunk("COMM", comm)
                            + chunk("SSND", QByteArray(8, '\0') + samples);
    // The FORM size covers the form type and the chunks, not its own eight-byte header. With 128
    // sample bytes and no compression that is 4 + 26 + 144 = 174.
    QByteArray size(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), size.data());
    return "FORM" + size + body;
}
} // namespace

TEST(KWPDFFile, EmbeddedFilesAreAddedReadAndRemoved)
{
    // The starting document has a page but no attachments, so the counts below come from this
    // test's own additions.
    auto doc = KWPDFDocument::initWithData(PdfFixtureBuilder().addTextPage(QStringLiteral("x")).data());
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->attachedFiles().empty());
    EXPECT_FALSE(KWPDFFile::fileWithURL(QStringLiteral("/nonexistent/file.txt")));
    // A directory exists but has no contents to embed, so it is refused just as a missing path is.
    EXPECT_FALSE(KWPDFFile::fileWithURL(ledrintest::makeTempDir()));
    auto notes = KWPDFFile::fileWithURL(writeFile(QStringLiteral("notes.txt"), "some notes\n"));
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->name(), QStringLiteral("notes.txt"));
    EXPECT_EQ(notes->mimeType(), QStringLiteral("text/plain"));
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    auto binary = KWPDFFile::fileWithData(QStringLiteral("notes.txt"), QByteArray("\x00\x01\x02", 3));
    ASSERT_TRUE(doc->addFileToEmbeddedFiles(notes));
    ASSERT_TRUE(doc->addFileToEmbeddedFiles(binary));   // the same name: both stay
    EXPECT_EQ(doc->attachedFiles().size(), 2u);

    // An attachment annotation's file is listed too, after the document's.
    auto page = doc->pageAtIndex(0);
    auto attachment = KWPDFAnnotationFileAttachment::annotationWithFile(
        KWPDFFile::fileWithData(QStringLiteral("pinned.bin"), "pin"), QRectF(0, 0, 24, 24), Qt::red, page);
    ASSERT_TRUE(page->addImprint(attachment));
    auto files = doc->attachedFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[2]->name(), QStringLiteral("pinned.bin"));
    // The listed file leads back to its annotation; a file held by the document itself has none,
    // as checked after the reread.
    EXPECT_EQ(files[2]->annotation(), attachment);
    EXPECT_EQ(attachment->contents(), QStringLiteral("pinned.bin"));

    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    QString report;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, nullptr, &report)) << report.toStdString();
    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    // The order must survive the save: the two files named notes.txt as they were added, then the
    // annotation's file. The indexes below rely on it.
    files = reread->attachedFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0]->name(), QStringLiteral("notes.txt"));
    EXPECT_EQ(files[0]->fileData(), QByteArray("some notes\n"));
    EXPECT_EQ(files[0]->size(), 11);
    EXPECT_EQ(files[0]->mimeType(), QStringLiteral("text/plain"));
    EXPECT_EQ(files[1]->fileData(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(files[2]->fileData(), QByteArray("pin"));
    EXPECT_FALSE(files[0]->annotation());

    // A readable copy for previews, and extraction where the caller says.
    const QString preview = files[0]->previewItemURL();
    EXPECT_EQ(readFile(preview), QByteArray("some notes\n"));
    EXPECT_TRUE(preview.endsWith(QStringLiteral("/notes.txt")));
    const QString target = ledrintest::makeTempDir() + QStringLiteral("/out.txt");
    ASSERT_TRUE(files[0]->writeEmbeddedFileToURL(target, false));
    EXPECT_EQ(readFile(target), QByteArray("some notes\n"));
    KWPDFError error;
    // The parent directory does not exist, so the write must return false and also fill in the
    // error.
    EXPECT_FALSE(files[0]->writeEmbeddedFileToURL(QStringLiteral("/nonexistent/dir/x"), false, &error));
    EXPECT_TRUE(error.isError());

    ASSERT_TRUE(reread->removeFileFromEmbeddedFiles(files[0]));
    // The file is already gone, so removing the same object again reports false.
    EXPECT_FALSE(reread->removeFileFromEmbeddedFiles(files[0]));
    auto after = KWPDFDocument::initWithData(reread->dataRepresentationForUpdatedDocument());
    ASSERT_EQ(after->attachedFiles().size(), 2u);
    // Removal goes by the file, not its name: the other notes.txt, with the binary bytes, moves up
    // to first place.
    EXPECT_EQ(after->attachedFiles()[0]->fileData(), QByteArray("\x00\x01\x02", 3));

    // Copies are independent.
    auto copy = files[1]->copy();
    EXPECT_EQ(copy->fileData(), files[1]->fileData());
    // The copy has the same bytes but is not an object of the document, hence number 0.
    EXPECT_EQ(copy->fileSpecNumber(reread), 0);
}

TEST(KWPDFFile, StoredNamesNeverChooseAPath)
{
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(1, &pages, &catalog);
    QByteArray names;
    // The backslashes are escaped once for C++ and once for PDF, so the fourth name reads
    // a\b\c.txt. The hex string is "A", a line feed, a carriage return and "B".
    const QByteArray hostile[] = {"(../../.bashrc)", "(/etc/passwd)", "(..)", "(a\\\\b\\\\c.txt)", "<410A0D42>", "()"};
    for (const QByteArray &name : hostile) {
        const int data = b.addStream("x", "<< /Type /EmbeddedFile >>");
        const int spec = b.add("<< /Type /Filespec /F " + name + " /EF << /F " + ref(data) + " >> >>");
        // Each name serves both as the key in the name tree and as /F in its file specification,
        // so neither source offers a harmless alternative.
        names += name + " " + ref(spec) + " ";
    }
    b.appendEntries(catalog, "/Names << /EmbeddedFiles << /Names [" + names + "] >> >>");
    auto doc = KWPDFDocument::initWithData(b.data());
    ASSERT_TRUE(doc);
    const auto files = doc->attachedFiles();
    ASSERT_EQ(files.size(), 6u);
    // Listed in the order of the tree: the last path component is kept, with backslash counted as
    // a separator, control characters are dropped, and a name with nothing usable left becomes
    // "file".
    const QStringList expected{QStringLiteral(".bashrc"), QStringLiteral("passwd"), QStringLiteral("file"),
                               QStringLiteral("c.txt"),   QStringLiteral("AB"),     QStringLiteral("file")};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i]->name(), expected[int(i)]);
        EXPECT_FALSE(files[i]->name().contains(QLatin1Char('/')));
    }
    // Written into a folder, every file stays inside it.
    auto folder = KWPDFFolder::folderWithName(QStringLiteral("out"), 1);
    for (const auto &f : files)
        folder->addChild(f->copy());
    const QString dir = ledrintest::makeTempDir(QStringLiteral("extract")) + QStringLiteral("/out");
    ASSERT_TRUE(folder->writeEmbeddedFileToURL(dir, false));
    // Six files give five distinct names. Hidden entries must be asked for, or .bashrc would be
    // missing from the count.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 5);   // "file" twice
    EXPECT_FALSE(QFile::exists(QDir(dir).filePath(QStringLiteral("../.bashrc"))));
}

TEST(KWPDFFile, NamesOfTheNodesInAWrittenFolderNeverChooseAPath)
{
    // A folder's name is taken as given (a rename, another program's
    // portfolio): written out, each node still lands directly in its folder.
    const QString base = ledrintest::makeTempDir(QStringLiteral("extract"));
    // The target lies two levels below base, so a node that climbed out with "../" would still
    // land under base, where the walk at the end finds it. Nothing here creates "deep"; the write
    // has to.
    const QString out = base + QStringLiteral("/deep/out");
    struct Case {
        QString name, landsAs;
    };
    const Case cases[] = {{QStringLiteral("../up"), QStringLiteral("up")},
                          {QStringLiteral("a/b"), QStringLiteral("b")},
                          {QStringLiteral("..\\win"), QStringLiteral("win")},
                          {base + QStringLiteral("/abs/olute"), QStringLiteral("olute")},
                          {QString(), QStringLiteral("file")},
                          {QStringLiteral("."), QStringLiteral("file")},
                          {QStringLiteral(".."), QStringLiteral("file")}};
    auto root = KWPDFFolder::folderWithName(QStringLiteral("out"), 1);
    QStringList expected;
    int id = 1;
    // Each folder gets its own id and a file named after it, n2.txt to n8.txt. The last three
    // folders all land as "file", and the distinct file names let them share that directory
    // without overwriting one another.
    for (const Case &c : cases) {
        auto folder = KWPDFFolder::folderWithName(c.name, ++id);
        const QString file = QStringLiteral("n%1.txt").arg(id);
        ASSERT_TRUE(folder->addChild(KWPDFFile::fileWithData(file, file.toUtf8())));
        ASSERT_TRUE(root->addSubfolder(folder));
        expected << QStringLiteral("deep/out/") + c.landsAs + QLatin1Char('/') + file;
    }
    ASSERT_TRUE(root->writeEmbeddedFileToURL(out, false));

    QStringList written;
    // Walks everything under base rather than the expected places, so a stray file shows up as an
    // extra entry in the comparison.
    QDirIterator it(base, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(base).relativeFilePath(it.next());
    // Directory iteration has no set order, so both lists are sorted before they are compared.
    written.sort();
    expected.sort();
    EXPECT_EQ(written, expected) << written.join(' ').toStdString();
}

TEST(KWPDFFile, SoundsFromAiffAndBack)
{
    QByteArray samples;
    // The values run from -9000 to 9900 in steps of 300, so both signs occur and a mistake in byte
    // order or sign would show.
    for (int i = 0; i < 64; ++i) {
        char s[2];
        qToBigEndian<qint16>(qint16(i * 300 - 9000), s);
        samples.append(s, 2);
    }
    auto sound = KWPDFSound::soundFromAIFFData(aiff(samples, 2));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->sampleRate(), 22050);
    EXPECT_EQ(sound->channels(), 2);
    EXPECT_EQ(sound->bitsPerSample(), 16);
    EXPECT_EQ(sound->samples(), samples);
    auto little = KWPDFSound::soundFromAIFFData(aiff(samples, 1, "sowt"));
    ASSERT_TRUE(little);
    EXPECT_EQ(little->samples(), samples);
    // A compression type the reader does not support gives no sound, even though the container is
    // well formed.
    EXPECT_FALSE(KWPDFSound::soundFromAIFFData(aiff(samples, 1, "ima4")));
    // The FORM header, form type and COMM chunk take 38 bytes, so the cut at 40 falls inside the
    // header of the sample chunk.
    EXPECT_FALSE(KWPDFSound::soundFromAIFFData(aiff(samples, 1).left(40)));
    EXPECT_FALSE(KWPDFSound::soundFromAIFFData("RIFF....WAVE"));
    EXPECT_FALSE(KWPDFSound::soundFromURL(QStringLiteral("/nonexistent.aiff")));

    // The sound goes back out as AIFF the player reads.
    auto again = KWPDFSound::soundFromURL(sound->AIFFURL());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->samples(), samples);
    EXPECT_EQ(again->sampleRate(), 22050);

    auto doc = KWPDFDocument::blankDocument();
    auto annotation = KWPDFAnnotationSound::annotationWithRect(QRectF(10, 10, 24, 24), Qt::blue, doc->pageAtIndex(0));
    ASSERT_TRUE(annotation);
    ASSERT_TRUE(annotation->setSound(sound));
    ASSERT_TRUE(doc->pageAtIndex(0)->addImprint(annotation));
    // The samples now pass through a saved PDF; the cast below also checks that the annotation
    // comes back as a sound annotation and not as a generic one.
    auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    auto stored = std::dynamic_pointer_cast<KWPDFAnnotationSound>(reread->pageAtIndex(0)->annotationImprints().at(0));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->sound());
    EXPECT_EQ(stored->sound()->samples(), samples);
    EXPECT_EQ(stored->sound()->channels(), 2);
}

TEST(KWPDFFile, SoundStreamsThatInflatePastTheMaximumAreNotLoaded)
{
    // Zeros compress to almost nothing: a small file can hold a stream
    // that decodes to more than memory should take.
    const auto deflated = [](qint64 size) { return qCompress(QByteArray(size, '\0'), 9).mid(4); };
    const QByteArray small = deflated(1000);
    // Just two bytes over the maximum, so the test fails if the limit is loosened even slightly.
    const qint64 past = KWPDFAnnotationSound::maximumSoundBytes + 2;
    std::vector<int> pages;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(1, &pages);
    const QByteArray dict = "<< /Type /Sound /R 44100 /C 2 /B 16 /E /Signed /Filter /FlateDecode >>";
    const int fits = b.addStream(small, dict);
    const int huge = b.addStream(deflated(past), dict);
    const auto sound = [&](int stream) {
        return b.add("<< /Type /Annot /Subtype /Sound /Rect [10 10 34 34] /Sound " + QByteArray::number(stream)
                     + " 0 R >>");
    };
    const int a = sound(fits), bb = sound(huge);
    b.appendEntries(pages[0], "/Annots [" + QByteArray::number(a) + " 0 R " + QByteArray::number(bb) + " 0 R]");
    auto doc = KWPDFDocument::initWithData(b.data());
    ASSERT_TRUE(doc);

    // The cap is exact: the whole stream at its size, nothing a byte short.
    bool tooLarge = true;
    // The flag starts out true, so this call must clear it itself when the data fits.
    EXPECT_EQ(doc->decodedStreamData(fits, 1000, &tooLarge), QByteArray(1000, '\0'));
    EXPECT_FALSE(tooLarge);
    EXPECT_TRUE(doc->decodedStreamData(fits, 999, &tooLarge).isEmpty());
    EXPECT_TRUE(tooLarge);

    const auto annots = doc->pageAtIndex(0)->annotationImprints();
    // The oversized sound costs the annotation its samples, not its place on the page: both
    // annotations are listed, and the second has a null sound.
    ASSERT_EQ(annots.size(), 2u);
    const auto first = std::dynamic_pointer_cast<KWPDFAnnotationSound>(annots.at(0));
    const auto second = std::dynamic_pointer_cast<KWPDFAnnotationSound>(annots.at(1));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->sound());
    EXPECT_EQ(first->sound()->samples().size(), 1000);
    EXPECT_FALSE(second->sound());
}

TEST(KWPDFFile, PortfolioFoldersHoldFilesAcrossASave)
{
    auto doc = KWPDFDocument::blankPortfolio();
    ASSERT_TRUE(doc);
    EXPECT_FALSE(KWPDFDocument::blankDocument()->collection());
    auto collection = doc->collection();
    ASSERT_TRUE(collection);
    auto root = collection->rootFolder();
    EXPECT_EQ(root->folderId(), 0);
    auto reports = root->createSubfolder();
    // A new subfolder knows its parent's id at once, but it becomes a child only through
    // addSubfolder.
    EXPECT_EQ(reports->parentFolderId(), 0);
    ASSERT_TRUE(root->addSubfolder(reports));
    // The name is now taken by a sibling, so a number is appended. In the next check the slash and
    // the control character are dropped and the rest is joined, unlike the names of written nodes,
    // where "a/b" becomes "b".
    EXPECT_EQ(root->complyingSubfolderNameFromName(reports->name()), reports->name() + QStringLiteral(" 2"));
    EXPECT_EQ(root->complyingSubfolderNameFromName(QStringLiteral("a/b\x01")), QStringLiteral("ab"));
    QString renamedFrom;
    // The signal carries the old name; the new one can be read from the folder.
    QObject::connect(reports.get(), &KWPDFFolder::renamed, [&](const QString &old) { renamedFrom = old; });
    const QString first = reports->name();
    reports->setName(QStringLiteral("Reports"));
    EXPECT_EQ(renamedFrom, first);
    auto archive = reports->createSubfolder();
    archive->setName(QStringLiteral("Archive"));
    ASSERT_TRUE(reports->addSubfolder(archive));
    EXPECT_NE(archive->folderId(), reports->folderId());
    // archive lies inside reports, so accepting this would close a loop in the tree.
    EXPECT_FALSE(archive->addSubfolder(reports));   // never into itself

    auto top = KWPDFFile::fileWithData(QStringLiteral("top.txt"), "top");
    ASSERT_TRUE(doc->addFile(top));
    // A file read from disk says which folder it is for.
    auto destined = KWPDFFile::fileWithURL(writeFile(QStringLiteral("deep.txt"), "deep"), archive);
    ASSERT_TRUE(destined);
    // addFile follows the folder given when the file was made: this one goes into archive, while
    // top.txt, made without one, goes to the root.
    ASSERT_TRUE(doc->addFile(destined));
    EXPECT_EQ(archive->childItems().size(), 1u);
    // One index for each level below the root: Reports is 0, Archive is 0 within it, and deep.txt
    // is 0 within that.
    EXPECT_EQ(root->indexPathForChildItem(destined), (QList<int>{0, 0, 0}));
    // {0, 0, 0} finds deep.txt and {1} finds top.txt; {7} matches nothing and is skipped, leaving
    // two items.
    EXPECT_EQ(root->childItemsAtIndexPaths({{0, 0, 0}, {1}, {7}}).size(), 2u);
    EXPECT_EQ(doc->folderWithId(archive->folderId()), archive);

    auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(reread);
    auto again = reread->collection();
    ASSERT_TRUE(again);
    auto r = again->rootFolder();
    const auto children = r->childItems();
    ASSERT_EQ(children.size(), 2u);
    auto folder = children[0]->asFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name(), QStringLiteral("Reports"));
    EXPECT_EQ(children[1]->name(), QStringLiteral("top.txt"));
    // Folder ids are stored in the file, so the id from the first document finds the same folder
    // in the second.
    auto arch = reread->folderWithId(archive->folderId());
    ASSERT_TRUE(arch);
    EXPECT_EQ(arch->name(), QStringLiteral("Archive"));
    ASSERT_EQ(arch->childItems().size(), 1u);
    EXPECT_EQ(arch->childItems()[0]->asFile()->fileData(), QByteArray("deep"));
    EXPECT_EQ(arch->childItems()[0]->name(), QStringLiteral("deep.txt"));

    ASSERT_TRUE(reread->removeFile(arch->childItems()[0]->asFile()));
    // The folder object fetched before the removal must reflect it, without being looked up again.
    EXPECT_TRUE(arch->childItems().empty());
}
