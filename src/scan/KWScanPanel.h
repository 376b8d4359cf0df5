#pragma once

#include "scan/ScanProvider.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
namespace ledrin {
class ScanSession;
}

// The scanner view: mode, resolution, area, the document feeder and the
// document kind, Preview (a quick low-resolution scan shown here), Scan and
// Cancel, and what went wrong. Buttons follow the session's state. Main
// thread.
class KWScanPanel : public QWidget {
    Q_OBJECT
public:
    explicit KWScanPanel(ledrin::ScanSession *session, QWidget *parent = nullptr);

    // The settings the controls show, for a scan or (`preview`) a preview.
    ledrin::ScanSettings settings(bool preview) const;
    // "Document (black and white)": grey pages become 1 bit.
    bool isDocumentKind() const;
    void setDocumentKind(bool on);
    void showPreview(const QImage &image);
    // Shows a failure until the next scan starts; empty clears it.
    void showError(const QString &message);
    QString errorText() const;

    QPushButton *scanButton() const { return m_scan; }
    QPushButton *previewButton() const { return m_preview; }
    QPushButton *cancelButton() const { return m_cancel; }
    QComboBox *modeChooser() const { return m_mode; }
    QComboBox *kindChooser() const { return m_kind; }
    QSpinBox *resolutionField() const { return m_resolution; }
    QCheckBox *feederBox() const { return m_feeder; }

signals:
    void scanRequested(bool preview);

private:
    void updateButtons();

    QPointer<ledrin::ScanSession> m_session;
    QComboBox *m_mode = nullptr;
    QComboBox *m_kind = nullptr;
    QSpinBox *m_resolution = nullptr;
    QDoubleSpinBox *m_left = nullptr, *m_top = nullptr, *m_width = nullptr, *m_height = nullptr;
    QCheckBox *m_feeder = nullptr;
    QLabel *m_previewImage = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_preview = nullptr, *m_scan = nullptr, *m_cancel = nullptr;
};
