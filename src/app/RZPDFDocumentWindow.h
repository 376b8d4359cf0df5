#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>

class RZPDFDocDisplay;

// Posted by a document window as it closes: object the document view, user
// info {"window": the window}. The view, the sidebars and the panels let go
// of the document then.
// Posted when the keyboard focus of a document window moves to another
// widget; object the document view.
extern const QString RZPDFDocDisplayFirstResponderChanged; // "RZPDFDocDisplayFirstResponderChanged"

// The window of one document: it finds the document view among its views,
// runs the deferred fitting of text boxes, dims its child windows while
// another window is in front, and announces focus changes and its closing.
// Its controller (RZPDFDocumentWindowController) fills it.
class RZPDFDocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit RZPDFDocumentWindow(QWidget *parent = nullptr);
    ~RZPDFDocumentWindow() override;

    // The view with tag 110 below the central widget, found on first use
    // and held weakly; null while there is none.
    RZPDFDocDisplay *docDisplay();

    // The highlight-colour pop-up of the window; other subsystems read it.
    QWidget *highlightPopup() const { return m_highlightPopup; }
    void setHighlightPopup(QWidget *popup) { m_highlightPopup = popup; }

    // Windows that belong to this one (the find window): shown at 0.8
    // opacity while this window is in front and invisible otherwise.
    void addChildWindow(QWidget *child);
    QList<QWidget *> childWindows() const;
    // In front: the active window is this one or one of its child windows.
    bool isMainWindow() const;

    // Moves the keyboard focus; any real change is announced, even when
    // the widget refuses the focus. Answers whether `responder` has it.
    bool makeFirstResponder(QWidget *responder);

    // Announces the closing once (RZPDFDocDisplayDocumentClosed).
    void announceClosing();
    // Decides a request to close the window: true lets it close now, false
    // keeps it (its document may ask about unsaved changes first and close
    // it later). Without one the window simply closes.
    void setCloseHandler(std::function<bool()> handler) { m_closeHandler = std::move(handler); }

signals:
    // The window came to the front or left it.
    void mainStateChanged(bool main);
    // Shown and laid out, before its first frame: what the frame shows is
    // to be brought up to date now.
    void laidOutForFirstFrame();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusChanged(QWidget *old, QWidget *now);
    void postFirstResponderChanged();
    void updateMainState();
    // Child windows' opacity and the toolbar fields' text for `main`.
    void refreshInFrontLook(bool main);

    QPointer<RZPDFDocDisplay> m_docDisplay;
    QPointer<QWidget> m_highlightPopup;
    QList<QPointer<QWidget>> m_childWindows;
    std::function<bool()> m_closeHandler;
    bool m_main = false;
    // The look the bars were last refreshed for: -1 none yet, else in front.
    int m_barsDrawnInFront = -1;
    bool m_announcedClosing = false;
    bool m_movingFocus = false;
};
