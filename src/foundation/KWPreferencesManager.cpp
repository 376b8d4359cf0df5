/*
 * Gives typed access to the user's preferences, which are kept in a platform::UserDefaults store.
 * Nothing is cached here: a getter reads the store on each call and a setter hands its value
 * straight on. The constructor registers the values of defaultsDictionary() first, and most
 * getters rely on that, having no fallback of their own. Fonts and colours are turned into text or
 * number lists by the small helpers on the way in and turned back on the way out, so each pair of
 * helpers has to change together.
 */
#include "foundation/KWPreferencesManager.h"

#include "foundation/RZLocalizedString.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantList>

#include <pwd.h>
#include <unistd.h>

// Only the name is defined here; the setters below do not post it themselves.
const QString KWPreferencesDidChangeNotification = QStringLiteral("KWPreferencesDidChange");

// The strings are the names the values are stored under, so changing one cuts users off from what
// they saved. Some differ from their constant, such as "lockLargeImages" for KWLockImagesKey, so a
// search for a setting should cover both.
const QString KWViewingScaleFactorKey = QStringLiteral("viewingScaleFactor");
const QString KWWindowHeightKey = QStringLiteral("windowHeight");
const QString KWDefaultSidebarKey = QStringLiteral("defaultSidebarMode");
const QString KWDefaultViewKey = QStringLiteral("defaultView");
const QString KWFacingPagesStartKey = QStringLiteral("facingPagesStart");
const QString KWRememberDocsKey = QStringLiteral("rememberdocs");
const QString KWEnableAutosavesKey = QStringLiteral("enableAutosaves");
const QString KWShowAutoFormAlertKey = QStringLiteral("showAutoFormAlert");
const QString KWShowOpenFileOnLaunch = QStringLiteral("showOpenFileDialogAtStart");
// Has to keep exactly this spelling, since existing settings are found by it.
const QString KWContinuousScrollingKey = QStringLiteral("continousScrolling");
const QString KWLockPDFArchiveDocumentsKey = QStringLiteral("lockPDFArchiveDocuments");
const QString KWEnableJavascriptKey = QStringLiteral("enableJavascript");
const QString KWShowLockPDFArchiveDocumentsAlertKey = QStringLiteral("showLockPDFArchiveDocuments");
const QString KWDefaultFontKey = QStringLiteral("defaultFont");
const QString KWPageNumberingFontKey = QStringLiteral("pageNumberingFont");
const QString KWPageNumberingColorKey = QStringLiteral("pageNumberingColor");
const QString KWKeyboardIncrementKey = QStringLiteral("keyboardIncrement");
const QString KWGridlineEveryKey = QStringLiteral("gridlineEvery");
const QString KWMeasurementUnitsKey = QStringLiteral("measurementUnits");
const QString KWAutoSwitchSelectionToolKey = QStringLiteral("autoSwitchSelectionTool");
const QString KWKeepToolsSelectedKey = QStringLiteral("keepToolsSelected");
const QString KWLockImagesKey = QStringLiteral("lockLargeImages");
// These three hold lists of four numbers, while the page numbering colour is held as text; a value
// of one kind cannot be read with the other kind's helper.
const QString KWCustomHighlightColorKey = QStringLiteral("customHighlightColor");
const QString KWCustomHighlightColor2Key = QStringLiteral("customHighlightColor2");
const QString KWCustomHighlightColor3Key = QStringLiteral("customHighlightColor3");
const QString KWAddNameToAnnotationsKey = QStringLiteral("addNameToAnnotations");
const QString KWNameKey = QStringLiteral("name");
// The one key without an entry in defaultsDictionary(): until the user picks a folder there is
// none, and startFolder() copes with that.
const QString KWLocalDocumentsPathKey = QStringLiteral("localDocumentsPath");
const QString KWDefaultLinkTypeKey = QStringLiteral("defaultLinkType");
const QString KWOCROnOpenDocumentKey = QStringLiteral("ocrOnOpenDocument");
const QString KWOCROnTextSelectionKey = QStringLiteral("ocrOnTextSelection");
const QString KWOCRCompletedSoundTagKey = QStringLiteral("ocrCompletedSound");
const QString KWOCRFailedSoundTagKey = QStringLiteral("ocrFailedSound");
const QString KWOCRDeskewAutomaticallyKey = QStringLiteral("ocrDeskewAutomatically");
const QString KWCheckFrequencyKey = QStringLiteral("checkFrequency");

