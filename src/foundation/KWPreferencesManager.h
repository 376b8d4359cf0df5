#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace platform {
class UserDefaults;
}

// Posted (object: the preferences manager) when a preference pane reports a
// change; nothing else posts it.
extern const QString KWPreferencesDidChangeNotification;

// The keys of the preferences. Several differ from their accessors' names
// ("continousScrolling", "rememberdocs", "lockLargeImages", ...): stored
// settings use these exact strings, so they never change.
extern const QString KWViewingScaleFactorKey;
extern const QString KWWindowHeightKey;
extern const QString KWDefaultSidebarKey;
extern const QString KWDefaultViewKey;
extern const QString KWFacingPagesStartKey;
extern const QString KWRememberDocsKey;
extern const QString KWEnableAutosavesKey;
extern const QString KWShowAutoFormAlertKey;
extern const QString KWShowOpenFileOnLaunch;
extern const QString KWContinuousScrollingKey;
extern const QString KWLockPDFArchiveDocumentsKey;
extern const QString KWEnableJavascriptKey;
extern const QString KWShowLockPDFArchiveDocumentsAlertKey;
extern const QString KWDefaultFontKey;
extern const QString KWPageNumberingFontKey;
extern const QString KWPageNumberingColorKey;
extern const QString KWKeyboardIncrementKey;
extern const QString KWGridlineEveryKey;
extern const QString KWMeasurementUnitsKey;
extern const QString KWAutoSwitchSelectionToolKey;
extern const QString KWKeepToolsSelectedKey;
extern const QString KWLockImagesKey;
extern const QString KWCustomHighlightColorKey;
extern const QString KWCustomHighlightColor2Key;
extern const QString KWCustomHighlightColor3Key;
extern const QString KWAddNameToAnnotationsKey;
extern const QString KWNameKey;
extern const QString KWLocalDocumentsPathKey;
extern const QString KWDefaultLinkTypeKey;
extern const QString KWOCROnOpenDocumentKey;
extern const QString KWOCROnTextSelectionKey;
extern const QString KWOCRCompletedSoundTagKey;
extern const QString KWOCRFailedSoundTagKey;
extern const QString KWOCRDeskewAutomaticallyKey;
extern const QString KWCheckFrequencyKey;

// Default sounds of finished and failed text recognition.
constexpr int KWOCRCompletedSoundTag = 1;
constexpr int KWOCRFailedSoundTag = 1;

// The application's one settings object: a typed front over the user
// defaults. It registers its defaults when made; every getter reads the
// store at the moment of the call and every setter writes through at once,
// so a change is seen by the next reader without any notification.
class KWPreferencesManager : public QObject {
    Q_OBJECT
public:
    // The shared manager over the standard user defaults, made on first use
    // and kept for the life of the process.
    static KWPreferencesManager *sharedManager();

    // A manager over `defaults` (the standard user defaults when null);
    // tests give it a store of their own.
    explicit KWPreferencesManager(platform::UserDefaults *defaults = nullptr, QObject *parent = nullptr);
    ~KWPreferencesManager() override;

    // The registered defaults: every preference but localDocumentsPath.
    static QVariantMap defaultsDictionary();
    void registerDefaults();

    // --- General ----------------------------------------------------------
    int viewingScaleFactor() const;
    void setViewingScaleFactor(int value);
    int windowHeight() const;
    void setWindowHeight(int value);
    // First sidebar tab of a new window: -1 collapsed, 0-2 that tab, above 2
    // the embedded-files tab.
    int defaultSidebar() const;
    void setDefaultSidebar(int value);
    int defaultView() const;
    void setDefaultView(int value);
    int facingPagesStart() const;
    void setFacingPagesStart(int value);
    bool rememberDocs() const;
    void setRememberDocs(bool value);
    bool enableAutosaves() const;
    void setEnableAutosaves(bool value);
    bool showAutoFormAlert() const;
    void setShowAutoFormAlert(bool value);
    bool showOpenFileOnLaunch() const;
    void setShowOpenFileOnLaunch(bool value);
    bool continuousScrolling() const;
    void setContinuousScrolling(bool value);
    bool lockPDFArchiveDocuments() const;
    void setLockPDFArchiveDocuments(bool value);
    bool enableJavascript() const;
    void setEnableJavascript(bool value);
    bool showLockPDFArchiveDocumentsAlert() const;
    void setShowLockPDFArchiveDocumentsAlert(bool value);

    // --- Editing ----------------------------------------------------------
    QFont defaultFont() const;
    void setDefaultFont(const QFont &font);
    QFont pageNumberingFont() const;
    void setPageNumberingFont(const QFont &font);
    QColor pageNumberingColor() const;
    void setPageNumberingColor(const QColor &color);
    float keyboardIncrement() const;
    void setKeyboardIncrement(float value);
    float gridlineEvery() const;
    void setGridlineEvery(float value);
    // 0 points, 1 inches, 2 millimetres.
    int measurementUnits() const;
    void setMeasurementUnits(int value);
    bool autoSwitchSelectionTool() const;
    void setAutoSwitchSelectionTool(bool value);
    bool keepToolsSelected() const;
    void setKeepToolsSelected(bool value);
    int lockImages() const;
    void setLockImages(int value);
    QColor customHighlightColor() const;
    void setCustomHighlightColor(const QColor &color);
    QColor customHighlightColor2() const;
    void setCustomHighlightColor2(const QColor &color);
    QColor customHighlightColor3() const;
    void setCustomHighlightColor3(const QColor &color);
    bool addNameToAnnotations() const;
    void setAddNameToAnnotations(bool value);
    QString name() const;
    void setName(const QString &value);
    // Null until first set.
    QString localDocumentsPath() const;
    void setLocalDocumentsPath(const QString &path);
    // Where a file panel starts: the folder last used, else the user's
    // documents folder, else the home folder, whichever exists first (a
    // panel given a missing folder offers its name as the file's).
    QString startFolder() const;
    // The low 8 bits of the stored number; 0 reads as 2.
    quint8 defaultLinkType() const;
    void setDefaultLinkType(quint8 value);
    // name() when addNameToAnnotations() is on, else the empty string.
    QString nameToAddToAnnotation() const;

    // --- Text recognition ---------------------------------------------------
    bool ocrOnOpenDocument() const;
    void setOcrOnOpenDocument(bool value);
    bool ocrOnTextSelection() const;
    void setOcrOnTextSelection(bool value);
    int ocrCompletedSoundTag() const;
    void setOcrCompletedSoundTag(int value);
    int ocrFailedSoundTag() const;
    void setOcrFailedSoundTag(int value);
    bool ocrDeskewAutomatically() const;
    void setOcrDeskewAutomatically(bool value);

    // --- Updates ----------------------------------------------------------
    int checkFrequency() const;
    void setCheckFrequency(int value);

    platform::UserDefaults *userDefaults() const { return m_userDefaults; }

    // The full name of the user's account (its login name when the account
    // database gives none).
    static QString accountFullName();

private:
    QFont fontForKey(const QString &key) const;
    QColor highlightColorForKey(const QString &key) const;
    void setHighlightColorForKey(const QString &key, const QColor &color);

    platform::UserDefaults *m_userDefaults = nullptr;
};
