#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class KWDocInfoPaneModel;

// The Document Info pane of the properties panel: title, author, subject
// and keywords (editable when the document allows it), creator, producer,
// creation and modification dates, file size, page count and page size.
class KWDocInfoPane : public QWidget {
    Q_OBJECT
public:
    explicit KWDocInfoPane(QWidget *parent = nullptr);
    ~KWDocInfoPane() override;

    // Not owned; null shows empty fields. Fills the pane.
    void setModel(KWDocInfoPaneModel *model);
    KWDocInfoPaneModel *model() const { return m_model; }

    // Fills every field from the model.
    void documentLoaded();
    // Page count and page size only, as the current page changes.
    void refreshPageFields();
    // Hands the six text fields to the model.
    void textFieldDidChange();

    QLineEdit *titleField() const { return m_fields[0]; }
    QLineEdit *authorField() const { return m_fields[1]; }
    QLineEdit *subjectField() const { return m_fields[2]; }
    QLineEdit *keywordsField() const { return m_fields[3]; }
    QLineEdit *applicationField() const { return m_fields[4]; }
    QLineEdit *producerField() const { return m_fields[5]; }
    QLabel *createdField() const { return m_created; }
    QLabel *modifiedField() const { return m_modified; }
    QLabel *fileSizeField() const { return m_fileSize; }
    QLabel *pageCountField() const { return m_pageCount; }
    QLabel *pageSizeField() const { return m_pageSize; }

private:
    KWDocInfoPaneModel *m_model = nullptr;
    QLineEdit *m_fields[6] = {};
    QLabel *m_created = nullptr;
    QLabel *m_modified = nullptr;
    QLabel *m_fileSize = nullptr;
    QLabel *m_pageCount = nullptr;
    QLabel *m_pageSize = nullptr;
};