namespace {

// Fonts are kept as QFont's own text form and the archived colour as
// "#AARRGGBB": both read back exactly and survive any settings format.
QVariant archivedFont(const QFont &font)
{
    // Read back by QFont::fromString() in fontForKey().
    return font.toString();
}

QVariant archivedColor(const QColor &color)
{
    // The alpha comes first: opaque black is written as "#ff000000". The plain "#RRGGBB" form
    // would lose the transparency.
    return color.name(QColor::HexArgb);
}

// Serves both as the registered font and as the fallback of fontForKey(), so the two cannot drift
// apart.
const QFont &helvetica12()
{
    static const QFont font(QStringLiteral("Helvetica"), 12);
    return font;
}

// Gives red, green, blue and alpha as fractions from 0 to 1, in the order colorWithArray()
// expects; opaque red becomes 1, 0, 0, 1. A colour held in another model, such as HSV, is stored
// by its RGB value, so the model itself is not kept.
QVariantList colorArray(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

// A list of fewer than four entries, as when nothing is stored, gives an invalid colour, which
// callers can tell by isValid(). Entries after the fourth are ignored, and one that is not a
// number counts as 0.
QColor colorWithArray(const QVariantList &array)
{
    if (array.size() < 4)
        return {};
    return QColor::fromRgbF(array[0].toFloat(), array[1].toFloat(), array[2].toFloat(), array[3].toFloat());
}

} // namespace

// Made on the first call and never deleted, so it can still be used while static objects are being
// destroyed at exit.
KWPreferencesManager *KWPreferencesManager::sharedManager()
{
    static KWPreferencesManager *manager = new KWPreferencesManager;
    return manager;
}

// A null store means the standard one of the process. A store passed in stays the caller's: only
// its address is kept, so it must outlive this object.
KWPreferencesManager::KWPreferencesManager(platform::UserDefaults *defaults, QObject *parent)
    : QObject(parent),
      m_userDefaults(defaults ? defaults : &platform::UserDefaults::standardUserDefaults())
{
    // Done before the constructor returns, so that no getter reads the store without its defaults.
    registerDefaults();
}

KWPreferencesManager::~KWPreferencesManager() = default;

QString KWPreferencesManager::accountFullName()
{
    // The record lies in memory that a later getpwuid() may overwrite, so its fields are copied
    // into strings before returning. There is no record when the user id is not in the account
    // database, and the name is then empty.
    const passwd *pw = ::getpwuid(::getuid());
    if (!pw)
        return {};
    // The first field of the comment holds the full name.
    QString gecos = QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "").section(QLatin1Char(','), 0, 0);
    // An account with no full name, or only blanks in its place, goes by its login name. A field
    // such as "Full Name,Room 12" has already been cut to "Full Name".
    if (gecos.trimmed().isEmpty())
        return QString::fromLocal8Bit(pw->pw_name);
    return gecos;
}

