#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QAction;
class RZSearchController;

namespace platform {
class Document;
}

// The find window of a document window, until the search subsystem supplies
// it: a small tool window with a search field over the document's search
// controller. Its document window controller must be set before the window
// is first shown.
class RZFindWindowController : public QWidget {
    Q_OBJECT
public:
    explicit RZFindWindowController(QWidget *documentWindow);
    ~RZFindWindowController() override;

    QObject *documentWindowController() const { return m_documentWindowController; }
    void setDocumentWindowController(QObject *controller) { m_documentWindowController = controller; }
    platform::Document *document() const;
    // Also makes a new search controller for the document.
    void setDocument(platform::Document *document);
    RZSearchController *searchController() const { return m_searchController; }
    // The document view the find view works on.
    QWidget *docDisplay() const { return m_docDisplay; }
    void setDocDisplay(QWidget *view) { m_docDisplay = view; }
    QLineEdit *searchField() const { return m_searchField; }

    bool isWindowHidden() const { return !isVisible(); }
    // Hidden: ordered out; shown: in front with the focus in the search field.
    void setWindowHidden(bool hidden);
    // Find Next (tag 2), Find Previous (tag 3) and the like.
    void performAltFindPanelAction(QAction *sender);
    int lastFindPanelAction() const { return m_lastFindPanelAction; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QObject> m_documentWindowController;
    QPointer<platform::Document> m_document;
    QPointer<QWidget> m_docDisplay;
    RZSearchController *m_searchController = nullptr;
    QLineEdit *m_searchField = nullptr;
    int m_lastFindPanelAction = -1;
};
