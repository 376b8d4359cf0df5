// Scripts' view of documents and pages, driven in-process: the same calls
// the session-bus objects make.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "model/KWDocInfoController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFEarlyReading.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/RZPDFPage.h"
#include "model/scripting/RZPDFPageScripting.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UndoManager.h"
#include "scripting/RZScriptDocumentObject.h"
#include "scripting/RZScriptImprintObject.h"
#include "scripting/RZScriptPageObject.h"
#include "support/EarlyReadingFixture.h"
#include "support/FormPages.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "text/RtfReader.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

using ledrin::RtfReader;

using ledrintest::PdfFixtureBuilder;
using platform::Error;
using S = RZPDFDocumentScripting;

namespace {

// Makes a PDF with one page for each string, in the order given. The tests use these words to tell
// pages apart after moving, copying or removing them.
QByteArray textPages(const QStringList &texts)
{
    PdfFixtureBuilder builder;
    for (const QString &text : texts)
        builder.addTextPage(text);
    return builder.data();
}

// Answers null when the data is empty, can't be read, or doesn't unlock with the given password,
// so callers assert on the pointer. Without a password nothing is unlocked: a file that has just
// an owner password then opens with the restricted rights of an ordinary reader. The password is
// also handed to the document itself, not just to the PDF beneath it.
std::unique_ptr<RZPDFDocument> open(const QByteArray &pdf, const QString &password = {})
{
    auto document = std::make_unique<RZPDFDocument>();
    if (pdf.isEmpty() || !document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    if (!password.isEmpty()) {
        if (!document->pdfDocument()->unlockWithPassword(password))
            return nullptr;
        document->setDocumentPassword(password);
    }
    return document;
}

// Writes the document to memory, which is where protection prepared by an earlier script call
// takes effect. A failed write is recorded as a test failure but doesn't stop the test: the caller
// goes on with empty data.
QByteArray saved(RZPDFDocument &document)
{
    Error error;
    const std::optional<QByteArray> data = document.dataOfType(QStringLiteral("application/pdf"), &error);
    EXPECT_TRUE(data) << qPrintable(error.localizedDescription());
    return data.value_or(QByteArray());
}

// One entry per page, in page order. Trimming removes the line end that closes a page's text, so a
// blank page shows up as an empty string and still holds its place in the list.
QStringList pageTexts(RZPDFDocument &document)
{
    QStringList texts;
    for (const RZPDFPagePtr &page : document.pages())
        texts << RZPDFPageScripting(*page).plainText().trimmed();
    return texts;
}

// qpdf's description of the file's encryption; empty without qpdf.
QString encryptionOf(const QByteArray &pdf, const QString &password)
{
    bool available = false;
    const QByteArray out = PdfFixtureBuilder::toolOutput(
        QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password,
                                 QStringLiteral("{}")},
        pdf, &available);
    return QString::fromUtf8(out);
}

} // namespace