// Built anew on each call, which is how a changed account name gets in. A new preference needs its
// entry here, of a type that its getter can read, unless the getter handles a missing value
// itself.
QVariantMap KWPreferencesManager::defaultsDictionary()
{
    // In colorArray()'s order. Multiplied by 255 the numbers come to about 255, 195, 1 and 200: an
    // orange yellow that lets some of the page show through.
    const QVariantList highlight{1, 0.7647, 0.004, 0.784};
    return {
        // General
        {KWViewingScaleFactorKey, 1},
        {KWWindowHeightKey, 1},
        {KWDefaultSidebarKey, 0},
        {KWDefaultViewKey, 1},
        {KWFacingPagesStartKey, 0},
        {KWRememberDocsKey, true},
        {KWEnableAutosavesKey, true},
        {KWShowAutoFormAlertKey, true},
        {KWShowOpenFileOnLaunch, true},
        {KWContinuousScrollingKey, true},
        {KWLockPDFArchiveDocumentsKey, true},
        {KWEnableJavascriptKey, true},
        {KWShowLockPDFArchiveDocumentsAlertKey, true},
        // Editing
        {KWDefaultFontKey, archivedFont(helvetica12())},
        {KWPageNumberingFontKey, archivedFont(helvetica12())},
        {KWPageNumberingColorKey, archivedColor(Qt::black)},
        {KWKeyboardIncrementKey, 1},
        {KWGridlineEveryKey, 18},
        {KWMeasurementUnitsKey, 0},
        {KWAutoSwitchSelectionToolKey, true},
        {KWKeepToolsSelectedKey, true},
        {KWLockImagesKey, 1},
        {KWCustomHighlightColorKey, highlight},
        {KWCustomHighlightColor2Key, highlight},
        {KWCustomHighlightColor3Key, highlight},
        {KWAddNameToAnnotationsKey, true},
        {KWNameKey, accountFullName()},
        {KWDefaultLinkTypeKey, 2},
        // Text recognition
        {KWOCROnOpenDocumentKey, true},
        {KWOCROnTextSelectionKey, true},
        {KWOCRCompletedSoundTagKey, KWOCRCompletedSoundTag},
        {KWOCRFailedSoundTagKey, KWOCRFailedSoundTag},
        {KWOCRDeskewAutomaticallyKey, true},
        // Updates
        {KWCheckFrequencyKey, 1},
    };
}

void KWPreferencesManager::registerDefaults()
{
    // Registration is not stored: each launch registers again, so "name"
    // follows the account's current full name unless the user set one.
    m_userDefaults->registerDefaults(defaultsDictionary());
}

// --- General -------------------------------------------------------------------

