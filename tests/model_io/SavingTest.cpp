#include "ModelIOTestSupport.h"

#include "model/ModelFixtures.h"
#include "model/ModelTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFDocumentSaving.h"
#include "model/edits/RZPDFImprintPlacement.h"
#include "model/edits/RZPDFPageListEdit.h"
#include "model/imprints/RZPDFAnnotationShape.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "model/RZPDFSaveProgress.h"
#include "model/RZSaveAccessory.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "platform/NotificationCenter.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "support/WordInEveryPlace.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QRandomGenerator>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using ledrintest::PdfFixtureBuilder;
using modeliotest::ModelIOTest;
using platform::Error;

namespace {

using SavingTest = ModelIOTest;

class FakeAccessory : public RZSaveAccessory {
public:
    int format = 1;
    bool verified = true;
    int encryption = KeepEncryption;
    int saveFormat() const override { return format; }
    bool passwordVerified() const override { return verified; }
    bool encryptionVerificationFails() const override { return false; }
    int encryptionTypeSetting() const override { return encryption; }
    void setEncryptionTypeSetting(int type) override { encryption = type; }
    QString quartzFilterPath() const override { return {}; }
};

// Two pages with a title and an entry only another program knows.
QByteArray infoPdf()
{
    auto engine = KWPDFDocument::initWithData(modeliotest::pagesPdf(2));
    engine->setDocumentAttributes({{KWPDFDocumentTitleAttribute, QStringLiteral("Report")},
                                   {QStringLiteral("Company"), QStringLiteral("ACME")}});
    return engine->dataRepresentationForUpdatedDocument();
}

// A picture that does not compress, so the saved file is large.
RZPDFImprintPtr placeNoise(RZPDFPage *page, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, QRandomGenerator::global()->generate() | 0xFF000000u);
    const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(image, page);
    page->insertImprint(object, int(page->imprints().size()));
    return object;
}

// A saved file qpdf passes (with `password` when it is encrypted), that
// other readers and a reopening read with all `count` pages, its last page's
// text included; the reopened document, null when it did not reopen.
KWPDFDocument::Ptr readsBack(const QByteArray &saved, const QString &password, int count, QString *check)
{
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, password, nullptr, check)) << check->toStdString();
    const QString last = QStringLiteral("Page %1").arg(count);
    if (password.isEmpty()) {
        EXPECT_TRUE(ledrintest::textWithPoppler(saved, count).contains(last));
        EXPECT_TRUE(ledrintest::textWithMutool(saved, count).contains(last));
    }
    auto reopened = KWPDFDocument::initWithData(saved);
    if (!reopened) {
        ADD_FAILURE() << "the saved file does not reopen";
        return nullptr;
    }
    EXPECT_EQ(reopened->isLocked(), !password.isEmpty());
    if (!password.isEmpty() && !reopened->unlockWithPassword(password)) {
        ADD_FAILURE() << "the saved file does not unlock";
        return nullptr;
    }
    if (reopened->pageCount() != count) {
        ADD_FAILURE() << "pages: " << reopened->pageCount() << " instead of " << count;
        return nullptr;
    }
    const auto page = reopened->pageAtIndex(count - 1);
    page->prepareForSelection();
    EXPECT_TRUE(page->pageString().contains(last));
    return reopened;
}

// The password typed when a file asks for one; none when empty.
void typedAtOpening(const QString &password)
{
    RZPDFDocumentReading::setScriptedPasswordSource(
        [password] { return password.isEmpty() ? std::nullopt : std::optional<QString>(password); });
}

} // namespace

