#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class KWPDFIdentity;

namespace roundtrip {

// The words the files show, so that every cell knows what other readers
// must still find. Every file reads, on page 1, "Alpha Secretum Quokka
// words" near its top and "Lower Gamma line" near its middle; on page 2
// "Beta Quokka second" (or "revised" instead of "second" in the file with
// a second revision); page 3 is a scanned picture without text. Quokka is
// also in the outline's title, the information's title, the XMP packet, a
// link's address and the text field "Name"; the files with fields, notes
// and attached files have it there as well. The XMP packet also holds
// keywords ("Kiwi keywords") the information lacks. One kind also has
// Quokka in every place of the document's own objects on page 1 (see
// ledrintest::wordInObjectPlaces).
inline const QString RedactedWord = QStringLiteral("Secretum");
inline const QString EverywhereWord = QStringLiteral("Quokka");

// One kind of file as users bring it: its bytes, the password it is opened
// with (none, the user's or the owner's) and what it holds beside pages.
struct FileKind {
    QString name;
    QByteArray data;
    QString password = {};       // the one typed when it opens
    QString otherPassword = {};  // the other one it has (still valid after a save)
    bool encrypted = false;
    bool signedFile = false;
    bool restricted = false; // opened with a password under which its permissions forbid every change
    bool fields = false;     // check box, radio buttons and choice beside the text field
    bool notes = false;      // other programs' annotations
    bool portfolio = false;
    QStringList words = {};  // what pdftotext reads of it, every page
};

// The kinds' names, in the table's order.
const QStringList &kindNames();
// Whether the kind of that name forbids every change (known before any
// kind is made).
bool forbidsChanges(const QString &kindName);
// Every kind, made once (by qpdf, mutool and our own builders) and kept.
const std::vector<FileKind> &fileKinds();
const FileKind &fileKind(const QString &name);

// The throwaway identity the signing cells sign with.
std::shared_ptr<KWPDFIdentity> signingIdentity();

} // namespace roundtrip
