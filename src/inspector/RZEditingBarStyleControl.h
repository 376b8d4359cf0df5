#pragma once

#include "platform/NotificationToken.h"

#include <QPointer>
#include <QToolButton>
#include <QVariant>

class RZPDFDocDisplay;
namespace platform {
struct Notification;
class UserDefaults;
}

// A style control of the editing bar (colour button, stroke style and
// stroke width pop-ups): follows its document view's tool and selection on
// its own, keeps one default per palette state in the user defaults under
// "<state>-<key>", and shows either the single selected object's value or
// the current tool's default. Main thread only.
class RZEditingBarStyleControl : public QToolButton {
    Q_OBJECT
public:
    explicit RZEditingBarStyleControl(QWidget *parent = nullptr);

    void setDocDisplay(RZPDFDocDisplay *view);
    RZPDFDocDisplay *docDisplay() const;
    int paletteState() const { return m_paletteState; }
    int toolState() const { return m_toolState; }

    static QString keyForPaletteState(int state, const QString &key, const QString &suffix = {});
    static platform::UserDefaults &defaults();

signals:
    // What a new object of the current tool would get changed.
    void styleChanged();

protected:
    bool event(QEvent *event) override;
    // Shows the selection's value or the tool's default.
    virtual void refresh() = 0;
    // The view's selection changed (user info as posted); refreshes.
    virtual void selectionChanged(const QVariantMap &userInfo);
    // Called with the new group and palette state when the tool changed;
    // takes them and refreshes.
    virtual void toolChanged(int toolState, int paletteState);
    // The number of selected objects in a selection notification.
    static qsizetype selectionCount(const QVariantMap &userInfo);
    // Whether line styles apply now: never to stamps, notes and text
    // objects; with nothing selected to every tool but the text group's
    // (its comments and scribble excepted).
    bool lineStylesApply() const;
    bool hasSelection() const;

    int m_paletteState = 3;
    int m_toolState = 0;

private:
    QPointer<RZPDFDocDisplay> m_view;
    platform::NotificationToken m_selectionObserver;
    platform::NotificationToken m_toolObserver;
};
