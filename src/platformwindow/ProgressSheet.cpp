/*
 * Shows the state of a Progress in a dialog and carries the user's wish to cancel back to it.
 * Text, bar and count are refreshed through follow(), which rereads them from the progress, so a
 * signal only has to say that something changed. The Cancel button and Escape merely call cancel()
 * on the progress; hiding is left to dismiss() and finish(). An event filter on the parent's
 * top-level window keeps the sheet in place as that window moves.
 */
#include "platformwindow/ProgressSheet.h"

#include "platform/Progress.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace platform {

namespace {
// The bar counts in thousandths, finer than whole percents: a fraction of 0.4237 sets it to 424.
constexpr int barSteps = 1000;
}

ProgressSheet::ProgressSheet(Progress *progress, QWidget *window, const QString &cancelTitle)
    : QDialog(window), m_window(window)
{
    setObjectName(QStringLiteral("ProgressSheet"));
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->hide();
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("textLabel"));
    m_text->setWordWrap(true);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(320);
    m_number = new QLabel(this);
    m_number->setObjectName(QStringLiteral("progressDisplay"));
    m_number->hide();
    m_cancel = new QPushButton(cancelTitle, this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default, so without this Return could press Cancel.
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    auto *row = new QHBoxLayout;
    row->addWidget(m_bar, 1);
    row->addWidget(m_number);
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_progress)
            m_progress->cancel();
    });
    setProgress(progress);
    // `window` may be a widget inside a larger window; the top level is the one that moves on
    // screen.
    if (window)
        window->window()->installEventFilter(this);
}

bool ProgressSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (m_window && watched == m_window->window() && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible())
        place();
    return QDialog::eventFilter(watched, event);
}

void ProgressSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    place();
}

void ProgressSheet::place()
{
    if (!m_window || !m_window->isVisible())
        return;
    QWidget *window = m_window->window();
    const QPoint top = window->mapToGlobal(QPoint(0, 0));
    // A window 800 wide at x = 100 and a sheet 400 wide give 100 + 200 = 300. A wider sheet gets a
    // negative offset and overhangs both sides equally.
    move(top.x() + (window->width() - frameGeometry().width()) / 2, top.y());
}

void ProgressSheet::setProgress(Progress *progress)
{
    // Otherwise the old progress would go on driving follow(), and setting the same one again
    // would connect it twice.
    if (m_progress)
        disconnect(m_progress, nullptr, this, nullptr);
    m_progress = progress;
    if (progress) {
        // A change made on another thread reaches the widgets on theirs.
        connect(progress, &Progress::changed, this, &ProgressSheet::follow);
        connect(progress, &Progress::cancelled, this, &ProgressSheet::follow);
    }
    follow();
}

void ProgressSheet::setTitle(const QString &title)
{
    m_title->setText(title);
    // A null title hides the line; an empty one that is not null leaves it showing, blank.
    m_title->setVisible(!title.isNull());
}

void ProgressSheet::setDisplay(Display display)
{
    m_display = display;
    m_number->setVisible(display != None);
    follow();
}

void ProgressSheet::follow()
{
    // Without a progress, or once it is deleted and the QPointer has cleared, the widgets keep
    // what they last showed.
    if (!m_progress)
        return;
    const QString text = m_progress->text();
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    m_bar->setValue(int(std::lround(m_progress->fraction() * barSteps)));
    m_number->setText(displayText(m_display, *m_progress));
    m_cancel->setVisible(m_progress->isCancellable());
    m_cancel->setEnabled(!m_progress->isCancelled());
}

void ProgressSheet::present()
{
    follow();
    if (!m_window || m_window->isVisible())
        show();
}

void ProgressSheet::dismiss()
{
    // Read before hide(), which takes the activation away. The window is activated only if the
    // sheet was active or no window of the application is, so another window in use keeps the
    // keyboard.
    const bool wasActive = isActiveWindow();
    hide();
    if (m_window && m_window->isVisible() && (wasActive || !QApplication::activeWindow()))
        m_window->activateWindow();
}

void ProgressSheet::finish()
{
    dismiss();
    deleteLater();
}

void ProgressSheet::reject()
{
    // QDialog::reject() is deliberately not called, as it would hide the sheet. Closing from the
    // title bar ends up here too, through QDialog's close handling.
    if (m_progress && m_progress->isCancellable())
        m_progress->cancel();
}

QString ProgressSheet::displayText(Display display, const Progress &progress)
{
    switch (display) {
    // A fraction of 0.125 is 12.5 and shows as "13%".
    case Percents:
        // std::round takes halves away from zero.
        return QString::number(qint64(std::round(progress.fraction() * 100.0))) + QLatin1Char('%');
    case UnitsOfTotal:
        return QString::number(progress.count()) + QLatin1Char('/') + QString::number(progress.total());
    default:
        return QString();
    }
}

} // namespace platform
