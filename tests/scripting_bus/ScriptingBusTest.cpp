// Scripts driving the running application over a private session bus: the
// application is a separate process (a blocking call into one's own
// connection would deadlock), the bus a dbus-daemon of this test alone.
#include "ScanFixture.h"
#include "SignatureFixtures.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ProcessMemory.h"
#include "support/RawPdfBuilder.h"
#include "support/NonFilePaths.h"
#include "support/TestSupport.h"
#include "support/WordInEveryPlace.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QStandardPaths>

#include <limits>
#include <vector>

#include <unistd.h>

using ledrintest::PdfFixtureBuilder;

namespace {

const QString Service = QStringLiteral("org.ledrinpro.Ledrin");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr uint code(const char (&c)[5])
{
    return (uint(quint8(c[0])) << 24) | (uint(quint8(c[1])) << 16) | (uint(quint8(c[2])) << 8) | uint(quint8(c[3]));
}

QByteArray textPages(const QStringList &texts)
{
    PdfFixtureBuilder builder;
    for (const QString &text : texts)
        builder.addTextPage(text);
    return builder.data();
}

QString toolText(const QString &program, const QStringList &arguments)
{
    const QString path = ledrintest::requiredTool(program);
    if (path.isEmpty())
        return {};
    QProcess p;
    p.start(path, arguments);
    if (!p.waitForFinished(ledrintest::hangBoundMs)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The dark pixels of page 1 drawn by pdftoppm; -1 (and a failure) when it
// cannot draw it.
int darkPixels(const QString &pdf)
{
    const QString out = QFileInfo(pdf).absolutePath() + QStringLiteral("/drawn");
    const QString pdftoppm = ledrintest::requiredTool(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        return -1;
    QProcess p;
    p.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
                       QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, out});
    if (!p.waitForFinished(ledrintest::hangBoundMs) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm did not draw " << pdf.toStdString();
        return -1;
    }
    const QImage image(out + QStringLiteral(".png"));
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

// A variant reply's value: a string, or an object path's text.
QString variantReply(const QDBusMessage &reply)
{
    const QVariant value = qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// A dbus-daemon of this test and the application started on it.
class ScriptingBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ledrintest::requiredTool(QStringLiteral("dbus-daemon")).isEmpty());
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(m_daemon.waitForStarted(ledrintest::hangBoundMs));
        ASSERT_TRUE(ledrintest::waitUntil([this] { return m_daemon.canReadLine(); }) || m_daemon.waitForReadyRead(ledrintest::hangBoundMs));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
        m_dir = ledrintest::makeTempDir(QStringLiteral("bus"));
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, QStringLiteral("scripting-test")));
        ASSERT_TRUE(m_bus->isConnected());

        m_first = file(QStringLiteral("first document.pdf"), firstDocument());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        // Files in the temporary folder open untitled, as handed-over files
        // do: the application's is elsewhere.
        const QString temporary = m_dir + QStringLiteral("/tmp");
        QDir().mkpath(temporary);
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        if (m_ownSession) {
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir + QStringLiteral("/config"));
            environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir + QStringLiteral("/data"));
        }
        // Run as root (as CI runs), the application itself starts its web
        // engine so that the HTML import works there.
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ledrinpro"), {m_first});
        ASSERT_TRUE(m_app.waitForStarted(ledrintest::hangBoundMs));
        ASSERT_TRUE(ledrintest::waitUntil([this] { return m_bus->interface()->isServiceRegistered(Service).value(); }));
    }

    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(ledrintest::hangBoundMs);
        }
        if (m_bus)
            QDBusConnection::disconnectFromBus(QStringLiteral("scripting-test"));
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(ledrintest::hangBoundMs);
        }
    }

    // The file the application is started with.
    virtual QByteArray firstDocument() const { return textPages({"one", "two"}); }

    QString file(const QString &name, const QByteArray &data)
    {
        const QString path = m_dir + QLatin1Char('/') + name;
        EXPECT_TRUE(ledrintest::writeFile(path, data));
        return path;
    }

    std::unique_ptr<QDBusInterface> object(const QString &path, const char *interface)
    {
        return std::make_unique<QDBusInterface>(Service, path, Service + QLatin1Char('.') + QLatin1String(interface),
                                                *m_bus);
    }

    QString open(const QString &path, const QString &password = {})
    {
        QDBusReply<QDBusObjectPath> reply = object(QStringLiteral("/app"), "Application")->call(
            QStringLiteral("open"), path, password);
        EXPECT_TRUE(reply.isValid()) << qPrintable(reply.error().message());
        return reply.value().path();
    }

    // A property read or written through the properties interface, with
    // the reply as it came.
    QDBusMessage getProperty(const QDBusInterface &o, const char *name)
    {
        return m_bus->call(QDBusMessage::createMethodCall(Service, o.path(), PropertiesInterface, QStringLiteral("Get"))
                           << o.interface() << QString::fromLatin1(name));
    }
    QDBusMessage setProperty(const QDBusInterface &o, const char *name, const QVariant &value)
    {
        return m_bus->call(QDBusMessage::createMethodCall(Service, o.path(), PropertiesInterface, QStringLiteral("Set"))
                           << o.interface() << QString::fromLatin1(name) << QVariant::fromValue(QDBusVariant(value)));
    }

    static QList<QString> paths(const QDBusMessage &reply)
    {
        QList<QString> out;
        for (const QDBusObjectPath &p : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)))
            out << p.path();
        return out;
    }

    QProcess m_daemon;
    QProcess m_app;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
    QString m_dir;
    QString m_first;
    // Settings and data of the application's own, so that what this
    // start leaves (the documents to bring back) stays with it.
    bool m_ownSession = false;
};

// Started with a file whose cross-reference table points nowhere: it opens
// only after the user agrees to repair it.
class ScriptingBusAtARepairQuestion : public ScriptingBus {
protected:
    ScriptingBusAtARepairQuestion() { m_ownSession = true; }

    QByteArray firstDocument() const override
    {
        QByteArray data = textPages({"one"});
        data.truncate(data.lastIndexOf("startxref"));
        data += "startxref\n999999\n%%EOF\n";
        data.replace(data.indexOf("\nxref") + 1, 4, "xxxx");
        return data;
    }
};

// The question is asked in its own event loop before the main one runs:
// scripts still reach the application, and the system's request to end it
// is still answered.
TEST_F(ScriptingBusAtARepairQuestion, ScriptsAndASignalAreAnsweredWhileTheQuestionIsUp)
{
    // The service came up (the fixture waited for it) with the question
    // still unanswered.
    const QDBusMessage reply = object(QStringLiteral("/app"), "Application")->call(QStringLiteral("documents"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    EXPECT_TRUE(paths(reply).isEmpty());

    m_app.terminate();
    ASSERT_TRUE(m_app.waitForFinished(ledrintest::hangBoundMs)) << "the signal was lost";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
}

TEST_F(ScriptingBus, DocumentsPagesAndObjects)
{
    const QList<QString> documents = paths(object(QStringLiteral("/app"), "Application")->call(QStringLiteral("documents")));
    ASSERT_EQ(documents.size(), 1);
    auto first = object(documents.first(), "Document");
    EXPECT_EQ(first->property("pageCount").toInt(), 2);
    EXPECT_EQ(first->property("file").toString(), m_first);
    EXPECT_EQ(open(m_first), documents.first()); // already open: the same object

    const QList<QString> pages = paths(first->call(QStringLiteral("pages")));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages.first().startsWith(documents.first() + QStringLiteral("/pages/")));
    auto page = object(pages.first(), "Page");
    EXPECT_EQ(page->property("width").toDouble(), 612.0);
    EXPECT_EQ(page->property("height").toDouble(), 792.0);
    EXPECT_TRUE(page->property("plainText").toString().contains(QStringLiteral("one")));

    // A text box and a note; both listed, with their kinds and places.
    QDBusReply<QDBusObjectPath> box = page->call(QStringLiteral("makeObject"), QStringLiteral("text"),
                                                 QVariantMap{{"x", 72.0}, {"y", 600.0}, {"text", "Scripted box"}}, -1);
    ASSERT_TRUE(box.isValid()) << qPrintable(box.error().message());
    QDBusReply<QDBusObjectPath> note = page->call(QStringLiteral("makeObject"), QStringLiteral("note"), QVariantMap(), -1);
    ASSERT_TRUE(note.isValid()) << qPrintable(note.error().message());
    EXPECT_EQ(paths(page->call(QStringLiteral("objects"))), (QList<QString>{box.value().path(), note.value().path()}));
    auto boxObject = object(box.value().path(), "PageObject");
    EXPECT_EQ(boxObject->property("kind").toString(), QStringLiteral("text"));
    EXPECT_EQ(boxObject->property("x").toDouble(), 72.0);
    EXPECT_EQ(object(note.value().path(), "PageObject")->property("x").toDouble(), 100.0);
    EXPECT_TRUE(first->property("modified").toBool());
    // Showing the second page makes it the one being edited.
    const QDBusMessage shown = object(pages.at(1), "Page")->call(QStringLiteral("show"));
    EXPECT_NE(shown.type(), QDBusMessage::ErrorMessage) << qPrintable(shown.errorMessage());
    QDBusReply<QDBusObjectPath> selected = first->call(QStringLiteral("selectedPage"));
    EXPECT_EQ(selected.value().path(), pages.at(1));

    // Pages of another document appended; the saved file holds them all.
    const QString second = open(file(QStringLiteral("second.pdf"), textPages({"x", "y"})));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, documents.first());
    const QDBusMessage duplicated = object(second, "Document")->call(QStringLiteral("duplicatePagesTo"), QDBusObjectPath(documents.first()));
    ASSERT_NE(duplicated.type(), QDBusMessage::ErrorMessage) << qPrintable(duplicated.errorMessage());
    EXPECT_EQ(first->property("pageCount").toInt(), 4);
    const QString combined = m_dir + QStringLiteral("/combined.pdf");
    const QDBusMessage saved = first->call(QStringLiteral("save"), combined, QString(), 0u);
    ASSERT_NE(saved.type(), QDBusMessage::ErrorMessage) << qPrintable(saved.errorMessage());
    QFile written(combined);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray pdf = written.readAll();
    bool available = false;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf, {}, &available));
    const QString text = toolText(QStringLiteral("pdftotext"), {combined, QStringLiteral("-")});
    if (!text.isNull()) {
        // The text box is text in the page, as written.
        EXPECT_EQ(text.simplified(), QStringLiteral("one Scripted box two x y"));
    }
    const QString withObjects = toolText(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-F"),
                                                                    QStringLiteral("text"), combined, QStringLiteral("1")});
    if (!withObjects.isNull()) {
        EXPECT_TRUE(withObjects.contains(QStringLiteral("Scripted box"))) << qPrintable(withObjects);
    }

    // A page that left its document answers "no such object".
    ASSERT_NE(first->call(QStringLiteral("removePageAtIndex"), 0).type(), QDBusMessage::ErrorMessage);
    const QDBusMessage gone = page->call(QStringLiteral("objects"));
    EXPECT_EQ(gone.errorName(), Service + QStringLiteral(".Error.Minus1728"));
}

