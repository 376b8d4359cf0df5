#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

class KWPDFDocument;

// Edits of a document's information dictionary that leave the entries they
// do not name alone (setDocumentAttributes replaces the whole dictionary,
// which loses the entries other programs put there).
namespace kwpdfattributes {

// Sets each entry of `attributes` in the information dictionary: text as a
// text string, a QDateTime as a PDF date, a null value removes the entry.
// Every other entry stays. False when the document is locked or gone.
bool mergeDocumentAttributes(KWPDFDocument &document, const QVariantMap &attributes);

// The text of any entry of the information dictionary (a string or a name);
// null when there is none.
QString documentAttributeForKey(const KWPDFDocument &document, const QString &key);

} // namespace kwpdfattributes
