#include "ModelIOTestSupport.h"

#include "model/ModelTestSupport.h"
#include "model_import/ImportFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZExternalConverter.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFPage.h"
#include "security/RZPasswordViewController.h"
#include "security/RZPasswordWindowController.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ProcessMemory.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPointer>

using ledrintest::PdfFixtureBuilder;
using modeliotest::ModelIOTest;
using platform::Error;

namespace {

using ReadingTest = ModelIOTest;

QByteArray lockedPdf()
{
    return PdfFixtureBuilder::encryptWithQpdf(modeliotest::pagesPdf(2), QStringLiteral("user"),
                                              QStringLiteral("owner"), 256);
}

// A PDF whose cross-reference table points nowhere, so only the repair
// path of the engine opens it.
QByteArray brokenXrefPdf()
{
    QByteArray data = modeliotest::pagesPdf(1);
    const qsizetype at = data.lastIndexOf("startxref");
    data.truncate(at);
    data += "startxref\n999999\n%%EOF\n";
    const qsizetype xref = data.indexOf("\nxref");
    data.replace(xref + 1, 4, "xxxx");
    return data;
}

} // namespace

TEST_F(ReadingTest, PdfUnderAnotherNameOpensAsPdfAndHandedOverFilesOpenUntitled)
{
    const QString text = write(QStringLiteral("letter.txt"), modeliotest::pagesPdf(2));
    Error error;
    std::unique_ptr<RZPDFDocument> document(open(text, QStringLiteral("text/plain"), &error));
    ASSERT_TRUE(document) << error.localizedDescription().toStdString();
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->fileType(), QStringLiteral("application/pdf"));
    EXPECT_EQ(document->fileUrl(), QUrl::fromLocalFile(text));

    // Files in the folder other programs hand files over in open untitled,
    // under the file's name.
    RZPDFDocumentReading::setHandedOverFolders({m_folder});
    const QString attachment = write(QStringLiteral("attachment.pdf"), modeliotest::pagesPdf(1));
    std::unique_ptr<RZPDFDocument> handed(open(attachment));
    ASSERT_TRUE(handed);
    EXPECT_TRUE(handed->fileUrl().isEmpty());
    EXPECT_EQ(handed->displayName(), QStringLiteral("attachment.pdf"));
    EXPECT_EQ(handed->pageCount(), 1);
    // A script names the file it opens (and later saves): it keeps it.
    RZPDFDocumentReading::setScriptedPasswordSource([] { return std::optional<QString>(QString()); });
    std::unique_ptr<RZPDFDocument> scripted(open(attachment));
    RZPDFDocumentReading::setScriptedPasswordSource([] { return std::optional<QString>(); });
    ASSERT_TRUE(scripted);
    EXPECT_EQ(scripted->fileUrl(), QUrl::fromLocalFile(attachment));
    EXPECT_EQ(scripted->pageCount(), 1);

    // Inside means below the folder itself, not below a sibling whose name
    // begins the same way.
    const QString folder = m_folder + QStringLiteral("/mail");
    const struct {
        QString path;
        bool handedOver;
    } cases[] = {
        {folder + QStringLiteral("/a.pdf"), true},
        {folder + QStringLiteral("/sub/a.pdf"), true},
        {folder + QStringLiteral("box/a.pdf"), false},
        {folder + QStringLiteral("-old/a.pdf"), false},
        {folder + QStringLiteral("/../a.pdf"), false},
        {folder, false},
    };
    for (const QString &given : {folder, folder + QLatin1Char('/')}) {
        RZPDFDocumentReading::setHandedOverFolders({given});
        for (const auto &c : cases)
            EXPECT_EQ(RZPDFDocumentReading::isHandedOverFile(c.path), c.handedOver)
                << c.path.toStdString() << " in " << given.toStdString();
    }
}

TEST_F(ReadingTest, PicturesBecomeOnePagePerBitmapUntitled)
{
    QList<importtest::TiffPage> bitmaps;
    for (const QSize size : {QSize(100, 50), QSize(60, 80), QSize(200, 120)}) {
        QImage image(size, QImage::Format_RGB888);
        image.fill(Qt::darkCyan);
        bitmaps.append({image, 72});
    }
    const QString tiff = write(QStringLiteral("scan.tiff"), importtest::multiPageTiff(bitmaps));
    std::unique_ptr<RZPDFDocument> document(open(tiff, QStringLiteral("image/tiff")));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(document->pageAtIndex(i)->bounds().size().toSize(), bitmaps[i].image.size()) << i;
    EXPECT_TRUE(document->pageListIsConsistent());
    EXPECT_TRUE(document->wasCreatedFromImage());
    EXPECT_TRUE(document->fileUrl().isEmpty());
    EXPECT_EQ(document->displayName(), QStringLiteral("scan"));

    // The first Save asks for a place (the panel is cancelled here).
    int panels = 0;
    platform::Sheet::setResponder([&](QDialog *) {
        ++panels;
        return int(QDialog::Rejected);
    });
    document->saveDocument();
    EXPECT_EQ(panels, 1);
    EXPECT_FALSE(document->wasCreatedFromImage());
}

