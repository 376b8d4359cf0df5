// The Save As options: how they are prepared from the document, the
// encryption items, the refused locations, the passwords handed to the
// engine on confirmation, and owner rights kept on every path.
#include <gtest/gtest.h>

#include "SecurityTestSupport.h"

#include "convert/RZSaveAccessoryViewController.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentSaving.h"
#include "model/RZSaveFilter.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <functional>

using securitytest::Owner;

namespace {


// A document with its options and an open panel holding them.
struct Saving {
    // Members are destroyed in reverse order, so the panel goes before the document that the
    // options were built from by reference. Keep the document declared first.
    std::unique_ptr<RZPDFDocument> document;
    // This struct never deletes the pointer. It stays null when the document could not be opened.
    RZSaveAccessoryViewController *accessory = nullptr;
    std::unique_ptr<QFileDialog> panel;

    // The options are built from the document, registered with its saving object, and only then
    // asked for a panel, which is handed back to them for preparation. With a null document the
    // constructor stops at once, leaving no options and no panel, so the document has to be
    // checked before a helper is used.
    explicit Saving(std::unique_ptr<RZPDFDocument> d) : document(std::move(d))
    {
        if (!document)
            return;
        accessory = new RZSaveAccessoryViewController(*document);
        document->saving().setSaveAccessory(accessory);
        panel.reset(accessory->makeSavePanel(nullptr));
        accessory->prepareSavePanel(panel.get());
    }
    // Acts like a person typing. QLineEdit::setText does not emit textEdited, so the signal is
    // sent by hand, and only after both fields are filled, so that whatever listens finds the pair
    // complete. It also works on disabled fields, which the tests without owner rights depend on.
    void typePassword(const QString &password, const QString &verify)
    {
        accessory->securePasswordField()->setText(password);
        accessory->secureVerifyField()->setText(verify);
        emit accessory->securePasswordField()->textEdited(password);
    }
    // Acts like a person picking an item: setCurrentIndex alone does not emit
    // QComboBox::activated. The data must be present in the pop-up, since findData gives -1
    // otherwise, which clears the selection and sends -1 to the listeners.
    void choose(QComboBox *popup, const QVariant &data)
    {
        popup->setCurrentIndex(popup->findData(data));
        emit popup->activated(popup->currentIndex());
    }
    // Enabled state of encryption pop-up, password field, verify field, filter pop-up.
    QString enabled() const
    {
        // One digit per widget in the order of the list below. "1001", for example, means that the
        // encryption and filter pop-ups can be used while both password fields are disabled.
        QString s;
        for (QWidget *w : {static_cast<QWidget *>(accessory->encryptionPopup()),
                           static_cast<QWidget *>(accessory->securePasswordField()),
                           static_cast<QWidget *>(accessory->secureVerifyField()),
                           static_cast<QWidget *>(accessory->quartzFilterPopup())})
            s += w->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
};

} // namespace

// Opens three files in five ways and checks what the options show before anyone touches them. The
// same owner-only file gives "0111" to its owner and "0000" to others, so the password used for
// opening decides, not the file alone.
TEST(SaveAccessory, PreparationFollowsTheDocumentsProtection)
{
    if (!securitytest::qpdfAvailable())
        FAIL() << "qpdf is needed";
    // The table below expects type 2 for its encrypted rows, so the cipher at index 2 has to be
    // the one of that type.
    const securitytest::Cipher &aes = securitytest::ciphers()[2];
    const QByteArray ownerOnly = securitytest::encrypted(aes, QString(), Owner, {QStringLiteral("--modify=none")});
    const QByteArray withOpen = securitytest::encrypted(aes, QStringLiteral("us3r"), Owner);
    // An owner who opens an owner-only file may type an open password but not change the type,
    // hence the leading 0 in "0111". In the last row the fields start with the owner password,
    // because that is the one the document was opened with.
    struct Case {
        const char *what;
        QByteArray pdf;
        QString openWith;
        int type;
        const char *enabled; // encryption, password, verify, filter
        QString shownPassword;
    } cases[] = {
        {"unencrypted", securitytest::plainPdf(), QString(), 0, "1001", QString()},
        {"owner-only opened by its owner", ownerOnly, Owner, 2, "0111", QString()},
        {"owner-only opened without owner rights", ownerOnly, QString(), 2, "0000", QString()},
        {"open password, not the owner", withOpen, QStringLiteral("us3r"), 2, "0000", QString()},
        {"opened with the owner password", withOpen, Owner, 2, "1111", Owner},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Saving s(securitytest::open(c.pdf, c.openWith));
        ASSERT_NE(s.document, nullptr);
        EXPECT_EQ(s.accessory->encryptionTypeSetting(), c.type);
        EXPECT_EQ(s.accessory->encryptionPopup()->currentData().toInt(), c.type);
        EXPECT_EQ(s.enabled(), QString::fromLatin1(c.enabled));
        EXPECT_EQ(s.accessory->securePasswordField()->text(), c.shownPassword);
        EXPECT_EQ(s.accessory->secureVerifyField()->text(), c.shownPassword);
        EXPECT_EQ(s.accessory->securePasswordField()->echoMode(), QLineEdit::Password);
        // Filling the fields during preparation must not count as an edit, even in the last row,
        // where they hold a password nobody typed.
        EXPECT_FALSE(s.accessory->passwordEdited());
        EXPECT_EQ(s.accessory->quartzFilterPopup()->itemText(0), QStringLiteral("None"));
    }
}

// Runs the 7 x 7 = 49 ordered pairs of steps for each cipher, with and without an open password.
// Every pair starts from a freshly opened document, so nothing carries over from the pair before.
TEST(SaveAccessory, WithoutOwnerRightsNoSequenceOfChangesTouchesTheEncryption)
{
    if (!securitytest::qpdfAvailable())
        FAIL() << "qpdf is needed";
    // One filter in a folder of its own gives the filter pop-up a real entry that the "filter"
    // step can pick.
    const QString filters = ledrintest::makeTempDir(QStringLiteral("filters"));
    ASSERT_TRUE(ledrintest::writeFile(filters + QStringLiteral("/Grey.ledrinfilter"), R"({"grey": true})"));
    RZSaveFilter::setSearchFolders({filters});
    // Every change the options allow a person (or a script) to make.
    using Step = std::function<void(Saving &)>;
    // The order matters: the saving check further down picks steps by index, 0 for TIFF, 1 for PDF
    // and 4 for type 0. Add new steps at the end or adjust those indexes.
    const std::vector<std::pair<const char *, Step>> steps = {
        {"TIFF", [](Saving &s) { s.choose(s.accessory->saveFormatPopup(), 2); }},
        {"PDF", [](Saving &s) { s.choose(s.accessory->saveFormatPopup(), 1); }},
        {"filter",
         [](Saving &s) {
             // Takes the last entry whatever its data is. Emitting the signal directly reaches the
             // listeners even though the pop-up is disabled, as a script could.
             QComboBox *popup = s.accessory->quartzFilterPopup();
             popup->setCurrentIndex(popup->count() - 1);
             emit popup->activated(popup->currentIndex());
         }},
        {"no filter", [](Saving &s) { s.choose(s.accessory->quartzFilterPopup(), QString()); }},
        {"type 0", [](Saving &s) { s.accessory->setEncryptionTypeSetting(0); }},
        {"type 1", [](Saving &s) { s.accessory->setEncryptionTypeSetting(1); }},
        {"pop-up 0", [](Saving &s) { s.choose(s.accessory->encryptionPopup(), 0); }},
    };
    for (const securitytest::Cipher &cipher : securitytest::ciphers()) {
        SCOPED_TRACE(cipher.name);
        for (const QString &user : {QString(), QStringLiteral("us3r")}) {
            // Forbidding print leaves a mark in the file that can be looked for again after
            // saving.
            const QByteArray pdf = securitytest::encrypted(cipher, user, Owner, {QStringLiteral("--print=none")});
            // All sequences of two steps, each ended by typing and confirming.
            for (const auto &[firstName, first] : steps) {
                for (const auto &[secondName, second] : steps) {
                    SCOPED_TRACE(std::string(firstName) + " then " + secondName);
                    Saving s(securitytest::open(pdf, user));
                    ASSERT_NE(s.document, nullptr);
                    first(s);
                    second(s);
                    // Only the first three digits are compared here; the filter pop-up has its own
                    // check on the next line. For an owner, type 0 enables that pop-up, but
                    // without owner rights it has to stay disabled.
                    EXPECT_EQ(s.enabled().mid(0, 3), QStringLiteral("000"));
                    EXPECT_FALSE(s.accessory->quartzFilterPopup()->isEnabled());
                    EXPECT_TRUE(s.accessory->quartzFilterPath().isEmpty());
                    s.typePassword(QStringLiteral("mine"), QStringLiteral("mine"));
                    platform::Error error;
                    // Confirming succeeds although a password was typed. The protection holds
                    // because the changes are ignored, not because confirmation reports an error.
                    EXPECT_TRUE(s.accessory->confirm(&error));
                    EXPECT_EQ(s.document->pdfDocument()->encryptionType(), cipher.type);
                    EXPECT_TRUE(s.document->pdfDocument()->hasOwner());
                }
            }
            // The saved file keeps its protection after the worst of them.
            Saving s(securitytest::open(pdf, user));
            // Switches to TIFF and back to PDF, then asks for no encryption, before a password is
            // typed and confirmed.
            steps[0].second(s);
            steps[1].second(s);
            steps[4].second(s);
            s.typePassword(QStringLiteral("mine"), QStringLiteral("mine"));
            platform::Error error;
            s.accessory->confirm(&error);
            QString why;
            const QString path = securitytest::save(*s.document, &why);
            ASSERT_FALSE(path.isEmpty()) << why.toStdString();
            const QString shown = securitytest::showEncryption(path, user);
            EXPECT_TRUE(shown.contains(QStringLiteral("print low resolution: not allowed"))) << shown.toStdString();
            // Where the file had an open password, the typed one must not have taken its place.
            if (!user.isEmpty()) {
                EXPECT_FALSE(securitytest::opensWith(path, QStringLiteral("mine")));
            }
        }
    }
    // The search folders are static and would carry over into later tests. An empty list brings
    // back the default lookup, which finds the shipped filters.
    RZSaveFilter::setSearchFolders({});
}

// Starts as owner of a file without an open password, adds one and saves. The result must ask for
// a password, still open with the owner's, and keep its ban on modifying. The second half goes the
// other way, down to a file without encryption.
TEST(SaveAccessory, ConfirmingAddsOrRemovesTheOpenPassword)
{
    if (!securitytest::qpdfAvailable())
        FAIL() << "qpdf is needed";
    for (const securitytest::Cipher &cipher : securitytest::ciphers()) {
        SCOPED_TRACE(cipher.name);
        const QByteArray ownerOnly =
            securitytest::encrypted(cipher, QString(), Owner, {QStringLiteral("--modify=none")});
        Saving s(securitytest::open(ownerOnly, Owner));
        s.typePassword(QStringLiteral("op3n"), QStringLiteral("op3n"));
        platform::Error error;
        ASSERT_TRUE(s.accessory->confirm(&error)) << error.localizedDescription().toStdString();
        // The document was opened with the owner password, yet after confirmation it remembers the
        // new open password instead.
        EXPECT_EQ(s.document->documentPassword(), QStringLiteral("op3n"));
        QString why;
        const QString path = securitytest::save(*s.document, &why);
        ASSERT_FALSE(path.isEmpty()) << why.toStdString();
        EXPECT_TRUE(securitytest::requiresPassword(path)) << "opens without the new open password";
        EXPECT_TRUE(securitytest::opensWith(path, Owner));
        const QString shown = securitytest::showEncryption(path, QStringLiteral("op3n"));
        EXPECT_TRUE(shown.contains(QStringLiteral("modify other: not allowed"))) << shown.toStdString();
        bool ran = false;
        QString output;
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(securitytest::readFile(path), QStringLiteral("op3n"),
                                                             &ran, &output))
            << output.toStdString();
        auto reopened = securitytest::open(securitytest::readFile(path), QStringLiteral("op3n"));
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(reopened->pdfDocument()->encryptionType(),
                  cipher.type == 6 ? KWPDFEncryptionAES256R6 : cipher.type);
    }
    // Type 0 takes the open password away.
    const QByteArray withOpen = securitytest::encrypted(securitytest::ciphers()[2], QStringLiteral("us3r"), QStringLiteral("us3r"));
    // Here one word is both open and owner password, so opening with it gives the right to remove
    // the encryption, unlike the user password in the test above.
    Saving s(securitytest::open(withOpen, QStringLiteral("us3r")));
    EXPECT_EQ(s.accessory->securePasswordField()->text(), QStringLiteral("us3r"));
    s.choose(s.accessory->encryptionPopup(), 0);
    EXPECT_FALSE(s.accessory->securePasswordField()->isEnabled());
    EXPECT_TRUE(s.accessory->quartzFilterPopup()->isEnabled());
    platform::Error error;
    ASSERT_TRUE(s.accessory->confirm(&error));
    EXPECT_TRUE(s.document->documentPassword().isEmpty());
    QString why;
    const QString path = securitytest::save(*s.document, &why);
    ASSERT_FALSE(path.isEmpty()) << why.toStdString();
    EXPECT_TRUE(securitytest::showEncryption(path).contains(QStringLiteral("File is not encrypted")));
}

