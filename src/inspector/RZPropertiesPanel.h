#pragma once

#include "platform/NotificationToken.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class RZFormFieldPane;
class RZMatrix;
class RZPDFDocDisplay;
class RZPDFDocument;
namespace platform {
struct Notification;
class UserDefaults;
}

// The application's one floating inspector: a bar of four pane buttons
// (0 Tools, 1 Forms, 2 Document Info, 3 Permissions) over the pane shown.
// It follows the document view that last announced its selection
// ("RZPDFDocSelectionChanged"): the Forms pane shows that selection, and
// followedDocument tells the owner to point the document information and
// permissions at the view's document. It takes the size of its pane,
// keeping its top edge, also when the pane grows or shrinks with what it
// shows (a choice field's item table); the user cannot resize it.
class RZPropertiesPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int category READ category WRITE setCategory)
public:
    static constexpr int BarHeight = 22;

    // `panes` in pane order; `forms` among them. Registers the style keys
    // of new check boxes and radio buttons in `defaults`.
    RZPropertiesPanel(const QList<QWidget *> &panes, RZFormFieldPane *forms, platform::UserDefaults &defaults);
    ~RZPropertiesPanel() override;

    // The pane shown; -1 until the first is chosen.
    int category() const { return m_category; }
    // Shows that pane (an index outside 0-3 shows Tools) and keeps it.
    void setCategory(int category);
    // The pane kept in "infoCategory".
    void initCategory();
    QWidget *viewForCategory(int category) const;
    RZMatrix *bar() const { return m_bar; }
    RZFormFieldPane *formsPane() const { return m_forms; }
    RZPDFDocDisplay *docDisplay() const;

signals:
    // Another document view announced its selection, or a post without a
    // view detached the panel (`view` null); `reread` asks for the
    // document information to be read again.
    void followedDocument(RZPDFDocDisplay *view, bool reread);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void selectionChanged(const platform::Notification &note);
    void saveFrame();
    void restoreFrame();
    void fitToPane();

    platform::UserDefaults &m_defaults;
    QList<QWidget *> m_panes;
    RZFormFieldPane *m_forms;
    RZMatrix *m_bar = nullptr;
    QWidget *m_local = nullptr;
    int m_category = -1;
    bool m_frameRestored = false;
    QPointer<RZPDFDocDisplay> m_view;
    platform::NotificationToken m_selectionObserver;
};
