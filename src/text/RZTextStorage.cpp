/*
 * Converts a page text between a QTextDocument and RTF bytes by handing both directions to
 * RtfReader and RtfWriter.
 */
#include "text/RZTextStorage.h"

#include "text/RtfReader.h"
#include "text/RtfWriter.h"

#include <QTextDocument>

using ledrin::RtfReader;
using ledrin::RtfWriter;

namespace rztextstorage {

std::unique_ptr<QTextDocument> textStorageWithData(const QByteArray &data)
{
    return RtfReader::read(data);
}

QByteArray getTextData(const QTextDocument &textStorage)
{
    return RtfWriter::write(textStorage);
}

} // namespace rztextstorage