TEST_F(SavingTest, RoundTripsKeepPagesObjectsInformationAndSecurity)
{
    const QByteArray plain = infoPdf();
    const struct {
        const char *name;
        int bits;
        bool aes;
    } kinds[] = {{"none", 0, false}, {"RC4-40", 40, false}, {"RC4-128", 128, false}, {"AES-128", 128, true},
                 {"AES-256", 256, true}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QByteArray source = kind.bits
            ? PdfFixtureBuilder::encryptWithQpdf(plain, QStringLiteral("u"), QStringLiteral("o"), kind.bits, kind.aes)
            : plain;
        ASSERT_FALSE(source.isEmpty()) << "qpdf is needed";
        const int type = [&] {
            auto engine = KWPDFDocument::initWithData(source);
            return engine->encryptionType();
        }();
        RZPDFDocumentReading::setScriptedPasswordSource([] { return QStringLiteral("o"); });
        std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("in.pdf"), source)));
        ASSERT_TRUE(document);
        ASSERT_EQ(document->pageCount(), 2);
        ASSERT_TRUE(modeltest::placePicture(document->pageAtIndex(1).get(), Qt::red, QRectF(100, 100, 50, 40)));

        modeltest::NotificationRecorder recorder(document.get());
        Error error;
        const QString saved = path(QStringLiteral("out.pdf"));
        ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(saved), QStringLiteral("application/pdf"),
                                        platform::Document::SaveAsOperation, &error))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(recorder.count(RZPDFPostSaveNotification), 1);
        const QVariantMap info = recorder.lastUserInfo(RZPDFPostSaveNotification);
        EXPECT_EQ(info.value(QStringLiteral("url")).toUrl(), QUrl::fromLocalFile(saved));
        EXPECT_EQ(info.value(QStringLiteral("typeName")).toString(), QStringLiteral("application/pdf"));
        EXPECT_EQ(info.value(QStringLiteral("saveOperation")).toUInt(), uint(platform::Document::SaveAsOperation));
        EXPECT_TRUE(info.value(QStringLiteral("result")).toBool());
        EXPECT_EQ(document->pageCount(), 2);
        EXPECT_TRUE(document->pageListIsConsistent());

        auto reopened = KWPDFDocument::initWithURL(saved);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->isLocked(), kind.bits != 0);
        if (kind.bits) {
            ASSERT_TRUE(reopened->unlockWithPassword(QStringLiteral("u")));
            EXPECT_FALSE(reopened->isOwner());
            ASSERT_TRUE(reopened->unlockWithPassword(QStringLiteral("o")));
            EXPECT_TRUE(reopened->isOwner());
        }
        EXPECT_EQ(reopened->encryptionType(), type);
        ASSERT_EQ(reopened->pageCount(), 2);
        EXPECT_EQ(reopened->pageAtIndex(1)->contentImprints().size(), 1u);
        EXPECT_EQ(reopened->documentAttributeForKey(QStringLiteral("Company")), QStringLiteral("ACME"));
        const QVariantMap attributes = reopened->documentAttributes();
        EXPECT_EQ(attributes.value(KWPDFDocumentTitleAttribute).toString(), QStringLiteral("Report"));
        EXPECT_FALSE(attributes.value(KWPDFDocumentProducerAttribute).toString().isEmpty());
        EXPECT_TRUE(attributes.value(KWPDFDocumentModificationDateAttribute).toDateTime().isValid());
    }
}

TEST_F(SavingTest, ReadOnlyTargetIsRefusedWithoutPostSave)
{
    std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("mine.pdf"), modeliotest::pagesPdf(1))));
    ASSERT_TRUE(document);
    const QString target = write(QStringLiteral("locked.pdf"), modeliotest::pagesPdf(3));
    const QByteArray before = read(target);
    ledrintest::UnwritableFile locked(target);
    ASSERT_TRUE(locked.locked());
    modeltest::NotificationRecorder recorder(document.get());
    Error error;
    const bool saved = document->saveToUrl(QUrl::fromLocalFile(target), QStringLiteral("application/pdf"),
                                           platform::Document::SaveAsOperation, &error);
    locked.release();
    EXPECT_FALSE(saved);
    EXPECT_EQ(error.code(), RZPDFDocumentSaving::WriteRefusedCode);
    EXPECT_EQ(error.domain(), Error::CocoaDomain);
    EXPECT_EQ(recorder.count(RZPDFPostSaveNotification), 0);
    EXPECT_EQ(recorder.count(RZPDFPreSaveNotification), 0); // no bytes were made
    EXPECT_EQ(read(target), before);
}

// Saving's own failures carry its domain, with the file code and message.
TEST_F(SavingTest, ADocumentWithoutPagesIsRefusedInTheSavingDomain)
{
    std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("one.pdf"), modeliotest::pagesPdf(1))));
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->pdfDocument()->removePageAtIndex(0));
    Error error;
    EXPECT_FALSE(document->dataOfType(QStringLiteral("application/pdf"), &error).has_value());
    EXPECT_EQ(error.domain(), RZPDFDocumentSavingErrorDomain);
    EXPECT_EQ(error.code(), Error::FileWriteUnknown);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("no pages to save")));
}

