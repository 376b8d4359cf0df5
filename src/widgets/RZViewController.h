#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QShowEvent;

namespace platform {
class Document;
}

// Base of the interface's view controllers. Qt has none, so the widget is
// its own controller. Each has a title that is never null, a hook that runs
// once before the first appearance, and the document it shows (the
// represented object), which split and tab controllers hand on to every
// child so the sidebar tabs and the canvas all see the same document.
class RZViewController : public QWidget {
    Q_OBJECT
public:
    explicit RZViewController(QWidget *parent = nullptr);
    ~RZViewController() override;

    // The window title set on the controller, or "" when none was set.
    QString title() const;
    void setTitle(const QString &title);

    platform::Document *representedObject() const;
    virtual void setRepresentedObject(platform::Document *document);

    // Set at the first appearance, never cleared.
    bool viewDidAppearInitially() const { return m_viewDidAppearInitially; }

signals:
    void representedObjectChanged(platform::Document *document);

protected:
    // Each time the view is about to be shown; the base runs the one-time
    // hook on the first call. Overrides call the base.
    virtual void viewWillAppear();
    // One-time set-up before the first appearance; empty here.
    virtual void viewWillAppearInitially() {}
    void showEvent(QShowEvent *event) override;

    // Gives `document` to `child` when the child is a view controller.
    static void passRepresentedObject(QWidget *child, platform::Document *document);
    // `item` (the child at `index` of `collection`) as a T; null for no
    // item. A child of another class is a programming error, thrown as
    // std::logic_error with a fixed message naming both classes.
    template <class T>
    static T *checkedChild(const char *collection, int index, QWidget *item)
    {
        if (!item)
            return nullptr;
        if (T *typed = qobject_cast<T *>(item))
            return typed;
        failChildCheck(collection, index, item, T::staticMetaObject.className());
    }
    [[noreturn]] static void failChildCheck(const char *collection, int index, const QObject *found,
                                            const char *expected);
    // Logs the children beyond the expected ones; the controller carries on.
    void logUnexpectedChildren(const char *headline, const char *line, const QList<QWidget *> &children,
                               qsizetype expected) const;

private:
    QPointer<platform::Document> m_representedObject;
    bool m_viewDidAppearInitially = false;
};
