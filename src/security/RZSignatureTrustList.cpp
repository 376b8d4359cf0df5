/*
 * Keeps the user's trusted certificates as one DER file each and passes them to the signature
 * engine as a whole list. Every query reads the folder again, so there is no cached copy here to
 * keep in step. trust stores a file and then calls load, which makes the engine's list match the
 * folder.
 */
#include "security/RZSignatureTrustList.h"

#include "kwpdf/KWPDFCertificate.h"
#include "kwpdf/KWPDFDigitalSignature.h"
#include "platform/FileWriting.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace RZSignatureTrustList {

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/TrustedCertificates");
}

QList<QByteArray> certificates()
{
    QList<QByteArray> out;
    const QDir dir(folder());
    for (const QString &name : dir.entryList({QStringLiteral("*.der")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        // Only certificates: anything else in the folder is ignored.
        if (file.size() < 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
            const QByteArray der = file.readAll();
            if (!KWPDFCertificate::fromDer(der).isNull())
                out.append(der);
        }
    }
    return out;
}

// Compares the complete DER bytes, so a renewed certificate for the same holder does not match.
bool contains(const QByteArray &der)
{
    return certificates().contains(der);
}

bool trust(const QByteArray &der)
{
    if (KWPDFCertificate::fromDer(der).isNull() || !QDir().mkpath(folder()))
        return false;
    // Named by the SHA-256 of its content, so trusting a certificate twice rewrites one file
    // instead of adding a duplicate.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
    if (!platform::FileWriting::replaceFile(folder() + QLatin1Char('/') + name + QStringLiteral(".der"), {der}))
        return false;
    load();
    return true;
}

void load()
{
    KWPDFDigitalSignature::setTrustedCertificates(certificates());
}

} // namespace RZSignatureTrustList