TEST_F(ScriptingBus, ErrorNumbersOfRefusedCommands)
{
    const QString plain = open(m_first);
    const QByteArray restricted = PdfFixtureBuilder::encryptWithQpdf(textPages({"r"}), QString(), QStringLiteral("owner"),
                                                                     128, true, {QStringLiteral("--print=none")});
    if (restricted.isEmpty())
        FAIL() << "qpdf is missing";
    const QString locked = open(file(QStringLiteral("restricted; $(touch pwned).pdf"), restricted));
    const QString page = paths(object(plain, "Document")->call(QStringLiteral("pages"))).value(0);
    struct Case {
        const char *name;
        QString path;
        const char *interface;
        QString method;
        QVariantList arguments;
        QString error;
        QString message;
    };
    const Case cases[] = {
        {"permissions without an owner password", plain, "Document", "setPermissions",
         {QVariant::fromValue(QList<uint>{})}, "Minus1723", "without an owner password"},
        {"permissions before the owner password is given", locked, "Document", "setPermissions",
         {QVariant::fromValue(QList<uint>{})}, "Minus1723", "until owner password is provided"},
        {"owner password without owner rights", locked, "Document", "setOwnerPassword", {QStringLiteral("new")},
         "Minus1723", "must be unlocked"},
        {"blank owner password", plain, "Document", "setOwnerPassword", {QString()}, "Minus50", "cannot be blank"},
        {"unknown page object kind", page, "Page", "makeObject", {QStringLiteral("teapot"), QVariantMap(), -1},
         "Minus50", "Unknown kind"},
        {"no such page", plain, "Document", "removePageAtIndex", {42}, "Minus1728", "no such page"},
        {"pages duplicated into their own document", plain, "Document", "duplicatePagesTo",
         {QVariant::fromValue(QDBusObjectPath(plain))}, "Minus50", "another open document"},
        {"missing file", "/app", "Application", "open", {m_dir + QStringLiteral("/nothing.pdf"), QString()}, "Minus43",
         "could not be found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDBusMessage reply = object(c.path, c.interface)->callWithArgumentList(QDBus::Block, c.method, c.arguments);
        EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.") + c.error);
        EXPECT_TRUE(reply.errorMessage().contains(c.message, Qt::CaseInsensitive)) << qPrintable(reply.errorMessage());
    }
    // A file name with shell characters was opened as that file and nothing else ran.
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
}

// What a script is told when a path does not open names the cause: a
// folder, a FIFO or a device is no file (not a missing one), a picture cut
// short is a damaged picture (not "not a PDF"), and a file the engine reads
// only by rebuilding its table is damaged, as every file that needs repair.
TEST_F(ScriptingBus, AnOpenThatFailsNamesItsCause)
{
    struct Case {
        QString path;
        QString error;
        QString message;
    };
    std::vector<Case> cases;
    for (const ledrintest::NonFilePath &special : ledrintest::makeNonFilePaths(m_dir, QStringLiteral("special"), QStringLiteral(".pdf")))
        cases.push_back({special.path, QStringLiteral("Minus50"), QLatin1String(special.named)});
    QByteArray png;
    {
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    cases.push_back({file(QStringLiteral("cut.png"), png.left(png.size() / 2)), QStringLiteral("E259"),
                     QStringLiteral("The picture is damaged or incomplete.")});
    cases.push_back({file(QStringLiteral("table.pdf"), ledrintest::RawPdfBuilder::withTableThatPointsNowhere({"t"})),
                     QStringLiteral("E259"), QStringLiteral("opens only after repair")});
    const ledrintest::FifoHangGuard guard(m_dir + QStringLiteral("/special-fifo.pdf"));
    auto application = object(QStringLiteral("/app"), "Application");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QDBusMessage reply = application->call(QStringLiteral("open"), c.path, QString());
        EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.") + c.error);
        EXPECT_TRUE(reply.errorMessage().contains(c.message)) << qPrintable(reply.errorMessage());
        EXPECT_FALSE(reply.errorMessage().contains(QStringLiteral("not a PDF"))) << qPrintable(reply.errorMessage());
    }
}

// A closed document's pages and objects leave the bus with it: a script
// holding their paths is told they are gone, and nothing reaches a freed
// page.
TEST_F(ScriptingBus, AClosedDocumentsPathsLeaveTheBus)
{
    const QString document = open(file(QStringLiteral("closing.pdf"), textPages({"c"})));
    ASSERT_FALSE(document.isEmpty());
    const QString page = paths(object(document, "Document")->call(QStringLiteral("pages"))).value(0);
    ASSERT_FALSE(page.isEmpty());
    QDBusReply<QDBusObjectPath> box = object(page, "Page")->call(QStringLiteral("makeObject"), QStringLiteral("text"),
                                                                 QVariantMap{{"text", "x"}}, -1);
    ASSERT_TRUE(box.isValid()) << qPrintable(box.error().message());
    // Closed without saving: the change is thrown away as the script asks.
    const QDBusMessage closed = object(document, "Document")->call(QStringLiteral("close"), true);
    ASSERT_NE(closed.type(), QDBusMessage::ErrorMessage) << qPrintable(closed.errorMessage());
    EXPECT_FALSE(paths(object(QStringLiteral("/app"), "Application")->call(QStringLiteral("documents")))
                     .contains(document));
    struct Call {
        QString path;
        const char *interface;
        QString method;
        QVariantList arguments;
    };
    const Call calls[] = {{document, "Document", QStringLiteral("pages"), {}},
                          {page, "Page", QStringLiteral("objects"), {}},
                          {box.value().path(), "PageObject", QStringLiteral("setText"), {QStringLiteral("y")}}};
    for (const Call &c : calls) {
        SCOPED_TRACE(c.path.toStdString());
        const QDBusMessage reply = object(c.path, c.interface)->callWithArgumentList(QDBus::Block, c.method, c.arguments);
        // Gone from the bus, not an object that answers "no such object".
        EXPECT_TRUE(reply.errorName().startsWith(QStringLiteral("org.freedesktop.DBus.Error.Unknown")))
            << qPrintable(reply.errorName());
    }
}

// A script's close threw unsaved changes away without a word, where the
// window asks Save / Don't Save; with another program's version on disk
// the changes were then nowhere. It is refused while changes are unsaved,
// another program's version or not, and closes once they are saved or the
// script says to discard them.
TEST_F(ScriptingBus, AScriptsCloseKeepsUnsavedChangesUnlessToldToDiscardThem)
{
    const auto contents = [](const QString &path) {
        QFile read(path);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };
    const auto listed = [&](const QString &document) {
        return paths(object(QStringLiteral("/app"), "Application")->call(QStringLiteral("documents")))
            .contains(document);
    };
    const auto edited = [&](const QString &name) {
        const QString document = open(file(name, textPages({"c"})));
        const QString page = paths(object(document, "Document")->call(QStringLiteral("pages"))).value(0);
        const QDBusMessage made = object(page, "Page")->call(QStringLiteral("makeObject"), QStringLiteral("text"),
                                                             QVariantMap{{"text", "Unsaved words"}}, -1);
        EXPECT_NE(made.type(), QDBusMessage::ErrorMessage) << qPrintable(made.errorMessage());
        EXPECT_TRUE(object(document, "Document")->property("modified").toBool());
        return document;
    };
    for (const bool theirs : {false, true}) {
        SCOPED_TRACE(theirs ? "another program's version on disk" : "the file as it was");
        const QString document = edited(QStringLiteral("unsaved %1.pdf").arg(theirs));
        auto doc = object(document, "Document");
        const QString path = doc->property("file").toString();
        if (theirs) {
            ASSERT_TRUE(ledrintest::writeFile(path, textPages({"theirs"})));
        }
        const QByteArray onDisk = contents(path);
        const QDBusMessage refused = doc->call(QStringLiteral("close"), false);
        EXPECT_EQ(refused.errorName(), Service + QStringLiteral(".Error.Minus10000"));
        EXPECT_TRUE(refused.errorMessage().contains(QStringLiteral("unsaved changes"))) << qPrintable(refused.errorMessage());
        EXPECT_TRUE(listed(document));
        EXPECT_TRUE(doc->property("modified").toBool());
        EXPECT_EQ(contents(path), onDisk);
        // The changes are still there to be saved.
        const QString copy = m_dir + QStringLiteral("/kept %1.pdf").arg(theirs);
        const QDBusMessage saved = doc->call(QStringLiteral("save"), copy, QString(), 0u);
        ASSERT_NE(saved.type(), QDBusMessage::ErrorMessage) << qPrintable(saved.errorMessage());
        EXPECT_TRUE(ledrintest::textWithPoppler(contents(copy)).contains(QStringLiteral("Unsaved words")));
        // Saved, it closes.
        const QDBusMessage closed = doc->call(QStringLiteral("close"), false);
        EXPECT_NE(closed.type(), QDBusMessage::ErrorMessage) << qPrintable(closed.errorMessage());
        EXPECT_TRUE(ledrintest::waitUntil([&] { return !listed(document); }));
        EXPECT_EQ(contents(path), onDisk);
    }
    // Told to, a script throws the changes away; the file is left as it was.
    const QString document = edited(QStringLiteral("discarded.pdf"));
    const QString path = object(document, "Document")->property("file").toString();
    const QByteArray onDisk = contents(path);
    const QDBusMessage discarded = object(document, "Document")->call(QStringLiteral("close"), true);
    EXPECT_NE(discarded.type(), QDBusMessage::ErrorMessage) << qPrintable(discarded.errorMessage());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return !listed(document); }));
    EXPECT_EQ(contents(path), onDisk);
}

TEST_F(ScriptingBus, SavingWithEachEncryptionMethodAndPermissions)
{
    struct Case {
        const char *name;
        uint method;
        QString qpdfSays;
    };
    const Case cases[] = {
        {"no method: AES-128", 0, QStringLiteral("AESv2")},
        {"RC4 40-bit", code("PDF)"), QStringLiteral("R = 2")},
        {"AES-128", code("PDF("), QStringLiteral("AESv2")},
        {"AES-256", code("PDF*"), QStringLiteral("AESv3")},
        {"none", code("PDF^"), QStringLiteral("File is not encrypted")},
    };
    ASSERT_FALSE(ledrintest::requiredTool(QStringLiteral("qpdf")).isEmpty());
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("method %1.pdf").arg(++n), textPages({"secret"}));
        const QString document = open(path);
        const QDBusMessage reply = object(document, "Document")->call(QStringLiteral("save"), QString(),
                                                                      QStringLiteral("pw"), c.method);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << qPrintable(reply.errorMessage());
        const QString shown = toolText(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"),
                                                                QStringLiteral("--password=pw"), path});
        EXPECT_TRUE(shown.contains(c.qpdfSays)) << qPrintable(shown);
        EXPECT_EQ(toolText(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=pw"), path})
                      .contains(QStringLiteral("No syntax or stream encoding errors")),
                  true);
    }

    // A file with an open password opens with the script's password and no
    // sheet (a sheet would keep the reply from coming).
    const QString openProtected = open(file(QStringLiteral("open password.pdf"),
                                            PdfFixtureBuilder::encryptWithQpdf(textPages({"inside"}),
                                                                               QStringLiteral("u"),
                                                                               QStringLiteral("o"), 256)),
                                       QStringLiteral("u"));
    ASSERT_FALSE(openProtected.isEmpty());
    EXPECT_TRUE(object(openProtected, "Document")->property("plainText").toString().contains(QStringLiteral("inside")));

    // Opened with its owner password, a restricted file takes new permissions.
    const QString restrictedPath = file(QStringLiteral("restricted.pdf"),
                                        PdfFixtureBuilder::encryptWithQpdf(textPages({"r"}), QString(),
                                                                           QStringLiteral("owner"), 128, true,
                                                                           {QStringLiteral("--print=none")}));
    const QString restricted = open(restrictedPath, QStringLiteral("owner"));
    auto document = object(restricted, "Document");
    const QDBusMessage set = document->call(QStringLiteral("setPermissions"),
                                            QVariant::fromValue(QList<uint>{code("PDfd"), code("PDfe")}));
    ASSERT_NE(set.type(), QDBusMessage::ErrorMessage) << qPrintable(set.errorMessage());
    QDBusReply<QList<uint>> granted = document->call(QStringLiteral("permissions"));
    EXPECT_EQ(granted.value(), (QList<uint>{code("PDfd"), code("PDfe")}));
    const QDBusMessage saved = document->call(QStringLiteral("save"), QString(), QString(), 0u);
    ASSERT_NE(saved.type(), QDBusMessage::ErrorMessage) << qPrintable(saved.errorMessage());
    const QString shown = toolText(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"),
                                                            QStringLiteral("--password=owner"), restrictedPath});
    EXPECT_TRUE(shown.contains(QStringLiteral("print high resolution: allowed"))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("modify other: not allowed"))) << qPrintable(shown);
}