TEST_F(ReadingTest, UnreadableDataIsOneErrorAndAFailedRevertKeepsTheContents)
{
    std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("two.pdf"), modeliotest::pagesPdf(2))));
    ASSERT_TRUE(document);
    const auto engine = document->pdfDocument();
    const RZPDFPagePtr first = document->pageAtIndex(0);

    write(QStringLiteral("two.pdf"), "this is not a document at all\n");
    Error error;
    EXPECT_FALSE(document->revertToContentsOfUrl(document->fileUrl(), document->fileType(), &error));
    EXPECT_EQ(error.code(), Error::FileReadCorruptFile);
    EXPECT_EQ(error.domain(), RZPDFDocumentReadingErrorDomain);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_TRUE(m_alerts.isEmpty()); // reported by the caller, once
    EXPECT_EQ(document->pdfDocument(), engine);
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->pageAtIndex(0), first);
    EXPECT_TRUE(document->pageListIsConsistent());
}

// A sparse gigabyte, named as a PDF and holding none, was copied whole (a
// gigabyte written to disk, or held in memory, over ten seconds) before the
// engine refused it. Its first kilobyte tells it is no PDF: it is refused
// at once, nothing copied (not even the few megabytes of data it holds).
TEST_F(ReadingTest, AFileThatIsNoPDFIsRefusedByItsHeaderBeforeItIsCopied)
{
    const QString sparse = path(QStringLiteral("nothing.pdf"));
    QFile out(sparse);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(QByteArray(8 << 20, 'x')), 8 << 20);
    ASSERT_TRUE(out.resize(qint64(1) << 30));
    out.close();
    const qint64 before = ledrintest::bytesWritten();
    ASSERT_GE(before, 0) << "the system tells no written bytes";
    Error error;
    std::unique_ptr<RZPDFDocument> document(open(sparse, QStringLiteral("application/pdf"), &error));
    EXPECT_LT(ledrintest::bytesWritten() - before, qint64(1) << 20);
    EXPECT_FALSE(document);
    EXPECT_EQ(error.code(), Error::FileReadCorruptFile);
    EXPECT_TRUE((error.localizedDescription() + error.localizedFailureReason()).contains(QStringLiteral("not a PDF")))
        << error.localizedDescription().toStdString();
}

namespace {
// `pdf`'s objects, table and trailer moved to end at `end`, their offsets
// counted from the file's start: the end of a sparse file holding that PDF
// there, after its holes.
QByteArray movedToEnd(const QByteArray &pdf, qint64 end)
{
    // Past the header's comment lines.
    qsizetype first = 0;
    while (pdf.at(first) == '%')
        first = pdf.indexOf('\n', first) + 1;
    const qsizetype table = pdf.lastIndexOf("\nxref") + 1;
    const qint64 shift = end - (pdf.size() - first) - first;
    QString moved = QString::fromLatin1(pdf.mid(first));
    const auto shifted = [shift](const QString &offset) { return QString::number(offset.toLongLong() + shift); };
    // The table's entries in use, and the pointer to the table.
    const qsizetype tableAt = table - first;
    QString rest = moved.mid(tableAt);
    static const QRegularExpression entry(QStringLiteral("(\\d{10})( \\d{5} n)")),
        pointer(QStringLiteral("startxref(\\s+)(\\d+)"));
    QString out;
    qsizetype at = 0;
    for (auto it = entry.globalMatch(rest); it.hasNext();) {
        const auto m = it.next();
        out += rest.mid(at, m.capturedStart() - at) + shifted(m.captured(1)).rightJustified(10, u'0') + m.captured(2);
        at = m.capturedEnd();
    }
    rest = out + rest.mid(at);
    rest.replace(pointer, QStringLiteral("startxref\\1") + shifted(QString::number(table)));
    return (moved.left(tableAt) + rest).toLatin1();
}
} // namespace

