/*
 * Builds the Export panel, keeps its choices between uses and supplies the conversion client with
 * its progress sheet. convertPanel makes the dialog and restores the stored format; the widgets'
 * signals then update the members, and Export or Cancel writes them to the user defaults.
 * jobController makes the client from the configuration and the stored languages, so choices saved
 * before its first call reach it. A format is an integer tag whose sign matters: negative tags
 * lead to the image options, the others to the languages. The configuration provider and the
 * secret store are shared by the whole process.
 */
#include "convert/KWVestrelDCSUIController.h"

#include "convert/DCSJobController.h"
#include "convert/DCSServiceAccountSheet.h"
#include "convert/RZLocalExport.h"
#include "foundation/RZLocalizedString.h"
#include "platform/UserDefaults.h"
#include "platformwindow/Sheet.h"
#include "security/RZSecretStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

// The texts name stored settings, and the language keys name the fields of a stored entry;
// changing one makes the earlier values unreachable.
const QString KWVestrelDCSUIController::ConvertLanguagesKey = QStringLiteral("convertLanguages");
const QString KWVestrelDCSUIController::ExportOptionKey = QStringLiteral("exportOption");
const QString KWVestrelDCSUIController::ExportDPIKey = QStringLiteral("exportDPI");
const QString KWVestrelDCSUIController::ExportColorModeKey = QStringLiteral("exportColorMode");
const QString KWVestrelDCSUIController::ExportSeparateImagesKey = QStringLiteral("exportSeparateImages");
const QString KWVestrelDCSUIController::LanguageNameKey = QStringLiteral("languageName");
const QString KWVestrelDCSUIController::LanguageCodeKey = QStringLiteral("languageCode");
const QString KWVestrelDCSUIController::LanguageEnabledKey = QStringLiteral("languageEnabled");

namespace {

struct Language {
    const char *name;
    const char *code;
};

constexpr std::array<Language, 25> BuiltInLanguages{{
    {"English", "LANG_ENG"},
    {"German", "LANG_GER"},
    {"French", "LANG_FRE"},
    {"Spanish", "LANG_SPA"},
    {"Italian", "LANG_ITA"},
    {"Dutch", "LANG_DUT"},
    {"Norwegian", "LANG_NOR"},
    {"Swedish", "LANG_SWE"},
    {"Finnish", "LANG_FIN"},
    {"Danish", "LANG_DAN"},
    {"Portuguese", "LANG_POR"},
    {"Catalan", "LANG_CAT"},
    {"Greek", "LANG_GRE"},
    {"Polish", "LANG_POL"},
    {"Ukrainian (Cyrillic)", "LANG_UKR"},
    {"Russian (Cyrillic)", "LANG_RUS"},
    {"Japanese", "LANG_JPN"},
    {"Simplified Chinese", "LANG_CHS"},
    {"Traditional Chinese", "LANG_CHT"},
    {"Korean", "LANG_KRN"},
    {"Basque", "LANG_BAS"},
    {"Portuguese (Brazilian)", "LANG_BRA"},
    {"Latin", "LANG_LTN"},
    {"Tagalog", "LANG_TAG"},
    {"Welsh", "LANG_WEL"},
}};

// The language turned on at first use for a user interface language.
QString firstUseLanguage(const QString &uiLanguage)
{
    // Two letters decide: "de_AT" becomes "de" and gives LANG_GER. A language without an entry,
    // such as "pt_BR", gives an empty code, and then nothing is turned on.
    static const QMap<QString, QString> codes{
        {QStringLiteral("en"), QStringLiteral("LANG_ENG")}, {QStringLiteral("fr"), QStringLiteral("LANG_FRE")},
        {QStringLiteral("de"), QStringLiteral("LANG_GER")}, {QStringLiteral("es"), QStringLiteral("LANG_SPA")},
        {QStringLiteral("it"), QStringLiteral("LANG_ITA")}, {QStringLiteral("ja"), QStringLiteral("LANG_JPN")},
    };
    return codes.value(uiLanguage.left(2).toLower());
}

// The offered formats in the order of the pop-up: the service's first.
QList<std::pair<int, QString>> offeredFormats(bool canCopy)
{
    QList<std::pair<int, QString>> formats;
    const QList<int> tags = DCSJobController::conversionTags();
    const QStringList titles = DCSJobController::conversionTitles();
    // Tags and titles are parallel lists, read up to the end of the shorter. Of these tags just
    // the four named are offered; localConverter names a converter for 13 and 14.
    for (int i = 0; i < tags.size() && i < titles.size(); ++i) {
        if (tags[i] == 13 || tags[i] == 14 || tags[i] == 15 || tags[i] == 21)
            formats.append({tags[i], titles[i]});
    }
    // A document whose permissions forbid copying its text does not hand it
    // out as a file either.
    if (canCopy) {
        formats.append({RZLocalExport::PlainText, RZLocalizedString(QStringLiteral("Plain Text (.txt)"))});
        formats.append({RZLocalExport::RichText, RZLocalizedString(QStringLiteral("Rich Text (.rtf)"))});
    }
    formats.append({RZLocalExport::TIFF, RZLocalizedString(QStringLiteral("TIFF"))});
    formats.append({RZLocalExport::JPEG, RZLocalizedString(QStringLiteral("JPEG"))});
    formats.append({RZLocalExport::PNG, RZLocalizedString(QStringLiteral("PNG"))});
    formats.append({RZLocalExport::FlattenedPDF, RZLocalizedString(QStringLiteral("Flattened PDF"))});
    return formats;
}

std::function<DCSServiceConfiguration()> &configurationProvider()
{
    static std::function<DCSServiceConfiguration()> provider;
    return provider;
}

std::shared_ptr<RZSecretStore> &sharedSecrets()
{
    static std::shared_ptr<RZSecretStore> store;
    return store;
}

// Made by the cloud service, which needs an account.
bool isCloudFormat(int tag)
{
    // 13 and 14 have a local converter and give false, 15 and 21 have none and give true; a
    // negative tag is false before the converter is looked at.
    return tag >= 0 && KWVestrelDCSUIController::localConverter(tag).isEmpty();
}

} // namespace