int KWPreferencesManager::viewingScaleFactor() const { return int(m_userDefaults->integerForKey(KWViewingScaleFactorKey)); }
// The plain accessors from here on pass values through as they are. No setter checks a range, so a
// caller must store only numbers that the readers of the setting understand.
void KWPreferencesManager::setViewingScaleFactor(int value) { m_userDefaults->setInteger(KWViewingScaleFactorKey, value); }
int KWPreferencesManager::windowHeight() const { return int(m_userDefaults->integerForKey(KWWindowHeightKey)); }
void KWPreferencesManager::setWindowHeight(int value) { m_userDefaults->setInteger(KWWindowHeightKey, value); }
int KWPreferencesManager::defaultSidebar() const { return int(m_userDefaults->integerForKey(KWDefaultSidebarKey)); }
void KWPreferencesManager::setDefaultSidebar(int value) { m_userDefaults->setInteger(KWDefaultSidebarKey, value); }
int KWPreferencesManager::defaultView() const { return int(m_userDefaults->integerForKey(KWDefaultViewKey)); }
void KWPreferencesManager::setDefaultView(int value) { m_userDefaults->setInteger(KWDefaultViewKey, value); }
int KWPreferencesManager::facingPagesStart() const { return int(m_userDefaults->integerForKey(KWFacingPagesStartKey)); }
void KWPreferencesManager::setFacingPagesStart(int value) { m_userDefaults->setInteger(KWFacingPagesStartKey, value); }
bool KWPreferencesManager::rememberDocs() const { return m_userDefaults->boolForKey(KWRememberDocsKey); }
void KWPreferencesManager::setRememberDocs(bool value) { m_userDefaults->setBool(KWRememberDocsKey, value); }
bool KWPreferencesManager::enableAutosaves() const { return m_userDefaults->boolForKey(KWEnableAutosavesKey); }
void KWPreferencesManager::setEnableAutosaves(bool value) { m_userDefaults->setBool(KWEnableAutosavesKey, value); }
bool KWPreferencesManager::showAutoFormAlert() const { return m_userDefaults->boolForKey(KWShowAutoFormAlertKey); }
void KWPreferencesManager::setShowAutoFormAlert(bool value) { m_userDefaults->setBool(KWShowAutoFormAlertKey, value); }
bool KWPreferencesManager::showOpenFileOnLaunch() const { return m_userDefaults->boolForKey(KWShowOpenFileOnLaunch); }
void KWPreferencesManager::setShowOpenFileOnLaunch(bool value) { m_userDefaults->setBool(KWShowOpenFileOnLaunch, value); }
bool KWPreferencesManager::continuousScrolling() const { return m_userDefaults->boolForKey(KWContinuousScrollingKey); }
void KWPreferencesManager::setContinuousScrolling(bool value) { m_userDefaults->setBool(KWContinuousScrollingKey, value); }
bool KWPreferencesManager::lockPDFArchiveDocuments() const { return m_userDefaults->boolForKey(KWLockPDFArchiveDocumentsKey); }
// Independent of the alert setting further down: turning the alert off does not change whether
// such documents are locked.
void KWPreferencesManager::setLockPDFArchiveDocuments(bool value) { m_userDefaults->setBool(KWLockPDFArchiveDocumentsKey, value); }
bool KWPreferencesManager::enableJavascript() const { return m_userDefaults->boolForKey(KWEnableJavascriptKey); }
// Only records the choice. Nothing here starts or stops scripts, so the code that runs them has to
// ask for it.
void KWPreferencesManager::setEnableJavascript(bool value) { m_userDefaults->setBool(KWEnableJavascriptKey, value); }
bool KWPreferencesManager::showLockPDFArchiveDocumentsAlert() const { return m_userDefaults->boolForKey(KWShowLockPDFArchiveDocumentsAlertKey); }
void KWPreferencesManager::setShowLockPDFArchiveDocumentsAlert(bool value) { m_userDefaults->setBool(KWShowLockPDFArchiveDocumentsAlertKey, value); }

// --- Editing -------------------------------------------------------------------

QFont KWPreferencesManager::fontForKey(const QString &key) const
{
    // fromString() reports whether the stored text could be read as a font. If it could not, the
    // result is discarded and the caller still gets a usable font.
    QFont font;
    if (font.fromString(m_userDefaults->stringForKey(key)))
        return font;
    return helvetica12();
}

QFont KWPreferencesManager::defaultFont() const { return fontForKey(KWDefaultFontKey); }
void KWPreferencesManager::setDefaultFont(const QFont &font) { m_userDefaults->setObject(KWDefaultFontKey, archivedFont(font)); }
QFont KWPreferencesManager::pageNumberingFont() const { return fontForKey(KWPageNumberingFontKey); }
void KWPreferencesManager::setPageNumberingFont(const QFont &font) { m_userDefaults->setObject(KWPageNumberingFontKey, archivedFont(font)); }

QColor KWPreferencesManager::pageNumberingColor() const
{
    // Reads the "#AARRGGBB" text of archivedColor(). Text that names no colour gives an invalid
    // one, which is replaced below by the same black that is registered as the default.
    const QColor color(m_userDefaults->stringForKey(KWPageNumberingColorKey));
    return color.isValid() ? color : QColor(Qt::black);
}