TEST_F(ScriptingBus, RichTextTextOfObjectsAndWhereLinksLead)
{
    const QString document = open(m_first);
    auto first = object(document, "Document");
    const QList<QString> pages = paths(first->call(QStringLiteral("pages")));
    ASSERT_EQ(pages.size(), 2);
    auto page = object(pages.first(), "Page");

    // Rich text: RTF of all pages, or of the one page; the page's is read-only.
    const QString rtf = first->property("richText").toString();
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1"))) << qPrintable(rtf.left(40));
    EXPECT_TRUE(rtf.contains(QStringLiteral("one")) && rtf.contains(QStringLiteral("two")));
    const QString pageRtf = page->property("richText").toString();
    EXPECT_TRUE(pageRtf.contains(QStringLiteral("one")) && !pageRtf.contains(QStringLiteral("two")));
    EXPECT_NE(page->call(QStringLiteral("setRichText"), QStringLiteral("other")).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(page->property("richText").toString(), pageRtf);

    const auto make = [&](const QString &kind, const QVariantMap &properties) {
        QDBusReply<QDBusObjectPath> made = page->call(QStringLiteral("makeObject"), kind, properties, -1);
        EXPECT_TRUE(made.isValid()) << qPrintable(made.error().message());
        return object(made.value().path(), "PageObject");
    };
    auto box = make(QStringLiteral("text"), {{"x", 72.0}, {"y", 500.0}, {"text", "First words"}});
    auto note = make(QStringLiteral("note"), {});
    auto link = make(QStringLiteral("link"), {{"x", 72.0}, {"y", 400.0}, {"width", 100.0}, {"height", 20.0}});

    // Text of a text box and a note, set and read back; a box moved and sized.
    struct TextCase {
        const char *name;
        QDBusInterface *object;
        QString text;
    };
    const TextCase texts[] = {{"text box", box.get(), QStringLiteral("Changed words")},
                              {"note", note.get(), QStringLiteral("Remember this")}};
    for (const TextCase &c : texts) {
        SCOPED_TRACE(c.name);
        const QDBusMessage set = c.object->call(QStringLiteral("setText"), c.text);
        ASSERT_NE(set.type(), QDBusMessage::ErrorMessage) << qPrintable(set.errorMessage());
        EXPECT_EQ(c.object->property("text").toString(), c.text);
    }
    EXPECT_TRUE(box->setProperty("x", 200.0));
    EXPECT_TRUE(box->setProperty("width", 180.0));
    EXPECT_EQ(box->property("x").toDouble(), 200.0);
    EXPECT_EQ(box->property("width").toDouble(), 180.0);
    // The document's plain and rich text read the box's text on its page,
    // after the page's own line and before the next page's, as a method and
    // as a property alike.
    for (const char *member : {"plainText", "richText"}) {
        SCOPED_TRACE(member);
        const QDBusMessage asked = first->call(QLatin1String(member));
        ASSERT_EQ(asked.type(), QDBusMessage::ReplyMessage) << qPrintable(asked.errorMessage());
        const QString withBox = asked.arguments().value(0).toString();
        const qsizetype boxAt = withBox.indexOf(QStringLiteral("Changed words"));
        EXPECT_GT(boxAt, withBox.indexOf(QStringLiteral("one"))) << qPrintable(withBox);
        EXPECT_LT(boxAt, withBox.indexOf(QStringLiteral("two"))) << qPrintable(withBox);
        EXPECT_EQ(first->property(member).toString(), withBox);
    }

    // Where the link leads: nowhere at first, then a page, nowhere, a URL.
    EXPECT_EQ(variantReply(link->call(QStringLiteral("destination"))), QString());
    struct LinkCase {
        const char *name;
        QVariant to;
        QString reads;
    };
    const LinkCase targets[] = {
        {"a page of its document", QVariant::fromValue(QDBusObjectPath(pages.at(1))), pages.at(1)},
        {"nowhere", QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))), QStringLiteral("/")},
        {"a web address", QStringLiteral("https://example.org/report"), QStringLiteral("https://example.org/report")},
    };
    for (const LinkCase &c : targets) {
        SCOPED_TRACE(c.name);
        const QDBusMessage set = link->call(QStringLiteral("setDestination"), QVariant::fromValue(QDBusVariant(c.to)));
        ASSERT_NE(set.type(), QDBusMessage::ErrorMessage) << qPrintable(set.errorMessage());
        EXPECT_EQ(variantReply(link->call(QStringLiteral("destination"))), c.reads);
    }

    // What a script may not do to these objects.
    const QString other = open(file(QStringLiteral("other.pdf"), textPages({"elsewhere"})));
    const QString otherPage = paths(object(other, "Document")->call(QStringLiteral("pages"))).value(0);
    struct Refusal {
        const char *name;
        QDBusInterface *object;
        QString method;
        QVariantList arguments;
        QString error;
    };
    const Refusal refusals[] = {
        {"text of a link", link.get(), "setText", {QStringLiteral("x")}, "Minus1728"},
        {"destination of a text box", box.get(), "destination", {}, "Minus1728"},
        {"a link to a page of another document", link.get(), "setDestination",
         {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(otherPage))))}, "Minus50"},
    };
    for (const Refusal &c : refusals) {
        SCOPED_TRACE(c.name);
        const QDBusMessage reply = c.object->callWithArgumentList(QDBus::Block, c.method, c.arguments);
        EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.") + c.error) << qPrintable(reply.errorMessage());
    }
    EXPECT_EQ(variantReply(link->call(QStringLiteral("destination"))), QStringLiteral("https://example.org/report"));
    // An object taken off its page: moving it is ignored and calls on it
    // answer "no such object".
    auto gone = make(QStringLiteral("note"), {});
    const QList<QString> listed = paths(page->call(QStringLiteral("objects")));
    ASSERT_EQ(listed.last(), gone->path());
    ASSERT_NE(page->call(QStringLiteral("removeObjectAtIndex"), int(listed.size()) - 1).type(),
              QDBusMessage::ErrorMessage);
    gone->setProperty("x", 5.0);
    EXPECT_EQ(gone->call(QStringLiteral("setText"), QStringLiteral("x")).errorName(),
              Service + QStringLiteral(".Error.Minus1728"));

    // The saved file holds the new text and the link's address.
    const QString saved = m_dir + QStringLiteral("/objects.pdf");
    const QDBusMessage reply = first->call(QStringLiteral("save"), saved, QString(), 0u);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << qPrintable(reply.errorMessage());
    EXPECT_TRUE(toolText(QStringLiteral("qpdf"), {QStringLiteral("--check"), saved})
                    .contains(QStringLiteral("No syntax or stream encoding errors")));
    const QString text = toolText(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")});
    if (!text.isNull()) {
        EXPECT_TRUE(text.contains(QStringLiteral("Changed words"))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("First words")));
    }
    const QString objects = toolText(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                                              saved, QStringLiteral("-")});
    if (!objects.isNull()) {
        EXPECT_TRUE(objects.contains(QStringLiteral("https://example.org/report")));
        EXPECT_TRUE(objects.contains(QStringLiteral("Remember this")));
    }
}

TEST_F(ScriptingBus, ALineOfAnotherProgramHasItsStartAsPlaceAndTheStepToItsEndAsSize)
{
    bool available = false;
    const QByteArray drawings = ledrintest::drawingsMadeByMutool(&available);
    ASSERT_TRUE(available) << "mutool is missing";
    const QString document = open(file(QStringLiteral("drawings.pdf"), drawings));
    ASSERT_FALSE(document.isEmpty());
    auto doc = object(document, "Document");
    auto page = object(paths(doc->call(QStringLiteral("pages"))).value(0), "Page");
    std::unique_ptr<QDBusInterface> line, square;
    for (const QString &path : paths(page->call(QStringLiteral("objects")))) {
        auto o = object(path, "PageObject");
        const QString kind = o->property("kind").toString();
        if (kind == QStringLiteral("line"))
            line = std::move(o);
        else if (kind == QStringLiteral("annotation") && !square)
            square = std::move(o);
    }
    ASSERT_TRUE(line && square);
    const auto geometry = [](QDBusInterface &o) {
        return QList<double>{o.property("x").toDouble(), o.property("y").toDouble(), o.property("width").toDouble(),
                             o.property("height").toDouble()};
    };
    // From (300, 492) to (450, 412), page space with y up.
    EXPECT_EQ(geometry(*line), (QList<double>{300, 492, 150, -80}));
    EXPECT_EQ(geometry(*square), (QList<double>{100, 600, 100, 80}));

    // Each value set reads back; the line keeps its other end or its step.
    struct Step {
        const char *property;
        double value;
        QList<double> reads;
    };
    const Step steps[] = {
        {"width", 100, {300, 492, 100, -80}},
        {"height", 20, {300, 492, 100, 20}},
        {"x", 310, {310, 492, 100, 20}},
        {"y", 400, {310, 400, 100, 20}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.property);
        EXPECT_TRUE(line->setProperty(step.property, step.value));
        EXPECT_EQ(geometry(*line), step.reads);
    }
    const QString saved = m_dir + QStringLiteral("/line.pdf");
    const QDBusMessage reply = doc->call(QStringLiteral("save"), saved, QString(), 0u);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << qPrintable(reply.errorMessage());
    QFile written(saved);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray shown = PdfFixtureBuilder::toolOutput(QStringLiteral("mutool"),
                                                           {QStringLiteral("show"), QStringLiteral("{}"),
                                                            QStringLiteral("pages/1/Annots/3/L")},
                                                           written.readAll(), &available);
    ASSERT_TRUE(available) << "mutool is missing";
    EXPECT_EQ(QString::fromLatin1(shown).simplified(), QStringLiteral("[ 310 400 410 420 ]"));
}

// Redacting 1200 hits takes many turns of the application's loop: while it
// runs the bus says so and answers a second call at once, and the saved
// file holds the word nowhere.
TEST_F(ScriptingBus, RedactAllKeepsTheBusAnswering)
{
    PdfFixtureBuilder builder;
    for (int p = 0; p < 20; ++p) {
        PdfFixtureBuilder::Page page;
        for (int line = 0; line < 30; ++line)
            page.content += PdfFixtureBuilder::textOp(QStringLiteral("gamma alpha gamma beta"), 72, 760 - line * 24);
        builder.addPage(page);
    }
    const QString path = file(QStringLiteral("many hits.pdf"), builder.data());
    auto document = object(open(path), "Document");
    // A slow machine (or a sanitizer build) takes longer than the bus's
    // default of 25 s for the whole redaction.
    document->setTimeout(ledrintest::hangBoundMs);
    const QDBusMessage searched = document->call(QStringLiteral("search"), QStringLiteral("gamma"));
    ASSERT_NE(searched.type(), QDBusMessage::ErrorMessage) << qPrintable(searched.errorMessage());
    QDBusPendingCall first = document->asyncCall(QStringLiteral("redact"), true);
    EXPECT_TRUE(document->property("performingRedaction").toBool());
    const QDBusMessage second = document->call(QStringLiteral("redact"), true);
    EXPECT_NE(second.type(), QDBusMessage::ErrorMessage) << qPrintable(second.errorMessage());
    EXPECT_FALSE(first.isFinished());
    first.waitForFinished();
    ASSERT_FALSE(first.isError()) << qPrintable(first.error().message());
    EXPECT_FALSE(document->property("performingRedaction").toBool());
    const QDBusMessage saved = document->call(QStringLiteral("save"), QString(), QString(), 0u);
    ASSERT_NE(saved.type(), QDBusMessage::ErrorMessage) << qPrintable(saved.errorMessage());

    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray pdf = written.readAll();
    bool available = false;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf, {}, &available));
    ASSERT_TRUE(available) << "qpdf is missing";
    const QByteArray streams = PdfFixtureBuilder::toolOutput(
        QStringLiteral("qpdf"), {"--qdf", "--object-streams=disable", "--decode-level=all", "{}", "-"}, pdf);
    EXPECT_FALSE(streams.contains("gamma"));
    EXPECT_TRUE(streams.contains("alpha"));
    for (int p : {1, 20}) {
        const QString text = ledrintest::textWithPoppler(pdf, p, &available);
        ASSERT_TRUE(available) << "pdftotext is missing";
        EXPECT_FALSE(text.contains(QStringLiteral("gamma"))) << p;
        EXPECT_EQ(text.count(QStringLiteral("alpha")), 30) << p;
    }
}

