#pragma once

#include "kwpdf/KWPDFFSNode.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>

class KWPDFAnnotationFileAttachment;
class KWPDFDocument;
class KWPDFFolder;

// An embedded file: its name, its bytes and where it lives (the document's
// embedded-file list, a file attachment annotation, a portfolio folder).
class KWPDFFile : public KWPDFFSNode
{
    Q_OBJECT

public:
    using Ptr = std::shared_ptr<KWPDFFile>;

    // Reads a file from disk, destined for `folder` (may be null); none when
    // the file cannot be read or is not a regular file.
    static Ptr fileWithURL(const QString &path, const std::shared_ptr<KWPDFFolder> &folder = nullptr);
    // A file node over bytes held in memory.
    static Ptr fileWithData(const QString &name, const QByteArray &data, const QString &mimeType = QString());
    ~KWPDFFile() override;

    bool isFolder() const override { return false; }
    // A stored name is reduced to its last path component: it never names a folder.
    void setName(const QString &name) override;
    QByteArray fileData() const;
    QString mimeType() const { return m_mimeType; }
    QString fileDescription() const { return m_description; }
    void setFileDescription(const QString &description) { m_description = description; }
    QDateTime modificationDate() const { return m_modified; }
    qint64 size() const;
    // A readable copy of the file in a private temporary folder (made once).
    QString previewItemURL() const;
    // The attachment annotation holding the file, when there is one.
    std::shared_ptr<KWPDFAnnotationFileAttachment> annotation() const { return m_annotation.lock(); }
    // The file's thumbnail; a null image when it has none.
    QImage thumbnailImage() const;
    // An independent copy (not in any document).
    Ptr copy() const;

    bool writeEmbeddedFileToURL(const QString &path, bool hideExtension, KWPDFError *error = nullptr) const override;

    // The filespec object this file was read from or written to in `document`
    // (0 when none).
    int fileSpecNumber(const std::shared_ptr<KWPDFDocument> &document) const;

private:
    KWPDFFile() = default;
    friend struct KWPDFFileAccess;
    mutable QByteArray m_data;
    mutable bool m_loaded = false;
    QString m_mimeType;
    QString m_description;
    QDateTime m_modified;
    qint64 m_size = -1;
    mutable QString m_preview;
    std::weak_ptr<KWPDFAnnotationFileAttachment> m_annotation;
    std::weak_ptr<KWPDFDocument> m_document;
    int m_fileSpec = 0;
    int m_stream = 0;
};
