#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class KWPDFDigitalSignature;
class KWPDFIdentity;

namespace ledrintest {

// A PDF of `pages` pages with `fields` empty signature fields (named Sig1,
// Sig2, …) and some text on its first page; `widgets` gets their object
// numbers.
QByteArray signatureFieldsPdf(int fields, std::vector<int> *widgets = nullptr, int pages = 1);
// A one-page PDF whose empty signature field "Sig1" is a parent field
// holding /FT /Sig, its one widget a kid that inherits the type; `widget`
// gets the widget's object number.
QByteArray inheritedSignatureFieldPdf(int *widget);

// A PKCS#12 made by OpenSSL's tool under the passphrase "pass": an RSA key
// (whose signatures have one length, as MuPDF's tool needs) and a
// self-signed certificate for `subject` ("/CN=…"), with or without the key.
QByteArray opensslPKCS12(const QString &subject, bool withKey = true);
// A test identity for name and e-mail address (passphrase "pass").
QByteArray testIdentityPKCS12(const QString &name, const QString &email);
std::shared_ptr<KWPDFIdentity> testIdentity(const QString &name, const QString &email);

// `pdf` with the field whose widget is `widget` signed by MuPDF's own tool
// (appended as an update); empty when the tool fails.
QByteArray signWithMutool(const QByteArray &pdf, int widget, const QByteArray &pkcs12,
                          const QByteArray &passphrase = "pass");
// `pdf` with the field `widget` signed by the engine as a save does.
QByteArray signWithEngine(const QByteArray &pdf, int widget, const std::shared_ptr<KWPDFIdentity> &identity);
// `pdf` with one byte inside the signed part changed (the page width).
QByteArray tampered(const QByteArray &pdf);

// `pdf` with an update appended that writes the objects anew, number to
// body ("<< ... >>" or a whole stream). Its table also lists the objects of
// `reached`, number to offset, where they already are in `pdf`.
QByteArray withUpdate(const QByteArray &pdf, const std::map<int, QByteArray> &objects,
                      const std::map<int, qint64> &reached = {});
// Where the last definition of object `number` starts in `pdf`, or -1.
qint64 objectOffset(const QByteArray &pdf, int number);
// `pdf` with an update appended that gives the first page other text.
QByteArray withPageReplaced(const QByteArray &pdf);
// The body of object `number` as the last definition in `pdf` writes it.
QByteArray objectBody(const QByteArray &pdf, int number);

// The signed ranges of a signature (offset, length, offset, length, ...) as
// a test wants them, given where its /Contents string lies (from its '<' to
// past its '>') and the file's size.
using SignedRanges = std::function<QList<qint64>(qint64 contentsFrom, qint64 contentsTo, qint64 size)>;
// The ranges of a signature of all of a file but its first `head` and last
// `tail` bytes (and its own /Contents).
SignedRanges allBut(qint64 head, qint64 tail);
// `pdf` with the /ByteRange of its last signature rewritten to `ranges` and
// its /Contents signed again by `identity` over exactly those bytes: a sound
// signature of whatever the ranges name. The ranges' text takes its room
// from the signature's padding, so every other byte keeps its place.
QByteArray resigned(const QByteArray &pdf, const SignedRanges &ranges, const std::shared_ptr<KWPDFIdentity> &identity);

// The signatures of `pdf`, written to a file of its own, as the engine
// validates them.
std::vector<std::shared_ptr<KWPDFDigitalSignature>> validatedSignatures(const QByteArray &pdf);

// A tool's standard output (the tool must exist; see requiredTool).
QString toolOutput(const QString &tool, const QStringList &arguments);

} // namespace ledrintest
