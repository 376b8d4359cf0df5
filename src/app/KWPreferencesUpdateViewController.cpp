/*
 * Shows and changes the update settings by exchanging notifications with the update controller.
 * updatePreferences posts a request, and the observer registered in the constructor passes the
 * reply to the same setters that the controls use; each setter keeps the value and posts it on.
 * Results of checks arrive through a second observer, or from the user defaults when the pane is
 * refreshed, and both ways end in updateStatusResult. The controls and observers must exist before
 * the first updatePreferences, which is why the constructor calls it last.
 */
#include "app/KWPreferencesUpdateViewController.h"

#include "foundation/KWPreferencesManager.h"
#include "app/KWUpdateController.h"
#include "foundation/RZLocalizedString.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
// Converts between the controller's interval in seconds and the pane's tag in days.
constexpr int kSecondsPerDay = 86400;
} // namespace

KWPreferencesUpdateViewController::KWPreferencesUpdateViewController(KWPreferencesManager *preferences,
                                                                     QWidget *parent)
    : KWPreferencesViewController(preferences, parent)
{
    setObjectName(QStringLiteral("Update"));
    setTitle(RZLocalizedString(QStringLiteral("PreferencesUpdate")));
    auto *form = new QFormLayout(this);
    m_checkBox = new QCheckBox(RZLocalizedString(QStringLiteral("PreferencesCheckUpdates")));
    connect(m_checkBox, &QCheckBox::toggled, this, &KWPreferencesUpdateViewController::setCheckUpdates);
    form->addRow(m_checkBox);
    m_interval = new QComboBox;
    // The number of days is stored as item data, so the tag does not depend on an item's position
    // or its translated title.
    for (const auto &[key, days] : {std::pair{"PreferencesDaily", 1}, {"PreferencesWeekly", 7}, {"PreferencesMonthly", 30}})
        m_interval->addItem(RZLocalizedString(QString::fromLatin1(key)), days);
    // activated is emitted for the user's choice only, so the setCurrentIndex call in
    // setCheckIntervalTag does not come back here.
    connect(m_interval, &QComboBox::activated, this,
            [this](int index) { setCheckIntervalTag(m_interval->itemData(index).toInt()); });
    form->addRow(RZLocalizedString(QStringLiteral("PreferencesCheckInterval")), m_interval);
    // The feed address does not go through notifications: addText stores it in the user defaults
    // directly.
    m_feed = addText(form, QStringLiteral("PreferencesUpdateFeed"), KWUpdateControllerFeedURLPreference);
    m_feed->setObjectName(QStringLiteral("updateFeed"));
    m_feed->setPlaceholderText(QStringLiteral("https://"));
    auto *now = new QPushButton(RZLocalizedString(QStringLiteral("PreferencesCheckNow")));
    connect(now, &QPushButton::clicked, this, &KWPreferencesUpdateViewController::checkNow);
    form->addRow(now);
    m_statusLabel = new QLabel;
    // A failed check says why, at any length.
    m_statusLabel->setWordWrap(true);
    m_timeLabel = new QLabel;
    form->addRow(m_statusLabel);
    form->addRow(m_timeLabel);

    auto &center = platform::NotificationCenter::defaultCenter();
    // The callbacks capture this, and their tokens are kept in m_observers, as long as the pane
    // itself lives.
    m_observers.push_back(center.addObserver(KWUpdateControllerPrefsNotification, nullptr,
                                             [this](const platform::Notification &n) {
                                                 setCheckUpdates(n.userInfo.value(QStringLiteral("checkUpdates")).toBool());
                                                 setIncludeProfileSetting(n.userInfo.value(QStringLiteral("sendProfile")).toBool());
                                                 const double seconds = n.userInfo.value(QStringLiteral("checkInterval")).toDouble();
                                                 // Whole days only, the fraction being cut off:
                                                 // 604800 / 86400 gives 7, the weekly item. An
                                                 // interval of 60 seconds gives 0, which
                                                 // setCheckIntervalTag turns back into 60 seconds.
                                                 setCheckIntervalTag(int(seconds / kSecondsPerDay));
                                             }));
    m_observers.push_back(center.addObserver(KWUpdateControllerUpdateStatusNotification, nullptr,
                                             [this](const platform::Notification &n) {
                                                 updateStatusResult(n.userInfo.value(QStringLiteral("result")),
                                                                    n.userInfo.value(QStringLiteral("time")));
                                             }));
    updatePreferences();
}

KWPreferencesUpdateViewController::~KWPreferencesUpdateViewController() = default;

