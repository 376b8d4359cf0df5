#pragma once

#include <QDateTime>
#include <QString>

// What the Document Info pane shows and edits of the selected document:
// its metadata, file size, page count and current page size. The document
// model's information controller answers it; the pane knows nothing else
// of documents.
class KWDocInfoPaneModel {
public:
    virtual ~KWDocInfoPaneModel() = default;

    // Empty strings and invalid dates when there is no document or the
    // document has no such entry.
    virtual QString title() const = 0;
    virtual QString author() const = 0;
    virtual QString subject() const = 0;
    virtual QString keywords() const = 0;
    virtual QString application() const = 0; // the creator
    virtual QString producer() const = 0;
    virtual QDateTime createdDate() const = 0;
    virtual QDateTime modifiedDate() const = 0;
    // Asked only when a document is loaded into the pane: it may be costly.
    virtual QString fileSize() const = 0;
    virtual qint64 pageCount() const = 0;
    // Empty when the current page is past the last.
    virtual QString pageSize() const = 0;
    // Whether the document allows its metadata to be changed.
    virtual bool canModify() const = 0;

    // The text fields' values as the user left them; the model stores them
    // and marks the document changed.
    struct Entries {
        QString title, author, subject, keywords, creator, producer;
    };
    virtual void setEntries(const Entries &entries) = 0;
};