TEST_F(ScriptingBus, SearchIgnoringCaseThenRedactTakesTheTextOut)
{
    struct Case {
        const char *name;
        bool block;
    };
    const Case cases[] = {{"black box", true}, {"white box", false}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("redact %1.pdf").arg(++n),
                                  textPages({"Top SECRET plan", "nothing here", "another secret"}));
        const int before = darkPixels(path);
        auto document = object(open(path), "Document");
        // Nothing to search for does nothing; the reply to a search comes
        // once it has ended.
        EXPECT_NE(document->call(QStringLiteral("search"), QString()).type(), QDBusMessage::ErrorMessage);
        const QDBusMessage searched = document->call(QStringLiteral("search"), QStringLiteral("secret"));
        ASSERT_NE(searched.type(), QDBusMessage::ErrorMessage) << qPrintable(searched.errorMessage());
        EXPECT_FALSE(document->property("performingSearch").toBool());
        const QDBusMessage redacted = document->call(QStringLiteral("redact"), c.block);
        ASSERT_NE(redacted.type(), QDBusMessage::ErrorMessage) << qPrintable(redacted.errorMessage());
        EXPECT_FALSE(document->property("performingRedaction").toBool());
        EXPECT_TRUE(document->property("modified").toBool());
        const QDBusMessage saved = document->call(QStringLiteral("save"), QString(), QString(), 0u);
        ASSERT_NE(saved.type(), QDBusMessage::ErrorMessage) << qPrintable(saved.errorMessage());

        EXPECT_TRUE(toolText(QStringLiteral("qpdf"), {QStringLiteral("--check"), path})
                        .contains(QStringLiteral("No syntax or stream encoding errors")));
        const QString text = toolText(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        if (!text.isNull()) {
            EXPECT_FALSE(text.contains(QStringLiteral("secret"), Qt::CaseInsensitive)) << qPrintable(text);
            for (const char *kept : {"Top", "plan", "nothing here", "another"})
                EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept << qPrintable(text);
        }
        const QString drawn = toolText(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-F"),
                                                                  QStringLiteral("text"), path});
        if (!drawn.isNull()) {
            EXPECT_FALSE(drawn.contains(QStringLiteral("secret"), Qt::CaseInsensitive)) << qPrintable(drawn);
        }
        // A black box darkens where the words were; a white one leaves less ink.
        const int after = darkPixels(path);
        if (before >= 0) {
            if (c.block) {
                EXPECT_GT(after, before);
            } else {
                EXPECT_LT(after, before);
            }
        }
    }

    // A document that may not be changed refuses at once, asking no one.
    const QByteArray locked = PdfFixtureBuilder::encryptWithQpdf(textPages({"secret"}), QString(),
                                                                 QStringLiteral("owner"), 128, true,
                                                                 {QStringLiteral("--modify=none")});
    if (locked.isEmpty())
        FAIL() << "qpdf is missing";
    auto document = object(open(file(QStringLiteral("unchangeable.pdf"), locked)), "Document");
    ASSERT_NE(document->call(QStringLiteral("search"), QStringLiteral("secret")).type(), QDBusMessage::ErrorMessage);
    const QDBusMessage refused = document->call(QStringLiteral("redact"), true);
    EXPECT_EQ(refused.errorName(), Service + QStringLiteral(".Error.Minus1723"));
    EXPECT_TRUE(refused.errorMessage().contains(QStringLiteral("permissions"))) << qPrintable(refused.errorMessage());
}

// A script's redaction takes the word out of every text of the document
// (its outline, information, attachments, fields, notes and links too) and
// answers as for any command; where the word had to stay, or stays where no
// redaction looks, the answer is an error that says where, never a success.
TEST_F(ScriptingBus, RedactAnswersWhereTheWordStays)
{
    const QString word = QStringLiteral("Quokka");
    const struct {
        const char *name;
        QByteArray pdf;
        // What the error names; none: the answer is a success.
        QStringList places;
        // The title the information keeps, when it has one.
        QString title = {};
    } files[] = {
        {"the word goes everywhere", ledrintest::wordInEveryPlace(word, false), {}},
        {"the word stays in places", ledrintest::wordInEveryPlace(word, true),
         {QStringLiteral("plan.Quokka"), QStringLiteral("Quokka_code")}, QStringLiteral("The  plan")},
        {"the word stays where no redaction looks", ledrintest::wordInObjects(word, true),
         {QStringLiteral("the entry /Unlisted of object"), QStringLiteral("the data of object")}},
    };
    int n = 0;
    for (const auto &each : files) {
        SCOPED_TRACE(each.name);
        const QString path = file(QStringLiteral("every place %1.pdf").arg(n++), each.pdf);
        auto document = object(open(path), "Document");
        ASSERT_NE(document->call(QStringLiteral("search"), word).type(), QDBusMessage::ErrorMessage);
        const QDBusMessage redacted = document->call(QStringLiteral("redact"), true);
        const QDBusMessage saved = document->call(QStringLiteral("save"), QString(), QString(), 0u);
        ASSERT_NE(saved.type(), QDBusMessage::ErrorMessage) << qPrintable(saved.errorMessage());
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray pdf = written.readAll();
        if (each.places.isEmpty()) {
            EXPECT_NE(redacted.type(), QDBusMessage::ErrorMessage) << qPrintable(redacted.errorMessage());
            EXPECT_EQ(ledrintest::whereTheFileHolds(pdf, word), QString());
            continue;
        }
        EXPECT_EQ(redacted.errorName(), Service + QStringLiteral(".Error.Minus10000"));
        for (const QString &place : each.places)
            EXPECT_TRUE(redacted.errorMessage().contains(place)) << qPrintable(redacted.errorMessage());
        // Elsewhere the word went all the same.
        const QString text = ledrintest::textWithPoppler(pdf, 1);
        EXPECT_TRUE(text.contains(QStringLiteral("Plain")) && !text.contains(word)) << qPrintable(text);
        const QString info = QString::fromUtf8(PdfFixtureBuilder::toolOutput(QStringLiteral("pdfinfo"), {"{}"}, pdf));
        EXPECT_FALSE(info.contains(word)) << qPrintable(info);
        if (!each.title.isEmpty()) {
            EXPECT_TRUE(info.contains(each.title)) << qPrintable(info);
        }
    }
}

TEST_F(ScriptingBus, MetadataSetByScriptIsSaved)
{
    const QString path = file(QStringLiteral("metadata.pdf"), textPages({"m"}));
    auto document = object(open(path), "Document");
    QDBusReply<QDBusObjectPath> infoPath = document->call(QStringLiteral("infoController"));
    ASSERT_TRUE(infoPath.isValid()) << qPrintable(infoPath.error().message());
    EXPECT_EQ(infoPath.value().path(), document->path() + QStringLiteral("/info"));
    auto info = object(infoPath.value().path(), "DocumentInfo");
    const QList<std::pair<const char *, QString>> entries = {
        {"title", QStringLiteral("Quarterly Plan")},
        {"author", QStringLiteral("Ada Lovelace")},
        {"subject", QStringLiteral("Budgets")},
        {"keywords", QStringLiteral("money, plans")},
    };
    for (const auto &[name, value] : entries) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(info->setProperty(name, value));
        EXPECT_EQ(info->property(name).toString(), value);
    }
    EXPECT_TRUE(document->property("modified").toBool());
    EXPECT_FALSE(info->property("fileSize").toString().isEmpty());
    const QDBusMessage saved = document->call(QStringLiteral("save"), QString(), QString(), 0u);
    ASSERT_NE(saved.type(), QDBusMessage::ErrorMessage) << qPrintable(saved.errorMessage());
    const QString shown = toolText(QStringLiteral("pdfinfo"), {path});
    if (!shown.isNull()) {
        for (const char *line : {"Title:\\s+Quarterly Plan", "Author:\\s+Ada Lovelace", "Subject:\\s+Budgets",
                                 "Keywords:\\s+money, plans"})
            EXPECT_TRUE(shown.contains(QRegularExpression(QLatin1String(line)))) << line << qPrintable(shown);
    }
    // Written at the save: a date scripts read as ISO 8601.
    EXPECT_TRUE(QDateTime::fromString(info->property("modified").toString(), Qt::ISODate).isValid())
        << qPrintable(info->property("modified").toString());
}

// Over the bus a file opened without its owner password took turns, new
// objects, removed pages and new information, and save("") wrote them (a
// 20-page owner-restricted file was saved with 19 pages); a signed file took
// them too, a save right after opening appended to it, and batch
// recognition rewrote it; a new owner password or permissions left it
// unsaveable, even as a copy. Each change is refused as the window refuses
// it, answered …Minus1723, and the files keep their pages and signature.
TEST_F(ScriptingBus, ChangesTheWindowWouldRefuseAnswerMinus1723)
{
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("page %1").arg(i);
    const QByteArray restricted = PdfFixtureBuilder::encryptWithQpdf(textPages(twenty), QString(),
                                                                     QStringLiteral("owner"), 256, true,
                                                                     {QStringLiteral("--modify=none")});
    std::vector<int> widgets;
    const QByteArray blank = ledrintest::signatureFieldsPdf(1, &widgets, 2);
    const QByteArray signedPdf = ledrintest::signWithMutool(
        blank, widgets.at(0),
        ledrintest::testIdentityPKCS12(QStringLiteral("Ada Signer"), QStringLiteral("ada@example.org")));
    ASSERT_FALSE(restricted.isEmpty()) << "qpdf is missing";
    ASSERT_FALSE(signedPdf.isEmpty()) << "mutool sign failed";
    const auto contents = [](const QString &path) {
        QFile read(path);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };
    for (const auto &[name, pdf] : {std::pair{"restricted.pdf", restricted}, std::pair{"signed.pdf", signedPdf}}) {
        SCOPED_TRACE(name);
        const QString path = file(QLatin1String(name), pdf);
        auto document = object(open(path), "Document");
        const int pages = document->property("pageCount").toInt();
        auto page = object(paths(document->call(QStringLiteral("pages"))).value(0), "Page");
        QDBusReply<QDBusObjectPath> infoPath = document->call(QStringLiteral("infoController"));
        auto info = object(infoPath.value().path(), "DocumentInfo");
        const QDBusMessage refused[] = {
            page->call(QStringLiteral("setRotation"), 90.0),
            page->call(QStringLiteral("makeObject"), QStringLiteral("text"), QVariantMap(), -1),
            page->call(QStringLiteral("makeObject"), QStringLiteral("note"), QVariantMap(), -1),
            document->call(QStringLiteral("removePageAtIndex"), 0),
            document->call(QStringLiteral("insertPage"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))), 0),
            setProperty(*info, "title", QStringLiteral("Scripted")),
            document->call(QStringLiteral("setOwnerPassword"), QStringLiteral("new")),
            document->call(QStringLiteral("setPermissions"), QVariant::fromValue(QList<uint>{})),
            document->call(QStringLiteral("save"), m_dir + QStringLiteral("/protected copy.pdf"), QStringLiteral("pw"), 0u),
        };
        for (const QDBusMessage &reply : refused)
            EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.Minus1723")) << qPrintable(reply.errorMessage());
        EXPECT_FALSE(document->property("modified").toBool());
        EXPECT_EQ(document->property("pageCount").toInt(), pages);
        EXPECT_EQ(page->property("rotation").toDouble(), 0.0);

        // Saved at once: the restricted file keeps its 20 pages, the signed
        // one is not written at all.
        const QDBusMessage saved = document->call(QStringLiteral("save"), QString(), QString(), 0u);
        if (pdf == signedPdf) {
            EXPECT_EQ(saved.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(contents(path), signedPdf);
            // A copy elsewhere is still the signed file, byte for byte.
            const QString copy = m_dir + QStringLiteral("/signed copy.pdf");
            const QDBusMessage copied = document->call(QStringLiteral("save"), copy, QString(), 0u);
            EXPECT_NE(copied.type(), QDBusMessage::ErrorMessage) << qPrintable(copied.errorMessage());
            EXPECT_EQ(contents(copy), signedPdf);
        } else {
            EXPECT_NE(saved.type(), QDBusMessage::ErrorMessage) << qPrintable(saved.errorMessage());
            const QByteArray after = contents(path);
            bool available = false;
            const QByteArray count = PdfFixtureBuilder::toolOutput(
                QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), QStringLiteral("{}")}, after, &available);
            EXPECT_EQ(count.trimmed(), QByteArray("20"));
        }
    }

    // Batch recognition of a signed file leaves it as it is, and says why.
    const QString other = file(QStringLiteral("signed for a batch.pdf"), signedPdf);
    auto application = object(QStringLiteral("/app"), "Application");
    application->setTimeout(ledrintest::hangBoundMs);
    const QDBusMessage batch = application->call(QStringLiteral("batchOCR"), QStringList{other});
    EXPECT_EQ(batch.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(batch.errorMessage().contains(QStringLiteral("signed"))) << qPrintable(batch.errorMessage());
    EXPECT_EQ(contents(other), signedPdf);
}