KWVestrelDCSUIController::KWVestrelDCSUIController(QObject *parent) : QObject(parent)
{
    registerDefaults();
}

KWVestrelDCSUIController::~KWVestrelDCSUIController()
{
    // Both get a window as parent, not this object. The sheet watches the progress of the job
    // controller, which is a member and so is destroyed after this body has deleted the sheet.
    delete m_panel;
    delete m_progressSheet;
}

void KWVestrelDCSUIController::registerDefaults()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // ExportOptionKey gets no registered value: convertPanel takes a valid one as an earlier
    // choice to restore.
    platform::UserDefaults::standardUserDefaults().registerDefaults(
        {{ExportDPIKey, 200}, {ExportColorModeKey, 0}, {ExportSeparateImagesKey, false}});
}

void KWVestrelDCSUIController::setConfigurationProvider(std::function<DCSServiceConfiguration()> provider)
{
    configurationProvider() = std::move(provider);
}

DCSServiceConfiguration KWVestrelDCSUIController::configuration()
{
    // A provider that is set replaces the user defaults and the secret store here; setting an
    // empty function returns to them.
    if (configurationProvider())
        return configurationProvider()();
    // The keyring is asked only once there is an account.
    return DCSServiceConfiguration::fromDefaults(platform::UserDefaults::standardUserDefaults(),
                                                 [](const QString &account) {
                                                     // save() of the account sheet wrote UTF-8 bytes
                                                     // under the same name.
                                                     return QString::fromUtf8(secretStore()->secret(
                                                         DCSServiceAccountSheet::passwordSecretName(account)));
                                                 });
}

void KWVestrelDCSUIController::setSecretStore(std::shared_ptr<RZSecretStore> store)
{
    sharedSecrets() = std::move(store);
}

std::shared_ptr<RZSecretStore> KWVestrelDCSUIController::secretStore()
{
    // Made when first asked for, unless setSecretStore came earlier; setting a null store leads to
    // a new one here.
    if (!sharedSecrets())
        sharedSecrets() = std::make_shared<RZSecretStore>();
    return sharedSecrets();
}

// --- Languages ----------------------------------------------------------------------------------------

QVariantList KWVestrelDCSUIController::defaultConvertLanguages()
{
    QVariantList list;
    for (const Language &language : BuiltInLanguages)
        list.append(QVariantMap{{LanguageNameKey, RZLocalizedString(QString::fromLatin1(language.name))},
                                {LanguageCodeKey, QString::fromLatin1(language.code)},
                                {LanguageEnabledKey, false}});
    return list;
}