// Walks the permission setter through three situations: a document with no owner password, one
// whose owner password wasn't given, and one unlocked by its owner. The first two share an error
// number and differ in their message, so the message is what tells them apart.
TEST(DocumentScripting, PermissionsNeedAnOwnerUnlockedDocument)
{
    // Without an owner password, then with one but opened without it: refused
    // with the security number and the matching message, nothing changed.
    struct Case {
        const char *name;
        QByteArray pdf;
        QString message;
    };
    // The user password is blank, so the file opens without asking but with restricted rights.
    // Printing is forbidden from the start, which makes the later grant of it a visible change.
    const QByteArray protectedPdf = PdfFixtureBuilder::encryptWithQpdf(textPages({"p"}), QString(),
                                                                        QStringLiteral("owner"), 128, true,
                                                                        {QStringLiteral("--print=none")});
    if (protectedPdf.isEmpty())
        FAIL() << "qpdf is missing";
    const Case cases[] = {
        {"no owner password", textPages({"p"}), QStringLiteral("without an owner password")},
        {"owner password not given", protectedPdf, QStringLiteral("until owner password is provided")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto document = open(c.pdf);
        ASSERT_TRUE(document);
        // S(*document) makes a new scripting wrapper for each call. What one call sets and the
        // next reads must therefore live in the document, not in the wrapper.
        const QList<quint32> before = S(*document).permissionsFromScript();
        Error error;
        EXPECT_FALSE(S(*document).setPermissionsFromScript({}, &error));
        EXPECT_EQ(error.domain(), S::RZScriptErrorDomain);
        EXPECT_EQ(error.code(), -1723);
        EXPECT_TRUE(error.localizedDescription().contains(c.message)) << qPrintable(error.localizedDescription());
        EXPECT_EQ(S(*document).permissionsFromScript(), before);
        EXPECT_FALSE(document->isDocumentEdited());
    }

    // Unlocked as owner: an empty list takes all eight away, a list grants
    // exactly its codes (one with a code of no permission is refused, not
    // half taken), and the saved file says so.
    auto document = open(protectedPdf, QStringLiteral("owner"));
    ASSERT_TRUE(document);
    // The list reports what the file grants, not what the present user may do: printing is still
    // missing from it although the owner has unlocked the document.
    EXPECT_FALSE(S(*document).permissionsFromScript().contains(RZFourCharCode("PDfd")));
    ASSERT_TRUE(S(*document).setPermissionsFromScript({}, nullptr));
    EXPECT_TRUE(S(*document).permissionsFromScript().isEmpty());
    EXPECT_TRUE(document->isDocumentEdited());
    Error unknown;
    // The list mixes a valid code with an unknown one. Had the codes been applied one by one, PDfd
    // would show up in the next reading, which must still be empty.
    EXPECT_FALSE(S(*document).setPermissionsFromScript({RZFourCharCode("PDfd"), 12345u}, &unknown));
    EXPECT_EQ(unknown.code(), S::ScriptParameterError);
    EXPECT_TRUE(S(*document).permissionsFromScript().isEmpty());
    const QList<quint32> some{RZFourCharCode("PDfd"), RZFourCharCode("PDfh")};
    ASSERT_TRUE(S(*document).setPermissionsFromScript(some, nullptr));
    // QList compares element by element, so this also holds the getter to giving the two codes in
    // this order, with none added.
    EXPECT_EQ(S(*document).permissionsFromScript(), (QList<quint32>{RZFourCharCode("PDfd"), RZFourCharCode("PDfh")}));
    const QString shown = encryptionOf(saved(*document), QStringLiteral("owner"));
    if (!shown.isEmpty()) {
        // Print without full resolution, copy, and nothing else.
        EXPECT_TRUE(shown.contains(QStringLiteral("print low resolution: allowed"))) << qPrintable(shown);
        // Printing has two levels at this key length. PDfd grants the lower one, so the higher
        // must stay forbidden.
        EXPECT_TRUE(shown.contains(QStringLiteral("print high resolution: not allowed"))) << qPrintable(shown);
        EXPECT_TRUE(shown.contains(QStringLiteral("extract for any purpose: allowed"))) << qPrintable(shown);
        EXPECT_TRUE(shown.contains(QStringLiteral("modify other: not allowed"))) << qPrintable(shown);
    }
}

// Covers the refusals first, then an owner password set alone, then one set together with an open
// password. The files are read back from their saved bytes, so what counts is what was written and
// not what the document in memory remembers.
TEST(DocumentScripting, OwnerPasswordRefusalsAndASetPasswordThatHolds)
{
    const QByteArray protectedPdf = PdfFixtureBuilder::encryptWithQpdf(textPages({"p"}), QString(),
                                                                        QStringLiteral("owner"), 128);
    if (protectedPdf.isEmpty())
        FAIL() << "qpdf is missing";
    struct Case {
        const char *name;
        QByteArray pdf;
        QString password;
        int number;
    };
    // The two refusals have different causes and so different numbers. The blank password is tried
    // on an unprotected document, where no missing owner right could be the reason for the
    // refusal.
    const Case refusals[] = {
        {"owner password not given", protectedPdf, QStringLiteral("new"), -1723},
        {"blank", textPages({"p"}), QString(), -50},
    };
    for (const Case &c : refusals) {
        SCOPED_TRACE(c.name);
        auto document = open(c.pdf);
        ASSERT_TRUE(document);
        Error error;
        EXPECT_FALSE(S(*document).setOwnerPasswordFromScript(c.password, &error));
        EXPECT_EQ(error.code(), c.number);
        EXPECT_FALSE(document->isDocumentEdited());
    }

    // A plain document gets an owner password: it opens without a password
    // but only the new one gives owner rights.
    auto document = open(textPages({"p"}));
    ASSERT_TRUE(document);
    ASSERT_TRUE(S(*document).setOwnerPasswordFromScript(QStringLiteral("sesame"), nullptr));
    const QByteArray pdf = saved(*document);
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf));
    auto reopened = KWPDFDocument::initWithData(pdf);
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->isLocked());
    EXPECT_TRUE(reopened->hasOwner());
    // hasOwner tells whether the file has an owner password, isOwner whether this reader has given
    // it. Opening the file unasked makes the first true and leaves the second false until "sesame"
    // is supplied.
    EXPECT_FALSE(reopened->isOwner());
    EXPECT_TRUE(reopened->unlockWithPassword(QStringLiteral("sesame")));
    EXPECT_TRUE(reopened->isOwner());

    // Saved at once with an open password, the file keeps the script's owner
    // password: the open password gives no owner rights.
    auto protectedByScript = open(textPages({"p"}));
    ASSERT_TRUE(protectedByScript);
    // The order is the point here: the owner password is set first, and preparing the save with
    // "pw" must not replace it. If it did, "pw" would give owner rights in the checks below.
    ASSERT_TRUE(S(*protectedByScript).setOwnerPasswordFromScript(QStringLiteral("sesame"), nullptr));
    ASSERT_TRUE(S(*protectedByScript).prepareSaveScriptCommand(QStringLiteral("pw"), S::EncryptAES256, nullptr));
    const QByteArray both = saved(*protectedByScript);
    auto withBoth = KWPDFDocument::initWithData(both);
    ASSERT_TRUE(withBoth);
    EXPECT_TRUE(withBoth->isLocked());
    // The same object is unlocked twice: "pw" takes it from locked to ordinary user, then "sesame"
    // from user to owner. A document that is already open must therefore still accept the stronger
    // password.
    ASSERT_TRUE(withBoth->unlockWithPassword(QStringLiteral("pw")));
    EXPECT_FALSE(withBoth->isOwner());
    ASSERT_TRUE(withBoth->unlockWithPassword(QStringLiteral("sesame")));
    EXPECT_TRUE(withBoth->isOwner());
    // qpdf gives a second opinion on the same bytes. It names the role of the password it was
    // given, so a swap of the two roles would show even if our own reader agreed with our own
    // writer.
    for (const auto &[password, says] : {std::pair{"pw", "Supplied password is user password"},
                                         std::pair{"sesame", "Supplied password is owner password"}}) {
        bool available = false;
        const QByteArray shown = PdfFixtureBuilder::toolOutput(
            QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password,
                                     QStringLiteral("{}")},
            both, &available);
        ASSERT_TRUE(available) << "qpdf is needed";
        EXPECT_TRUE(shown.contains(says)) << password << shown.constData();
    }
}