TEST_F(ScriptingBus, OpeningAndSavingRefusedNameTheFileAndTheReason)
{
    auto application = object(QStringLiteral("/app"), "Application");
    const auto documentCount = [&] {
        return paths(application->call(QStringLiteral("documents"))).size();
    };
    const qsizetype before = documentCount();

    // A file that needs a password: a wrong one, or none, is refused at once
    // and leaves no document (and so no password sheet) behind.
    const QByteArray locked = PdfFixtureBuilder::encryptWithQpdf(textPages({"inside"}), QStringLiteral("u"),
                                                                 QStringLiteral("o"), 256);
    ASSERT_FALSE(locked.isEmpty()) << "qpdf is needed";
    const QString lockedPath = file(QStringLiteral("locked.pdf"), locked);
    struct Open {
        const char *name;
        QString password;
        QString says;
    };
    const Open opens[] = {{"wrong password", QStringLiteral("nope"), QStringLiteral("not correct")},
                          {"no password", QString(), QStringLiteral("needs a password")}};
    for (const Open &c : opens) {
        SCOPED_TRACE(c.name);
        const QDBusMessage reply = application->call(QStringLiteral("open"), lockedPath, c.password);
        EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.Minus1723"));
        EXPECT_TRUE(reply.errorMessage().contains(lockedPath)) << qPrintable(reply.errorMessage());
        EXPECT_TRUE(reply.errorMessage().contains(c.says)) << qPrintable(reply.errorMessage());
        EXPECT_EQ(documentCount(), before);
    }
    // The right one opens it; a file in the temporary folder keeps its file.
    const QString unlocked = open(lockedPath, QStringLiteral("u"));
    ASSERT_FALSE(unlocked.isEmpty());
    EXPECT_EQ(object(unlocked, "Document")->property("file").toString(), lockedPath);
    const QString temporary = file(QStringLiteral("tmp/handed over.pdf"), textPages({"t"}));
    EXPECT_EQ(object(open(temporary), "Document")->property("file").toString(), temporary);

    // Saves that cannot be done say which file and why; the file is untouched.
    auto document = object(open(file(QStringLiteral("plain.pdf"), textPages({"p"}))), "Document");
    const QString path = document->property("file").toString();
    const QByteArray original = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString nowhere = m_dir + QStringLiteral("/no such folder/out.pdf");
    struct Save {
        const char *name;
        QString path;
        QString password;
        uint method;
        QString error;
        QString says;
    };
    const Save saves[] = {
        {"into a missing folder", nowhere, QString(), 0u, "Minus61", nowhere},
        {"a relative path", QStringLiteral("out.pdf"), QString(), 0u, "Minus50", QStringLiteral("out.pdf")},
        {"an unknown method", QString(), QString(), 12345u, "Minus50", QStringLiteral("encryption method")},
        {"an unknown method with a password", QString(), QStringLiteral("pw"), 12345u, "Minus50",
         QStringLiteral("encryption method")},
    };
    for (const Save &c : saves) {
        SCOPED_TRACE(c.name);
        const QDBusMessage reply = document->call(QStringLiteral("save"), c.path, c.password, c.method);
        EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.") + c.error) << qPrintable(reply.errorMessage());
        EXPECT_TRUE(reply.errorMessage().contains(c.says)) << qPrintable(reply.errorMessage());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), original);
    }
    // The reason follows the file's name.
    const QString missing = document->call(QStringLiteral("save"), nowhere, QString(), 0u).errorMessage();
    EXPECT_TRUE(missing.contains(QRegularExpression(QRegularExpression::escape(nowhere) + QStringLiteral(".: \\w"))))
        << qPrintable(missing);

    // An owner password set by script stays the owner's when the file is
    // then saved with an open password.
    ASSERT_NE(document->call(QStringLiteral("setOwnerPassword"), QStringLiteral("sesame")).type(),
              QDBusMessage::ErrorMessage);
    const QDBusMessage saved = document->call(QStringLiteral("save"), QString(), QStringLiteral("pw"), code("PDF*"));
    ASSERT_NE(saved.type(), QDBusMessage::ErrorMessage) << qPrintable(saved.errorMessage());
    for (const auto &[password, says] : {std::pair{"pw", "Supplied password is user password"},
                                         std::pair{"sesame", "Supplied password is owner password"}}) {
        const QString shown = toolText(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"),
                                                                QStringLiteral("--password=") + password, path});
        ASSERT_FALSE(shown.isNull()) << "qpdf is needed";
        EXPECT_TRUE(shown.contains(QLatin1String(says))) << password << qPrintable(shown);
    }
}