TEST(SaveAccessory, EncryptionItemsFollowTheSetting)
{
    Saving s(securitytest::open(securitytest::plainPdf()));
    // Reads the tags from the live pop-up on every call, so each comparison sees the items as the
    // latest setting left them.
    const auto items = [&] {
        QList<int> tags;
        for (int i = 0; i < s.accessory->encryptionPopup()->count(); ++i)
            tags << s.accessory->encryptionPopup()->itemData(i).toInt();
        return tags;
    };
    EXPECT_EQ(items(), QList<int>({0, 1, 2, 3}));
    // Type 6 takes the place of 3 instead of joining it, and 3 returns with the next ordinary
    // setting. Type 4, by contrast, is appended after 3.
    s.accessory->setEncryptionTypeSetting(6);
    EXPECT_EQ(items(), QList<int>({0, 1, 2, 6}));
    EXPECT_EQ(s.accessory->encryptionPopup()->currentData().toInt(), 6);
    s.accessory->setEncryptionTypeSetting(2);
    EXPECT_EQ(items(), QList<int>({0, 1, 2, 3}));
    s.accessory->setEncryptionTypeSetting(4);
    EXPECT_EQ(items(), QList<int>({0, 1, 2, 3, 4}));
    // Setting the same unlisted type twice must add one item, not two. The 4 from the step before
    // is gone as well, so an extra item lasts only while its type is set.
    s.accessory->setEncryptionTypeSetting(9999);
    s.accessory->setEncryptionTypeSetting(9999);
    EXPECT_EQ(items(), QList<int>({0, 1, 2, 3, 9999}));
    EXPECT_EQ(s.accessory->encryptionPopup()->itemText(4), QStringLiteral("Other"));
    EXPECT_TRUE(s.accessory->encryptionDetail()->text().isEmpty());
    s.accessory->setEncryptionTypeSetting(3);
    EXPECT_EQ(items(), QList<int>({0, 1, 2, 3}));
    EXPECT_FALSE(s.accessory->encryptionDetail()->text().isEmpty());
    EXPECT_TRUE(s.accessory->securePasswordField()->isEnabled());
    s.accessory->setEncryptionTypeSetting(0);
    EXPECT_FALSE(s.accessory->securePasswordField()->isEnabled());
}