void KWPreferencesUpdateViewController::viewWillAppear()
{
    KWPreferencesViewController::viewWillAppear();
    // Asks again at each showing, since the settings and the last result can change while the pane
    // is hidden.
    updatePreferences();
}

void KWPreferencesUpdateViewController::updatePreferences()
{
    // The reply arrives through the observer and updates the check box and the interval; the lines
    // below handle what is read from the user defaults instead.
    platform::NotificationCenter::defaultCenter().post(KWUpdateControllerGetPrefsNotification);
    platform::UserDefaults *defaults = preferences()->userDefaults();
    m_feed->setText(defaults->stringForKey(KWUpdateControllerFeedURLPreference));
    updateStatusResult(defaults->objectForKey(KWUpdateControllerLastStatusPreference),
                       defaults->objectForKey(KWUpdateControllerLastUpdatePreference));
}

void KWPreferencesUpdateViewController::setCheckUpdates(bool on)
{
    m_checkUpdates = on;
    {
        // setChecked emits toggled when the state changes, and toggled is connected to this
        // method. Without the blocker, a value coming from the controller would run the method a
        // second time and post the notification twice.
        const QSignalBlocker quiet(m_checkBox);
        m_checkBox->setChecked(on);
    }
    platform::NotificationCenter::defaultCenter().post(KWUpdateControllerCheckNotification, nullptr,
                                                       {{KWUpdateControllerValueKey, on}});
    didChange(nullptr);
}

// The pane has no control for this value; it is held for includeProfileSetting and posted on like
// the others.
void KWPreferencesUpdateViewController::setIncludeProfileSetting(bool on)
{
    m_includeProfile = on;
    platform::NotificationCenter::defaultCenter().post(KWUpdateControllerProfileNotification, nullptr,
                                                       {{KWUpdateControllerValueKey, on}});
    didChange(nullptr);
}

void KWPreferencesUpdateViewController::setCheckIntervalTag(int days)
{
    m_checkIntervalTag = days;
    // A tag without an item, such as 0 or 3, makes findData return -1, which leaves the combo box
    // with nothing selected. The tag itself is still kept and sent.
    m_interval->setCurrentIndex(m_interval->findData(days));
    // Days become seconds: 1 gives 86400 and 30 gives 2592000. Tag 0 stands for one minute, not
    // for an interval of zero.
    const double seconds = days == 0 ? 60.0 : double(days) * kSecondsPerDay;
    platform::NotificationCenter::defaultCenter().post(KWUpdateControllerCheckIntervalNotification, nullptr,
                                                       {{KWUpdateControllerValueKey, seconds}});
}

void KWPreferencesUpdateViewController::checkNow()
{
    // When the button was clicked, sender() is that button; on a direct call outside any slot it
    // is null.
    platform::NotificationCenter::defaultCenter().post(KWUpdateControllerDoUpdateNotification, sender());
}

QString KWPreferencesUpdateViewController::statusTimeText(const QDateTime &time)
{
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Short time formats often lack seconds, so they are added after the minutes: "HH:mm" becomes
    // "HH:mm:ss", and "h:mm AP" becomes "h:mm:ss AP". A format that already has an "s" is left as
    // it is, or the seconds would appear twice.
    if (!timeFormat.contains(QLatin1Char('s')))
        timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(time.date(), QLocale::LongFormat) + QLatin1Char(' ') + locale.toString(time.time(), timeFormat);
}

void KWPreferencesUpdateViewController::updateStatusResult(const QVariant &result, const QVariant &time)
{
    // No stored result means that no check has been recorded; this is kept apart from a check that
    // ran and failed, which falls to the default case below.
    if (!result.isValid() || result.isNull()) {
        m_lastCheckStatus = RZLocalizedString(QStringLiteral("Never Checked"));
    } else {
        QString message;
        switch (result.toInt()) {
        case KWUpdateControllerResultNewerVersion:
            message = RZLocalizedString(QStringLiteral("Newer version available"));
            break;
        case KWUpdateControllerResultNoNewerVersion:
            message = RZLocalizedString(QStringLiteral("Using latest version"));
            break;
        // Any other code counts as a check that gave no answer.
        default:
            message = RZLocalizedString(QStringLiteral("Unable to determine latest version"));
            break;
        }
        m_lastCheckStatus = RZLocalizedString(QStringLiteral("Last check: %1")).arg(message);
    }
    const QDateTime date = time.toDateTime();
    // An absent or unreadable time gives an invalid date, which empties the time label rather than
    // leaving an older time beside the new status.
    m_lastCheckTime = date.isValid() ? statusTimeText(date) : QString(QLatin1String(""));
    m_statusLabel->setText(m_lastCheckStatus);
    m_timeLabel->setText(m_lastCheckTime);
}
