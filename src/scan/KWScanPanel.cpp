/*
 * Builds the scan controls and translates them into ScanSettings on request. The panel starts no
 * scan itself: Preview and Scan clear the old message and emit scanRequested, and the receiver
 * calls settings() and later hands back an image or an error text. Cancel goes straight to the
 * session. The session's state changes drive which buttons are enabled.
 */
#include "scan/KWScanPanel.h"

#include "foundation/RZLocalizedString.h"
#include "scan/ScanSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using ledrin::ScanSession;
using ledrin::ScanSettings;

namespace {

// Tags of the kind chooser: 0 is the document kind.
constexpr int DocumentKindTag = 0;
constexpr int PhotoKindTag = 1;
// In dpi, in place of the resolution field: a bed 210 mm wide gives about 620 pixels across (210 /
// 25.4 * 75).
constexpr int PreviewResolution = 75;

// Zero is the lowest value, and the width and height fields rely on that: their special text
// appears at the minimum. The box belongs to `parent`.
QDoubleSpinBox *millimetres(QWidget *parent, const QString &name)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, 2000);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" mm"));
    return box;
}

} // namespace

KWScanPanel::KWScanPanel(ScanSession *session, QWidget *parent) : QWidget(parent), m_session(session)
{
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("mode"));
    // The enum value travels as the item's data, and settings() casts it back, so entries can be
    // reordered or translated freely.
    m_mode->addItem(RZLocalizedString(QStringLiteral("Colour")), int(ScanSettings::Mode::Colour));
    m_mode->addItem(RZLocalizedString(QStringLiteral("Grey")), int(ScanSettings::Mode::Grey));
    m_mode->addItem(RZLocalizedString(QStringLiteral("Black & White")), int(ScanSettings::Mode::Lineart));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("documentPopup"));
    m_kind->addItem(RZLocalizedString(QStringLiteral("Document (black and white)")), DocumentKindTag);
    m_kind->addItem(RZLocalizedString(QStringLiteral("Photo")), PhotoKindTag);
    // An index, not a tag: the second entry, Photo, is the starting kind.
    m_kind->setCurrentIndex(1);
    m_resolution = new QSpinBox(this);
    m_resolution->setObjectName(QStringLiteral("resolution"));
    m_resolution->setRange(25, 2400);
    m_resolution->setValue(150);
    m_resolution->setSuffix(QStringLiteral(" dpi"));
    m_left = millimetres(this, QStringLiteral("left"));
    m_top = millimetres(this, QStringLiteral("top"));
    m_width = millimetres(this, QStringLiteral("width"));
    m_height = millimetres(this, QStringLiteral("height"));
    // Shown in place of "0.0 mm". A zero here makes settings() leave the area unset, so the text
    // and that test must agree.
    m_width->setSpecialValueText(RZLocalizedString(QStringLiteral("Whole bed")));
    m_height->setSpecialValueText(RZLocalizedString(QStringLiteral("Whole bed")));
    m_feeder = new QCheckBox(RZLocalizedString(QStringLiteral("Use the document feeder")), this);
    m_feeder->setObjectName(QStringLiteral("feeder"));

    auto *form = new QFormLayout;
    form->addRow(RZLocalizedString(QStringLiteral("Kind:")), m_kind);
    form->addRow(RZLocalizedString(QStringLiteral("Mode:")), m_mode);
    form->addRow(RZLocalizedString(QStringLiteral("Resolution:")), m_resolution);
    auto *origin = new QHBoxLayout;
    origin->addWidget(m_left);
    origin->addWidget(m_top);
    form->addRow(RZLocalizedString(QStringLiteral("Area left, top:")), origin);
    auto *size = new QHBoxLayout;
    size->addWidget(m_width);
    size->addWidget(m_height);
    form->addRow(RZLocalizedString(QStringLiteral("Area width, height:")), size);
    form->addRow(QString(), m_feeder);

    m_previewImage = new QLabel(this);
    m_previewImage->setObjectName(QStringLiteral("previewImage"));
    m_previewImage->setMinimumSize(200, 260);
    m_previewImage->setAlignment(Qt::AlignCenter);
    m_previewImage->setFrameShape(QFrame::StyledPanel);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, Qt::darkRed);
    m_status->setPalette(palette);

    m_preview = new QPushButton(RZLocalizedString(QStringLiteral("Preview")), this);
    m_preview->setObjectName(QStringLiteral("previewButton"));
    m_scan = new QPushButton(RZLocalizedString(QStringLiteral("Scan")), this);
    m_scan->setObjectName(QStringLiteral("scanButton"));
    m_scan->setDefault(true);
    m_cancel = new QPushButton(RZLocalizedString(QStringLiteral("Cancel")), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_preview);
    buttons->addWidget(m_scan);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_previewImage, 1);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(m_preview, &QPushButton::clicked, this, [this] {
        // Cleared before the signal goes out: a directly connected receiver may fail at once and
        // call showError, and clearing afterwards would wipe its message.
        showError({});
        emit scanRequested(true);
    });
    connect(m_scan, &QPushButton::clicked, this, [this] {
        showError({});
        emit scanRequested(false);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The session is held by a QPointer, which turns null if the session is deleted first.
        if (m_session)
            m_session->cancelScan();
    });
    if (m_session)
        connect(m_session, &ScanSession::stateChanged, this, &KWScanPanel::updateButtons);
    // No state change has been signalled yet, so the buttons get their first state here.
    updateButtons();
}

// Takes a snapshot of the controls; later edits do not touch the returned value. A preview keeps
// the chosen mode but ignores the resolution, area and feeder controls.
ScanSettings KWScanPanel::settings(bool preview) const
{
    ScanSettings s;
    s.mode = ScanSettings::Mode(m_mode->currentData().toInt());
    s.resolution = preview ? PreviewResolution : m_resolution->value();
    s.preview = preview;
    s.feeder = !preview && m_feeder->isChecked();
    // Both sizes must be above zero. Left 10, top 20, width 100, height 50 gives the rectangle
    // (10, 20, 100, 50) in millimetres; with height 0 the width, left and top are ignored too, and
    // the area stays at its default.
    if (!preview && m_width->value() > 0 && m_height->value() > 0)
        s.area = QRectF(m_left->value(), m_top->value(), m_width->value(), m_height->value());
    return s;
}

bool KWScanPanel::isDocumentKind() const
{
    return m_kind->currentData().toInt() == DocumentKindTag;
}

void KWScanPanel::setDocumentKind(bool on)
{
    // Finds the entry by its tag, so the order of the list does not matter.
    m_kind->setCurrentIndex(m_kind->findData(on ? DocumentKindTag : PhotoKindTag));
}

void KWScanPanel::showPreview(const QImage &image)
{
    // Scaled once, to the label's size at this moment: a 600 x 800 image in a 200 x 260 label
    // becomes 195 x 260. A null image empties the label.
    m_previewImage->setPixmap(image.isNull() ? QPixmap()
                                             : QPixmap::fromImage(image.scaled(m_previewImage->size(), Qt::KeepAspectRatio,
                                                                               Qt::SmoothTransformation)));
}

void KWScanPanel::showError(const QString &message)
{
    m_status->setText(message);
}

QString KWScanPanel::errorText() const
{
    return m_status->text();
}

// Scan and Preview need the Ready state, Cancel a running scan. Without a session, all three are
// disabled.
void KWScanPanel::updateButtons()
{
    const bool ready = m_session && m_session->state() == ScanSession::State::Ready;
    m_scan->setEnabled(ready);
    m_preview->setEnabled(ready);
    m_cancel->setEnabled(m_session && m_session->isScanning());
}
