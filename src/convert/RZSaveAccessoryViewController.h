#pragma once

#include "model/RZSaveAccessory.h"
#include "platform/Error.h"
#include "platformwindow/SavePanelOptions.h"

#include <QFileDialog>
#include <QObject>
#include <QPointer>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class RZSaveAccessoryViewController;

// The save panel of a document: a Qt (not native) file dialog with the
// save options under it. A location is refused while the passwords do not
// agree or cannot be written; on acceptance the options give the engine
// document its new passwords before the document writes.
class RZSavePanel : public QFileDialog {
    Q_OBJECT
public:
    RZSavePanel(RZSaveAccessoryViewController *accessory, QWidget *parent = nullptr);
    ~RZSavePanel() override;
    RZSaveAccessoryViewController *accessory() const { return m_accessory; }

    void accept() override;
    void done(int result) override;

private:
    QPointer<RZSaveAccessoryViewController> m_accessory;
};

// The save options of one document, kept for its life: the format (PDF or
// TIFF), a filter for PDF (see RZSaveFilter), the encryption type and the
// open password typed twice. Whoever lacks owner rights on a document with
// an owner password can neither change its encryption nor filter it,
// whichever way the options are switched. Main thread.
class RZSaveAccessoryViewController : public QObject, public RZSaveAccessory, public platform::SavePanelOptions {
    Q_OBJECT
public:
    enum FormatTag { FormatPDF = 1, FormatTIFF300 = 2, FormatTIFF200 = 3, FormatTIFF72 = 4 };
    // The code of the error that refuses a location.
    static constexpr qint64 RefusedLocationCode = -3003;

    explicit RZSaveAccessoryViewController(RZPDFDocument &document);
    ~RZSaveAccessoryViewController() override;

    // --- What the document reads -------------------------------------------------------
    int saveFormat() const override;
    bool passwordVerified() const override;
    bool encryptionVerificationFails() const override;
    int encryptionTypeSetting() const override { return int(m_encryptionTypeSetting); }
    void setEncryptionTypeSetting(int type) override;
    QString quartzFilterPath() const override;
    QObject *panelOptions() override { return this; }

    // --- The save panel ------------------------------------------------------------------
    QFileDialog *makeSavePanel(QWidget *parent) override;
    // Fills the options from the document before the panel opens.
    bool prepareSavePanel(QFileDialog *panel) override;

    bool encryptionTypeSettingChanged() const { return m_encryptionTypeSettingChanged; }
    bool passwordEdited() const { return m_passwordEdited; }

    // --- The options view (made with each panel) -----------------------------------------------
    QWidget *view() const { return m_view; }
    QComboBox *saveFormatPopup() const { return m_saveFormatPopup; }
    QComboBox *quartzFilterPopup() const { return m_quartzFilterPopup; }
    QComboBox *encryptionPopup() const { return m_encryptionPopup; }
    QLabel *encryptionDetail() const { return m_encryptionDetail; }
    QLineEdit *securePasswordField() const { return m_securePasswordField; }
    QLineEdit *secureVerifyField() const { return m_secureVerifyField; }
    QLabel *cautionIcon() const { return m_cautionIcon; }
    // The encryption types the pop-up offers now, in order.
    QList<int> encryptionItems() const;

    // --- Steps of a save ----------------------------------------------------------------------------
    void configureQuartzFilterPopup();
    void configureEncryptionOptions();
    // The error that refuses the chosen location, if any.
    std::optional<platform::Error> validateLocation() const;
    // The user confirmed the file name: the typed passwords go to the
    // engine. False (with the reason) when the engine refused them.
    bool confirm(platform::Error *error);
    void saveFormatDidChange();
    void quartzFilterDidChange();
    void encryptionDidChange();

    // The text under the encryption pop-up for a type.
    static QString encryptionDescription(int type);
    // The text survives the Windows Latin 1 code page (what older PDF
    // readers make of a typed password).
    static bool convertibleToWindows1252(const QString &text);

signals:
    // passwordVerified() may have changed.
    void passwordVerifiedChanged();

private:
    static void showFormatInPanel(QFileDialog *panel, bool pdf);
    void buildView(QWidget *parent);
    void rebuildEncryptionItems();
    void setPasswordControlsEnabled(bool on);
    void setEncryptionPopupEnabled(bool on);
    void setFilterControlsEnabled(bool on);
    void emptyPasswordFields();
    // The owner-rights rule every path ends with.
    void enforceOwnerRights();
    void passwordTextChanged();

    QPointer<RZPDFDocument> m_document;
    QPointer<QFileDialog> m_savePanel;
    quint32 m_encryptionTypeSetting = 0;
    bool m_encryptionTypeSettingChanged = false;
    bool m_passwordEdited = false;
    // Kept from one panel to the next.
    int m_saveFormat = FormatPDF;

    QPointer<QWidget> m_view;
    QLabel *m_saveFormatTitle = nullptr;
    QComboBox *m_saveFormatPopup = nullptr;
    QLabel *m_quartzFilterTitle = nullptr;
    QComboBox *m_quartzFilterPopup = nullptr;
    QLabel *m_encryptionTitle = nullptr;
    QComboBox *m_encryptionPopup = nullptr;
    QLabel *m_encryptionDetail = nullptr;
    QLabel *m_securePasswordTitle = nullptr;
    QLineEdit *m_securePasswordField = nullptr;
    QLabel *m_secureVerifyTitle = nullptr;
    QLineEdit *m_secureVerifyField = nullptr;
    QLabel *m_cautionIcon = nullptr;
};