TEST(SaveAccessory, LocationsAreRefusedWhilePasswordsDisagreeOrCannotBeWritten)
{
    Saving s(securitytest::open(securitytest::plainPdf()));
    // An encryption type has to be set first, since with type 0 the password fields are disabled.
    s.accessory->setEncryptionTypeSetting(2);
    struct Case {
        QString password, verify;
        const char *refusal; // nullptr: accepted
    } cases[] = {
        {QStringLiteral("secret"), QStringLiteral("secret"), nullptr},
        {QStringLiteral("secret"), QStringLiteral("secret "), "Password Mismatch"},
        {QString(), QStringLiteral("anything"), nullptr}, // an empty password counts as verified
        {QStringLiteral("пароль"), QStringLiteral("пароль"), "Password Problem"},
        {QStringLiteral("€uro–Œuvre"), QStringLiteral("€uro–Œuvre"), nullptr}, // Windows Latin 1 holds these
        {QStringLiteral("café"), QStringLiteral("cafe"), "Password Mismatch"}, // mismatch is told first
        {QString(QChar(0x81)), QString(QChar(0x81)), "Password Problem"},    // a hole of the code page
    };
    // One set of options serves all rows, as typing replaces both texts. "secret" against "secret
    // " is refused, so a trailing space counts as a difference.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        s.typePassword(c.password, c.verify);
        const std::optional<platform::Error> refused = s.accessory->validateLocation();
        if (!c.refusal) {
            EXPECT_FALSE(refused.has_value());
            continue;
        }
        ASSERT_TRUE(refused.has_value());
        // Both refusals share this code; only the description tells a mismatch from a password
        // that cannot be written.
        EXPECT_EQ(refused->code(), -3003);
        EXPECT_EQ(refused->localizedDescription(), QString::fromUtf8(c.refusal));
        EXPECT_FALSE(refused->localizedRecoverySuggestion().isEmpty());
        // The document writes nothing meanwhile.
        EXPECT_FALSE(s.document->dataOfType(QStringLiteral("application/pdf"), nullptr).has_value());
    }
}