// A long file rewritten or cut short on disk after it was opened still
// saves as the document read it, with its change: the document holds a copy
// of its bytes, not the file.
TEST_F(SavingTest, AFileChangedOnDiskAfterOpeningSavesWhatWasRead)
{
    const QString file = path(QStringLiteral("long.pdf"));
    {
        std::unique_ptr<RZPDFDocument> made(open(write(QStringLiteral("long.pdf"), modeliotest::pagesPdf(3))));
        ASSERT_TRUE(made);
        // Above the size read into a copy of its own.
        placeNoise(made->pageAtIndex(1).get(), 1800);
        Error error;
        ASSERT_TRUE(made->saveToUrl(QUrl::fromLocalFile(file), made->fileType(), platform::Document::SaveOperation,
                                    &error));
    }
    const QByteArray original = read(file);
    ASSERT_GT(original.size(), 2 << 20);
    for (bool cutShort : {false, true}) {
        SCOPED_TRACE(cutShort ? "cut short" : "rewritten");
        write(QStringLiteral("long.pdf"), original);
        std::unique_ptr<RZPDFDocument> document(open(file));
        ASSERT_TRUE(document);
        {
            QFile change(file);
            ASSERT_TRUE(change.open(QIODevice::ReadWrite));
            ASSERT_EQ(change.write(QByteArray(original.size() / 2, 'x')), original.size() / 2);
            if (cutShort) {
                ASSERT_TRUE(change.resize(original.size() / 3));
            }
        }
        ASSERT_TRUE(modeltest::placePicture(document->pageAtIndex(2).get(), Qt::red, QRectF(100, 100, 50, 40)));
        Error error;
        const QString saved = path(QStringLiteral("out.pdf"));
        ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(saved), QStringLiteral("application/pdf"),
                                        platform::Document::SaveAsOperation, &error))
            << error.localizedDescription().toStdString();
        auto reopened = KWPDFDocument::initWithURL(saved);
        ASSERT_TRUE(reopened);
        EXPECT_FALSE(reopened->wasOpenedOnSecondTry());
        ASSERT_EQ(reopened->pageCount(), 3);
        EXPECT_EQ(reopened->pageAtIndex(1)->contentImprints().size(), 1u);
        EXPECT_EQ(reopened->pageAtIndex(2)->contentImprints().size(), 1u);
        EXPECT_TRUE(reopened->pageAtIndex(0)->pageString().contains(QStringLiteral("Page 1")));
    }
}

TEST_F(SavingTest, WriteFailingHalfWayLeavesTheFileAndReportsOnce)
{
    const QString file = write(QStringLiteral("big.pdf"), modeliotest::pagesPdf(2));
    std::unique_ptr<RZPDFDocument> document(open(file));
    ASSERT_TRUE(document);
    placeNoise(document->pageAtIndex(0).get(), 200);
    document->updateChangeCount(platform::Document::ChangeDone);
    const QByteArray before = read(file);

    modeltest::NotificationRecorder recorder(document.get());
    Error error;
    // Files this process writes stop growing at 16 KB, well inside the new file.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 16 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = document->saveToUrl(document->fileUrl(), document->fileType(),
                                           platform::Document::SaveOperation, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(read(file), before);
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.pdf")});
    ASSERT_EQ(recorder.count(RZPDFPostSaveNotification), 1);
    EXPECT_FALSE(recorder.lastUserInfo(RZPDFPostSaveNotification).value(QStringLiteral("result")).toBool());
    EXPECT_TRUE(document->isDocumentEdited());

    // The same save goes through once the disk takes it.
    ASSERT_TRUE(document->saveToUrl(document->fileUrl(), document->fileType(), platform::Document::SaveOperation,
                                    &error));
    EXPECT_GT(read(file).size(), 16 * 1024);
    EXPECT_FALSE(document->isDocumentEdited());
}

// A script's save with a password and no method protects the saved file
// with AES-128, and the document keeps that password for its next saves.
TEST_F(SavingTest, AScriptedSavePasswordProtectsTheFile)
{
    std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("open.pdf"), modeliotest::pagesPdf(1))));
    ASSERT_TRUE(document);
    Error error;
    ASSERT_TRUE(RZPDFDocumentScripting(*document).prepareSaveScriptCommand(QStringLiteral("secret"), 0, &error))
        << error.localizedDescription().toStdString();
    const QString first = path(QStringLiteral("first.pdf"));
    ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(first), QStringLiteral("application/pdf"),
                                    platform::Document::SaveToOperation, &error));
    EXPECT_EQ(document->documentPassword(), QStringLiteral("secret"));
    auto saved = KWPDFDocument::initWithURL(first);
    ASSERT_TRUE(saved && saved->isLocked());
    EXPECT_FALSE(saved->unlockWithPassword(QStringLiteral("wrong")));
    EXPECT_TRUE(saved->unlockWithPassword(QStringLiteral("secret")));
    EXPECT_EQ(saved->encryptionType(), KWPDFEncryptionAES128);
}