// The right to read text depends on how the document was opened, not on the file alone: the same
// bytes are refused without a password and allowed once the owner's is given.
TEST(DocumentScripting, TextIsHandedOutOnlyWhereThePermissionsAllowCopyingIt)
{
    const QByteArray noCopying = PdfFixtureBuilder::encryptWithQpdf(textPages({"secret"}), QString(),
                                                                     QStringLiteral("owner"), 256, true,
                                                                     {QStringLiteral("--extract=n")});
    ASSERT_FALSE(noCopying.isEmpty()) << "qpdf is needed";
    struct Case {
        const char *name;
        QByteArray pdf;
        QString password;
        bool readable;
    };
    const Case cases[] = {
        {"copying forbidden", noCopying, QString(), false},
        {"unlocked by the owner", noCopying, QStringLiteral("owner"), true},
        {"no restrictions", textPages({"secret"}), QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto document = open(c.pdf, c.password);
        ASSERT_TRUE(document);
        Error error;
        EXPECT_EQ(S(*document).mayReadText(&error), c.readable);
        // A permitted read must leave the error untouched, and an Error nobody has filled in has
        // code 0.
        EXPECT_EQ(error.code(), c.readable ? 0 : -1723);
    }
}

// Saves the same one-page text under each method and reads the result with our own reader and with
// qpdf. After that come the calls without a password or with an unknown method, and a save that
// must carry over existing restrictions.
TEST(DocumentScripting, SaveWithEachEncryptionMethod)
{
    struct Case {
        const char *name;
        QString password;
        quint32 method;
        QString qpdfSays;   // empty: not encrypted
    };
    // Method 0 means that none was named, and a password alone then gets AES-128. The last column
    // is text to look for in qpdf's report: AESv2 is the 128-bit cipher, AESv3 the 256-bit one,
    // and 40-bit RC4 is known by its revision, R = 2. In the last row the method wins over the
    // password and the file is left open.
    const Case cases[] = {
        {"password, no method: AES-128", QStringLiteral("pw"), 0, QStringLiteral("AESv2")},
        {"RC4 40-bit", QStringLiteral("pw"), S::EncryptRC4_40, QStringLiteral("R = 2")},
        {"AES-128", QStringLiteral("pw"), S::EncryptAES128, QStringLiteral("AESv2")},
        {"AES-256", QStringLiteral("pw"), S::EncryptAES256, QStringLiteral("AESv3")},
        {"none: no open password", QStringLiteral("pw"), S::EncryptNone, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto document = open(textPages({"secret text"}));
        ASSERT_TRUE(document);
        // This call writes nothing itself. It settles the protection that the next save uses, so
        // it must come before saved().
        ASSERT_TRUE(S(*document).prepareSaveScriptCommand(c.password, c.method, nullptr));
        const QByteArray pdf = saved(*document);
        auto reopened = KWPDFDocument::initWithData(pdf);
        ASSERT_TRUE(reopened);
        // An expected cipher means that the file must ask for a password; the empty entry means
        // that it must open without one.
        EXPECT_EQ(reopened->isLocked(), !c.qpdfSays.isEmpty());
        bool available = false;
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf, c.password, &available));
        if (!available)
            continue;
        const QString shown = encryptionOf(pdf, c.password);
        const QString expected = c.qpdfSays.isEmpty() ? QStringLiteral("not encrypted") : c.qpdfSays;
        EXPECT_TRUE(shown.contains(expected)) << qPrintable(shown);
    }

    // No password and no method keeps the document's own protection; an
    // unknown method with a password is refused rather than written open.
    const QByteArray locked = PdfFixtureBuilder::encryptWithQpdf(textPages({"p"}), QStringLiteral("u"),
                                                                  QStringLiteral("u"), 256);
    if (locked.isEmpty())
        FAIL() << "qpdf is missing";
    auto document = open(locked, QStringLiteral("u"));
    ASSERT_TRUE(document);
    ASSERT_TRUE(S(*document).prepareSaveScriptCommand(QString(), 0, nullptr));
    // Neither a password nor a method was given, so the copy must still be locked as the original
    // was. An empty request is not a request to remove protection.
    EXPECT_TRUE(KWPDFDocument::initWithData(saved(*document))->isLocked());
    // The unknown method is refused with and without a password: the missing password must not
    // make the call pass as one that asks for no change.
    for (const QString &password : {QStringLiteral("pw"), QString()}) {
        SCOPED_TRACE(password.isEmpty() ? "without a password" : "with a password");
        Error error;
        EXPECT_FALSE(S(*document).prepareSaveScriptCommand(password, 12345, &error));
        EXPECT_EQ(error.code(), -50);
    }

    // A scripted save with a new open password keeps the permissions the
    // document had: printing stays forbidden.
    const QByteArray restricted = PdfFixtureBuilder::encryptWithQpdf(
        textPages({"r"}), QString(), QStringLiteral("owner"), 256, true, {QStringLiteral("--print=none")});
    auto owned = open(restricted, QStringLiteral("owner"));
    ASSERT_TRUE(owned);
    ASSERT_TRUE(S(*owned).prepareSaveScriptCommand(QStringLiteral("pw"), S::EncryptAES256, nullptr));
    // Read with "pw", the new open password, so the report shows what an ordinary reader of the
    // saved file may do.
    const QString shown = encryptionOf(saved(*owned), QStringLiteral("pw"));
    EXPECT_TRUE(shown.contains(QStringLiteral("print low resolution: not allowed"))) << qPrintable(shown);
    // The other half of keeping permissions: what was allowed before stays allowed, so the new
    // encryption may not simply forbid everything.
    EXPECT_TRUE(shown.contains(QStringLiteral("modify document assembly: allowed"))) << qPrintable(shown);
}

