#pragma once

#include "platform/Document.h"
#include "platform/Error.h"

#include <QByteArrayList>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

// What the part of a document that knows its format answers on the one road
// every write of the document takes (Document::saveToUrl runs it for Save,
// Save As, Save To and autosave): may it write here, the bytes to write, it
// was written. Also when the save commands begin and how autosave goes.
// Installed with Document::setWriter; main thread.
class DocumentWriter {
public:
    // One write of the document. `inPlace`: the target is the document's
    // own file, whatever named it (its path, a link to it, another name of
    // it); `url` is then the document's own and the write a save in place.
    struct Write {
        QUrl url;
        QString type;
        Document::SaveOperationType operation = Document::SaveOperation;
        bool inPlace = false;
    };

    virtual ~DocumentWriter();

    // Asked first: a refusal (with the error) writes nothing.
    virtual bool mayWrite(const Write &write, Error *error) = 0;
    // The file's bytes, as parts written one after another; nothing when
    // they cannot be made (an error need not be given).
    virtual std::optional<QByteArrayList> bytesToWrite(const Write &write, Error *error) = 0;
    // A write the writer allowed has ended; `written`: the file holds the
    // bytes now.
    virtual void wasWritten(const Write &write, bool written);

    // A Save, Save As or Save To command begins, before anything asks where
    // or whether; answers the command to run. Default: the same.
    virtual Document::SaveOperationType saveCommandBegins(Document::SaveOperationType operation);
    // Whether changes are autosaved into the document's own file (else into
    // a private copy). Default: no.
    virtual bool autosavesInPlace() const;
    // Whether autosave waits for now, when it would be scheduled and when
    // its time comes; the changes stay for a later autosave. Default: no.
    virtual bool autosaveWaitsToSchedule();
    virtual bool autosaveWaitsToSave();
};

} // namespace platform