TEST_F(SavingTest, SaveRebuildsThePageListFromTheEngineOnce)
{
    std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("pages.pdf"), modeliotest::pagesPdf(2))));
    ASSERT_TRUE(document);
    const RZPDFPagePtr inserted = RZPDFPage::blankPageWithRect(QRectF(0, 0, 300, 300), document.get());
    ASSERT_TRUE(document->insertPage(inserted, 1));
    EXPECT_FALSE(document->extraDocuments().empty());
    const RZPDFPageList before = document->pages();

    modeltest::NotificationRecorder recorder(document.get());
    Error error;
    ASSERT_TRUE(document->saveToUrl(document->fileUrl(), document->fileType(), platform::Document::SaveOperation,
                                    &error));
    EXPECT_EQ(document->pages(), before); // the same wrappers, none twice
    EXPECT_EQ(document->pdfDocument()->pageCount(), 3);
    EXPECT_TRUE(document->pageListIsConsistent());
    EXPECT_TRUE(document->extraDocuments().empty());
    EXPECT_EQ(recorder.count(RZPDFPagesSavedOrRevertedNotification), 1);
    EXPECT_EQ(recorder.count(RZPDFPreSaveNotification), 1);

    // A temporary copy and an autosave leave the list alone.
    recorder.clear();
    document->setSaveTempFile(true);
    ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(path(QStringLiteral("copy.pdf"))),
                                    QStringLiteral("application/pdf"), platform::Document::SaveToOperation, &error));
    document->setSaveTempFile(false);
    EXPECT_EQ(recorder.count(RZPDFPagesSavedOrRevertedNotification), 0);
    EXPECT_EQ(document->pages(), before);
    EXPECT_EQ(KWPDFDocument::initWithURL(path(QStringLiteral("copy.pdf")))->pageCount(), 3);
}

TEST_F(SavingTest, ProgressSheetThresholdsAndItsValueNeverGoesBack)
{
    const struct {
        int pages, objects;
        bool key, shows;
    } rows[] = {{30, 1000, true, false}, {31, 0, true, true},   {1, 1001, true, true},
                {31, 2000, false, false}, {30, 1001, true, true}, {0, 0, true, false}};
    for (const auto &row : rows)
        EXPECT_EQ(RZPDFDocumentSaving::showsProgressSheet(row.pages, row.objects, row.key), row.shows)
            << row.pages << ' ' << row.objects << ' ' << row.key;

    // The engine's writer tells the progress the sheet shows; cancelling
    // that progress stops the writer.
    RZPDFSaveProgress save;
    EXPECT_EQ(save.value(), 0);
    for (const auto &[fraction, value] : std::vector<std::pair<double, int>>{{0.5, 50}, {0.2, 50}, {1.0, 100}}) {
        save.progressed(fraction);
        EXPECT_EQ(save.value(), value);
    }
    EXPECT_FALSE(save.isCancelled());
    save.progress().cancel();
    EXPECT_TRUE(save.isCancelled());
}

TEST_F(SavingTest, TiffFormatsAndUnverifiedPasswords)
{
    EXPECT_EQ(RZPDFDocumentSaving::tiffResolutionForFormat(3), 200);
    EXPECT_EQ(RZPDFDocumentSaving::tiffResolutionForFormat(4), 72);
    EXPECT_EQ(RZPDFDocumentSaving::tiffResolutionForFormat(2), 300);

    auto document = modeltest::openDocument(modeliotest::pagesPdf(2));
    ASSERT_TRUE(document);
    FakeAccessory accessory;
    document->saving().setSaveAccessory(&accessory);
    accessory.format = 4;
    const std::optional<QByteArray> tiff = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(tiff);
    QBuffer buffer;
    buffer.setData(*tiff);
    QImageReader reader(&buffer, "tiff");
    EXPECT_EQ(reader.imageCount(), 2);
    EXPECT_EQ(reader.read().size(), QSize(612, 792));

    accessory.format = 1;
    accessory.verified = false;
    Error error;
    EXPECT_FALSE(document->dataOfType(QStringLiteral("application/pdf"), &error));
    EXPECT_TRUE(error.isNull()); // the panel tells the user itself
    document->saving().setSaveAccessory(nullptr);
}

