#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Responder.h"
#include "widgets/RZViewController.h"

#include <QPointer>
#include <QVariant>

#include <memory>
#include <vector>

class QTimer;
class QTreeView;
class RZFormFieldsListModel;
class RZPDFDocDisplay;
class RZPDFDocument;
class RZPDFImprint;

// The sidebar's form-field tab: a header row per page with fields, then
// that page's text, button and choice fields in object order (signature
// fields and the document-identification fields are left out). Selecting
// a row shows the page or selects the field in the view, and selecting a
// field in the view selects its row. Dragging a field within its page
// changes its place in the page's object order, the order Tab follows,
// with undo. While shown, the view numbers the fields.
class RZFormFieldsViewController : public RZViewController, public platform::Responder {
    Q_OBJECT
public:
    static const QStringList identificationFieldNames;
    static const QString dragType; // "application/x-ledrin-formfieldrow"

    explicit RZFormFieldsViewController(QWidget *parent = nullptr);
    ~RZFormFieldsViewController() override;

    void setRepresentedObject(platform::Document *document) override;
    RZPDFDocument *document() const;
    RZPDFDocDisplay *docDisplay() const;
    QTreeView *tableView() const { return m_table; }

    // Rows: a page number from 1 (header) or a field.
    int rowCount() const { return int(m_rows.size()); }
    bool isGroupRow(int row) const;
    int pageNumberOfRow(int row) const;
    std::shared_ptr<RZPDFImprint> fieldOfRow(int row) const;
    QString rowText(int row) const;

    void recomputeAndReloadTable();
    void selectRowWithWidget(const std::shared_ptr<RZPDFImprint> &field);
    void documentSelectionChanged();
    // Drag of row `source` dropped above row `row` (n or -1 for after the last).
    bool validateDrop(int source, int row) const;
    bool acceptDrop(int source, int row);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class RZFormFieldsListModel;
    void tableSelectionChanged();

    QTreeView *m_table = nullptr;
    RZFormFieldsListModel *m_model = nullptr;
    QTimer *m_rebuild = nullptr;
    struct Row {
        int pageNumber = 0;                   // from 1
        std::shared_ptr<RZPDFImprint> field;  // none for a header row
    };
    std::vector<Row> m_rows;
    std::vector<int> m_fieldsOnPage;
    QPointer<RZPDFDocDisplay> m_shownNumbersOn;
    bool m_showedFormNumbers = false;
    bool m_skipUpdatingSelection = false;
    int m_dragRow = -1;
    platform::NotificationToken m_pagesObserver;
    platform::NotificationToken m_selectionObserver;
};