TEST_F(ScriptingBus, BadValuesAndProtectedTextAreRefused)
{
    auto document = object(open(file(QStringLiteral("values.pdf"), textPages({"first", "second"}))), "Document");
    const QString pagePath = paths(document->call(QStringLiteral("pages"))).value(0);
    auto page = object(pagePath, "Page");

    // Pages read as their lines, one page after the other.
    QDBusReply<QString> text = document->call(QStringLiteral("plainText"));
    ASSERT_TRUE(text.isValid()) << qPrintable(text.error().message());
    EXPECT_EQ(text.value(), QStringLiteral("first\nsecond\n"));

    // A quarter turn reads back; other values are refused.
    ASSERT_NE(page->call(QStringLiteral("setRotation"), 90.0).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(page->property("rotation").toDouble(), 90.0);
    struct Refusal {
        const char *name;
        QString method;
        QVariantList arguments;
        QString error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Refusal refusals[] = {
        {"rotation 45", "setRotation", {45.0}, "Minus50"},
        {"rotation not a number", "setRotation", {nan}, "Minus50"},
        {"a negative width", "makeObject", {QStringLiteral("text"), QVariantMap{{"width", -50.0}}, -1}, "Minus50"},
        {"x not a number", "makeObject", {QStringLiteral("text"), QVariantMap{{"x", nan}}, -1}, "Minus50"},
        {"an infinite width", "makeObject", {QStringLiteral("text"), QVariantMap{{"width", infinity}}, -1}, "Minus50"},
        {"a width of 0", "makeObject", {QStringLiteral("text"), QVariantMap{{"width", 0.0}}, -1}, "Minus50"},
        {"a height of 1e-300", "makeObject", {QStringLiteral("text"), QVariantMap{{"height", 1e-300}}, -1}, "Minus50"},
        {"a width under a point", "makeObject", {QStringLiteral("text"), QVariantMap{{"width", 0.5}}, -1}, "Minus50"},
        {"a height in words", "makeObject", {QStringLiteral("text"), QVariantMap{{"height", "tall"}}, -1}, "Minus50"},
        {"y of 1e30", "makeObject", {QStringLiteral("note"), QVariantMap{{"y", 1e30}}, -1}, "Minus50"},
        {"an index past the end", "makeObject", {QStringLiteral("note"), QVariantMap(), 99}, "Minus1728"},
    };
    for (const Refusal &c : refusals) {
        SCOPED_TRACE(c.name);
        const QDBusMessage reply = page->callWithArgumentList(QDBus::Block, c.method, c.arguments);
        EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.") + c.error) << qPrintable(reply.errorMessage());
    }
    EXPECT_EQ(page->property("rotation").toDouble(), 90.0);
    EXPECT_TRUE(paths(page->call(QStringLiteral("objects"))).isEmpty());

    // Written as properties, such values are refused as the calls refuse
    // them and leave the object where it was, and the saved file stays
    // sound for other readers.
    QDBusReply<QDBusObjectPath> made = page->call(QStringLiteral("makeObject"), QStringLiteral("text"),
                                                  QVariantMap{{"x", 72.0}, {"y", 500.0}}, -1);
    ASSERT_TRUE(made.isValid()) << qPrintable(made.error().message());
    auto box = object(made.value().path(), "PageObject");
    for (const auto &[name, value] : {std::pair{"x", 1e30}, std::pair{"y", nan}, std::pair{"width", infinity},
                                      std::pair{"height", -1e30}, std::pair{"width", -5.0},
                                      std::pair{"width", 1e-300}}) {
        SCOPED_TRACE(name);
        const QDBusMessage reply = setProperty(*box, name, value);
        EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.Minus50")) << qPrintable(reply.errorMessage());
    }
    EXPECT_NE(setProperty(*box, "width", 90.0).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(box->property("width").toDouble(), 90.0);
    EXPECT_EQ(box->property("x").toDouble(), 72.0);
    EXPECT_EQ(box->property("y").toDouble(), 500.0);
    EXPECT_LT(box->property("width").toDouble(), 14400.0);
    EXPECT_LT(box->property("height").toDouble(), 14400.0);
    EXPECT_GE(box->property("width").toDouble(), 1.0);
    const QString valuesPath = document->property("file").toString();
    const QDBusMessage saved = document->call(QStringLiteral("save"), QString(), QString(), 0u);
    ASSERT_NE(saved.type(), QDBusMessage::ErrorMessage) << qPrintable(saved.errorMessage());
    QFile valuesFile(valuesPath);
    ASSERT_TRUE(valuesFile.open(QIODevice::ReadOnly));
    bool available = false;
    QString check;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(valuesFile.readAll(), {}, &available, &check)) << qPrintable(check);
    ASSERT_TRUE(available) << "qpdf is needed";

    // A file whose permissions forbid copying its text hands none out: the
    // calls and the properties say why.
    const QByteArray noCopying = PdfFixtureBuilder::encryptWithQpdf(textPages({"secret"}), QString(),
                                                                     QStringLiteral("owner"), 256, true,
                                                                     {QStringLiteral("--extract=n")});
    ASSERT_FALSE(noCopying.isEmpty()) << "qpdf is needed";
    auto restricted = object(open(file(QStringLiteral("no copying.pdf"), noCopying)), "Document");
    auto restrictedPage = object(paths(restricted->call(QStringLiteral("pages"))).value(0), "Page");
    for (QDBusInterface *holder : {restricted.get(), restrictedPage.get()}) {
        for (const char *member : {"plainText", "richText"}) {
            SCOPED_TRACE(member);
            const QDBusMessage reply = holder->call(QLatin1String(member));
            EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.Minus1723")) << qPrintable(reply.errorMessage());
            const QDBusMessage read = getProperty(*holder, member);
            EXPECT_EQ(read.errorName(), Service + QStringLiteral(".Error.Minus1723")) << qPrintable(read.errorMessage());
            EXPECT_FALSE(holder->property(member).toString().contains(QStringLiteral("secret")));
        }
    }
    // All properties at once leave the refused ones out.
    const QDBusMessage all = m_bus->call(QDBusMessage::createMethodCall(Service, restricted->path(),
                                                                        PropertiesInterface, QStringLiteral("GetAll"))
                                         << restricted->interface());
    const QVariantMap values = qdbus_cast<QVariantMap>(all.arguments().value(0));
    EXPECT_EQ(values.value(QStringLiteral("pageCount")).toInt(), 1) << qPrintable(all.errorMessage());
    EXPECT_FALSE(values.contains(QStringLiteral("plainText")));
}

// Values no command can use were answered as success: a batch of no files
// (or of an empty path) did nothing, a header of font size -5, 0 or 1e308
// or of pages NaN drew nothing or used a default. Each is refused as a bad
// value whose message names it, and the document is left as it was.
TEST_F(ScriptingBus, ValuesACommandCannotUseAreRefusedByName)
{
    const QString path = file(QStringLiteral("values of commands.pdf"), textPages({"one", "two"}));
    auto document = object(open(path), "Document");
    auto page = object(paths(document->call(QStringLiteral("pages"))).value(0), "Page");
    const QByteArray restricted = PdfFixtureBuilder::encryptWithQpdf(textPages({"r"}), QString(),
                                                                     QStringLiteral("owner"), 256, true,
                                                                     {QStringLiteral("--print=none")});
    ASSERT_FALSE(restricted.isEmpty()) << "qpdf is needed";
    auto owned = object(open(file(QStringLiteral("owned.pdf"), restricted), QStringLiteral("owner")), "Document");
    auto application = object(QStringLiteral("/app"), "Application");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto numbering = [](const char *key, const QVariant &value) {
        return QVariantMap{{QStringLiteral("PageNumberingSettings"), QVariantMap{{QLatin1String(key), value}}}};
    };
    struct Case {
        const char *name;
        QDBusInterface *object;
        QString method;
        QVariantList arguments;
        QString names; // what the message names
    };
    const Case cases[] = {
        {"a batch of no files", application.get(), "batchOCR", {QStringList()}, "No files"},
        {"a batch of an empty path", application.get(), "batchOCR", {QStringList{QString()}}, "full path"},
        {"a batch of a relative path", application.get(), "batchOCR", {QStringList{QStringLiteral("a.pdf")}},
         "“a.pdf”"},
        {"a batch of a web address", application.get(), "batchOCR",
         {QStringList{QStringLiteral("https://example.org/a.pdf")}}, "“https://example.org/a.pdf”"},
        {"font size -5", document.get(), "insertFooter", {QVariantMap{{"FontSize", -5.0}}}, "“FontSize”"},
        {"font size 0", document.get(), "insertHeader", {QVariantMap{{"FontSize", 0}}}, "“FontSize”"},
        {"font size 1e308", document.get(), "insertFooter", {QVariantMap{{"FontSize", 1e308}}}, "“FontSize”"},
        {"font size in words", document.get(), "insertFooter", {QVariantMap{{"FontSize", "big"}}}, "“FontSize”"},
        {"first page NaN", document.get(), "insertHeader", {QVariantMap{{"FromPage", nan}}}, "“FromPage”"},
        {"last page NaN", document.get(), "insertFooter", {QVariantMap{{"ToPage", nan}}}, "“ToPage”"},
        {"last page 1.5", document.get(), "insertFooter", {QVariantMap{{"ToPage", 1.5}}}, "“ToPage”"},
        {"a negative margin", document.get(), "insertFooter",
         {QVariantMap{{"PageSetupMargins", QVariantMap{{"PageSetupLeftMargin", -5}}}}}, "“PageSetupLeftMargin”"},
        {"margins not a record", document.get(), "insertFooter", {QVariantMap{{"PageSetupMargins", 5}}},
         "“PageSetupMargins”"},
        {"number format 9", document.get(), "insertFooter", {numbering("PageNumberFormat", 9)}, "“PageNumberFormat”"},
        {"alignment 7", document.get(), "insertFooter", {numbering("PageNumberAlignement", 7)},
         "“PageNumberAlignement”"},
        {"a billion Bates digits", document.get(), "insertFooter", {numbering("PageNumberBatesDigits", 1e9)},
         "“PageNumberBatesDigits”"},
        {"a first number NaN", document.get(), "insertFooter", {numbering("PageNumberStartingPage", nan)},
         "“PageNumberStartingPage”"},
        {"an unknown colour", document.get(), "insertFooter", {QVariantMap{{"Color", "octarine"}}}, "“Color”"},
        {"a colour of two numbers", document.get(), "insertFooter", {QVariantMap{{"Color", QVariantList{1, 2}}}},
         "“Color”"},
        {"a colour past 65535", document.get(), "insertFooter",
         {QVariantMap{{"Color", QVariantList{70000, 0, 0}}}}, "“Color”"},
        {"a place in words", page.get(), "makeObject", {QStringLiteral("text"), QVariantMap{{"x", "left"}}, -1},
         "place"},
        {"an unknown permission", owned.get(), "setPermissions",
         {QVariant::fromValue(QList<uint>{code("PDfd"), 0xdeadbeef})}, "0xdeadbeef"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDBusMessage reply = c.object->callWithArgumentList(QDBus::Block, c.method, c.arguments);
        EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.Minus50")) << qPrintable(reply.errorMessage());
        EXPECT_TRUE(reply.errorMessage().contains(c.names)) << qPrintable(reply.errorMessage());
    }
    EXPECT_FALSE(document->property("modified").toBool());
    EXPECT_TRUE(paths(page->call(QStringLiteral("objects"))).isEmpty());
    EXPECT_FALSE(owned->property("modified").toBool());
    QDBusReply<QList<uint>> granted = owned->call(QStringLiteral("permissions"));
    EXPECT_FALSE(granted.value().contains(code("PDfd")));
}

// Texts a script hands in where text is laid out were unbounded: a header
// text of 120,000 characters held the window and the bus for seconds, one
// of 50 MB for minutes, as did a text box's text. Each is bounded by what
// its place can use: a text past it is refused as a bad value at once, and
// one at the bound is taken.
TEST_F(ScriptingBus, TextsLongerThanTheirPlaceCanUseAreRefused)
{
    constexpr int lineText = 4096, objectText = 64 * 1024, searchText = 1024;
    auto document = object(open(file(QStringLiteral("long texts.pdf"), textPages({"one"}))), "Document");
    document->setTimeout(ledrintest::hangBoundMs);
    auto page = object(paths(document->call(QStringLiteral("pages"))).value(0), "Page");
    page->setTimeout(ledrintest::hangBoundMs);
    const auto make = [&](const QString &kind) {
        QDBusReply<QDBusObjectPath> made = page->call(QStringLiteral("makeObject"), kind,
                                                      QVariantMap{{"text", "short"}}, -1);
        EXPECT_TRUE(made.isValid()) << qPrintable(made.error().message());
        auto o = object(made.value().path(), "PageObject");
        o->setTimeout(ledrintest::hangBoundMs);
        return o;
    };
    auto box = make(QStringLiteral("text"));
    auto note = make(QStringLiteral("note"));
    const QString noteText = note->property("text").toString();
    const auto letters = [](qsizetype count) { return QString(count, QLatin1Char('w')); };
    struct Case {
        const char *name;
        QDBusInterface *object;
        QString method;
        QVariantList arguments;
    };
    const Case cases[] = {
        {"a header text", document.get(), "insertHeader", {QVariantMap{{"RightText", letters(lineText + 1)}}}},
        {"a footer text of 50 MB", document.get(), "insertFooter",
         {QVariantMap{{"LeftOtherText", letters(50 << 20)}}}},
        {"a page-number template", document.get(), "insertFooter",
         {QVariantMap{{"PageNumberingSettings", QVariantMap{{"PageNumberTemplateString", letters(lineText + 1)}}}}}},
        {"a new text box's text", page.get(), "makeObject",
         {QStringLiteral("text"), QVariantMap{{"text", letters(objectText + 1)}}, -1}},
        {"a text box's text of 50 MB", box.get(), "setText", {letters(50 << 20)}},
        {"a note's text", note.get(), "setText", {letters(objectText + 1)}},
        {"a search", document.get(), "search", {letters(searchText + 1)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDBusMessage reply = c.object->callWithArgumentList(QDBus::Block, c.method, c.arguments);
        EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.Minus50")) << qPrintable(reply.errorMessage().left(200));
        EXPECT_TRUE(reply.errorMessage().contains(QString::number(c.method == "search" ? searchText
                                                                  : c.method.startsWith("insert") ? lineText
                                                                                                  : objectText)))
            << qPrintable(reply.errorMessage().left(200));
    }
    EXPECT_EQ(paths(page->call(QStringLiteral("objects"))).size(), 2);
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("short"));
    EXPECT_EQ(note->property("text").toString(), noteText);
    EXPECT_EQ(document->call(QStringLiteral("plainText")).arguments().value(0).toString().count(QLatin1Char('w')), 0);

    // At the bound, each is taken.
    const Case taken[] = {
        {"a header text", document.get(), "insertHeader", {QVariantMap{{"RightText", letters(lineText)}}}},
        {"a text box's text", box.get(), "setText", {letters(objectText)}},
        {"a note's text", note.get(), "setText", {letters(objectText)}},
        {"a search", document.get(), "search", {letters(searchText)}},
    };
    for (const Case &c : taken) {
        SCOPED_TRACE(c.name);
        const QDBusMessage reply = c.object->callWithArgumentList(QDBus::Block, c.method, c.arguments);
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << qPrintable(reply.errorMessage().left(200));
    }
    EXPECT_EQ(box->property("text").toString(), letters(objectText));
    EXPECT_EQ(note->property("text").toString(), letters(objectText));
}

// A scripted open waited, unanswered, for the repaired-file question in the
// window, and answered a Word file's document with no pages while the
// conversion still ran. Such a question is an error for the script, and a
// converted file is answered once its pages are there.
TEST_F(ScriptingBus, ScriptedOpensAnswerWhenTheDocumentIsReadyAndAskNothing)
{
    auto application = object(QStringLiteral("/app"), "Application");
    // LibreOffice may take a while on a busy machine.
    application->setTimeout(5 * 60 * 1000);
    const auto documentCount = [&] { return paths(application->call(QStringLiteral("documents"))).size(); };
    const qsizetype before = documentCount();

    // No cross-reference table: the file opens only through repair.
    const QString damaged = file(QStringLiteral("damaged.pdf"),
                                 "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n"
                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n3 0 obj\n"
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n"
                                 "trailer\n<< /Root 1 0 R >>\n%%EOF\n");
    const QDBusMessage refused = application->call(QStringLiteral("open"), damaged, QString());
    EXPECT_EQ(refused.errorName(), Service + QStringLiteral(".Error.E259")) << qPrintable(refused.errorMessage());
    EXPECT_TRUE(refused.errorMessage().contains(damaged)) << qPrintable(refused.errorMessage());
    EXPECT_TRUE(refused.errorMessage().contains(QStringLiteral("damaged"))) << qPrintable(refused.errorMessage());
    EXPECT_EQ(documentCount(), before);

    // A Word 2003 document, converted by LibreOffice.
    const QString word = file(QStringLiteral("memo.xml"),
                              "<?xml version=\"1.0\"?><?mso-application progid=\"Word.Document\"?>"
                              "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\">"
                              "<w:body><w:p><w:r><w:t>Converted memo</w:t></w:r></w:p></w:body></w:wordDocument>");
    QDBusReply<QDBusObjectPath> converted = application->call(QStringLiteral("open"), word, QString());
    ASSERT_TRUE(converted.isValid()) << qPrintable(converted.error().message());
    auto document = object(converted.value().path(), "Document");
    EXPECT_EQ(document->property("pageCount").toInt(), 1);
    EXPECT_TRUE(document->property("plainText").toString().contains(QStringLiteral("Converted memo")));
}

// A script's save naming the document's own file (its full path, a link to
// it, another name of it) was taken as Save As: it wrote the editor's version
// over another program's newer one and answered success. Every name of the
// file is a save in place, refused as save("") is.
TEST_F(ScriptingBus, ASaveNamingTheOwnFileKeepsAnotherProgramsNewerVersion)
{
    const QString path = file(QStringLiteral("shared.pdf"), textPages({"mine"}));
    auto document = object(open(path), "Document");
    QDir().mkpath(m_dir + QStringLiteral("/names"));
    const QString symbolic = m_dir + QStringLiteral("/names/link.pdf");
    const QString hard = m_dir + QStringLiteral("/names/other name.pdf");
    ASSERT_TRUE(QFile::link(path, symbolic));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()), 0);
    auto page = object(paths(document->call(QStringLiteral("pages"))).value(0), "Page");
    ASSERT_NE(page->call(QStringLiteral("setRotation"), 90.0).type(), QDBusMessage::ErrorMessage);
    ASSERT_TRUE(document->property("modified").toBool());

    // Written in place, so every name of the file reads it.
    const QByteArray theirs = textPages({"theirs"});
    {
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(other.write(theirs), theirs.size());
    }
    for (const QString &target : {QString(), path, symbolic, hard}) {
        SCOPED_TRACE(target.toStdString());
        const QDBusMessage reply = document->call(QStringLiteral("save"), target, QString(), 0u);
        EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.Minus61")) << qPrintable(reply.errorMessage());
        EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("Another program changed the file")))
            << qPrintable(reply.errorMessage());
        QFile now(path);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readAll(), theirs);
        EXPECT_TRUE(document->property("modified").toBool());
        EXPECT_EQ(document->property("file").toString(), path);
    }
}

