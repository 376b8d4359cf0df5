#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The sheet that sets where a link leads: a page of this document (tab 0),
// a URL (tab 1) or a page of another PDF file (tab 2). OK is enabled only
// for a usable target.
class RZSetLinkViewController : public QDialog {
    Q_OBJECT
public:
    explicit RZSetLinkViewController(QWidget *parent = nullptr);

    // Forgets the file of an earlier use; file page 1.
    void prepare();
    // The document's file (empty when never saved) and its page count.
    void setDocument(const QString &documentPath, int pageCount);
    void setPageNumber(int pageNumber);
    void setURLString(const QString &url);
    void setRelativeFileURLString(const QString &relativePath);
    // 0-based; shown plus 1.
    void setFilePageNumber(int pageNumber);

    bool isPage() const;
    bool isURL() const;
    bool isFile() const;
    int pageNumber() const;
    int filePageNumber() const;
    QString URLString() const;
    // The chosen file's absolute path (empty when none).
    QString filePath() const { return m_filePath; }
    QString relativeFileURLString() const { return m_relativePath; }

    bool isPageNumberValid() const;
    bool isFilePageNumberValid() const;
    bool isFileSelected() const { return !m_filePath.isEmpty(); }
    // A scheme; with "//" a host; without, only mailto with "@" or tel.
    static bool isURLValid(const QString &text);

    // Picks a PDF file (relative to the document's folder).
    void browseFiles();
    void fieldChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString documentFolder() const;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_pageField = nullptr;
    QLineEdit *m_urlField = nullptr;
    QLabel *m_fileName = nullptr;
    QPushButton *m_browse = nullptr;
    QLineEdit *m_filePageField = nullptr;
    QPushButton *m_ok = nullptr;
    QString m_documentPath;
    int m_pageCount = 0;
    QString m_filePath;
    QString m_relativePath;
};
