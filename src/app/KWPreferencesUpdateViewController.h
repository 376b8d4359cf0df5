#pragma once

#include "app/KWPreferencesViewController.h"
#include "platform/NotificationToken.h"

#include <QDateTime>
#include <QVariant>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The Update preference pane. It keeps no update setting itself: it asks
// the update controller for them, shows them, and sends back what the
// user changes, all through the update controller's notifications; the
// last check's result comes from the user defaults the controller writes.
// The feed's address, which the controller reads at each check, it reads
// and writes in the user defaults.
class KWPreferencesUpdateViewController : public KWPreferencesViewController {
    Q_OBJECT
public:
    explicit KWPreferencesUpdateViewController(KWPreferencesManager *preferences, QWidget *parent = nullptr);
    ~KWPreferencesUpdateViewController() override;

    // Asks the controller for its settings (answered at once) and shows the
    // stored status of the last check.
    void updatePreferences();

    bool checkUpdates() const { return m_checkUpdates; }
    void setCheckUpdates(bool on);
    bool includeProfileSetting() const { return m_includeProfile; }
    void setIncludeProfileSetting(bool on);
    // Days between automatic checks; 0 asks for one minute.
    int checkIntervalTag() const { return m_checkIntervalTag; }
    void setCheckIntervalTag(int days);
    void checkNow();
    QLineEdit *feedField() const { return m_feed; }

    // `result` a check result code or invalid for none; `time` a date or
    // invalid.
    void updateStatusResult(const QVariant &result, const QVariant &time);
    QString lastCheckStatus() const { return m_lastCheckStatus; }
    QString lastCheckTime() const { return m_lastCheckTime; }

    // The date and time as the status line writes them: the full date and
    // the time with seconds, in the user's locale.
    static QString statusTimeText(const QDateTime &time);

protected:
    void viewWillAppear() override;

private:
    bool m_checkUpdates = false;
    bool m_includeProfile = false;
    int m_checkIntervalTag = 0;
    QString m_lastCheckStatus;
    QString m_lastCheckTime;

    QCheckBox *m_checkBox = nullptr;
    QComboBox *m_interval = nullptr;
    QLineEdit *m_feed = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
    std::vector<platform::NotificationToken> m_observers;
};