// A sparse gigabyte beginning as a PDF was read whole, each page of its holes
// taken into memory (10 to 14 s and a gigabyte resident), before it was
// called damaged; one holding a small PDF at its end opened only after the
// same, and its Save As wrote a gigabyte of zeros. What the cross-reference
// points to is read, not the holes: the one is refused as damaged and the
// other opens, and its Save As writes a small sound PDF of its pages (how
// much memory an opening takes is measured by bench/, not asserted here).
TEST_F(ReadingTest, ASparseFileIsReadWhereItsTableLeadsNotInItsHoles)
{
    const qint64 size = qint64(1) << 30;
    const QByteArray head = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    const QByteArray atEnd = movedToEnd(modeliotest::pagesPdf(2), size);
    ASSERT_TRUE(atEnd.contains("%%EOF")) << atEnd.right(200).constData();
    const struct {
        const char *name;
        QByteArray tail;
    } cases[] = {{"a header and holes", {}}, {"a PDF at its end", atEnd}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sparse = path(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        ASSERT_TRUE(ledrintest::writeSparseFile(sparse, head, c.tail, size));
        Error error;
        std::unique_ptr<RZPDFDocument> document(open(sparse, QStringLiteral("application/pdf"), &error));
        if (c.tail.isEmpty()) {
            EXPECT_FALSE(document);
            EXPECT_EQ(error.code(), Error::FileReadCorruptFile);
            continue;
        }
        ASSERT_TRUE(document) << error.localizedFailureReason().toStdString();
        EXPECT_EQ(document->pageCount(), 2);
        const QString copy = path(QStringLiteral("saved as.pdf"));
        ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(copy), QStringLiteral("application/pdf"),
                                        platform::Document::SaveAsOperation, &error))
            << error.localizedFailureReason().toStdString();
        EXPECT_LT(QFileInfo(copy).size(), qint64(1) << 20);
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(read(copy)));
        std::unique_ptr<RZPDFDocument> saved(open(copy));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->pageCount(), 2);
    }
}

TEST_F(ReadingTest, PagesFromBeforeARevertLetGoOfTheDocument)
{
    std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("doc.pdf"), modeliotest::pagesPdf(2))));
    ASSERT_TRUE(document);
    const RZPDFPageList before = document->pages();

    write(QStringLiteral("doc.pdf"), modeliotest::pagesPdf(3));
    Error error;
    ASSERT_TRUE(document->revertToContentsOfUrl(document->fileUrl(), document->fileType(), &error))
        << error.localizedDescription().toStdString();
    ASSERT_EQ(document->pageCount(), 3);
    EXPECT_TRUE(document->pageListIsConsistent());
    for (const RZPDFPagePtr &page : before) {
        EXPECT_EQ(page->document(), nullptr);
        EXPECT_EQ(document->indexOfPage(page), -1);
    }
    for (const RZPDFPagePtr &page : document->pages())
        EXPECT_EQ(page->document(), document.get());
}

TEST_F(ReadingTest, RepairedFilesAskFirstAndUnsupportedHandlersAreRefused)
{
    const QByteArray broken = brokenXrefPdf();
    ASSERT_TRUE(KWPDFDocument::initWithData(broken)->wasOpenedOnSecondTry());

    for (const int answer : {1, 0}) {
        m_alerts.clear();
        m_alertAnswer = answer;
        RZPDFDocument document;
        Error error;
        const bool read = document.readFromData(broken, QStringLiteral("application/pdf"), &error);
        ASSERT_EQ(m_alerts.size(), 1);
        EXPECT_TRUE(m_alerts.first().contains(QStringLiteral("unable to process the original document")));
        EXPECT_TRUE(m_alertDetails.first().contains(QStringLiteral("support@")));
        if (answer == 0) {
            EXPECT_TRUE(read);
            EXPECT_EQ(document.pageCount(), 1);
        } else {
            // Refused: no document and nothing more to show.
            EXPECT_FALSE(read);
            EXPECT_EQ(error.code(), Error::UserCancelled);
            EXPECT_FALSE(document.pdfDocument());
        }
    }

    m_alerts.clear();
    RZPDFDocument foreign;
    Error error;
    EXPECT_FALSE(foreign.readFromData(PdfFixtureBuilder().addTextPage("x").setEncryptFilter("FooSecurity").data(),
                                      QStringLiteral("application/pdf"), &error));
    // Reading shows nothing itself: the error tells the user why.
    EXPECT_TRUE(m_alerts.isEmpty());
    EXPECT_EQ(error.domain(), RZPDFDocumentReadingErrorDomain);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unsupported Security Handler"));
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("support@")));
    EXPECT_FALSE(foreign.pdfDocument());
}

