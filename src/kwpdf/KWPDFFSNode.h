#pragma once

#include "kwpdf/KWPDFError.h"

#include <QObject>
#include <QString>

#include <memory>

class KWPDFFile;
class KWPDFFolder;

// A node of a portfolio's folder tree or an embedded file.
class KWPDFFSNode : public QObject, public std::enable_shared_from_this<KWPDFFSNode>
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

public:
    using Ptr = std::shared_ptr<KWPDFFSNode>;

    QString name() const { return m_name; }
    virtual void setName(const QString &name);
    virtual bool isFolder() const = 0;
    bool isFile() const { return !isFolder(); }
    std::shared_ptr<KWPDFFolder> asFolder();
    std::shared_ptr<KWPDFFile> asFile();

    // Folder ids stay valid across a save; a file's folderId is its folder's.
    int folderId() const { return m_folderId; }
    int parentFolderId() const { return m_parentFolderId; }
    std::shared_ptr<KWPDFFolder> parentFolder() const { return m_parent.lock(); }

    // Writes the file (or the folder with its contents) to `path`. The name
    // stored in the document never chooses where: `path` is the caller's.
    virtual bool writeEmbeddedFileToURL(const QString &path, bool hideExtension, KWPDFError *error = nullptr) const = 0;

signals:
    void nameChanged();

protected:
    KWPDFFSNode() = default;
    friend class KWPDFFolder;
    friend struct KWPDFFileAccess;
    QString m_name;
    int m_folderId = -1;
    int m_parentFolderId = -1;
    std::weak_ptr<KWPDFFolder> m_parent;
};
