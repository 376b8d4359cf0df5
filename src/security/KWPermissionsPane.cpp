/*
 * Builds the controls of a permissions editor and keeps them in step with a controller that holds
 * the real state. User actions go to the controller, and the widgets are then filled again from
 * what it reports, so a refused change falls back by itself. The controller's changed() signal
 * leads to the same refresh(), which is the one place that writes values into the widgets. A flag
 * raised during that pass keeps the box and preset handlers from writing back. Without a
 * controller the pane stays usable but blank and disabled.
 */
#include "security/KWPermissionsPane.h"

#include "foundation/RZLocalizedString.h"
#include "security/KWPermissionsController.h"
#include "security/RZOwnerPasswordController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

KWPermissionsPane::KWPermissionsPane(KWPermissionsController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("KWPermissionsPane"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Permissions")));
    auto *layout = new QVBoxLayout(this);
    m_permissionsLabel = new QLabel(this);
    m_permissionsLabel->setWordWrap(true);
    m_permissionsLabel->installEventFilter(this);
    layout->addWidget(m_permissionsLabel);

    m_presets = new QComboBox(this);
    const std::pair<int, const char *> presets[] = {
        {KWPermissionsController::PresetAll, "Allow Everything"},
        {KWPermissionsController::PresetPrintFormsComments, "Print, Fill Forms and Comment"},
        {KWPermissionsController::PresetPrintForms, "Print and Fill Forms"},
        {KWPermissionsController::PresetNone, "Allow Nothing"},
        {KWPermissionsController::PresetCustom, "Custom"},
    };
    // The tag travels as item data, so the code finds presets by tag and the order of the rows can
    // change freely.
    for (const auto &[tag, title] : presets)
        m_presets->addItem(RZLocalizedString(QString::fromLatin1(title)), tag);
    m_presets->setEnabled(false);
    layout->addWidget(m_presets);
    // The activated signal comes from the user's choice, not from setCurrentIndex(). The refresh
    // afterwards matters for Custom, which changes nothing in the document: the list then jumps
    // back to the preset the permissions really match.
    connect(m_presets, &QComboBox::activated, this, [this](int index) {
        if (m_controller && !m_refreshing)
            m_controller->applyPreset(m_presets->itemData(index).toInt());
        refresh();
    });

    // The titles stand in the order of the Box enum, because the loop below turns the index into a
    // Box. The values array in refresh() relies on the same order, so a new box needs its entry in
    // all three places.
    const char *titles[BoxCount] = {"Print",      "Print at High Resolution", "Change Content",
                                    "Change Pages", "Copy Text and Objects", "Fill Forms",
                                    "Annotate",   "Extract for Accessibility"};
    for (int i = 0; i < BoxCount; ++i) {
        auto *check = new QCheckBox(RZLocalizedString(QString::fromLatin1(titles[i])), this);
        m_boxes[size_t(i)] = check;
        layout->addWidget(check);
        connect(check, &QCheckBox::clicked, this, [this, i](bool on) { boxClicked(Box(i), on); });
    }

    auto *form = new QFormLayout;
    m_ownerPassword = new QLineEdit(this);
    rzSecurePasswordField(m_ownerPassword);
    form->addRow(RZLocalizedString(QStringLiteral("Owner Password:")), m_ownerPassword);
    layout->addLayout(form);
    // The field is emptied before the password is tried, so the typed text does not stay on screen
    // whatever the outcome. The refresh runs after a wrong password too.
    connect(m_ownerPassword, &QLineEdit::returnPressed, this, [this] {
        QString typed = m_ownerPassword->text();
        m_ownerPassword->clear();
        if (m_controller)
            m_controller->ownerPasswordEntered(typed);
        refresh();
    });
    m_encryptionLabel = new QLabel(this);
    layout->addWidget(m_encryptionLabel);
    m_addChange = new QPushButton(this);
    layout->addWidget(m_addChange);
    // window() is asked at the click, so the sheet belongs to whichever top-level window holds the
    // pane at that moment.
    connect(m_addChange, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->addOwnerPassword(window());
    });
    layout->addStretch();

    if (m_controller)
        connect(m_controller, &KWPermissionsController::changed, this, &KWPermissionsPane::refresh);
    refresh();
}

