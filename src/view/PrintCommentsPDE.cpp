/*
 * Builds the tab's widgets and passes each check box change through setOption, which writes the
 * running print's options when there are any, then the user defaults, then the box itself, and
 * last emits optionsChanged. Loading a print goes down the same path, with the stored defaults as
 * input. The scale takes a shorter way: its spin box writes straight to the print's options and is
 * not stored in the defaults.
 */
#include "view/PrintCommentsPDE.h"

#include "foundation/KWAppName.h"
#include "foundation/RZLocalizedString.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Indexed by the option's value, so the order must follow RZPrintOptions::Option.
const char *const titles[RZPrintOptions::OptionCount] = {
    "Reduce pages to fit the paper",  "Turn pages to match the paper", "Print the annotations summary",
    "Print only the annotations summary", "Print comments", "Print notes", "Print only the page objects",
};

} // namespace

PrintCommentsPDE::PrintCommentsPDE(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PrintCommentsPDE"));
    // The tab beside the panel's own is named after the application.
    setWindowTitle(KWAppDelegateAppName);
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < RZPrintOptions::OptionCount; ++i) {
        const auto option = RZPrintOptions::Option(i);
        auto *box = new QCheckBox(RZLocalizedString(QLatin1String(titles[i])), this);
        box->setObjectName(RZPrintOptions::printInfoKey(option));
        connect(box, &QCheckBox::toggled, this, [this, option](bool on) { setOption(option, on); });
        layout->addWidget(box);
        m_boxes[size_t(i)] = box;
    }
    m_scale = new QSpinBox(this);
    m_scale->setObjectName(QStringLiteral("printScale"));
    m_scale->setRange(1, 1000);
    m_scale->setValue(100);
    m_scale->setSuffix(QStringLiteral(" %"));
    // Connected after setValue(100), so building the tab emits nothing. 150 in the field becomes a
    // factor of 1.5.
    connect(m_scale, &QSpinBox::valueChanged, this, [this](int percent) {
        if (m_options)
            m_options->scalingFactor = float(percent) / 100.0f;
        emit optionsChanged();
    });
    auto *scaleRow = new QFormLayout;
    scaleRow->addRow(RZLocalizedString(QStringLiteral("Scale:")), m_scale);
    layout->addLayout(scaleRow);
    layout->addStretch();
}

void PrintCommentsPDE::setRepresentedObject(RZPrintOptions *options)
{
    m_options = options;
    const RZPrintOptions stored = RZPrintOptions::fromUserDefaults();
    for (int i = 0; i < RZPrintOptions::OptionCount; ++i) {
        const auto option = RZPrintOptions::Option(i);
        // m_options must already be set here, as setOption writes through it. optionsChanged goes
        // out once per option, even where nothing differs.
        setOption(option, stored.value(option));
    }
    // Without the blocker the rounded percentage would be written back: a factor of 0.333 shows as
    // 33 and would become 0.33.
    const QSignalBlocker blocker(m_scale);
    m_scale->setValue(options ? qRound(options->scalingFactor * 100) : 100);
}

bool PrintCommentsPDE::option(RZPrintOptions::Option option) const
{
    return m_options ? m_options->value(option) : RZPrintOptions::defaultValue(option);
}

void PrintCommentsPDE::setOption(RZPrintOptions::Option option, bool on)
{
    if (m_options)
        m_options->setValue(option, on);
    RZPrintOptions::storeInUserDefaults(option, on);
    QCheckBox *box = m_boxes[size_t(option)];
    // After a click the box already has the new state. When code sets the option it does not, and
    // an unblocked toggled signal would run setOption a second time.
    if (box->isChecked() != on) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
    emit optionsChanged();
}