// Removing a document's only page by script, then saving, wrote a file of
// no pages that other readers refuse; the window refused it. Both refuse.
TEST_F(ScriptingBus, ADocumentWithoutPagesIsNotSaved)
{
    const QString path = file(QStringLiteral("single.pdf"), textPages({"only"}));
    auto document = object(open(path), "Document");
    const QByteArray original = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_NE(document->call(QStringLiteral("removePageAtIndex"), 0).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(document->property("pageCount").toInt(), 0);
    const QString elsewhere = m_dir + QStringLiteral("/elsewhere.pdf");
    for (const QString &target : {QString(), elsewhere}) {
        SCOPED_TRACE(qPrintable(target));
        const QDBusMessage reply = document->call(QStringLiteral("save"), target, QString(), 0u);
        EXPECT_EQ(reply.errorName(), Service + QStringLiteral(".Error.Minus61")) << qPrintable(reply.errorMessage());
        EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("no pages to save"))) << qPrintable(reply.errorMessage());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
}

// The header and footer commands with the scripting defaults: a page
// number only when its settings are given, the whole document unless a
// range is; a range reaching past the document is kept within it and an
// empty one refused.
TEST_F(ScriptingBus, InsertHeaderAndFooterCommandsStampThePages)
{
    const QString document = open(file(QStringLiteral("stamped.pdf"), textPages({"one", "two", "three"})));
    auto target = object(document, "Document");
    auto savedText = [&](const QString &name) {
        const QString path = m_dir + QLatin1Char('/') + name;
        const QDBusMessage reply = target->call(QStringLiteral("save"), path, QString(), 0u);
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << qPrintable(reply.errorMessage());
        QFile saved(path);
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray pdf = saved.readAll();
        QStringList pages;
        for (int page = 1; page <= 3; ++page)
            pages << ledrintest::textWithPoppler(pdf, page).simplified();
        return pages;
    };
    const QDBusMessage header = target->call(QStringLiteral("insertHeader"),
                                             QVariantMap{{QStringLiteral("RightText"), QStringLiteral("Quarterly")}});
    ASSERT_NE(header.type(), QDBusMessage::ErrorMessage) << qPrintable(header.errorMessage());
    const QVariantMap numbering{{QStringLiteral("PageNumberTemplateString"), QStringLiteral("Sheet &[Page] of &[Pages]")},
                                {QStringLiteral("PageNumberFormat"), 4}};
    const QDBusMessage footer = target->call(
        QStringLiteral("insertFooter"),
        QVariantMap{{QStringLiteral("PageNumberingSettings"), numbering}, {QStringLiteral("FromPage"), 2},
                    {QStringLiteral("ToPage"), 3}, {QStringLiteral("Color"), QVariantList{65535, 0, 0}}});
    ASSERT_NE(footer.type(), QDBusMessage::ErrorMessage) << qPrintable(footer.errorMessage());
    const QStringList numbered = savedText(QStringLiteral("numbered.pdf"));
    EXPECT_TRUE(numbered.value(0).contains(QStringLiteral("Quarterly"))) << qPrintable(numbered.value(0));
    EXPECT_FALSE(numbered.value(0).contains(QStringLiteral("Sheet"))) << qPrintable(numbered.value(0));
    EXPECT_TRUE(numbered.value(1).contains(QStringLiteral("Sheet II of 3"))) << qPrintable(numbered.value(1));
    EXPECT_TRUE(numbered.value(2).contains(QStringLiteral("Sheet III of 3"))) << qPrintable(numbered.value(2));
    EXPECT_TRUE(numbered.value(2).contains(QStringLiteral("Quarterly"))) << qPrintable(numbered.value(2));

    const QDBusMessage empty = target->call(
        QStringLiteral("insertFooter"), QVariantMap{{QStringLiteral("FromPage"), 3}, {QStringLiteral("ToPage"), 2},
                                                    {QStringLiteral("RightText"), QStringLiteral("never")}});
    EXPECT_EQ(empty.errorName(), Service + QStringLiteral(".Error.Minus50"));
    const QDBusMessage wide = target->call(
        QStringLiteral("insertFooter"), QVariantMap{{QStringLiteral("FromPage"), 0}, {QStringLiteral("ToPage"), 9},
                                                    {QStringLiteral("RightText"), QStringLiteral("Everywhere")}});
    ASSERT_NE(wide.type(), QDBusMessage::ErrorMessage) << qPrintable(wide.errorMessage());
    const QStringList replaced = savedText(QStringLiteral("replaced.pdf"));
    for (const QString &page : replaced) {
        EXPECT_TRUE(page.contains(QStringLiteral("Everywhere"))) << qPrintable(page);
        EXPECT_FALSE(page.contains(QStringLiteral("Sheet")) || page.contains(QStringLiteral("never"))) << qPrintable(page);
    }
}

TEST_F(ScriptingBus, ImportsALocalHTMLFileAsANewDocument)
{
    QDir().mkpath(m_dir + QStringLiteral("/site"));
    const QString index = file(QStringLiteral("site/index.html"),
                               "<html><head><title>Local start</title></head><body><p>Words of the start</p>"
                               "<a href=\"other.html\">other</a></body></html>");
    file(QStringLiteral("site/other.html"), "<html><body><p>Words of the other page</p></body></html>");
    auto app = object(QStringLiteral("/app"), "Application");
    app->setTimeout(ledrintest::hangBoundMs);
    QDBusReply<QDBusObjectPath> made =
        app->call(QStringLiteral("importHTML"), QUrl::fromLocalFile(index).toString(),
                  QVariantMap{{QStringLiteral("levels"), 2}, {QStringLiteral("followOption"), 1}});
    ASSERT_TRUE(made.isValid()) << qPrintable(made.error().message());
    auto document = object(made.value().path(), "Document");
    const QString saved = m_dir + QStringLiteral("/imported.pdf");
    const QDBusMessage reply = document->call(QStringLiteral("save"), saved, QString(), 0u);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << qPrintable(reply.errorMessage());
    const QString text = toolText(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Words of the start"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Words of the other page"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QUrl::fromLocalFile(index).toString())) << qPrintable(text);

    // Nothing to import: an error, not a wait.
    QDBusReply<QDBusObjectPath> none = app->call(QStringLiteral("importHTML"),
                                                 QUrl::fromLocalFile(m_dir + QStringLiteral("/missing.html")).toString(),
                                                 QVariantMap{{QStringLiteral("levels"), 1}});
    EXPECT_FALSE(none.isValid());
}

// Importing a FIFO waited for the page time-out (a minute), a device or a
// folder made a page showing its address, and an address of megabytes
// titled the progress window with it (under X11 the connection broke, and
// the editor ended). Each is refused at once as a bad value, as opening
// such paths is, before any window shows.
TEST_F(ScriptingBus, ImportsOfSpecialPathsAndOverlongAddressesAreRefusedAtOnce)
{
    struct Case {
        QString address;
        QString message;
    };
    std::vector<Case> cases;
    for (const ledrintest::NonFilePath &special : ledrintest::makeNonFilePaths(m_dir, QStringLiteral("import"), QStringLiteral(".html"))) {
        cases.push_back({special.path, QLatin1String(special.named)});
        cases.push_back({QUrl::fromLocalFile(special.path).toString(), QLatin1String(special.named)});
    }
    cases.push_back({QStringLiteral("https://example.org/") + QString(20 << 20, QLatin1Char('a')),
                     QStringLiteral("longer than")});
    const ledrintest::FifoHangGuard guard(m_dir + QStringLiteral("/import-fifo.html"));
    auto app = object(QStringLiteral("/app"), "Application");
    app->setTimeout(ledrintest::hangBoundMs);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.left(200).toStdString());
        const QDBusMessage reply = app->call(QStringLiteral("importHTML"), c.address, QVariantMap());
        EXPECT_EQ(reply.errorName().toStdString(), (Service + QStringLiteral(".Error.Minus50")).toStdString());
        EXPECT_TRUE(reply.errorMessage().contains(c.message)) << qPrintable(reply.errorMessage().left(200));
    }
    // Still there.
    EXPECT_EQ(app->call(QStringLiteral("documents")).type(), QDBusMessage::ReplyMessage);
}

// One call carrying a hundred megabytes left the application deaf on the
// bus for good: the bus library stops reading while that much it read is
// held, and the call, let go on the main thread once answered, could not
// start it reading again there. Each call is refused (a path no file has)
// and the bus keeps answering.
namespace {
// A flat tree of `count` pages whose root's /Count is one short: the counts
// cannot place the pages, and the whole tree is walked, every page read.
QByteArray pagesCountedWrong(int count)
{
    QByteArray pdf = "%PDF-1.7\n";
    std::vector<qsizetype> offsets;
    const auto add = [&](const QByteArray &body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    kids.reserve(qsizetype(count) * 10);
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    add("<< /Type /Pages /MediaBox [0 0 200 200] /Count " + QByteArray::number(count - 1) + " /Kids [" + kids + "] >>");
    for (int i = 0; i < count; ++i)
        add("<< /Type /Page /Parent 2 0 R >>");
    const qsizetype table = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size()) + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}
} // namespace

// The system's request to end the application (SIGTERM) waited for an open
// under way to end: seconds for a long file, minutes for a damaged page
// tree, the bus deaf meanwhile. The opening stops, and the application ends
// as it does for the signal, with status 0 and the change made to its other
// document kept.
TEST_F(ScriptingBus, ASignalDuringAnOpenStopsItAndTheApplicationEnds)
{
    // The document of the file started with (not one a session before
    // left to come back).
    const QString document = open(m_first);
    ASSERT_FALSE(document.isEmpty());
    QDBusReply<QDBusObjectPath> infoPath = object(document, "Document")->call(QStringLiteral("infoController"));
    ASSERT_TRUE(infoPath.isValid()) << qPrintable(infoPath.error().message());
    ASSERT_TRUE(object(infoPath.value().path(), "DocumentInfo")->setProperty("title", QStringLiteral("Kept at the signal")));

    const QByteArray slow = pagesCountedWrong(400000);
    const QString path = file(QStringLiteral("long.pdf"), slow);
    const qint64 readBefore = ledrintest::bytesRead(m_app.processId());
    ASSERT_GE(readBefore, 0) << "the system tells no bytes read";
    auto app = object(QStringLiteral("/app"), "Application");
    app->setTimeout(ledrintest::hangBoundMs);
    QDBusPendingCall opening = app->asyncCall(QStringLiteral("open"), path, QString());
    // Read whole (copied), the file is opening.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return ledrintest::bytesRead(m_app.processId()) - readBefore >= slow.size(); }));
    m_app.terminate();
    ASSERT_TRUE(m_app.waitForFinished(ledrintest::hangBoundMs)) << "the signal waited";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
    opening.waitForFinished();
    EXPECT_TRUE(opening.isError()) << "the opening went on to its end";
    const QString shown = toolText(QStringLiteral("pdfinfo"), {m_first});
    if (!shown.isNull()) {
        EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("Title:\\s+Kept at the signal")))) << qPrintable(shown);
    }
}