// Merges the stored list with the built-in one, so a built-in language missing from the stored
// list still appears, turned off. Choices come from the stored entries, names from the built-in
// list in the language now in use. An empty stored list means first use: the built-in entries are
// taken and the one for uiLanguage is turned on. *firstEnabled is a row of the sorted result, or
// -1 when nothing stored is enabled and on first use.
QVariantList KWVestrelDCSUIController::languageList(const QVariantList &stored, const QString &uiLanguage,
                                                    int *firstEnabled)
{
    const QVariantList builtIn = defaultConvertLanguages();
    const bool firstUse = stored.isEmpty();
    QVariantList list = firstUse ? builtIn : stored;
    QMap<QString, QString> names;
    for (const QVariant &entry : builtIn)
        names.insert(entry.toMap().value(LanguageCodeKey).toString(), entry.toMap().value(LanguageNameKey).toString());
    QSet<QString> present;
    for (const QVariant &entry : list)
        present.insert(entry.toMap().value(LanguageCodeKey).toString());
    for (const QVariant &entry : builtIn) {
        if (!present.contains(entry.toMap().value(LanguageCodeKey).toString()))
            list.append(entry);
    }
    const QString firstUseCode = firstUse ? firstUseLanguage(uiLanguage) : QString();
    // Remembers the first enabled entry by code, in stored order, because rows move in the sort.
    // With LANG_GER stored enabled before LANG_ENG and English names, the code is LANG_GER and the
    // row found below is 7, behind Basque, Catalan, Danish, Dutch, English, Finnish and French.
    QString firstEnabledCode;
    QVariantList result;
    for (const QVariant &entry : list) {
        QVariantMap map = entry.toMap();
        const QString code = map.value(LanguageCodeKey).toString();
        if (firstUse && !firstUseCode.isEmpty() && code == firstUseCode)
            map.insert(LanguageEnabledKey, true);
        // A stored name may come from another interface language, so it is replaced. A code not in
        // the built-in list keeps its entry but gets an empty name.
        map.insert(LanguageNameKey, names.value(code));
        map.insert(LanguageEnabledKey, map.value(LanguageEnabledKey).toBool());
        if (firstEnabledCode.isEmpty() && !firstUse && map.value(LanguageEnabledKey).toBool())
            firstEnabledCode = code;
        result.append(map);
    }
    std::stable_sort(result.begin(), result.end(), [](const QVariant &a, const QVariant &b) {
        return QString::localeAwareCompare(a.toMap().value(LanguageNameKey).toString(),
                                           b.toMap().value(LanguageNameKey).toString())
            < 0;
    });
    if (firstEnabled) {
        *firstEnabled = -1;
        for (int i = 0; i < result.size() && !firstEnabledCode.isEmpty(); ++i) {
            if (result[i].toMap().value(LanguageCodeKey).toString() == firstEnabledCode) {
                *firstEnabled = i;
                break;
            }
        }
    }
    return result;
}

// --- The convert panel --------------------------------------------------------------------------------

QDialog *KWVestrelDCSUIController::convertPanel(bool canPrint, bool canCopy, QWidget *parent)
{
    // One panel at a time: a panel returned earlier is gone after this call.
    delete m_panel;
    m_canPrint = canPrint;
    auto *panel = new QDialog(parent);
    m_panel = panel;
    buildPanel(panel, canCopy);
    const platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    const QVariant stored = defaults.objectForKey(ExportOptionKey);
    if (stored.isValid()) {
        // findData gives -1 for a format not offered now, such as Plain Text stored earlier when
        // copying is now forbidden; the first item then stays chosen. setCurrentIndex does not
        // emit activated, so conversionDidChange is called by hand in either case.
        const int index = m_popup->findData(stored.toInt());
        if (index >= 0)
            m_popup->setCurrentIndex(index);
        conversionDidChange();
    }
    return panel;
}

