#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace platform {

// What the part of a document that knows its format answers when the
// document reads its contents (opening, reverting, a copy made from bytes).
// Installed with Document::setReader; main thread.
class DocumentReader {
public:
    virtual ~DocumentReader();

    // Reads the file `url` names (Document::readFile gives its bytes).
    virtual bool readFromUrl(const QUrl &url, const QString &type, Error *error) = 0;
    virtual bool readFromData(const QByteArray &data, const QString &type, Error *error) = 0;
};

} // namespace platform