TEST_F(ScriptingBus, TheBusKeepsAnsweringAfterCallsOfAHundredMegabytes)
{
    auto app = object(QStringLiteral("/app"), "Application");
    app->setTimeout(ledrintest::hangBoundMs);
    const QString huge = QLatin1Char('/') + QString(100 << 20, QLatin1Char('a'));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QDBusMessage refused = app->call(QStringLiteral("open"), huge, QString());
        EXPECT_EQ(refused.errorName().toStdString(), (Service + QStringLiteral(".Error.Minus50")).toStdString());
        const QDBusMessage listed = app->call(QStringLiteral("documents"));
        ASSERT_EQ(listed.type(), QDBusMessage::ReplyMessage) << qPrintable(listed.errorMessage());
    }
}

// A long document: every page has a path of its own, each answering for
// its page when called, whether or not it was called before; the whole
// text and a search answer for every page, and the bus answers other calls
// while the text is read.
TEST_F(ScriptingBus, EveryPageOfALongDocumentAnswersAndItsTextAndSearchCoverEveryPage)
{
    constexpr int count = 3000;
    PdfFixtureBuilder builder;
    for (int p = 1; p <= count; ++p)
        builder.addTextPage(QStringLiteral("Page %1 %2").arg(p).arg(p % 100 == 0 ? "needle" : "hay"));
    const QString document = open(file(QStringLiteral("long.pdf"), builder.data()));
    ASSERT_FALSE(document.isEmpty());
    auto long_ = object(document, "Document");
    long_->setTimeout(ledrintest::hangBoundMs);
    const QList<QString> pages = paths(long_->call(QStringLiteral("pages")));
    ASSERT_EQ(pages.size(), count);
    EXPECT_EQ(QSet<QString>(pages.begin(), pages.end()).size(), count);
    for (const QString &page : pages)
        ASSERT_TRUE(page.startsWith(document + QStringLiteral("/pages/"))) << qPrintable(page);
    // Listed again: the same paths.
    EXPECT_EQ(paths(long_->call(QStringLiteral("pages"))), pages);
    for (int index : {count - 1, 0, count / 2}) {
        SCOPED_TRACE(index);
        auto page = object(pages.at(index), "Page");
        EXPECT_EQ(page->property("index").toInt(), index);
        EXPECT_EQ(page->property("plainText").toString().simplified(),
                  QStringLiteral("Page %1 %2").arg(index + 1).arg((index + 1) % 100 == 0 ? "needle" : "hay"));
    }
    // A path never called names its page as an argument too: a copy of
    // page 6 goes first.
    QDBusReply<QDBusObjectPath> copy = long_->call(QStringLiteral("insertPage"), QDBusObjectPath(pages.at(5)), 0);
    ASSERT_TRUE(copy.isValid()) << qPrintable(copy.error().message());
    EXPECT_EQ(object(copy.value().path(), "Page")->property("plainText").toString().simplified(),
              QStringLiteral("Page 6 hay"));
    EXPECT_EQ(object(pages.at(5), "Page")->property("index").toInt(), 6);

    // The whole text, asked as a method while the bus answers another call,
    // and as a property: every page once, in order.
    QDBusPendingCall asked = long_->asyncCall(QStringLiteral("plainText"));
    const QDBusMessage counted = getProperty(*long_, "pageCount");
    ASSERT_EQ(counted.type(), QDBusMessage::ReplyMessage) << qPrintable(counted.errorMessage());
    EXPECT_EQ(variantReply(counted).toInt(), count + 1);
    asked.waitForFinished();
    ASSERT_FALSE(asked.isError()) << qPrintable(asked.error().message());
    const QString text = asked.reply().arguments().value(0).toString();
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), count + 1);
    EXPECT_EQ(lines.takeFirst().simplified(), QStringLiteral("Page 6 hay"));
    for (int p = 1; p <= count; ++p)
        ASSERT_EQ(lines.at(p - 1).simplified(), QStringLiteral("Page %1 %2").arg(p).arg(p % 100 == 0 ? "needle" : "hay"));
    const QDBusMessage property = getProperty(*long_, "plainText");
    ASSERT_EQ(property.type(), QDBusMessage::ReplyMessage) << qPrintable(property.errorMessage());
    EXPECT_EQ(variantReply(property), text);
    // The rich text likewise: every page once, the bus answering meanwhile.
    QDBusPendingCall richAsked = long_->asyncCall(QStringLiteral("richText"));
    ASSERT_EQ(getProperty(*long_, "pageCount").type(), QDBusMessage::ReplyMessage);
    richAsked.waitForFinished();
    ASSERT_FALSE(richAsked.isError()) << qPrintable(richAsked.error().message());
    const QString rtf = richAsked.reply().arguments().value(0).toString();
    EXPECT_EQ(rtf.count(QStringLiteral("Page ")), count + 1);
    EXPECT_EQ(rtf.count(QStringLiteral("needle")), count / 100);
    EXPECT_LT(rtf.indexOf(QStringLiteral("Page 6 hay")), rtf.indexOf(QStringLiteral("Page 1 hay")));

    // A search over every page, then a redaction of its hits: the word
    // leaves all thirty pages that held it.
    const QDBusMessage searched = long_->call(QStringLiteral("search"), QStringLiteral("needle"));
    ASSERT_EQ(searched.type(), QDBusMessage::ReplyMessage) << qPrintable(searched.errorMessage());
    const QDBusMessage redacted = long_->call(QStringLiteral("redact"), true);
    ASSERT_EQ(redacted.type(), QDBusMessage::ReplyMessage) << qPrintable(redacted.errorMessage());
    const QString after = long_->call(QStringLiteral("plainText")).arguments().value(0).toString();
    EXPECT_EQ(after.count(QStringLiteral("needle")), 0);
    EXPECT_EQ(after.count(QStringLiteral("hay")), count - count / 100 + 1);

    // A path never called whose page then left the document answers "no
    // such object"; its number under another document's path, or a number
    // never handed out, names nothing.
    ASSERT_NE(long_->call(QStringLiteral("removePageAtIndex"), count).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(object(pages.last(), "Page")->call(QStringLiteral("objects")).errorName(),
              Service + QStringLiteral(".Error.Minus1728"));
    const QString number = pages.at(1).mid(pages.at(1).lastIndexOf(QLatin1Char('/')));
    for (const QString &path : {open(m_first) + QStringLiteral("/pages") + number,
                                document + QStringLiteral("/pages/999999999")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(object(path, "Page")->call(QStringLiteral("objects")).errorName().startsWith(
            QStringLiteral("org.freedesktop.DBus.Error.Unknown")));
    }
}

// The desktop's notification service, as the test's own: it notes the
// titles of the notices it gets.
class FakeNotifications : public QDBusVirtualObject {
public:
    QStringList titles;
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("Notify"))
            return false;
        titles << message.arguments().value(3).toString();
        connection.send(message.createReply(QVariant::fromValue(uint(titles.size()))));
        return true;
    }
};

TEST_F(ScriptingBus, RecognizeTextOfAPageThenOfTheDocumentAnswersWhenTheRunIsOver)
{
    FakeNotifications notifications;
    ASSERT_TRUE(m_bus->registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications));
    ASSERT_TRUE(m_bus->registerService(QStringLiteral("org.freedesktop.Notifications")));
    const QStringList lines = {QStringLiteral("Quarterly report draft"), QStringLiteral("Invoice number 4711")};
    QList<QImage> scans;
    for (const QString &line : lines)
        scans.append(ocrtest::scanOfLines({line}, 0));
    const QString path = open(file(QStringLiteral("scans.pdf"), ocrtest::imagePages(scans)));
    ASSERT_FALSE(path.isEmpty());
    auto document = object(path, "Document");
    document->setTimeout(ledrintest::hangBoundMs);
    const QList<QString> pages = paths(document->call(QStringLiteral("pages")));
    ASSERT_EQ(pages.size(), 2);
    auto second = object(pages.at(1), "Page");
    second->setTimeout(ledrintest::hangBoundMs);

    const QDBusReply<bool> page = second->call(QStringLiteral("recognizeText"));
    ASSERT_TRUE(page.isValid()) << qPrintable(page.error().message());
    EXPECT_TRUE(page.value());
    QString text = document->property("plainText").toString().simplified();
    EXPECT_TRUE(text.contains(lines.at(1))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Quarterly"))) << text.toStdString();

    const QDBusReply<bool> whole = document->call(QStringLiteral("recognizeText"));
    ASSERT_TRUE(whole.isValid()) << qPrintable(whole.error().message());
    EXPECT_TRUE(whole.value());
    text = document->property("plainText").toString().simplified();
    EXPECT_TRUE(text.contains(lines.at(0))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Invoice")), 1) << text.toStdString();
    // Each run told the desktop it was done.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return notifications.titles.size() >= 2; }));
    EXPECT_EQ(notifications.titles,
              (QStringList{QStringLiteral("Text recognition completed"), QStringLiteral("Text recognition completed")}));
    m_bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

TEST_F(ScriptingBus, BatchRecognitionSavesEachFileOverItselfAndAnswersWhenTheBatchIsOver)
{
    const QStringList lines = {QStringLiteral("Quarterly report draft"), QStringLiteral("Invoice number 4711")};
    // The second in the application's temporary folder, where files other
    // programs hand over open untitled.
    const QStringList files = {file(QStringLiteral("batch one.pdf"), ocrtest::imagePage(ocrtest::scanOfLines({lines.at(0)}, 0))),
                               file(QStringLiteral("tmp/batch two.pdf"), ocrtest::imagePage(ocrtest::scanOfLines({lines.at(1)}, 0)))};
    const auto contents = [](const QString &path) {
        QFile read(path);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };
    const QList<QByteArray> before = {contents(files.at(0)), contents(files.at(1))};
    auto application = object(QStringLiteral("/app"), "Application");
    application->setTimeout(ledrintest::hangBoundMs);
    // A path and a file URL.
    const QDBusReply<bool> done = application->call(
        QStringLiteral("batchOCR"), QStringList{files.at(0), QUrl::fromLocalFile(files.at(1)).toString()});
    ASSERT_TRUE(done.isValid()) << qPrintable(done.error().message());
    EXPECT_TRUE(done.value());
    // Each file was replaced whole once recognised.
    for (int i = 0; i < 2; ++i) {
        const QByteArray saved = contents(files.at(i));
        EXPECT_NE(saved, before.at(i)) << i;
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved)) << i;
        const QString text = ledrintest::textWithPoppler(saved).simplified();
        EXPECT_TRUE(text.contains(lines.at(i))) << i << ": " << text.toStdString();
    }

    // A file that is no PDF stops the batch: the answer names it and why.
    const QString broken = file(QStringLiteral("broken.pdf"), "not a PDF at all");
    const QDBusMessage stopped = application->call(QStringLiteral("batchOCR"), QStringList{broken});
    ASSERT_EQ(stopped.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(stopped.errorName(), Service + QStringLiteral(".Error.Minus128"));
    EXPECT_TRUE(stopped.errorMessage().contains(broken + QStringLiteral(": The file could not be opened.")))
        << qPrintable(stopped.errorMessage());
}

} // namespace
