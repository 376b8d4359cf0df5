#pragma once

#include "model/edits/RedactStyle.h"
#include "platform/NotificationToken.h"
#include "platformwindow/ProgressSheet.h"
#include "widgets/RZViewController.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class RZFindResultsViewController;
class RZPDFDocumentSearch;
class RZSearchController;

// The upper part of the find window: the mode pop-up (find, replace, redact
// or highlight, and the ignore-case switch), the search field, whose every
// change starts a search, next and previous, the button that shows or hides
// the results, a progress indicator while a search or an action runs, and
// the row of the replace, redact or highlight mode. Main thread only.
class RZFindQueryViewController : public RZViewController {
    Q_OBJECT
public:
    // Modes (tags of the mode pop-up's items) and the ignore-case item.
    static constexpr int findMode = 0;
    static constexpr int replaceMode = 1;
    static constexpr int redactMode = 2;
    static constexpr int highlightMode = 3;
    static constexpr int ignoreCaseTag = 101;

    explicit RZFindQueryViewController(QWidget *parent = nullptr);
    ~RZFindQueryViewController() override;

    RZSearchController *searchController() const { return m_searchController; }
    void setSearchController(RZSearchController *controller);
    void setFindResultsViewController(RZFindResultsViewController *results) { m_results = results; }

    int findAction() const { return m_findAction; }
    bool ignoreCase() const { return m_ignoreCase; }
    unsigned options() const;
    QString findText() const;
    bool findActionOngoing() const { return m_findActionsCount > 0; }
    bool canHighlight() const { return m_canHighlight; }
    bool canReplace() const { return m_canReplace; }
    bool canRedact() const { return m_canRedact; }
    QString replacementText() const;
    // 3 black box, 4 white box.
    ledrin::RedactStyle redactionStyle() const;
    // The mode shown (which may differ from the stored findAction).
    int shownFindAction() const { return m_shownAction; }

    QComboBox *findActionPopup() const { return m_modePopup; }
    QLineEdit *findSearchField() const { return m_searchField; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *showResultsButton() const { return m_showResults; }
    QProgressBar *progressIndicator() const { return m_progress; }
    QComboBox *highlightColorPopUpButton() const { return m_highlightColors; }
    QPushButton *highlightButton() const { return m_highlight; }
    QPushButton *highlightAllButton() const { return m_highlightAll; }
    QLineEdit *replacementTextField() const { return m_replacement; }
    QPushButton *replaceButton() const { return m_replace; }
    QPushButton *replaceAllButton() const { return m_replaceAll; }
    QComboBox *redactionStylePopup() const { return m_redactionStyles; }
    QPushButton *redactButton() const { return m_redact; }
    QPushButton *redactAllButton() const { return m_redactAll; }
    QLabel *statusLabel() const { return m_status; }
    QWidget *initialKeyView() const;

    // Shows a mode's row; the window title becomes the mode's name.
    void selectFindAction(int tag);
    // Sets the search field's text, which starts a search.
    void selectFindText(const QString &text);
    // The mode pop-up chose the item with this tag.
    void changeFindAction(int tag);
    void setResultsShown(bool shown);
    void updateNextKeyViewChaining();
    void highlight();
    void replaceNext();
    void redactNext();
    // An edit of every hit: it runs on after the call, and the status line
    // says how it went when it ends.
    void highlightAll();
    void replaceAll();
    void redactAll();
    // The sheet over the find window while an edit of all hits runs.
    platform::ProgressSheet *allHitsSheet() const { return m_allHitsSheet; }

signals:
    // Next (2) or previous (3), for the find window.
    void findPanelAction(int code);
    void toggleFindResults();

private:
    RZPDFDocumentSearch *documentSearch() const;
    // Searches the document for the search field's text with the options.
    void searchForFindText();
    void searchActionDidStart();
    void searchActionDidEnd();
    QColor selectedHighlightColor() const;
    // Says how many hits an all-operation acted on and where a redaction
    // left the text; beeps for none or for text left.
    // `left`: where a redaction left the text; `refused`: pages a
    // replacement left alone, with the reason.
    void reportAllOperation(int acted, const QStringList &left = {}, const QStringList &refused = {});
    // Says how many hits in page objects Highlight All left out; beeps when
    // it highlighted none.
    void reportHighlighted(int acted, int skipped);
    void fillHighlightColors();

    QPointer<RZSearchController> m_searchController;
    QPointer<RZFindResultsViewController> m_results;
    QComboBox *m_modePopup = nullptr;
    QLineEdit *m_searchField = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_showResults = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_replaceRow = nullptr;
    QLineEdit *m_replacement = nullptr;
    QPushButton *m_replace = nullptr;
    QPushButton *m_replaceAll = nullptr;
    QWidget *m_redactRow = nullptr;
    QComboBox *m_redactionStyles = nullptr;
    QPushButton *m_redact = nullptr;
    QPushButton *m_redactAll = nullptr;
    QWidget *m_highlightRow = nullptr;
    QLabel *m_highlightLabel = nullptr;
    QComboBox *m_highlightColors = nullptr;
    QPushButton *m_highlight = nullptr;
    QPushButton *m_highlightAll = nullptr;
    QLabel *m_status = nullptr;
    int m_findAction = findMode;
    int m_shownAction = findMode;
    bool m_ignoreCase = true;
    bool m_canHighlight = false;
    bool m_canReplace = false;
    bool m_canRedact = false;
    unsigned m_findActionsCount = 0;
    // The document search's number of the search started here last; 0 for
    // none.
    quint64 m_ownSearch = 0;
    platform::NotificationToken m_didStart, m_didEnd;
    QPointer<platform::ProgressSheet> m_allHitsSheet;
};
