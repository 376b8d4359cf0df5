#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class KWPermissionsController;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Permissions pane of the properties panel: the eight permission check
// boxes, the presets, the owner-password field, the encryption line and
// the button that adds or changes the owner password, all showing the
// application's permissions controller.
class KWPermissionsPane : public QWidget {
    Q_OBJECT
public:
    enum Box { Print, PrintHiRes, ModifyContent, ModifyPages, CopyText, FillForms, Annotate, Accessibility, BoxCount };

    explicit KWPermissionsPane(KWPermissionsController *controller, QWidget *parent = nullptr);
    ~KWPermissionsPane() override;

    QCheckBox *box(Box which) const { return m_boxes[size_t(which)]; }
    QComboBox *presetsPopUp() const { return m_presets; }
    QLineEdit *ownerPasswordField() const { return m_ownerPassword; }
    QLabel *permissionsLabel() const { return m_permissionsLabel; }
    QLabel *encryptionLabel() const { return m_encryptionLabel; }
    QPushButton *addChangeButton() const { return m_addChange; }

    // Reads everything again from the controller.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void boxClicked(Box which, bool on);
    void fitPermissionsLabel();

    QPointer<KWPermissionsController> m_controller;
    std::array<QCheckBox *, BoxCount> m_boxes{};
    QComboBox *m_presets = nullptr;
    QLineEdit *m_ownerPassword = nullptr;
    QLabel *m_permissionsLabel = nullptr;
    QLabel *m_encryptionLabel = nullptr;
    QPushButton *m_addChange = nullptr;
    bool m_refreshing = false;
};