void KWPreferencesManager::setPageNumberingColor(const QColor &color) { m_userDefaults->setObject(KWPageNumberingColorKey, archivedColor(color)); }
float KWPreferencesManager::keyboardIncrement() const { return m_userDefaults->floatForKey(KWKeyboardIncrementKey); }
// The store takes a double, which holds every float exactly, so widening the value loses nothing.
void KWPreferencesManager::setKeyboardIncrement(float value) { m_userDefaults->setDouble(KWKeyboardIncrementKey, value); }
float KWPreferencesManager::gridlineEvery() const { return m_userDefaults->floatForKey(KWGridlineEveryKey); }
void KWPreferencesManager::setGridlineEvery(float value) { m_userDefaults->setDouble(KWGridlineEveryKey, value); }
int KWPreferencesManager::measurementUnits() const { return int(m_userDefaults->integerForKey(KWMeasurementUnitsKey)); }
// Setting the unit converts nothing: keyboardIncrement() and gridlineEvery() keep their numbers,
// and it is for their users to interpret them.
void KWPreferencesManager::setMeasurementUnits(int value) { m_userDefaults->setInteger(KWMeasurementUnitsKey, value); }
bool KWPreferencesManager::autoSwitchSelectionTool() const { return m_userDefaults->boolForKey(KWAutoSwitchSelectionToolKey); }
void KWPreferencesManager::setAutoSwitchSelectionTool(bool value) { m_userDefaults->setBool(KWAutoSwitchSelectionToolKey, value); }
bool KWPreferencesManager::keepToolsSelected() const { return m_userDefaults->boolForKey(KWKeepToolsSelectedKey); }
void KWPreferencesManager::setKeepToolsSelected(bool value) { m_userDefaults->setBool(KWKeepToolsSelectedKey, value); }
// A number, unlike the on/off settings around it, and registered as 1; reading it as a bool would
// merge all values other than 0.
int KWPreferencesManager::lockImages() const { return int(m_userDefaults->integerForKey(KWLockImagesKey)); }
void KWPreferencesManager::setLockImages(int value) { m_userDefaults->setInteger(KWLockImagesKey, value); }

// Unlike pageNumberingColor() this has no fallback: a stored list that is too short comes out as
// an invalid colour, and the caller has to deal with it.
QColor KWPreferencesManager::highlightColorForKey(const QString &key) const
{
    return colorWithArray(m_userDefaults->arrayForKey(key));
}

// The alpha is stored with the colour, so a translucent highlight stays translucent when read
// back.
void KWPreferencesManager::setHighlightColorForKey(const QString &key, const QColor &color)
{
    m_userDefaults->setObject(key, colorArray(color));
}

// The three highlight colours have separate keys but are registered with the same value, so they
// look alike until the user changes one.
QColor KWPreferencesManager::customHighlightColor() const { return highlightColorForKey(KWCustomHighlightColorKey); }
void KWPreferencesManager::setCustomHighlightColor(const QColor &color) { setHighlightColorForKey(KWCustomHighlightColorKey, color); }
QColor KWPreferencesManager::customHighlightColor2() const { return highlightColorForKey(KWCustomHighlightColor2Key); }
void KWPreferencesManager::setCustomHighlightColor2(const QColor &color) { setHighlightColorForKey(KWCustomHighlightColor2Key, color); }
QColor KWPreferencesManager::customHighlightColor3() const { return highlightColorForKey(KWCustomHighlightColor3Key); }
void KWPreferencesManager::setCustomHighlightColor3(const QColor &color) { setHighlightColorForKey(KWCustomHighlightColor3Key, color); }
bool KWPreferencesManager::addNameToAnnotations() const { return m_userDefaults->boolForKey(KWAddNameToAnnotationsKey); }
void KWPreferencesManager::setAddNameToAnnotations(bool value) { m_userDefaults->setBool(KWAddNameToAnnotationsKey, value); }
// Until the user sets a name this is the account's, through the registered default.
QString KWPreferencesManager::name() const { return m_userDefaults->stringForKey(KWNameKey); }
void KWPreferencesManager::setName(const QString &value) { m_userDefaults->setObject(KWNameKey, value); }
QString KWPreferencesManager::localDocumentsPath() const { return m_userDefaults->stringForKey(KWLocalDocumentsPathKey); }

