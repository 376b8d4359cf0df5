#pragma once

#include "platform/NotificationToken.h"
#include "widgets/RZViewController.h"

#include <QPointer>
#include <QString>

#include <functional>

class QTableView;
class RZFindResultsModel;
class RZSearchController;

// The lower part of the find window: one row per search hit with its page
// number (on a page's first row) and its context, the hit in bold, under a
// header that counts the hits. Choosing a row shows its hit in the document
// view. Main thread only.
class RZFindResultsViewController : public RZViewController {
    Q_OBJECT
public:
    static constexpr int tableTag = 101;

    explicit RZFindResultsViewController(QWidget *parent = nullptr);
    ~RZFindResultsViewController() override;

    RZSearchController *searchController() const { return m_searchController; }
    void setSearchController(RZSearchController *controller);
    QTableView *findResultsTable() const { return m_table; }
    QWidget *initialKeyView() const;
    // The header format of the context column: one placeholder, the count.
    QString searchSummaryFormat() const { return m_searchSummaryFormat; }
    QString searchSummary() const;

    // -1 when no row is selected.
    int selectedRow() const;
    // Selects the row alone and shows it; outside the rows it beeps.
    void setSelectedRow(int row);

    // What a refused step sounds like; tests listen in. Empty: the beep.
    static void setBeepHandler(std::function<void()> handler);

private:
    void searchResultsWillChange();
    void searchResultsDidChange();
    void searchSelectionDidChange(int row);
    void tableViewSelectionDidChange();
    void selectRowQuietly(int row);

    QPointer<RZSearchController> m_searchController;
    QTableView *m_table = nullptr;
    RZFindResultsModel *m_model = nullptr;
    QString m_searchSummaryFormat;
    platform::NotificationToken m_willChange, m_didChange, m_selectionDidChange;
    // Set while the list follows the controller rather than the user.
    bool m_following = false;
    // The next selection change comes from the list itself choosing row 0.
    bool m_automatic = false;
};