// Three files in different folders carry the name "Grey", so the clash is between display names,
// not file names. The folder listed last wins, which makes the order given to setSearchFolders a
// matter of priority.
TEST(SaveFilters, TheUsersFileBeatsTheLocalAndTheSystemOnes)
{
    const QString root = ledrintest::makeTempDir(QStringLiteral("xdg"));
    const QString system = root + QStringLiteral("/system"), local = root + QStringLiteral("/local"),
                  user = root + QStringLiteral("/user");
    for (const QString &dir : {system, local, user})
        QDir().mkpath(dir);
    ASSERT_TRUE(ledrintest::writeFile(system + QStringLiteral("/a.ledrinfilter"), R"({"name": "Grey", "grey": true})"));
    ASSERT_TRUE(ledrintest::writeFile(local + QStringLiteral("/b.ledrinfilter"), R"({"name": "Grey", "grey": true})"));
    ASSERT_TRUE(ledrintest::writeFile(user + QStringLiteral("/c.ledrinfilter"), R"({"name": "Grey", "grey": true})"));
    // Without a "name" entry the filter is shown under its file name, here "Small".
    ASSERT_TRUE(ledrintest::writeFile(system + QStringLiteral("/Small.ledrinfilter"), R"({"maxPixelsPerInch": 72})"));
    // Not filters: broken, doing nothing, out of range, hidden, other names.
    ASSERT_TRUE(ledrintest::writeFile(user + QStringLiteral("/broken.ledrinfilter"), "{"));
    ASSERT_TRUE(ledrintest::writeFile(user + QStringLiteral("/idle.ledrinfilter"), R"({"name": "Idle"})"));
    ASSERT_TRUE(ledrintest::writeFile(user + QStringLiteral("/huge.ledrinfilter"), R"({"maxPixelsPerInch": 1e9})"));
    ASSERT_TRUE(ledrintest::writeFile(user + QStringLiteral("/.hidden.ledrinfilter"), R"({"grey": true})"));
    ASSERT_TRUE(ledrintest::writeFile(user + QStringLiteral("/other.json"), R"({"grey": true})"));
    RZSaveFilter::setSearchFolders({system, local, user});
    const QList<RZSaveFilter> found = RZSaveFilter::available();
    // Reset before the assertions, so that a failing one cannot leave the temporary folders set
    // for other tests.
    RZSaveFilter::setSearchFolders({});
    // Four usable files give two filters: the three called "Grey" become one, and "Small" is the
    // other.
    ASSERT_EQ(found.size(), 2);
    // Ordered by path: the system folder's "Small" before the user's "Grey".
    EXPECT_EQ(found[0].displayName, QStringLiteral("Small"));
    EXPECT_EQ(found[0].filter.maxPixelsPerInch, 72);
    EXPECT_EQ(found[1].displayName, QStringLiteral("Grey"));
    EXPECT_EQ(found[1].path, user + QStringLiteral("/c.ledrinfilter"));
    EXPECT_TRUE(found[1].filter.grey);

    // The filters the application ships are found among its resources.
    const QList<RZSaveFilter> shipped = RZSaveFilter::available();
    // Only the presence of two names is checked, so further filters may be shipped without
    // breaking the test.
    QStringList names;
    for (const RZSaveFilter &f : shipped)
        names << f.displayName;
    EXPECT_TRUE(names.contains(QStringLiteral("Grey")));
    EXPECT_TRUE(names.contains(QStringLiteral("Reduce Image Size")));
}
