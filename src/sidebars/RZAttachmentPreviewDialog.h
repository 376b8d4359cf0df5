#pragma once

#include <QDialog>

#include <memory>
#include <vector>

class KWPDFFile;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

// A quick look at embedded files, one at a time: pictures drawn, plain text
// shown read-only, anything else named only. Nothing is run or written.
class RZAttachmentPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit RZAttachmentPreviewDialog(QWidget *parent = nullptr);

    void setFiles(std::vector<std::shared_ptr<KWPDFFile>> files);
    int fileCount() const { return int(m_files.size()); }
    // What shows now: "image", "text", "none" or "empty" (no files).
    QString shownKind() const { return m_kind; }

private:
    void showFile(int index);

    std::vector<std::shared_ptr<KWPDFFile>> m_files;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_image = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_none = nullptr;
    QString m_kind = QStringLiteral("empty");
};
