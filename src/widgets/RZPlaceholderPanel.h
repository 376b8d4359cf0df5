#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QStackedWidget;

// Stands in for a floating panel or a pane of one until its subsystem
// supplies the real one (the library, the properties panel and its Tools,
// Forms, Document Info and Permissions panes, text properties): a small
// titled tool window. Given panes, it shows the one its category picks, as
// the properties panel does (0 tools, 1 forms, 2 document info,
// 3 permissions).
class RZPlaceholderPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int category READ category WRITE setCategory)
public:
    // A top-level tool window when `parent` is null, else a plain pane.
    explicit RZPlaceholderPanel(const QString &title, QWidget *parent = nullptr);
    ~RZPlaceholderPanel() override;

    // The panes take the panel's place of a text; the panel owns them.
    void setPanes(const QList<QWidget *> &panes);
    QList<QWidget *> panes() const;

    int category() const { return m_category; }
    void setCategory(int category);

private:
    QLabel *m_text = nullptr;
    QStackedWidget *m_stack = nullptr;
    int m_category = 0;
};
