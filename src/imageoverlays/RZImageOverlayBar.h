#pragma once

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFImageObjectEdit.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;
class RZPDFDocDisplay;

// What the three image bars share: laid over the bottom of the document
// view's scroll view, clear of its scroll bars, following its size; clicks
// on the bar never reach the page. Opening remembers the view; closing
// puts the view back to the select-objects tool and gives it the focus.
class RZImageOverlayBar : public QWidget {
    Q_OBJECT
public:
    explicit RZImageOverlayBar(QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    RZPDFDocDisplay *docDisplay() const;
    // Shows the bar over `view`'s scroll view (the page index is unused).
    void addTo(RZPDFDocDisplay *view, qint64 pageNo);
    // x 0, at the bottom above the horizontal scroll bar, as wide as the
    // scroll view less its vertical scroll bar.
    void resizedParent();
    // Closes without change.
    void cancel();
    void cancelIfActive();

    // The image objects of the view's editing page, in list order.
    static RZPDFImprintList imageObjectsOfEditingPage(RZPDFDocDisplay &view);
    // Calls `apply` with each object of the page's list, the topmost first,
    // reading the list again each time (an object may be replaced).
    static void forEachTopmostFirst(RZPDFPage &page, const std::function<void(const RZPDFImprintPtr &)> &apply);

protected:
    // While set, the bar stays open whatever the view asks: an apply's own
    // edits change the selection.
    void setApplying(bool on) { m_applying = on; }
    // Called once the bar is shown; the subclass fills its controls.
    virtual void opened() {}
    virtual void closed() {}
    // A push button of the bar: `title` localized, `name` its object name.
    QPushButton *button(const QString &title, const QString &name);
    // Applies `apply` to every page of the view's document as one step of
    // Undo, the picture edit's `command`, then closes the bar (closes at
    // once without a document).
    void applyToEveryPage(const std::function<void(RZPDFPage &)> &apply, RZPDFImageObjectEdit::Command command);
    void removeFromView();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_active = false;
    bool m_applying = false;
    QPointer<QWidget> m_docDisplay; // the document view
    QPointer<QWidget> m_scrollView;
};