void KWVestrelDCSUIController::buildPanel(QDialog *panel, bool canCopy)
{
    panel->setWindowTitle(RZLocalizedString(QStringLiteral("Export")));
    auto *layout = new QVBoxLayout(panel);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(RZLocalizedString(QStringLiteral("Export to:")), panel));
    m_popup = new QComboBox(panel);
    m_popup->setObjectName(QStringLiteral("convertOptionsPopUp"));
    for (const auto &[tag, title] : offeredFormats(canCopy))
        m_popup->addItem(title, tag);
    row->addWidget(m_popup, 1);
    layout->addLayout(row);

    m_tabView = new QTabWidget(panel);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    // Languages.
    auto *languages = new QWidget(m_tabView);
    auto *languageLayout = new QVBoxLayout(languages);
    languageLayout->addWidget(new QLabel(RZLocalizedString(QStringLiteral("Document languages:")), languages));
    m_languageTable = new QTableView(languages);
    m_languageTable->setObjectName(QStringLiteral("languageTable"));
    m_languageModel = new QStandardItemModel(m_languageTable);
    int firstEnabled = -1;
    const QVariantList list = languageList(platform::UserDefaults::standardUserDefaults().arrayForKey(ConvertLanguagesKey),
                                           QLocale().name(), &firstEnabled);
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        auto *item = new QStandardItem(map.value(LanguageNameKey).toString());
        item->setCheckable(true);
        item->setEditable(false);
        item->setCheckState(map.value(LanguageEnabledKey).toBool() ? Qt::Checked : Qt::Unchecked);
        item->setData(map.value(LanguageCodeKey), Qt::UserRole);
        m_languageModel->appendRow(item);
    }
    m_languageTable->setModel(m_languageModel);
    m_languageTable->horizontalHeader()->hide();
    m_languageTable->horizontalHeader()->setStretchLastSection(true);
    m_languageTable->verticalHeader()->hide();
    if (firstEnabled >= 0)
        m_languageTable->scrollTo(m_languageModel->index(firstEnabled, 0));
    languageLayout->addWidget(m_languageTable);
    m_tabView->addTab(languages, RZLocalizedString(QStringLiteral("Languages")));

    // Image options.
    auto *images = new QWidget(m_tabView);
    auto *imageLayout = new QGridLayout(images);
    imageLayout->addWidget(new QLabel(RZLocalizedString(QStringLiteral("Resolution:")), images), 0, 0);
    // Button ids carry the values: the dpi here, the colour mode 0 to 2 below. idClicked can
    // therefore store the id straight into m_dpi or m_colorMode.
    m_resolutionGroup = new QButtonGroup(images);
    int column = 1;
    for (int value : {72, 200, 300, 600}) {
        auto *button = new QRadioButton(RZLocalizedString(QStringLiteral("%1 dpi")).arg(value), images);
        m_resolutionGroup->addButton(button, value);
        imageLayout->addWidget(button, 0, column++);
    }
    imageLayout->addWidget(new QLabel(RZLocalizedString(QStringLiteral("Colour:")), images), 1, 0);
    m_colorGroup = new QButtonGroup(images);
    const QStringList modes{RZLocalizedString(QStringLiteral("Colour")), RZLocalizedString(QStringLiteral("Grayscale")),
                            RZLocalizedTitle(QStringLiteral("Black & White"))}; // its "&" is no mnemonic
    for (int mode = 0; mode < modes.size(); ++mode) {
        auto *button = new QRadioButton(modes[mode], images);
        m_colorGroup->addButton(button, mode);
        imageLayout->addWidget(button, 1, mode + 1);
    }
    m_separateBox = new QCheckBox(RZLocalizedString(QStringLiteral("Export each page to a separate file")), images);
    imageLayout->addWidget(m_separateBox, 2, 0, 1, 5);
    m_tabView->addTab(images, RZLocalizedString(QStringLiteral("Image Options")));
    layout->addWidget(m_tabView);

    auto *buttons = new QDialogButtonBox(panel);
    auto *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_accountButton = buttons->addButton(RZLocalizedString(QStringLiteral("Service Account…")),
                                         QDialogButtonBox::ActionRole);
    m_accountButton->setObjectName(QStringLiteral("serviceAccountButton"));
    // An auto-default button takes over Return while it has the focus; this keeps Return on
    // Export.
    m_accountButton->setAutoDefault(false);
    m_convertButton = buttons->addButton(RZLocalizedString(QStringLiteral("Export")), QDialogButtonBox::AcceptRole);
    m_convertButton->setDefault(true);
    layout->addWidget(buttons);

    const platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // The groups and the box must exist by now, since the setters mark the widgets.
    // updateImageExportOptions comes after them because it adjusts what they set to the current
    // format.
    setDpi(defaults.integerForKey(ExportDPIKey));
    setColorMode(int(defaults.integerForKey(ExportColorModeKey)));
    setExportToSeparateFilesPreference(defaults.boolForKey(ExportSeparateImagesKey));
    m_conversionType = 0;
    m_supportsSavingToSingleFile = true;
    // The first item's options until a choice is made or restored.
    updateImageExportOptions(m_popup->currentData().toInt());
    m_tabView->setVisible(false);
    m_accountButton->setVisible(isCloudFormat(m_popup->currentData().toInt()));
    connect(m_accountButton, &QPushButton::clicked, this, &KWVestrelDCSUIController::showServiceAccount);

    // activated, idClicked and clicked do not follow from setCurrentIndex or setChecked.
    // updateImageExportOptions can therefore tick m_separateBox for JPEG or PNG without
    // overwriting the user's preference.
    connect(m_popup, &QComboBox::activated, this, [this] { conversionDidChange(); });
    connect(m_resolutionGroup, &QButtonGroup::idClicked, this, [this](int id) { m_dpi = id; });
    connect(m_colorGroup, &QButtonGroup::idClicked, this, [this](int id) { m_colorMode = id; });
    connect(m_separateBox, &QCheckBox::clicked, this, [this](bool on) { m_exportToSeparateFilesPreference = on; });
    connect(cancel, &QPushButton::clicked, panel, &QDialog::reject);
    // rejected comes only with the result 0, so this path saves by itself. A flattened PDF without
    // printing permission closes the panel too, but with a code of its own by which the caller can
    // tell.
    connect(m_convertButton, &QPushButton::clicked, panel, [this, panel] {
        saveLanguagePreferenceAndExportSetting();
        panel->done(selectedConversionType() == RZLocalExport::FlattenedPDF && !m_canPrint ? PrintingNotAllowedCode
                                                                                           : ExportCode);
    });
    // Cancel, Escape and closing the window end with 0.
    connect(panel, &QDialog::rejected, this, [this] { saveLanguagePreferenceAndExportSetting(); });
}