KWPermissionsPane::~KWPermissionsPane() = default;

bool KWPermissionsPane::eventFilter(QObject *watched, QEvent *event)
{
    // The label's width is already the new one when its resize event arrives. Passing the event on
    // to the base class leaves it unconsumed, so the label still handles it.
    if (watched == m_permissionsLabel && event->type() == QEvent::Resize)
        fitPermissionsLabel();
    return QWidget::eventFilter(watched, event);
}

void KWPermissionsPane::fitPermissionsLabel()
{
    // The panel's least height reckons the label on one line: wrapped in
    // the narrow panel it needs all its lines, or the whole pane squeezes.
    const int width = m_permissionsLabel->width();
    if (width <= 0)
        return;
    // The label answers no less than its minimum: reckon it without one.
    m_permissionsLabel->setMinimumHeight(0);
    m_permissionsLabel->setMinimumHeight(m_permissionsLabel->heightForWidth(width));
}

void KWPermissionsPane::boxClicked(Box which, bool on)
{
    // The check box has already flipped itself by the time this runs. The setters' results are not
    // needed, since the refresh below shows what the document took, including other permissions
    // pulled along.
    if (m_controller && !m_refreshing) {
        switch (which) {
        case Print: m_controller->setPrintPermission(on); break;
        case PrintHiRes: m_controller->setHiResPrintPermission(on); break;
        case ModifyContent: m_controller->setModifyContentPermission(on); break;
        case ModifyPages: m_controller->setModifyPagesPermission(on); break;
        case CopyText: m_controller->setCopyTextAndObjectsPermission(on); break;
        case FillForms: m_controller->setFillFormsPermission(on); break;
        case Annotate: m_controller->setAnnotatePermission(on); break;
        case Accessibility: m_controller->setAccessibilityPermission(on); break;
        // The count is no box; the case is there so that the switch names every value of the enum.
        case BoxCount: break;
        }
    }
    // A refused click shows the document's value again.
    refresh();
}

void KWPermissionsPane::refresh()
{
    m_refreshing = true;
    KWPermissionsController *c = m_controller;
    const bool enabled = c && c->permissionsEnabled();
    // Each read is guarded by the pointer, so a missing controller gives eight false values.
    const bool values[BoxCount] = {
        c && c->printPermission(),           c && c->hiResPrintPermission(),
        c && c->modifyContentPermission(),   c && c->modifyPagesPermission(),
        c && c->copyTextAndObjectsPermission(), c && c->fillFormsPermission(),
        c && c->annotatePermission(),        c && c->accessibilityPermission()};
    for (int i = 0; i < BoxCount; ++i) {
        QSignalBlocker block(m_boxes[size_t(i)]);
        m_boxes[size_t(i)]->setChecked(values[i]);
        m_boxes[size_t(i)]->setEnabled(enabled);
    }
    {
        // findData() answers -1 for a tag that is not in the list, which leaves the combo box with
        // no selection.
        QSignalBlocker block(m_presets);
        const int tag = c ? c->presetTag() : int(KWPermissionsController::PresetCustom);
        m_presets->setCurrentIndex(m_presets->findData(tag));
        m_presets->setEnabled(enabled);
    }
    m_permissionsLabel->setText(c ? c->permissionsLabelText() : QString());
    // New text can need more or fewer lines at an unchanged width, where no resize event would
    // come, so the height is reckoned here as well.
    fitPermissionsLabel();
    m_encryptionLabel->setText(c ? c->encryptionLabelText() : QString());
    // A half-typed password survives a refresh as long as the field stays enabled, and is dropped
    // as soon as it is not.
    const bool fieldEnabled = c && c->ownerPasswordFieldEnabled();
    if (!fieldEnabled)
        m_ownerPassword->clear();
    m_ownerPassword->setEnabled(fieldEnabled);
    m_addChange->setEnabled(c && c->addChangeButtonEnabled());
    m_addChange->setText(c ? c->addChangeButtonName() : RZLocalizedString(QStringLiteral("LedrinInfoAddOwnerPassword")));
    m_refreshing = false;
}