// Saving the same document again and again writes the same file: nothing
// piles up per save, whether the document is unchanged, kept open with an
// object moved back and forth before each save, or opened afresh each time;
// a square annotation and a picture in the page content alike.
TEST_F(SavingTest, RepeatedSavesDoNotGrow)
{
    const QByteArray original = PdfFixtureBuilder().addTextPage(QStringLiteral("Squares")).data();
    struct Case {
        const char *name;
        bool picture;
        bool move;
        bool reopen;
    };
    const Case cases[] = {
        {"square unchanged", false, false, false},    {"square unchanged reopened", false, false, true},
        {"square moved", false, true, false},         {"square moved reopened", false, true, true},
        {"picture unchanged", true, false, false},    {"picture unchanged reopened", true, false, true},
        {"picture moved", true, true, false},         {"picture moved reopened", true, true, true},
    };
    const auto objectOf = [](RZPDFDocument &document, bool picture) {
        const RZPDFPagePtr page = document.pageAtIndex(0);
        page->processEmbeddedImages();
        for (const RZPDFImprintPtr &imprint : page->imprints()) {
            const bool isPicture = imprint->kind() == RZPDFImprint::Kind::Image
                || imprint->kind() == RZPDFImprint::Kind::ProxyImage;
            if (picture ? isPicture : dynamic_cast<RZPDFAnnotationShape *>(imprint.get()) != nullptr)
                return imprint;
        }
        return RZPDFImprintPtr();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(QString::fromLatin1(c.name).remove(QLatin1Char(' ')) + QStringLiteral(".pdf"),
                                   original);
        std::unique_ptr<RZPDFDocument> document(open(file));
        ASSERT_TRUE(document);
        {
            // The object drawn and saved once: the file every round starts from.
            const RZPDFPagePtr page = document->pageAtIndex(0);
            if (c.picture) {
                QImage image(16, 16, QImage::Format_RGB32);
                image.fill(Qt::darkGreen);
                const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(image, page.get());
                ASSERT_TRUE(object && page->insertImprint(object, int(page->imprints().size())));
                object->setRectControlPointsOrigin(QPointF(100, 100), QPointF(180, 160), 0);
            } else {
                const auto square = RZPDFAnnotationShape::markupWithRect(QRectF(100, 100, 80, 60), page.get());
                ASSERT_TRUE(square && page->insertImprint(square, int(page->imprints().size())));
            }
            Error error;
            ASSERT_TRUE(document->saveToUrl(document->fileUrl(), document->fileType(),
                                            platform::Document::SaveOperation, &error));
        }
        std::vector<qint64> sizes;
        for (int round = 0; round < 6; ++round) {
            if (c.reopen) {
                document.reset(open(file));
                ASSERT_TRUE(document);
            }
            if (c.move) {
                const RZPDFImprintPtr object = objectOf(*document, c.picture);
                ASSERT_TRUE(object) << "round " << round;
                // Right, then back: every second file shows the same page.
                const double step = round % 2 ? -10 : 10;
                RZPDFImprintPlacement::nudge(*document, {object}, QTransform::fromTranslate(step, 0),
                                             QStringLiteral("LedrinMenuMove"));
            }
            Error error;
            ASSERT_TRUE(document->saveToUrl(document->fileUrl(), document->fileType(),
                                            platform::Document::SaveOperation, &error))
                << error.localizedDescription().toStdString();
            const QByteArray saved = read(file);
            EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved)) << "round " << round;
            sizes.push_back(saved.size());
            // Every number the file lists names an object.
            const QByteArray xref =
                PdfFixtureBuilder::toolOutput(QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"),
                                                                         QStringLiteral("xref")},
                                              saved);
            EXPECT_EQ(xref.count(" f \n"), 1) << "round " << round << "\n" << xref.constData();
        }
        for (size_t i = 2; i < sizes.size(); ++i)
            EXPECT_EQ(sizes[i], sizes[i - 2]) << "save " << i;
        if (!c.move) {
            EXPECT_EQ(sizes.back(), sizes.front());
        }
    }
}