int KWVestrelDCSUIController::selectedConversionType() const
{
    // The pop-up is asked directly, so the answer is right even before conversionDidChange has
    // run; m_conversionType serves while no panel has been built.
    return m_popup ? m_popup->currentData().toInt() : m_conversionType;
}

QString KWVestrelDCSUIController::localConverter(int tag)
{
    return tag == 13 ? QStringLiteral("Converters.Text.DOCX")
         : tag == 14 ? QStringLiteral("Converters.Text.XLSX")
                     : QString();
}

bool KWVestrelDCSUIController::localConversion() const
{
    // Not the opposite of isCloudFormat: for negative tags both are false.
    return !localConverter(selectedConversionType()).isEmpty();
}

bool KWVestrelDCSUIController::exportToSeparateFiles() const
{
    // Text and flattened PDF come as one file whatever the box says. For PNG and JPEG
    // updateImageExportOptions clears m_supportsSavingToSingleFile, which gives true here, while
    // TIFF follows the preference.
    const int tag = selectedConversionType();
    if (tag == RZLocalExport::RichText || tag == RZLocalExport::PlainText || tag == RZLocalExport::FlattenedPDF)
        return false;
    return m_supportsSavingToSingleFile ? m_exportToSeparateFilesPreference : true;
}

QAbstractButton *KWVestrelDCSUIController::resolutionButton(int dpi) const
{
    // Null before a panel is built and for a value without a button, so callers must test it.
    return m_resolutionGroup ? m_resolutionGroup->button(dpi) : nullptr;
}

QAbstractButton *KWVestrelDCSUIController::colorModeButton(int mode) const
{
    return m_colorGroup ? m_colorGroup->button(mode) : nullptr;
}

void KWVestrelDCSUIController::setDpi(qint64 dpi)
{
    m_dpi = dpi;
    if (!m_resolutionGroup)
        return;
    if (QAbstractButton *button = m_resolutionGroup->button(int(dpi))) {
        button->setChecked(true);
    } else if (QAbstractButton *checked = m_resolutionGroup->checkedButton()) {
        // A value without a button, such as 150, is kept in m_dpi and leaves no button marked. An
        // exclusive group does not let its checked button be cleared, so exclusiveness is lifted
        // for that moment.
        m_resolutionGroup->setExclusive(false);
        checked->setChecked(false);
        m_resolutionGroup->setExclusive(true);
    }
}

void KWVestrelDCSUIController::setColorMode(int mode)
{
    m_colorMode = mode;
    if (QAbstractButton *button = colorModeButton(mode == 1 || mode == 2 ? mode : 0))
        button->setChecked(true);
}

void KWVestrelDCSUIController::setExportToSeparateFilesPreference(bool on)
{
    m_exportToSeparateFilesPreference = on;
    if (m_separateBox)
        m_separateBox->setChecked(on);
}