// A method that encrypts, given no password, was dropped and the file kept
// its old protection; a save without encryption lost the owner password
// for the saves after it.
TEST(DocumentScripting, ASaveDoesAsItsMethodSaysAndKeepsTheOwnerPassword)
{
    // "u" is both the open and the owner password, so unlocking with it also gives the owner
    // rights that changing the protection asks for.
    const QByteArray locked = PdfFixtureBuilder::encryptWithQpdf(textPages({"p"}), QStringLiteral("u"),
                                                                  QStringLiteral("u"), 128);
    if (locked.isEmpty())
        FAIL() << "qpdf is missing";
    auto document = open(locked, QStringLiteral("u"));
    ASSERT_TRUE(document);
    // The document is already encrypted, yet a method named without a password is refused and
    // doesn't fall back on the old protection, as method 0 would. The three refusals and the save
    // that follows share one document, so a refusal must leave nothing behind that affects the
    // next call.
    for (const quint32 method : {S::EncryptRC4_40, S::EncryptAES128, S::EncryptAES256}) {
        SCOPED_TRACE(method);
        Error error;
        EXPECT_FALSE(S(*document).prepareSaveScriptCommand(QString(), method, &error));
        EXPECT_EQ(error.code(), -50);
    }
    // "None" needs no password: the file opens without one.
    ASSERT_TRUE(S(*document).prepareSaveScriptCommand(QString(), S::EncryptNone, nullptr));
    EXPECT_FALSE(KWPDFDocument::initWithData(saved(*document))->isLocked());

    // The owner password and its restrictions, left out of a file saved
    // without encryption, come back at the next encrypted save.
    auto owned = open(textPages({"p"}));
    ASSERT_TRUE(owned);
    // The owner password has to come before the permissions, because a document without one
    // refuses to have them set.
    ASSERT_TRUE(S(*owned).setOwnerPasswordFromScript(QStringLiteral("sesame"), nullptr));
    ASSERT_TRUE(S(*owned).setPermissionsFromScript({RZFourCharCode("PDfd")}, nullptr));
    // Leaving encryption out applies to the file being saved now. The document must go on
    // remembering "sesame" and the single permission for later saves.
    ASSERT_TRUE(S(*owned).prepareSaveScriptCommand(QString(), S::EncryptNone, nullptr));
    EXPECT_TRUE(encryptionOf(saved(*owned), QString()).contains(QStringLiteral("not encrypted")));
    // This call names just the open password, so "sesame" in the next file can only have come from
    // what the document remembered.
    ASSERT_TRUE(S(*owned).prepareSaveScriptCommand(QStringLiteral("pw"), S::EncryptAES256, nullptr));
    const QByteArray pdf = saved(*owned);
    auto reopened = KWPDFDocument::initWithData(pdf);
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(reopened->unlockWithPassword(QStringLiteral("pw")));
    EXPECT_FALSE(reopened->isOwner());
    ASSERT_TRUE(reopened->unlockWithPassword(QStringLiteral("sesame")));
    EXPECT_TRUE(reopened->isOwner());
    const QString shown = encryptionOf(pdf, QStringLiteral("pw"));
    // PDfd alone was granted, so a ban on modifying shows that the restrictions came back along
    // with the password.
    EXPECT_TRUE(shown.contains(QStringLiteral("modify other: not allowed"))) << qPrintable(shown);
}