TEST_F(ReadingTest, ScriptedAndStoredPasswordsOpenWithoutTheSheet)
{
    const QByteArray locked = lockedPdf();
    ASSERT_FALSE(locked.isEmpty()) << "qpdf is needed";
    int sheets = 0;
    platform::Sheet::setResponder([&](QDialog *) {
        ++sheets;
        return RZPasswordViewController::CancelResponse;
    });

    // The source shares the password it gives, so it outlives no local.
    const auto scripted = std::make_shared<std::optional<QString>>(QStringLiteral("user"));
    const auto giveOnce = [scripted] { return std::exchange(*scripted, std::nullopt); };
    RZPDFDocumentReading::setScriptedPasswordSource(giveOnce);
    modeltest::NotificationRecorder recorder(nullptr);
    RZPDFDocument document;
    ASSERT_TRUE(document.readFromData(locked, QStringLiteral("application/pdf"), nullptr));
    EXPECT_EQ(document.pageCount(), 2);
    EXPECT_EQ(document.documentPassword(), QStringLiteral("user"));
    EXPECT_TRUE(document.isPasswordProtected());
    EXPECT_FALSE(scripted->has_value()); // taken once
    EXPECT_EQ(recorder.count(RZPDFPagesSavedOrRevertedNotification), 1);

    // Reading again (a revert) uses the stored password.
    ASSERT_TRUE(document.readFromData(locked, QStringLiteral("application/pdf"), nullptr));
    EXPECT_EQ(document.pageCount(), 2);

    // A script that gave a wrong password, or none, cannot answer a sheet:
    // the read fails and says why.
    struct Case {
        const char *name;
        QString password;
        QString says;
    };
    const Case refused[] = {{"wrong password", QStringLiteral("wrong"), QStringLiteral("not correct")},
                            {"no password", QStringLiteral(""), QStringLiteral("needs a password")}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        *scripted = c.password;
        RZPDFDocument refusedDocument;
        Error error;
        EXPECT_FALSE(refusedDocument.readFromData(locked, QStringLiteral("application/pdf"), &error));
        EXPECT_EQ(error.domain(), RZPDFDocumentReadingErrorDomain);
        EXPECT_EQ(error.code(), RZPDFDocumentReading::ScriptedPasswordRefused);
        EXPECT_TRUE(error.localizedDescription().contains(c.says)) << qPrintable(error.localizedDescription());
        EXPECT_EQ(refusedDocument.pageCount(), 0);
        EXPECT_TRUE(refusedDocument.documentPassword().isEmpty());
    }
    ledrintest::waitUntil([] { return false; }, 50);
    EXPECT_EQ(sheets, 0);
}

TEST_F(ReadingTest, PasswordSheetGivesThreeTries)
{
    const QByteArray locked = lockedPdf();
    ASSERT_FALSE(locked.isEmpty()) << "qpdf is needed";
    struct Entry {
        QString typed;
        int response;
    };
    QList<Entry> answers;
    QStringList prompts;
    QList<bool> boldPrompts;
    platform::Sheet::setResponder([&](QDialog *dialog) {
        auto *sheet = qobject_cast<RZPasswordWindowController *>(dialog);
        if (!sheet || answers.isEmpty())
            return RZPasswordViewController::CancelResponse;
        RZPasswordViewController *view = sheet->contentViewController();
        prompts << view->askPasswordPrompt()->text();
        boldPrompts << view->askPasswordPrompt()->font().bold();
        EXPECT_EQ(view->askPasswordField()->echoMode(), QLineEdit::Password);
        const Entry entry = answers.takeFirst();
        view->askPasswordField()->setText(entry.typed);
        return entry.response;
    });

    // A file the user opens brings the sheet with its first prompt; two
    // wrong tries change the prompt once; the right one opens.
    {
        answers = {{QStringLiteral("bad"), RZPasswordViewController::OKResponse},
                   {QString(), RZPasswordViewController::OKResponse},
                   {QStringLiteral("owner"), RZPasswordViewController::OKResponse}};
        auto *document = new RZPDFDocument;
        QPointer<RZPDFDocument> alive(document);
        modeltest::NotificationRecorder recorder(document);
        ASSERT_TRUE(document->readFromData(locked, QStringLiteral("application/pdf"), nullptr));
        EXPECT_EQ(document->pageCount(), 0);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return document->pageCount() == 2; }));
        ASSERT_EQ(prompts.size(), 3);
        const QString initial = RZPasswordViewController().askPasswordInitialPrompt();
        EXPECT_EQ(prompts[0], initial);
        EXPECT_FALSE(boldPrompts[0]);
        EXPECT_EQ(prompts[1], QStringLiteral("Password Incorrect. Try Again."));
        EXPECT_TRUE(boldPrompts[1]);
        EXPECT_EQ(prompts[2], prompts[1]);
        EXPECT_EQ(document->reading().passwordTries(), 2);
        EXPECT_EQ(document->documentPassword(), QStringLiteral("owner"));
        EXPECT_EQ(recorder.count(RZPDFPagesSavedOrRevertedNotification), 1);
        EXPECT_TRUE(document->pdfDocument()->isOwner());
        delete document;
    }

    // Three wrong tries close the document.
    {
        prompts.clear();
        answers = {{QStringLiteral("a"), RZPasswordViewController::OKResponse},
                   {QStringLiteral("b"), RZPasswordViewController::OKResponse},
                   {QStringLiteral("c"), RZPasswordViewController::OKResponse},
                   {QStringLiteral("user"), RZPasswordViewController::OKResponse}};
        QPointer<RZPDFDocument> document(new RZPDFDocument);
        ASSERT_TRUE(document->readFromData(locked, QStringLiteral("application/pdf"), nullptr));
        ASSERT_TRUE(ledrintest::waitUntil([&] { return document.isNull(); }));
        EXPECT_EQ(prompts.size(), 3);
        EXPECT_EQ(answers.size(), 1); // never asked a fourth time
    }

    // Cancel closes at once.
    {
        answers = {{QStringLiteral("user"), RZPasswordViewController::CancelResponse}};
        QPointer<RZPDFDocument> document(new RZPDFDocument);
        ASSERT_TRUE(document->readFromData(locked, QStringLiteral("application/pdf"), nullptr));
        EXPECT_TRUE(ledrintest::waitUntil([&] { return document.isNull(); }));
    }
}

