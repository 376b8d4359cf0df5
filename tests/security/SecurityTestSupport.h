#pragma once

#include <span>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class RZPDFDocument;

namespace securitytest {

// The owner password of the encrypted fixtures.
inline const QString Owner = QStringLiteral("Own3r!");

// A one-page PDF with a line of text.
QByteArray plainPdf(const QString &text = QStringLiteral("Hello security"));

// An encryption qpdf writes for the fixtures, and the type the engine
// reads from it.
struct Cipher {
    const char *name;
    int bits;
    bool aes;
    int type;
};
// 40-bit RC4, 128-bit RC4, AES-128, AES-256.
std::span<const Cipher> ciphers();

// `plainPdf()` encrypted by qpdf; empty when qpdf is missing.
QByteArray encrypted(const Cipher &cipher, const QString &user, const QString &owner,
                     const QStringList &restrictions = {});
// Opened with `password` (none: as far as it opens without one).
std::unique_ptr<RZPDFDocument> open(const QByteArray &pdf, const QString &password = {});
// Saves the document as PDF into a new file; its path, or empty.
QString save(RZPDFDocument &document, QString *why = nullptr);
QByteArray readFile(const QString &path);

// `qpdf --show-encryption` of a file (empty when qpdf is missing or fails).
QString showEncryption(const QString &path, const QString &password = {});
// Whether qpdf runs here; a missing one fails the test.
bool qpdfAvailable();
// qpdf opens the file with this password (or without one when empty).
bool opensWith(const QString &path, const QString &password);
// qpdf finds the file asks for a password before it opens.
bool requiresPassword(const QString &path);
// Runs a program; its standard output, or empty when it failed.
QString run(const QString &program, const QStringList &arguments, bool *ran = nullptr);

} // namespace securitytest