// The first half edits a page list through single script calls and follows it by each page's text.
// The second copies a whole document onto the end of another, checks the saved result with another
// reader, and then undoes and redoes it.
TEST(DocumentScripting, PageElementsAndDuplicatingIntoAnotherDocument)
{
    auto document = open(textPages({"one", "two"}));
    auto other = open(textPages({"x", "y"}));
    ASSERT_TRUE(document && other);
    // Nothing is read from this path. It gives the source a name, which becomes the title of the
    // outline entry below without its folder and extension.
    other->setFileUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/Quarterly Report.pdf")));

    // Text of all pages, each page ending its last line.
    EXPECT_EQ(S(*document).plainText().remove(QLatin1Char('\n')).remove(QLatin1Char(' ')), QStringLiteral("onetwo"));
    // Pages are joined with nothing between them: the line break after "one" is the end of the
    // first page's own text, and the last page has one too.
    EXPECT_EQ(S(*document).plainText(), QStringLiteral("one\ntwo\n"));

    // A page added without an index goes to the front: "y" comes before "one".
    ASSERT_TRUE(S(*document).addInPages(*other->pageAtIndex(1), nullptr));
    EXPECT_EQ(pageTexts(*document), (QStringList{"y", "one", "two"}));
    // The page count is a valid index and means the end: here it is 3, so "x" becomes the fourth
    // page.
    ASSERT_TRUE(S(*document).insertInPages(other->pageAtIndex(0).get(), document->pageCount(), nullptr));
    EXPECT_EQ(pageTexts(*document), (QStringList{"y", "one", "two", "x"}));
    ASSERT_TRUE(S(*document).insertInPages(nullptr, 1, nullptr)); // a blank page
    EXPECT_EQ(pageTexts(*document), (QStringList{"y", "", "one", "two", "x"}));
    // Index 2 holds "one", so the list becomes y, blank, x, two, x. Removing index 0 then takes
    // "y" away and leaves the four pages checked below.
    ASSERT_TRUE(S(*document).replaceInPages(*other->pageAtIndex(0), 2, nullptr));
    ASSERT_TRUE(S(*document).removeFromPagesAtIndex(0, nullptr));
    EXPECT_EQ(pageTexts(*document), (QStringList{"", "x", "two", "x"}));
    EXPECT_TRUE(document->pageListIsConsistent());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->timeOfLastAppleScriptPagesChange().isValid());
    Error error;
    // An index past the end is an error and isn't moved to the last page: 9 is asked for where
    // there are 4 pages.
    EXPECT_FALSE(S(*document).removeFromPagesAtIndex(9, &error));
    EXPECT_EQ(error.code(), -1728);
    // The source keeps its pages.
    EXPECT_EQ(pageTexts(*other), (QStringList{"x", "y"}));

    // Duplicating appends copies under an outline entry named after the
    // source file, and the saved file holds them.
    auto target = open(textPages({"t"}));
    ASSERT_TRUE(target);
    ASSERT_TRUE(S(*target).insertPagesAtEndFrom(*other, nullptr));
    EXPECT_EQ(pageTexts(*target), (QStringList{"t", "x", "y"}));
    EXPECT_EQ(pageTexts(*other), (QStringList{"x", "y"}));
    EXPECT_TRUE(target->isDocumentEdited());
    // Kept across the undo and redo below. Both must change the outline in place, as the child
    // count is read from this same root each time.
    const auto root = target->pdfDocument()->outlineRoot();
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->childAtIndex(0)->title(), QStringLiteral("Quarterly Report"));
    const QByteArray pdf = saved(*target);
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf));
    bool available = false;
    const QByteArray text = PdfFixtureBuilder::toolOutput(QStringLiteral("pdftotext"),
                                                          {QStringLiteral("{}"), QStringLiteral("-")}, pdf, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    // pdftotext ends a page with a form feed, which simplified() turns into a space like any other
    // white space. That leaves the three words in page order.
    EXPECT_EQ(QString::fromUtf8(text).simplified(), QStringLiteral("t x y"));

    // Duplicating is one step of Undo, the pages with their entry.
    target->undoManager()->endUndoGrouping();
    target->undoManager()->undo();
    EXPECT_EQ(pageTexts(*target), QStringList{"t"});
    EXPECT_EQ(root->childCount(), 0);
    target->undoManager()->redo();
    EXPECT_EQ(pageTexts(*target), (QStringList{"t", "x", "y"}));
    EXPECT_EQ(root->childCount(), 1);
}

// A page a script removes or replaces takes its fields out of the form, and
// so leaves nothing of itself in the saved file.
TEST(DocumentScripting, RemovedAndReplacedPagesLeaveNothingOfThemInTheSavedFile)
{
    // Both ways of losing the page at index 1 are tried: it is either removed or replaced by a
    // copy of the page at index 0. What belonged to it must be gone from the file in both cases.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "removed");
        auto document = open(ledrintest::formPages());
        ASSERT_TRUE(document);
        if (replace)
            ASSERT_TRUE(S(*document).replaceInPages(*document->pageAtIndex(0), 1, nullptr));
        else
            ASSERT_TRUE(S(*document).removeFromPagesAtIndex(1, nullptr));
        const QByteArray pdf = saved(*document);
        bool available = false;
        QString output;
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf, {}, &available, &output)) << output.toStdString();
        ASSERT_TRUE(available) << "qpdf is needed";
        // Text inside compressed streams can't be found by searching the bytes, so the file is
        // unpacked first. Finding "(Gamma)" shows that the search works at all; without it, the
        // absence of "Beta" would prove little.
        const QByteArray objects = ledrintest::uncompressedWithQpdf(pdf);
        EXPECT_TRUE(objects.contains("(Gamma)"));
        EXPECT_FALSE(objects.contains("Beta")) << objects.toStdString();
        const QStringList fields = ledrintest::topFieldsWithMutool(pdf, &available);
        ASSERT_TRUE(available) << "mutool is needed";
        // Just the first two names are fixed. In the replacing case the copied page adds a third
        // field, whose name the test leaves open.
        EXPECT_EQ(fields.mid(0, 2), (QStringList{"First", "Shared 1"}));
        // The replacing copy of page 1 brings a field of its own.
        EXPECT_EQ(fields.size(), replace ? 3 : 2) << fields.join(QLatin1Char(',')).toStdString();
    }
}