// Returns the first candidate that exists as a folder at the time of the call: the user's own
// choice, then the system's documents folder. The home folder is the last resort and is returned
// without a check.
QString KWPreferencesManager::startFolder() const
{
    // A chosen folder that is missing, say on a drive not mounted, is passed over but not cleared
    // from the settings, so it is used again once it is back.
    for (const QString &folder : {localDocumentsPath(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}
// Stored without a check; startFolder() tests the path each time it is needed.
void KWPreferencesManager::setLocalDocumentsPath(const QString &path) { m_userDefaults->setObject(KWLocalDocumentsPathKey, path); }

quint8 KWPreferencesManager::defaultLinkType() const
{
    // Only the low byte counts, and 0 is read as 2, the registered default. A stored 3 stays 3,
    // 258 is cut to 2, and 256 is cut to 0 and so becomes 2 as well.
    const auto type = quint8(m_userDefaults->integerForKey(KWDefaultLinkTypeKey) & 0xff);
    return type == 0 ? 2 : type;
}

// A 0 can be stored but does not come back: the getter turns it into 2.
void KWPreferencesManager::setDefaultLinkType(quint8 value) { m_userDefaults->setInteger(KWDefaultLinkTypeKey, value); }

// Joins the switch and the name, so that callers need not test the switch themselves. The text is
// empty when the switch is off, and also when it is on but the user has set an empty name.
QString KWPreferencesManager::nameToAddToAnnotation() const
{
    return addNameToAnnotations() ? name() : QString(QLatin1String(""));
}

// --- Text recognition and updates ------------------------------------------------

bool KWPreferencesManager::ocrOnOpenDocument() const { return m_userDefaults->boolForKey(KWOCROnOpenDocumentKey); }
void KWPreferencesManager::setOcrOnOpenDocument(bool value) { m_userDefaults->setBool(KWOCROnOpenDocumentKey, value); }
bool KWPreferencesManager::ocrOnTextSelection() const { return m_userDefaults->boolForKey(KWOCROnTextSelectionKey); }
void KWPreferencesManager::setOcrOnTextSelection(bool value) { m_userDefaults->setBool(KWOCROnTextSelectionKey, value); }
// The value is a number, although its key "ocrCompletedSound" reads like the name of a sound; the
// default comes from the constant KWOCRCompletedSoundTag.
int KWPreferencesManager::ocrCompletedSoundTag() const { return int(m_userDefaults->integerForKey(KWOCRCompletedSoundTagKey)); }
void KWPreferencesManager::setOcrCompletedSoundTag(int value) { m_userDefaults->setInteger(KWOCRCompletedSoundTagKey, value); }
int KWPreferencesManager::ocrFailedSoundTag() const { return int(m_userDefaults->integerForKey(KWOCRFailedSoundTagKey)); }
// Kept apart from the tag for completed recognition, so setting one leaves the other as it was.
void KWPreferencesManager::setOcrFailedSoundTag(int value) { m_userDefaults->setInteger(KWOCRFailedSoundTagKey, value); }
bool KWPreferencesManager::ocrDeskewAutomatically() const { return m_userDefaults->boolForKey(KWOCRDeskewAutomaticallyKey); }
void KWPreferencesManager::setOcrDeskewAutomatically(bool value) { m_userDefaults->setBool(KWOCRDeskewAutomaticallyKey, value); }
// A plain number, registered as 1. Nothing here schedules a check, so a change takes effect only
// when the code that does reads it again.
int KWPreferencesManager::checkFrequency() const { return int(m_userDefaults->integerForKey(KWCheckFrequencyKey)); }
void KWPreferencesManager::setCheckFrequency(int value) { m_userDefaults->setInteger(KWCheckFrequencyKey, value); }

