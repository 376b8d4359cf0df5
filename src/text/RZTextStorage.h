#pragma once

#include <QByteArray>

#include <memory>

class QTextDocument;

// The stored form of a page text: the whole text as RTF.
namespace rztextstorage {

// A new text read from RTF data; null when the data is not RTF.
std::unique_ptr<QTextDocument> textStorageWithData(const QByteArray &data);
// RTF of the whole text, written without document attributes.
QByteArray getTextData(const QTextDocument &textStorage);

} // namespace rztextstorage