// Reads the RTF back into a text document, so the checks are on words, colour and size and not on
// the RTF's exact wording. A plain page, a red one and an empty one cover a default look, a look
// of its own and no text at all.
TEST(DocumentScripting, RichTextOfDocumentsAndPagesIsRtfOfTheirTextWithItsLook)
{
    PdfFixtureBuilder builder;
    builder.addTextPage(QStringLiteral("plain words"));
    PdfFixtureBuilder::Page redPage;
    // "1 0 0 rg" sets the fill colour to pure red for the text that follows, which is drawn at 20
    // points.
    redPage.content = "1 0 0 rg " + PdfFixtureBuilder::textOp(QStringLiteral("red words"), 72, 700, 20);
    builder.addPage(redPage);
    builder.addPage(PdfFixtureBuilder::Page()); // no text at all
    auto document = open(builder.data());
    ASSERT_TRUE(document);

    // The colour and size of a run, read back from the RTF.
    const auto lookOf = [](const QTextDocument &text, const QString &word) {
        // A fragment is a stretch of text with a single format, so the word must lie within one
        // stretch to be found. A word that isn't found gives an empty format, which the checks for
        // red and for 20 points would reject.
        for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().text().contains(word))
                    return it.fragment().charFormat();
        return QTextCharFormat();
    };
    const auto whole = RtfReader::read(S(*document).richText());
    ASSERT_TRUE(whole);
    // Line breaks are taken out on both sides, since RTF paragraphs needn't break where the plain
    // text does. The words and their order must still agree.
    EXPECT_EQ(whole->toPlainText().remove(QLatin1Char('\n')), S(*document).plainText().remove(QLatin1Char('\n')));
    const QTextCharFormat red = lookOf(*whole, QStringLiteral("red"));
    EXPECT_EQ(red.foreground().color(), QColor(Qt::red));
    // RTF stores font sizes in half points, so the tolerance allows one such step.
    EXPECT_NEAR(red.fontPointSize(), 20, 0.5);
    // The red of the second page must not spread to the text before it.
    EXPECT_NE(lookOf(*whole, QStringLiteral("plain")).foreground().color(), QColor(Qt::red));

    struct Case {
        int page;
        QString text;
    };
    const Case cases[] = {{0, QStringLiteral("plain words")}, {1, QStringLiteral("red words")}, {2, QString()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        // Even a page without text answers a complete RTF document.
        const auto page = RtfReader::read(RZPDFPageScripting(*document->pageAtIndex(c.page)).richText());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->toPlainText().simplified(), c.text);
    }
}

TEST(DocumentScripting, TextBoxesAreReadWhereTheyStandAsOtherReadersReadTheSavedFile)
{
    // A line taken out of the page content and put back as a text box, as
    // Replace does, between the second line and the last.
    PdfFixtureBuilder builder;
    PdfFixtureBuilder::Page lines;
    lines.content = PdfFixtureBuilder::textOp(QStringLiteral("First line"), 72, 700)
        + PdfFixtureBuilder::textOp(QStringLiteral("Second line"), 72, 680)
        + PdfFixtureBuilder::textOp(QStringLiteral("Last line"), 72, 620);
    builder.addPage(lines);
    builder.addTextPage(QStringLiteral("Next page"));
    auto document = open(builder.data());
    ASSERT_TRUE(document);
    // PDF heights count up from the bottom of the page, so larger values are read first. The box,
    // at 640 and 20 high, stands between the lines at 680 and 620.
    const RZPDFPageScripting::NewObject box{RZPDFPageScripting::NewKind::Text, 72, 640, 200, 20,
                                            QStringLiteral("Replaced line"), {}};
    ASSERT_TRUE(RZPDFPageScripting(*document->pageAtIndex(0)).insertInImprintsViaScript(box, -1, nullptr));

    const QString expected = QStringLiteral("First line\nSecond line\nReplaced line\nLast line\nNext page\n");
    // The box was added after the three lines, yet it is read third: its position on the page
    // decides, not the order in which things were made.
    EXPECT_EQ(S(*document).plainText(), expected);
    const auto rich = RtfReader::read(S(*document).richText());
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->toPlainText().simplified(), QString(expected).simplified());

    bool available = false;
    const QByteArray pdf = saved(*document);
    // The two pages are extracted one at a time and joined with a space, which is also what
    // simplified() makes of the line break between them in the expected text.
    const QString first = ledrintest::textWithPoppler(pdf, 1, &available);
    ASSERT_TRUE(available) << "pdftotext is needed";
    EXPECT_EQ(first.simplified() + QStringLiteral(" ") + ledrintest::textWithPoppler(pdf, 2).simplified(),
              QString(expected).simplified());
}

// A long file read at launch is handed over before its copy is in. A script
// reaching it meanwhile waits for the copy first, as the user's first input
// does: written over in the meantime, the file is read again before the
// script's call runs, so nothing the script does is made on a reading that
// is then taken back.
TEST(DocumentScripting, AScriptWaitsForALongFileReadAtLaunchToSettle)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 34 shifted left by 20 is 35,651,584 bytes, or 34 MiB, which makes the file long enough to be
    // handed over while its copy is still under way. The assertion on isSettlingReading below
    // confirms that it was.
    const qsizetype filler = qsizetype(34) << 20;
    const QByteArray two = ledrintest::pagesWithFiller(2, filler), three = ledrintest::pagesWithFiller(3, filler);
    // Both versions are padded to one size, 16 bytes more than the longer. As the overwriting also
    // keeps the file's time, neither size nor time gives the change away, and the contents alone
    // can.
    const qsizetype size = std::max(two.size(), three.size()) + 16;
    const QString file = dir.filePath(QStringLiteral("held.pdf"));
    {
        // The inner block closes the file, and so writes out its buffer, before anything reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(ledrintest::paddedTo(two, size)), size);
    }
    // A file in the temporary folder counts as handed over by another
    // program, which waits for its copy: not the case here.
    const QStringList handedOver = RZPDFDocumentReading::handedOverFolders();
    RZPDFDocumentReading::setHandedOverFolders({});
    // The folder list is shared by the whole process. The guard puts it back even when a failed
    // ASSERT leaves the test early, so later tests don't run with an empty list.
    const auto restore = qScopeGuard([&] { RZPDFDocumentReading::setHandedOverFolders(handedOver); });
    // Declared before the early reading that uses its copier, so it is destroyed after it. Until
    // release() the copy can't finish, which keeps the document in its unsettled state for as long
    // as the test needs.
    ledrintest::HeldCopy held;
    RZPDFEarlyReading early(0, nullptr);
    // The early reading must be under way before loadFromUrl, so that the document takes it over
    // and doesn't read the file by itself.
    ASSERT_TRUE(early.start(file, held.copier()));
    RZPDFDocument document;
    document.setFileType(QStringLiteral("application/pdf"));
    Error error;
    ASSERT_TRUE(document.loadFromUrl(QUrl::fromLocalFile(file), QStringLiteral("application/pdf"), &error))
        << qPrintable(error.localizedDescription());
    ASSERT_TRUE(document.reading().isSettlingReading());
    ASSERT_EQ(document.pageCount(), 2);
    // The file is overwritten while the copy is still held and released afterwards. The other way
    // round, the copy could finish on the old contents and the change would come too late to
    // matter.
    ledrintest::overwriteKeepingTime(file, ledrintest::paddedTo(three, size));
    held.release();

    // No event loop runs: only the script's own call settles the reading.
    RZScriptDocumentObject object(&document, nullptr);
    (void)object.plainText();
    // The text itself is of no interest. Once the call returns, the reading must have settled and
    // the count must have gone from 2 pages to 3, which shows that the file was read again.
    EXPECT_FALSE(document.reading().isSettlingReading());
    EXPECT_EQ(document.pageCount(), 3);
    // Reading the file again isn't a change made by the user or the script, so the document must
    // not ask to be saved.
    EXPECT_FALSE(document.isDocumentEdited());
    early.finish();
}

