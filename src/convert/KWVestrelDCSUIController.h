#pragma once

#include "convert/DCSServiceConfiguration.h"
#include "platformwindow/ProgressSheet.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>

class DCSJobController;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTabWidget;
class QWidget;
class RZSecretStore;

// The export dialog of a document view: the target format (the service's
// office and archival formats, then the forms made here), the recognition
// languages for the service formats, resolution, colour mode and one file
// per page for the picture formats; every choice is remembered in the user
// defaults when the dialog closes. It also owns the conversion client and
// the progress sheet shown while a conversion runs. Main thread.
class KWVestrelDCSUIController : public QObject {
    Q_OBJECT
public:
    // End codes of the convert panel.
    static constexpr int CancelCode = 0;
    static constexpr int ExportCode = 1;
    static constexpr int PrintingNotAllowedCode = 1001;

    // The defaults the dialog keeps.
    static const QString ConvertLanguagesKey;   // "convertLanguages"
    static const QString ExportOptionKey;       // "exportOption"
    static const QString ExportDPIKey;          // "exportDPI"
    static const QString ExportColorModeKey;    // "exportColorMode"
    static const QString ExportSeparateImagesKey; // "exportSeparateImages"
    static const QString LanguageNameKey;       // "languageName"
    static const QString LanguageCodeKey;       // "languageCode"
    static const QString LanguageEnabledKey;    // "languageEnabled"

    explicit KWVestrelDCSUIController(QObject *parent = nullptr);
    ~KWVestrelDCSUIController() override;

    static void registerDefaults();
    // Where the conversion client finds the service; tests point it at a
    // fake. The default reads the user defaults and the account's password
    // from the secret store (without one, a job answers that the service is
    // not configured).
    static void setConfigurationProvider(std::function<DCSServiceConfiguration()> provider);
    static DCSServiceConfiguration configuration();
    // Where the account's password is kept: the desktop keyring unless set
    // (tests give a store of their own; null puts the default back).
    static void setSecretStore(std::shared_ptr<RZSecretStore> store);
    static std::shared_ptr<RZSecretStore> secretStore();

    // --- Languages ----------------------------------------------------------------------------
    // The 25 built-in languages, all off, names localized.
    static QVariantList defaultConvertLanguages();
    // The list the dialog shows: `stored` (or, when empty, the built-in list
    // on its first use, turning on the language of `uiLanguage` for en, fr,
    // de, es, it, ja), joined by the built-in languages it lacks, names taken
    // from the built-in entry of the same code (none for unknown codes),
    // sorted by name. `firstEnabled` gets the row of the first entry that
    // was stored on, or -1.
    static QVariantList languageList(const QVariantList &stored, const QString &uiLanguage,
                                     int *firstEnabled = nullptr);

    // --- The convert panel ------------------------------------------------------------------------
    // A new convert panel (its closing saves the settings). `canPrint`: the
    // document may be printed at full resolution; `canCopy`: its text may be
    // handed out (the text formats are offered only then).
    QDialog *convertPanel(bool canPrint, bool canCopy = true, QWidget *parent = nullptr);
    int selectedConversionType() const;
    bool localExport() const { return selectedConversionType() < 0; }
    // The service conversions made on this computer by the recognition helper.
    bool localConversion() const;
    static QString localConverter(int tag);
    bool exportToSeparateFiles() const;
    bool supportsSavingToSingleFile() const { return m_supportsSavingToSingleFile; }
    qint64 dpi() const { return m_dpi; }
    int colorMode() const { return m_colorMode; }
    bool exportToSeparateFilesPreference() const { return m_exportToSeparateFilesPreference; }
    void setDpi(qint64 dpi);
    void setColorMode(int mode);
    void setExportToSeparateFilesPreference(bool on);
    void conversionDidChange();
    void saveLanguagePreferenceAndExportSetting();

    // The panel's parts, while it is open.
    QComboBox *convertOptionsPopUp() const { return m_popup; }
    QTabWidget *tabView() const { return m_tabView; }
    QTableView *languageTable() const { return m_languageTable; }
    QStandardItemModel *languageModel() const { return m_languageModel; }
    QAbstractButton *resolutionButton(int dpi) const;
    QAbstractButton *colorModeButton(int mode) const;
    QCheckBox *exportSeparateImagesCheckBox() const { return m_separateBox; }
    QPushButton *convertButton() const { return m_convertButton; }
    // Shown for the formats of the cloud service: opens the account sheet.
    QPushButton *serviceAccountButton() const { return m_accountButton; }
    void showServiceAccount();

    // --- Conversion client and progress -------------------------------------------------------------
    // Made on first use with configuration().
    DCSJobController *jobController();
    // A new progress sheet on `window` following the client's progress; its
    // Cancel cancels the client. The one made before goes.
    platform::ProgressSheet *progressSheet(QWidget *window, platform::ProgressSheet::Display display);
    platform::ProgressSheet *openProgressSheet() const { return m_progressSheet; }

private:
    void buildPanel(QDialog *panel, bool canCopy);
    void updateImageExportOptions(int tag);
    void languagesFromModel(QVariantList &list) const;

    std::unique_ptr<DCSJobController> m_jobController;
    int m_conversionType = 0;
    qint64 m_dpi = 200;
    int m_colorMode = 0;
    bool m_exportToSeparateFilesPreference = false;
    bool m_supportsSavingToSingleFile = true;
    bool m_canPrint = true;

    QPointer<QDialog> m_panel;
    QPointer<platform::ProgressSheet> m_progressSheet;
    QComboBox *m_popup = nullptr;
    QTabWidget *m_tabView = nullptr;
    QTableView *m_languageTable = nullptr;
    QStandardItemModel *m_languageModel = nullptr;
    QButtonGroup *m_resolutionGroup = nullptr;
    QButtonGroup *m_colorGroup = nullptr;
    QCheckBox *m_separateBox = nullptr;
    QPushButton *m_convertButton = nullptr;
    QPushButton *m_accountButton = nullptr;
};