void KWVestrelDCSUIController::conversionDidChange()
{
    m_conversionType = selectedConversionType();
    const int tag = m_conversionType;
    bool showOptions = false;
    // Negative tags from -99 up have image options; those below have none and hide the whole tab
    // area. Of the other tags 10, 13 and 21 show the languages, so 14 and 15 do not.
    if (tag < 0) {
        m_tabView->setCurrentIndex(1);
        if (tag >= -99)
            updateImageExportOptions(tag);
        showOptions = tag >= -99;
    } else {
        m_tabView->setCurrentIndex(0);
        showOptions = tag == 10 || tag == 13 || tag == 21;
    }
    // Only the tab of the options that apply shows: languages for what is
    // recognised into text, image options for pictures of the pages.
    m_tabView->setTabVisible(0, tag >= 0);
    m_tabView->setTabVisible(1, tag < 0);
    m_tabView->setVisible(showOptions);
    m_accountButton->setVisible(isCloudFormat(tag));
    if (m_panel)
        m_panel->adjustSize();
}

void KWVestrelDCSUIController::showServiceAccount()
{
    if (!m_panel)
        return;
    platform::Sheet::begin(new DCSServiceAccountSheet(secretStore(), m_panel), m_panel, [](int) {});
}

void KWVestrelDCSUIController::updateImageExportOptions(int tag)
{
    QAbstractButton *oneBit = colorModeButton(RZLocalExport::OneBit);
    // Black and white is not offered for JPEG, so a mode of OneBit moves to Grayscale before its
    // button is disabled. Leaving JPEG enables the button again but does not bring the old mode
    // back.
    if (tag == RZLocalExport::JPEG && m_colorMode == RZLocalExport::OneBit)
        setColorMode(RZLocalExport::Grayscale);
    if (oneBit)
        oneBit->setEnabled(tag != RZLocalExport::JPEG);
    m_supportsSavingToSingleFile = tag != RZLocalExport::PNG && tag != RZLocalExport::JPEG;
    if (!m_separateBox)
        return;
    m_separateBox->setEnabled(m_supportsSavingToSingleFile);
    // The box shows the forced state for PNG and JPEG, while the preference stays as it was and
    // shows again with a format that can use one file.
    m_separateBox->setChecked(m_supportsSavingToSingleFile ? m_exportToSeparateFilesPreference : true);
}

void KWVestrelDCSUIController::languagesFromModel(QVariantList &list) const
{
    for (int row = 0; m_languageModel && row < m_languageModel->rowCount(); ++row) {
        const QStandardItem *item = m_languageModel->item(row);
        // The displayed name is stored too, but languageList replaces it from the code when
        // reading.
        list.append(QVariantMap{{LanguageNameKey, item->text()},
                                {LanguageCodeKey, item->data(Qt::UserRole)},
                                {LanguageEnabledKey, item->checkState() == Qt::Checked}});
    }
}

// Runs after Cancel as well as Export, so the choices are remembered either way. Once a list is
// stored, languageList no longer sees a first use, even if no language is checked.
void KWVestrelDCSUIController::saveLanguagePreferenceAndExportSetting()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    QVariantList languages;
    languagesFromModel(languages);
    // Without a panel there are no rows; the stored list is then left alone.
    if (!languages.isEmpty())
        defaults.setObject(ConvertLanguagesKey, languages);
    defaults.setInteger(ExportOptionKey, selectedConversionType());
    defaults.setInteger(ExportColorModeKey, m_colorMode);
    defaults.setInteger(ExportDPIKey, m_dpi);
    defaults.setBool(ExportSeparateImagesKey, m_exportToSeparateFilesPreference);
}

// --- Conversion client and progress --------------------------------------------------------------------

DCSJobController *KWVestrelDCSUIController::jobController()
{
    if (!m_jobController) {
        // Made at the first call and then kept, with the configuration of that moment. The
        // languages are read from the defaults even when a provider made the configuration, so
        // what the panel saved is what counts.
        DCSServiceConfiguration config = configuration();
        config.convertLanguages = platform::UserDefaults::standardUserDefaults().arrayForKey(ConvertLanguagesKey);
        m_jobController = std::make_unique<DCSJobController>(config);
    }
    return m_jobController.get();
}

platform::ProgressSheet *KWVestrelDCSUIController::progressSheet(QWidget *window, platform::ProgressSheet::Display display)
{
    // The earlier sheet goes first, so its pointer is invalid after this call. The new one is
    // given the address of the controller's progress, so the controller has to outlive it.
    delete m_progressSheet;
    auto *sheet = new platform::ProgressSheet(&jobController()->runProgress(), window,
                                              RZLocalizedString(QStringLiteral("Cancel")));
    sheet->setDisplay(display);
    m_progressSheet = sheet;
    return sheet;
}