TEST_F(ReadingTest, WordAndPostScriptFilesOpenThroughTheirConverters)
{
    const QString docx = write(QStringLiteral("letter.docx"), importtest::minimalDocx(QStringLiteral("Dear reader")));
    const QString eps = write(QStringLiteral("figure.eps"), importtest::epsWithText(QStringLiteral("Figure"), 200, 100));
    const struct {
        QString file;
        QString mime;
        QString text;
    } cases[] = {{docx, QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
                  QStringLiteral("Dear reader")},
                 {eps, QStringLiteral("image/x-eps"), QStringLiteral("Figure")}};
    for (const auto &c : cases) {
        Error error;
        QPointer<RZPDFDocument> document(open(c.file, c.mime, &error));
        ASSERT_TRUE(document) << error.localizedDescription().toStdString();
        EXPECT_TRUE(document->fileUrl().isEmpty());
        EXPECT_TRUE(document->wasCreatedFromImage());
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !document || document->pageCount() > 0; }))
            << c.file.toStdString();
        ASSERT_TRUE(document) << m_alerts.join(QLatin1Char('\n')).toStdString();
        document->pdfDocument()->pageAtIndex(0)->prepareForSearch();
        EXPECT_TRUE(document->pdfDocument()->pageAtIndex(0)->pageString().contains(c.text)) << c.file.toStdString();
        EXPECT_TRUE(m_alerts.isEmpty());
        delete document;
    }
}

TEST_F(ReadingTest, MissingConverterIsOneClearError)
{
    RZExternalConverter::setDefaultProgram(RZExternalConverter::Kind::LibreOffice, path(QStringLiteral("no-soffice")));
    const QString docx = write(QStringLiteral("memo.docx"), importtest::minimalDocx(QStringLiteral("x")));
    QPointer<RZPDFDocument> document(open(docx, QStringLiteral("application/msword")));
    ASSERT_TRUE(document);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return document.isNull(); }));
    RZExternalConverter::setDefaultProgram(RZExternalConverter::Kind::LibreOffice, QString());
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_TRUE(m_alerts.first().contains(QStringLiteral("LibreOffice is not installed")));
}

TEST_F(ReadingTest, ScansWithTextAreNotReduced)
{
    // A Letter-ratio page wider than the first row's threshold, with text:
    // the row matches, the page stays.
    auto document = modeltest::openDocument(
        PdfFixtureBuilder().addTextPage(QStringLiteral("words"), 72, 700, QSizeF(2550, 3300)).data());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const std::optional<QSizeF> target = document->reading().diminishLargeScan(document->bounds().size());
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, QSizeF(612, 792));
    EXPECT_EQ(document->pageAtIndex(0), page);
    EXPECT_EQ(document->bounds().size(), QSizeF(2550, 3300));
    // A page with nothing on it is no scan either.
    auto blank = modeltest::openDocument(PdfFixtureBuilder().addPage({QSizeF(2550, 3300), {}, 0, {}}).data());
    ASSERT_TRUE(blank);
    EXPECT_FALSE(blank->reading().reduceScanIfNeeded(QSizeF(612, 792)));
}
