/*
 * Shows one RZProgress as a sheet that follows its signal and ends itself. Texts and display kind
 * have to be set before display, because windowDidLoad applies them to the labels only once. Each
 * later change moves the bar and the text, and a full count ends the sheet with 1. Cancel ends it
 * with 0, which the handler connected in display passes on to the progress.
 */
#include "decorations/RZProgressWindowController.h"

#include "decorations/RZProgress.h"
#include "foundation/RZLocalizedString.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Finer than whole percents: a fraction of 0.4567 puts the bar at 457.
constexpr int barSteps = 1000;
}

RZProgressWindowController::RZProgressWindowController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RZProgressWindowController"));
    auto *layout = new QVBoxLayout(this);
    m_line1 = new QLabel(this);
    m_line1->setObjectName(QStringLiteral("line1Label"));
    m_line2 = new QLabel(this);
    m_line2->setObjectName(QStringLiteral("line2Label"));
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    m_display = new QLabel(this);
    m_display->setObjectName(QStringLiteral("progressDisplay"));
    m_cancel = new QPushButton(RZLocalizedString(QStringLiteral("Cancel")), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(0); });
    layout->addWidget(m_line1);
    layout->addWidget(m_line2);
    auto *row = new QHBoxLayout;
    row->addWidget(m_bar, 1);
    row->addWidget(m_display);
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

void RZProgressWindowController::setProgress(RZProgress *progress)
{
    m_progress = progress;
    if (!progress)
        return;
    // Without this, changes of the previous progress would still call progressChanged.
    disconnect(m_observation);
    // A change made on another thread reaches the widgets on theirs.
    m_observation = connect(progress, &RZProgress::fractionCompletedChanged, this,
                            &RZProgressWindowController::progressChanged);
}

void RZProgressWindowController::windowDidLoad()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_cancel->setVisible(m_progress && m_progress->isCancellable());
    m_line1->setText(m_titleText);
    // A text that was never set is null and hides its line; an empty but non-null string keeps the
    // line.
    m_line1->setVisible(!m_titleText.isNull());
    m_line2->setText(m_subtitleText);
    m_line2->setVisible(!m_subtitleText.isNull());
    m_display->setVisible(m_kind != None);
    updateProgressDisplay();
}

void RZProgressWindowController::display(QWidget *parentWindow)
{
    windowDidLoad();
    // setParent replaces the window flags, so they are passed along; Qt::Dialog keeps the sheet a
    // window instead of embedding it in the parent.
    if (parentWindow && parentWidget() != parentWindow)
        setParent(parentWindow, windowFlags() | Qt::Dialog);
    connect(this, &QDialog::finished, this, [this](int result) {
        // QDialog::reject also gives 0, so Escape cancels the progress just as the button does.
        if (result == 0 && m_progress)
            m_progress->cancel();
        // Deferred, since the sheet is still emitting its own signal here.
        deleteLater();
    });
    if (parentWindow)
        open();
    else
        show();
}

void RZProgressWindowController::progressChanged()
{
    if (!m_progress)
        return;
    m_bar->setValue(int(std::lround(m_progress->fractionCompleted() * barSteps)));
    updateProgressDisplay();
    // With a total of 0, the first change already ends a visible sheet.
    if (m_progress->completedUnitCount() >= m_progress->totalUnitCount() && isVisible())
        done(1);
}

void RZProgressWindowController::updateProgressDisplay()
{
    if (m_progress)
        m_display->setText(displayText(m_kind, *m_progress));
}

QString RZProgressWindowController::displayText(ProgressDisplayKind kind, const RZProgress &progress)
{
    switch (kind) {
    // 1 of 8 units is 12.5 percent and shows as 13%.
    case Percents:
        // std::round takes halves away from zero.
        return QString::number(qint64(std::round(progress.fractionCompleted() * 100.0))) + QLatin1Char('%');
    case UnitsOfTotal:
        return QString::number(progress.completedUnitCount()) + QLatin1Char('/')
            + QString::number(progress.totalUnitCount());
    default:
        return QString();
    }
}