// A save whose changes take nothing out of the file (the time it records, a
// page turned) keeps the file's bytes and appends the changes as an update;
// a save that takes something out (a page, a note, the author named in the
// information), leaves an object it made
// unused (a note added and removed, the first drawing of a note drawn anew)
// or puts the application's objects into the pages' content, and any file
// that could not take an update as it is, is written anew, so that no
// earlier revision of the file and no update holds what an edit removed. Each result passes qpdf's check, is
// read by pdftotext and MuPDF (or opens with its password) and opens again,
// without repair, with every page and its words.
TEST_F(SavingTest, SavesThatTakeNothingOutAreAppendedOtherSavesRewrite)
{
    // Long enough for an edit's update to stay within the share of the file
    // an update may add (a small file is written anew).
    const int pages = 160;
    const QByteArray plain = modeliotest::pagesPdf(pages);
    const QByteArray encrypted =
        PdfFixtureBuilder::encryptWithQpdf(plain, QStringLiteral("u"), QStringLiteral("o"), 128, true);
    const QByteArray streams =
        PdfFixtureBuilder::toolOutput(QStringLiteral("qpdf"),
                                      {QStringLiteral("--object-streams=generate"), QStringLiteral("{}"),
                                       QStringLiteral("-")},
                                      plain);
    ASSERT_FALSE(encrypted.isEmpty() || streams.isEmpty()) << "qpdf is needed";
    // The table of objects pointing nowhere: MuPDF rebuilds it on opening.
    QByteArray damaged = plain;
    damaged.truncate(damaged.lastIndexOf("startxref"));
    damaged += "startxref\n999999\n%%EOF\n";
    damaged.replace(damaged.indexOf("\nxref") + 1, 4, "xxxx");
    const auto addNote = [](RZPDFDocument &d) {
        const RZPDFPagePtr page = d.pageAtIndex(0);
        const auto square = RZPDFAnnotationShape::markupWithRect(QRectF(100, 100, 80, 60), page.get());
        ASSERT_TRUE(square && page->insertImprint(square, int(page->imprints().size())));
    };
    // A file holding a note on its first page.
    const QByteArray noted = [&] {
        std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("noted.pdf"), plain)));
        if (!document)
            return QByteArray();
        addNote(*document);
        Error error;
        return document->saveToUrl(document->fileUrl(), document->fileType(), platform::Document::SaveOperation,
                                   &error)
            ? read(document->fileUrl().toLocalFile())
            : QByteArray();
    }();
    ASSERT_FALSE(noted.isEmpty());
    const auto removeNote = [](RZPDFDocument &d) {
        const RZPDFPagePtr page = d.pageAtIndex(0);
        page->processEmbeddedImages();
        for (const RZPDFImprintPtr &imprint : page->imprints()) {
            if (dynamic_cast<RZPDFAnnotationShape *>(imprint.get())) {
                ASSERT_TRUE(page->removeImprint(imprint));
            }
        }
    };
    const auto none = [](RZPDFDocument &) {};
    const auto turn = [](RZPDFDocument &d) { d.pageAtIndex(0)->rotatePage(90); };
    const auto setInfo = [](RZPDFDocument &d, const QString &key, const QString &value) {
        QVariantMap attributes = d.pdfDocument()->documentAttributes();
        attributes.insert(key, value);
        d.pdfDocument()->setDocumentAttributes(attributes);
    };
    // A file whose information names its author.
    const QByteArray authored = [&] {
        std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("authored.pdf"), plain)));
        if (!document)
            return QByteArray();
        setInfo(*document, KWPDFDocumentAuthorAttribute, QStringLiteral("Ada Hidden"));
        Error error;
        return document->saveToUrl(document->fileUrl(), document->fileType(), platform::Document::SaveOperation,
                                   &error)
            ? read(document->fileUrl().toLocalFile())
            : QByteArray();
    }();
    ASSERT_TRUE(authored.contains("Ada Hidden"));
    // A file that already holds as many updates as one may: each save of a
    // turned page appended one.
    const QByteArray updated = [&] {
        QByteArray bytes = plain;
        for (int update = 0; update < 8; ++update) {
            std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("updated.pdf"), bytes)));
            if (!document)
                return QByteArray();
            turn(*document);
            Error error;
            if (!document->saveToUrl(document->fileUrl(), document->fileType(), platform::Document::SaveOperation,
                                     &error))
                return QByteArray();
            const QByteArray saved = read(document->fileUrl().toLocalFile());
            if (!saved.startsWith(bytes))
                return QByteArray();
            bytes = saved;
        }
        return bytes;
    }();
    ASSERT_EQ(updated.count("startxref"), 9);
    // Pages whose content outweighs what a new order writes of each of
    // them (the page tree, and the page's own object the tree names again).
    const QByteArray heavy = [] {
        PdfFixtureBuilder builder;
        for (int i = 0; i < 20; ++i) {
            PdfFixtureBuilder::Page page;
            page.content = PdfFixtureBuilder::textOp(QStringLiteral("Page %1").arg(i + 1), 72, 740);
            for (int line = 0; line < 60; ++line)
                page.content += PdfFixtureBuilder::textOp(QStringLiteral("Line %1 of a page that says a lot").arg(line),
                                                          72, 720 - line * 11, 9);
            builder.addPage(page);
        }
        return builder.data();
    }();
    struct Case {
        const char *name;
        QByteArray data;
        QString password; // typed to open it, and to open the result
        std::function<void(RZPDFDocument &)> change;
        bool appended;
        QString savedPassword = {};
        QByteArray gone = {}; // text the edit took out, found nowhere in the result
    };
    const Case cases[] = {
        {"unchanged", plain, {}, none, true},
        {"unchanged, encrypted", encrypted, QStringLiteral("o"), none, true, QStringLiteral("u")},
        {"unchanged, damaged table", damaged, {}, none, false},
        {"unchanged, one page", modeliotest::pagesPdf(1), {}, none, false},
        {"a page turned", plain, {}, turn, true},
        {"a page turned, encrypted", encrypted, QStringLiteral("o"), turn, true, QStringLiteral("u")},
        {"a page turned, object streams", streams, {}, turn, true},
        {"a page turned, damaged table", damaged, {}, turn, false},
        // One more update would leave one more revision behind.
        {"a page turned, eight updates already", updated, {}, turn, false},
        // The same pages, in another order.
        {"pages reordered",
         heavy,
         {},
         [](RZPDFDocument &d) { ASSERT_TRUE(RZPDFPageListEdit(d).movePages({0}, 2)); },
         true},
        {"the last page removed", plain, {}, [](RZPDFDocument &d) { d.removePageAtIndex(d.pageCount() - 1); },
         false},
        {"a note removed", noted, {}, removeNote, false},
        // The note would stay in the update, unused.
        {"a note added and removed again",
         plain,
         {},
         [&](RZPDFDocument &d) {
             addNote(d);
             removeNote(d);
         },
         false},
        {"a picture placed",
         plain,
         {},
         [](RZPDFDocument &d) {
             ASSERT_TRUE(modeltest::placePicture(d.pageAtIndex(1).get(), Qt::red, QRectF(100, 100, 50, 40)));
         },
         false},
        {"a title given",
         authored,
         {},
         [&](RZPDFDocument &d) { setInfo(d, KWPDFDocumentTitleAttribute, QStringLiteral("Plan")); },
         true},
        // The author would stay readable in the revision below the update.
        {"the author deleted",
         authored,
         {},
         [&](RZPDFDocument &d) { setInfo(d, KWPDFDocumentAuthorAttribute, QString()); },
         false,
         {},
         "Ada Hidden"},
        {"a password given",
         plain,
         {},
         [](RZPDFDocument &d) {
             ASSERT_TRUE(RZPDFDocumentScripting(d).prepareSaveScriptCommand(QStringLiteral("secret"), 0, nullptr));
         },
         false,
         QStringLiteral("secret")},
        {"encrypted, permissions changed",
         encrypted,
         QStringLiteral("o"),
         [](RZPDFDocument &d) { d.pdfDocument()->setCanPrint(false); },
         false,
         QStringLiteral("u")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(QStringLiteral("file.pdf"), c.data);
        typedAtOpening(c.password);
        std::unique_ptr<RZPDFDocument> document(open(file));
        ASSERT_TRUE(document);
        ASSERT_GE(document->pageCount(), 1);
        c.change(*document);
        const int count = document->pageCount();
        Error error;
        ASSERT_TRUE(document->saveToUrl(document->fileUrl(), document->fileType(), platform::Document::SaveOperation,
                                        &error))
            << error.localizedDescription().toStdString();
        const QByteArray saved = read(file);
        EXPECT_EQ(saved.startsWith(c.data) && saved.size() > c.data.size(), c.appended);
        if (!c.gone.isEmpty()) {
            EXPECT_FALSE(saved.contains(c.gone));
        }
        QString check;
        const auto reopened = readsBack(saved, c.savedPassword, count, &check);
        ASSERT_TRUE(reopened);
        EXPECT_FALSE(check.contains(QLatin1String("WARNING"))) << check.toStdString();
        EXPECT_FALSE(reopened->wasOpenedOnSecondTry());
        EXPECT_TRUE(reopened->documentAttributes().value(KWPDFDocumentModificationDateAttribute).toDateTime().isValid());
    }
}

