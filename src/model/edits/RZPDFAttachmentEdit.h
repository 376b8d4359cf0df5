#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class KWPDFFile;
class RZPDFDocument;

// After an edit of the document's embedded files (its undo and redo), with
// the document as sender; no user info. Lists of attached files read the
// engine again.
inline const QString RZPDFEditAttachmentsChangedNotification = QStringLiteral("editAttachmentsChanged");

// The edits of the files embedded in the document: files added and removed,
// each registering its inverse on the document's undo manager and announcing
// the change (RZPDFEditAttachmentsChangedNotification). A file that belongs
// to a file-attachment annotation leaves with its annotation, in the same
// undo step. Main thread only.
class RZPDFAttachmentEdit {
public:
    using FilePtr = std::shared_ptr<KWPDFFile>;
    using Files = std::vector<FilePtr>;

    explicit RZPDFAttachmentEdit(RZPDFDocument &document) : m_document(document) {}

    // Embeds the files in order; answers those the engine took.
    Files addFiles(const Files &files);
    // Removes the files; answers the names of those the engine refused.
    QStringList removeFiles(const Files &files);

private:
    void announce();

    RZPDFDocument &m_document;
};
