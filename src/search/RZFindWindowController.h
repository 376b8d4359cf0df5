#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QAction;
class QSplitter;
class RZFindQueryViewController;
class RZFindResultsViewController;
class RZSearchController;

namespace platform {
class Document;
}

// User default: whether the find window hides its results (NO at first).
extern const QString RZFindResultsCollapsedKey; // "findResultsCollapsed"

// The find window of a document window: a tool window over the document
// window holding the query bar and, below it, the results list, which the
// user can hide. It owns the find panel's controller over the document's
// search and answers the find commands. Its document window controller must be set before the
// window is first shown.
class RZFindWindowController : public QWidget {
    Q_OBJECT
public:
    // The content is cut to this height when the window is first placed.
    static constexpr int maximumContentHeight = 200;

    explicit RZFindWindowController(QWidget *documentWindow);
    ~RZFindWindowController() override;

    QObject *documentWindowController() const { return m_documentWindowController; }
    void setDocumentWindowController(QObject *controller) { m_documentWindowController = controller; }
    platform::Document *document() const;
    // Also makes a new panel controller over the document's search.
    void setDocument(platform::Document *document);
    RZSearchController *searchController() const { return m_searchController; }
    // The document view the find view works on (the document window's).
    QWidget *docDisplay() const { return m_docDisplay; }
    void setDocDisplay(QWidget *view);
    RZFindQueryViewController *findQueryViewController() const { return m_query; }
    RZFindResultsViewController *findResultsViewController() const { return m_results; }
    QLineEdit *searchField() const;

    bool isWindowHidden() const { return !isVisible(); }
    // Hidden: ordered out; shown: in front with the focus in the search field.
    void setWindowHidden(bool hidden);
    // The find commands by the sender's tag: 1 find, 2 next, 3 previous,
    // 7 the selected text as the search text, 103 highlight mode.
    void performAltFindPanelAction(QAction *sender);
    void performFindPanelActionCode(int code);
    int lastFindPanelAction() const { return m_lastFindPanelAction; }
    bool isFindResultsCollapsed() const { return m_resultsCollapsed; }
    void setFindResultsCollapsed(bool collapsed);
    void toggleFindResults() { setFindResultsCollapsed(!m_resultsCollapsed); }
    // The document view's selected text up to its first control character;
    // beeps when there is none.
    QString findStringFromSelectedText() const;

    // Where the window goes for a document window frame on `screen` (its
    // available area): beside the frame where the screen has room, else at
    // the frame's right edge just below `toolbarBottom` (the lowest edge of
    // the window's bars, global), so it covers the side of the page area
    // rather than the top of the page; always on the screen.
    static QPoint placement(const QRect &documentFrame, const QRect &screen, const QSize &size, int toolbarBottom);
    // Where a window standing at `frame` goes so that it leaves the hit
    // shown at `hit` (both global) in sight: where it is when it covers none
    // of it, else just below the hit, or just above when the screen has no
    // room below.
    static QPoint clearOfHit(const QRect &frame, const QRect &hit, const QRect &screen);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void place();

    QPointer<QObject> m_documentWindowController;
    QPointer<platform::Document> m_document;
    QPointer<QWidget> m_docDisplay;
    RZSearchController *m_searchController = nullptr;
    QSplitter *m_split = nullptr;
    RZFindQueryViewController *m_query = nullptr;
    RZFindResultsViewController *m_results = nullptr;
    int m_lastFindPanelAction = -1;
    bool m_windowCreated = false;
    bool m_resultsCollapsed = false;
};
