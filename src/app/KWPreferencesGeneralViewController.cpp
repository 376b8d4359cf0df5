/*
 * Lays out a form of choices and check boxes through the inherited addChoice and addCheckBox,
 * passing each the settings key it stands for. The only behaviour of its own is the restore
 * button, which walks alertKeys() and removes those keys from the user defaults.
 */
#include "app/KWPreferencesGeneralViewController.h"

#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "platform/UserDefaults.h"

#include <QFormLayout>
#include <QPushButton>

KWPreferencesGeneralViewController::KWPreferencesGeneralViewController(KWPreferencesManager *preferences,
                                                                       QWidget *parent)
    : KWPreferencesViewController(preferences, parent)
{
    setObjectName(QStringLiteral("General"));
    setTitle(RZLocalizedString(QStringLiteral("PreferencesGeneral")));
    auto *form = new QFormLayout(this);
    // Each pair joins a label's localization key to the number that stands for it. The number, not
    // the position in the list, identifies the choice, so rows can be reordered but not
    // renumbered.
    addChoice(form, QStringLiteral("PreferencesViewingScale"), KWViewingScaleFactorKey,
              {{QStringLiteral("PreferencesFitToScreen"), 1}, {QStringLiteral("Actual Size"), 2}});
    // The zoom choice lives under KWWindowHeightKey despite that name: 1 is fit, 2 is width.
    addChoice(form, QStringLiteral("PreferencesInitialZoom"), KWWindowHeightKey,
              {{QStringLiteral("Zoom to Fit"), 1}, {QStringLiteral("Zoom to Width"), 2}});
    addChoice(form, QStringLiteral("PreferencesPageLayout"), KWDefaultViewKey,
              {{QStringLiteral("Single Page"), 1}, {QStringLiteral("Facing Pages"), 2}});
    addChoice(form, QStringLiteral("PreferencesFacingPagesStart"), KWFacingPagesStartKey,
              {{QStringLiteral("PreferencesFacingPagesOneAndTwo"), 0}, {QStringLiteral("PreferencesFacingPagesOneAlone"), 1}});
    // Hidden is -1 because 0 already means the thumbnails.
    addChoice(form, QStringLiteral("PreferencesSidebar"), KWDefaultSidebarKey,
              {{QStringLiteral("PreferencesSidebarHidden"), -1},
               {QStringLiteral("Thumbnails"), 0},
               {QStringLiteral("Bookmarks"), 1},
               {QStringLiteral("Annotations"), 2},
               {QStringLiteral("Embedded Files"), 3}});
    addCheckBox(form, QStringLiteral("PreferencesContinuousScrolling"), KWContinuousScrollingKey);
    addCheckBox(form, QStringLiteral("PreferencesRememberDocs"), KWRememberDocsKey);
    addCheckBox(form, QStringLiteral("PreferencesEnableAutosaves"), KWEnableAutosavesKey);
    addCheckBox(form, QStringLiteral("PreferencesShowOpenFileOnLaunch"), KWShowOpenFileOnLaunch);
    addCheckBox(form, QStringLiteral("PreferencesLockPDFArchive"), KWLockPDFArchiveDocumentsKey);
    addCheckBox(form, QStringLiteral("PreferencesEnableJavascript"), KWEnableJavascriptKey);
    auto *restore = new QPushButton(RZLocalizedString(QStringLiteral("PreferencesRestoreAlerts")));
    connect(restore, &QPushButton::clicked, this, &KWPreferencesGeneralViewController::restoreDisplayOfAllAlerts);
    form->addRow(restore);
}

const QStringList &KWPreferencesGeneralViewController::alertKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList keys{KWShowAutoFormAlertKey, KWShowLockPDFArchiveDocumentsAlertKey};
    return keys;
}

void KWPreferencesGeneralViewController::restoreDisplayOfAllAlerts()
{
    // An alert takes part by having its key in alertKeys(); nothing here needs changing for a new
    // one.
    for (const QString &key : alertKeys())
        preferences()->userDefaults()->removeObject(key);
}