// Scripts changed documents the window refuses: a file opened without its
// owner password took turns, new objects, removed pages and new
// information, and a signed one took them too (and then could not be
// saved), its owner password, permissions and a save's password last. Each change now asks what the window's command asks of the
// document, and is refused with the security number, changing nothing.
TEST(DocumentScripting, ChangesTheWindowWouldRefuseAreRefused)
{
    // The user password is blank, so open() without a password gives a document that can be read
    // but has no owner rights.
    const auto restricted = [](const QStringList &restrictions) {
        return PdfFixtureBuilder::encryptWithQpdf(textPages({"one", "two"}), QString(), QStringLiteral("owner"), 256,
                                                  true, restrictions);
    };
    const QByteArray nothing = restricted({QStringLiteral("--modify=none")});
    // In qpdf this level also grants document assembly, not just annotating. That is why turning,
    // removing, inserting and replacing pages count as allowed for this file, while text boxes and
    // the title don't.
    const QByteArray annotations = restricted({QStringLiteral("--modify=annotate")});
    ASSERT_FALSE(nothing.isEmpty()) << "qpdf is missing";
    using Change = std::function<bool(RZPDFDocument &, Error *)>;
    // Returns a change that makes a default object of the given kind on the first page. The kind
    // is captured by value because the returned function outlives this call.
    const auto newObject = [](RZPDFPageScripting::NewKind kind) {
        return [kind](RZPDFDocument &d, Error *e) {
            RZPDFPageScripting::NewObject object;
            object.kind = kind;
            return bool(RZPDFPageScripting(*d.pageAtIndex(0)).insertInImprintsViaScript(object, -1, e));
        };
    };
    // The names are more than labels: they are looked up in the allowed lists below. A name
    // altered here but not there would turn an allowed change into one expected to be refused.
    const std::pair<const char *, Change> changes[] = {
        {"turn", [](RZPDFDocument &d, Error *e) { return RZPDFPageScripting(*d.pageAtIndex(0)).setRotationFromScript(90, e); }},
        {"remove a page", [](RZPDFDocument &d, Error *e) { return S(d).removeFromPagesAtIndex(1, e); }},
        {"insert a page", [](RZPDFDocument &d, Error *e) { return S(d).insertInPages(nullptr, 0, e); }},
        {"replace a page", [](RZPDFDocument &d, Error *e) { return S(d).replaceInPages(*d.pageAtIndex(1), 0, e); }},
        {"text box", newObject(RZPDFPageScripting::NewKind::Text)},
        {"note", newObject(RZPDFPageScripting::NewKind::Note)},
        {"link", newObject(RZPDFPageScripting::NewKind::Link)},
        {"title", [](RZPDFDocument &d, Error *e) { return S(d).setInformation(&KWDocInfoController::setTitle, QStringLiteral("Scripted"), e); }},
        {"owner password", [](RZPDFDocument &d, Error *e) { return S(d).setOwnerPasswordFromScript(QStringLiteral("new"), e); }},
        {"permissions", [](RZPDFDocument &d, Error *e) { return S(d).setPermissionsFromScript({}, e); }},
        {"save with a password", [](RZPDFDocument &d, Error *e) { return S(d).prepareSaveScriptCommand(QStringLiteral("pw"), 0, e); }},
        {"save without encryption", [](RZPDFDocument &d, Error *e) { return S(d).prepareSaveScriptCommand(QString(), S::EncryptNone, e); }},
    };
    // Three kinds of document meet twelve changes, which makes 36 cases. The lists allow six of
    // them, all in the annotations file, and the other 30 must be refused.
    const struct {
        const char *name;
        QByteArray pdf;
        bool signedFile;
        QStringList allowed; // the changes the window allows too
    } documents[] = {
        {"owner-restricted", nothing, false, {}},
        {"annotations allowed", annotations, false, {"turn", "remove a page", "insert a page", "replace a page", "note", "link"}},
        {"signed", textPages({"one", "two"}), true, {}},
    };
    for (const auto &d : documents) {
        for (const auto &[name, change] : changes) {
            SCOPED_TRACE(std::string(d.name) + ", " + name);
            // Opened anew for each case, so an allowed change can't affect the checks on the next
            // one.
            auto document = open(d.pdf);
            ASSERT_TRUE(document);
            // The third file carries no real signature. The flag is set by hand, and that alone
            // must be enough for the refusals.
            document->setHasValidDigitalSignatures(d.signedFile);
            const QString title = document->infoController()->title();
            Error error;
            const bool allowed = d.allowed.contains(QLatin1String(name));
            EXPECT_EQ(change(*document, &error), allowed) << qPrintable(error.localizedDescription());
            // Delivers what a change may have put off until later, so that delayed work shows up
            // in the checks below and can't slip past them.
            QCoreApplication::sendPostedEvents();
            if (allowed)
                continue;
            EXPECT_EQ(error.code(), S::ScriptSecurityError);
            // The signed file has no owner password either, so setting its permissions could be
            // refused for that reason as well. The message must name the signature, which means
            // that it is checked first.
            EXPECT_TRUE(error.localizedDescription().contains(d.signedFile ? QStringLiteral("signed")
                                                                           : QStringLiteral("owner password")))
                << qPrintable(error.localizedDescription());
            EXPECT_FALSE(document->isDocumentEdited());
            // The file's security stays as it was for the next save.
            EXPECT_FALSE(document->pdfDocument()->hasPendingSecurity());
            // Password and permission changes don't show in the pages, so they are looked for
            // here. An error is no use if the next save still writes the refused settings.
            EXPECT_FALSE(document->pdfDocument()->accessPermissionsChanged());
            // Text and order of the pages would betray a page removed, inserted or replaced. The
            // checks after this one cover the turn, the new objects and the title.
            EXPECT_EQ(pageTexts(*document), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
            EXPECT_EQ(RZPDFPageScripting(*document->pageAtIndex(0)).rotationFromScript(), 0.f);
            EXPECT_TRUE(RZPDFPageScripting(*document->pageAtIndex(0)).imprintsViaScript().empty());
            EXPECT_EQ(document->infoController()->title(), title);
        }
    }
}

// A file that allows changing annotations only: a script moves, sizes and
// retexts its notes, as the window does, but not the objects in its page
// content (a text box), which the window does not let it select.
TEST(DocumentScripting, AnAnnotationsOnlyFileTakesChangesOfItsNotesAlone)
{
    // The objects are put in while the document is still unprotected, and qpdf restricts the saved
    // file afterwards. The restricted file would refuse the text box, so it couldn't be built
    // directly.
    auto made = open(textPages({"one"}));
    ASSERT_TRUE(made);
    for (const auto kind : {RZPDFPageScripting::NewKind::Text, RZPDFPageScripting::NewKind::Note}) {
        RZPDFPageScripting::NewObject object;
        object.kind = kind;
        object.text = QStringLiteral("Boxed words");
        object.xPosition = 72;
        object.yPosition = 500;
        ASSERT_TRUE(RZPDFPageScripting(*made->pageAtIndex(0)).insertInImprintsViaScript(object, -1, nullptr));
    }
    const QByteArray annotationsOnly = PdfFixtureBuilder::encryptWithQpdf(
        saved(*made), QString(), QStringLiteral("owner"), 256, true, {QStringLiteral("--modify=annotate")});
    ASSERT_FALSE(annotationsOnly.isEmpty()) << "qpdf is missing";
    auto document = open(annotationsOnly);
    ASSERT_TRUE(document);
    // Both halves matter: with full rights the text box would take changes too, and with none the
    // note wouldn't.
    ASSERT_TRUE(document->canModifyAnnotations() && !document->canModify());
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto objects = RZPDFPageScripting(*page).imprintsViaScript();
    ASSERT_EQ(objects.size(), 2u);
    // The objects come back from the saved file in the order they were made, box first. The kind
    // checks that follow guard this, since the rest of the test relies on which is which.
    const RZPDFImprintPtr box = objects[0], note = objects[1];
    ASSERT_EQ(box->kind(), RZPDFImprint::Kind::Text);
    ASSERT_EQ(note->kind(), RZPDFImprint::Kind::AnnotationText);
    // Takes x, y, width and text as strings, so that before and after can be compared entry by
    // entry. The number in a failure message is the index here: 2, for instance, is the width.
    const auto state = [](RZScriptImprintObject &o) {
        return QStringList{QString::number(o.x()), QString::number(o.y()), QString::number(o.width()), o.text()};
    };
    for (const auto &[imprint, changes] : {std::pair{box, false}, std::pair{note, true}}) {
        SCOPED_TRACE(changes ? "note" : "text box");
        // The outcome is judged by reading the values back through the same script object, not by
        // an answer from the setters. A refused change must leave all four as they were, and an
        // accepted one must alter all four.
        RZScriptImprintObject script(imprint, nullptr);
        const QStringList before = state(script);
        script.setX(300);
        script.setY(200);
        script.setWidth(150);
        script.setText(QStringLiteral("Changed words"));
        const QStringList after = state(script);
        for (int i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i] != before[i], changes) << i << ": " << qPrintable(after[i]);
    }
    // The note's changes account for this, as the loop has shown that the box took none.
    EXPECT_TRUE(document->isDocumentEdited());
    // Nor is the text box taken off its page.
    RZScriptPageObject(page, nullptr).removeObjectAtIndex(0);
    // Compares pointers, so the very same object must still be first on the page, not an equal one
    // put back in its place.
    EXPECT_EQ(RZPDFPageScripting(*page).imprintsViaScript().front(), box);
}