// The XML metadata a save brings in step with the information stays plain
// text: programs that look for it in the file's bytes find it.
TEST_F(SavingTest, TheXmlMetadataStaysPlainTextWhenSaved)
{
    const QString title = QStringLiteral("A title only the packet and the information hold");
    std::unique_ptr<RZPDFDocument> document(
        open(write(QStringLiteral("xmp.pdf"), ledrintest::wordInEveryPlace(QStringLiteral("Quokka")))));
    ASSERT_TRUE(document);
    QVariantMap attributes = document->pdfDocument()->documentAttributes();
    attributes.insert(KWPDFDocumentTitleAttribute, title);
    document->pdfDocument()->setDocumentAttributes(attributes);
    Error error;
    ASSERT_TRUE(document->saveToUrl(document->fileUrl(), document->fileType(), platform::Document::SaveOperation,
                                    &error));
    const QByteArray saved = read(document->fileUrl().toLocalFile());
    EXPECT_TRUE(saved.contains(title.toLatin1() + "</rdf:li>"));
}

// Saves one after another of the same open document: each appended update
// is made against the bytes it follows, so every saved file reads as stored
// (no reader rebuilds its table), shows what its own save recorded (a
// subject of its own each time) and keeps every page; a page turned is
// appended as well, a page removed has that save and every one after it
// written anew.
TEST_F(SavingTest, ConsecutiveSavesOfOneOpenDocumentEachReadAsStored)
{
    // Long enough for an edit's update to stay within the share of the file
    // an update may add (a small file is written anew).
    const int pages = 160;
    const QByteArray plain = modeliotest::pagesPdf(pages);
    const QByteArray rc4 = PdfFixtureBuilder::encryptWithQpdf(plain, QStringLiteral("u"), QStringLiteral("o"), 128,
                                                              false);
    const QByteArray aes = PdfFixtureBuilder::encryptWithQpdf(plain, QStringLiteral("u"), QStringLiteral("o"), 256,
                                                              true);
    // Its table a cross-reference stream: MuPDF writes each update's table
    // as a stream object of the document, which the next update lets go.
    const QByteArray streams =
        PdfFixtureBuilder::toolOutput(QStringLiteral("qpdf"),
                                      {QStringLiteral("--object-streams=generate"), QStringLiteral("{}"),
                                       QStringLiteral("-")},
                                      plain);
    ASSERT_FALSE(rc4.isEmpty() || aes.isEmpty() || streams.isEmpty()) << "qpdf is needed";
    enum Step { Save, SaveAs, Autosave, Turn, Remove };
    struct Case {
        const char *name;
        QByteArray data;
        QString password; // typed to open it; the user password opens the results
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"unchanged, three saves", plain, {}, {Save, Save, Save}},
        {"a page turned between saves", plain, {}, {Save, Turn, Save, Save}},
        {"a page removed between saves", plain, {}, {Save, Remove, Save, Save}},
        {"saved as, then saved twice", plain, {}, {SaveAs, Save, Save}},
        {"autosaved, then saved", plain, {}, {Autosave, Save, Autosave}},
        {"RC4, three saves", rc4, QStringLiteral("o"), {Save, Save, Save}},
        {"AES-256, saved, turned, saved", aes, QStringLiteral("o"), {Save, Save, Turn, Save}},
        {"object streams, three saves", streams, {}, {Save, Save, Save}},
        {"object streams, a page turned between saves", streams, {}, {Save, Turn, Save, Save}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(QStringLiteral("file.pdf"), c.data);
        typedAtOpening(c.password);
        std::unique_ptr<RZPDFDocument> document(open(file));
        ASSERT_TRUE(document);
        ASSERT_EQ(document->pageCount(), pages);
        const QString opener = c.password.isEmpty() ? QString() : QStringLiteral("u");
        bool turned = false, removed = false;
        int saves = 0;
        for (const Step step : c.steps) {
            if (step == Turn) {
                document->pageAtIndex(0)->rotatePage(90);
                turned = true;
                continue;
            }
            if (step == Remove) {
                ASSERT_TRUE(document->removePageAtIndex(pages - 1));
                removed = true;
                continue;
            }
            const QString subject = QStringLiteral("Save %1").arg(++saves);
            SCOPED_TRACE(subject.toStdString());
            QVariantMap attributes = document->pdfDocument()->documentAttributes();
            attributes.insert(KWPDFDocumentSubjectAttribute, subject);
            document->pdfDocument()->setDocumentAttributes(attributes);
            const QUrl target = step == SaveAs ? QUrl::fromLocalFile(path(QStringLiteral("other.pdf")))
                                               : document->fileUrl();
            const auto operation = step == SaveAs   ? platform::Document::SaveAsOperation
                                   : step == Save ? platform::Document::SaveOperation
                                                  : platform::Document::AutosaveInPlaceOperation;
            Error error;
            ASSERT_TRUE(document->saveToUrl(target, document->fileType(), operation, &error))
                << error.localizedDescription().toStdString();
            const QByteArray saved = read(target.toLocalFile());
            EXPECT_EQ(saved.startsWith(c.data), !removed);
            QString check;
            const auto reopened = readsBack(saved, opener, removed ? pages - 1 : pages, &check);
            EXPECT_FALSE(check.contains(QLatin1String("WARNING"))) << check.toStdString();
            ASSERT_TRUE(reopened);
            const QRectF first = reopened->pageAtIndex(0)->bounds();
            EXPECT_EQ(first.width() > first.height(), turned); // turned on its side
            EXPECT_EQ(reopened->documentAttributes().value(KWPDFDocumentSubjectAttribute).toString(), subject);
            EXPECT_FALSE(reopened->wasOpenedOnSecondTry());
        }
    }
}
