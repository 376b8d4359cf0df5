/*
 * Makes small PDFs, encrypts them with qpdf, opens and saves them through the document class, and
 * asks outside tools what a saved file really holds. A test usually goes from bytes to an open
 * document, saves that into a new temporary folder and inspects the path it gets back. Failures
 * come back as a null document, an empty value or false, so the calling test decides what they
 * mean.
 */
#include "SecurityTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "platform/Error.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace securitytest {

QByteArray plainPdf(const QString &text)
{
    ledrintest::PdfFixtureBuilder builder;
    builder.addTextPage(text);
    return builder.data();
}

std::span<const Cipher> ciphers()
{
    // The table is static because the returned span only points at it and must stay valid after
    // the call.
    static const Cipher table[] = {
        {"RC4-40", 40, false, 1},
        {"RC4-128", 128, false, 4},
        {"AES-128", 128, true, 2},
        {"AES-256", 256, true, 6},
    };
    return table;
}

QByteArray encrypted(const Cipher &cipher, const QString &user, const QString &owner, const QStringList &restrictions)
{
    // 40-bit keys know only yes and no for each restriction.
    QStringList flags = restrictions;
    // The text is replaced inside each flag, so --modify=none becomes --modify=n. Longer keys get
    // the flags unchanged.
    if (cipher.bits == 40)
        flags.replaceInStrings(QStringLiteral("=none"), QStringLiteral("=n"));
    return ledrintest::PdfFixtureBuilder::encryptWithQpdf(plainPdf(), user, owner, cipher.bits, cipher.aes, flags);
}

std::unique_ptr<RZPDFDocument> open(const QByteArray &pdf, const QString &password)
{
    auto document = std::make_unique<RZPDFDocument>();
    if (!password.isEmpty())
        document->setDocumentPassword(password);
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    // A file that opens without a password is unlocked with it afterwards,
    // as the Enter Owner Password command does.
    if (!password.isEmpty() && !document->pdfDocument()->isOwner()
        && document->pdfDocument()->unlockWithPassword(password))
        document->setDocumentPassword(password);
    return document;
}

QString save(RZPDFDocument &document, QString *why)
{
    const QString path = ledrintest::makeTempDir(QStringLiteral("saved")) + QStringLiteral("/saved.pdf");
    platform::Error error;
    if (!document.saveToUrl(QUrl::fromLocalFile(path), QStringLiteral("application/pdf"),
                            platform::Document::SaveAsOperation, &error)) {
        if (why)
            *why = error.localizedDescription() + QLatin1Char(' ') + error.localizedFailureReason();
        return {};
    }
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString run(const QString &program, const QStringList &arguments, bool *ran)
{
    const QString found = ledrintest::requiredTool(program);
    // The flag says whether the program ran, not whether it succeeded: an exit code of 2 gives an
    // empty string with the flag still true, while a missing, crashed or hanging program sets it
    // to false.
    if (ran)
        *ran = !found.isEmpty();
    if (found.isEmpty())
        return {};
    QProcess p;
    p.start(found, arguments);
    // On a timeout the QProcess destructor kills the program, so a hanging tool does not outlive
    // the call.
    if (!p.waitForFinished(ledrintest::hangBoundMs) || p.exitStatus() != QProcess::NormalExit) {
        if (ran)
            *ran = false;
        return {};
    }
    // qpdf answers 3 for warnings: the text still counts.
    if (p.exitCode() != 0 && p.exitCode() != 3)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool qpdfAvailable()
{
    return !ledrintest::requiredTool(QStringLiteral("qpdf")).isEmpty();
}

bool opensWith(const QString &path, const QString &password)
{
    QProcess p;
    QStringList args{QStringLiteral("--check")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    p.start(ledrintest::requiredTool(QStringLiteral("qpdf")), args << path);
    // False can mean a refused password, a damaged file or no qpdf at all, since an empty program
    // name never starts. A test expecting false should know that qpdf is there.
    return p.waitForFinished(ledrintest::hangBoundMs) && p.exitStatus() == QProcess::NormalExit
           && (p.exitCode() == 0 || p.exitCode() == 3);
}

bool requiresPassword(const QString &path)
{
    QProcess p;
    p.start(ledrintest::requiredTool(QStringLiteral("qpdf")), {QStringLiteral("--requires-password"), path});
    // Here 3 is not a warning: qpdf uses it for an encrypted file that opens as given, so 0 alone
    // means that a password is needed.
    return p.waitForFinished(ledrintest::hangBoundMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString showEncryption(const QString &path, const QString &password)
{
    QStringList args{QStringLiteral("--show-encryption")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    args << path;
    return run(QStringLiteral("qpdf"), args);
}

} // namespace securitytest
