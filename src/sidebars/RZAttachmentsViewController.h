#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Responder.h"
#include "widgets/RZViewController.h"

#include <QPointer>

#include <memory>
#include <vector>

class KWPDFFile;
class QListWidget;
class QTemporaryDir;
class QUrl;
class RZAttachmentPreviewDialog;
class RZPDFDocDisplay;
class RZPDFDocument;

// The sidebar's attachments tab: every file embedded in the document, its
// own and those of file-attachment annotations (marked). Files are added
// (command or dropped local files), removed, extracted into a folder,
// opened in their applications after the usual checks, and previewed.
// Adding and removing are the document's undoable edits. The rows are read from the engine
// again on every change; the list keeps no copy.
class RZAttachmentsViewController : public RZViewController, public platform::Responder {
    Q_OBJECT
public:
    explicit RZAttachmentsViewController(QWidget *parent = nullptr);
    ~RZAttachmentsViewController() override;

    void setRepresentedObject(platform::Document *document) override;
    RZPDFDocument *document() const;
    RZPDFDocDisplay *docDisplay() const;
    QListWidget *tableView() const { return m_table; }
    RZAttachmentPreviewDialog *previewPanel() const;

    std::vector<std::shared_ptr<KWPDFFile>> attachedFiles() const;
    std::vector<std::shared_ptr<KWPDFFile>> selectedFiles() const;
    void refresh();

    void attachFiles(QAction *sender);
    void deleteAttachments(QAction *sender);
    void extractAttachments(QAction *sender);
    void openAttachment(QAction *sender);
    void togglePreviewPanel(QAction *sender);

    // The files of the rows written into a new private folder, for a drag
    // out of the list; their paths.
    QStringList writeFilesForDrag(const QList<int> &rows);
    // Local files only; unreadable ones are logged by name and skipped.
    void addFilesAtURLs(const QList<QUrl> &urls);
    void addFiles(const std::vector<std::shared_ptr<KWPDFFile>> &files);
    void removeFiles(const std::vector<std::shared_ptr<KWPDFFile>> &files);

protected:
    void viewWillAppear() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool permitted(QAction *sender, void (RZAttachmentsViewController::*command)(QAction *));
    static bool acceptableDrop(const class QMimeData *data);

    QListWidget *m_table = nullptr;
    // Where the files of rows dragged out are written; gone with the list.
    std::unique_ptr<QTemporaryDir> m_dragFolder;
    int m_drags = 0;
    QPointer<RZAttachmentPreviewDialog> m_preview;
    platform::NotificationToken m_pagesObserver;
    platform::NotificationToken m_filesObserver;
};
