#include "platformwindow/WindowRoom.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace platform {

namespace {

// The icon and the three buttons of a title bar, with their gaps.
constexpr int titleBarControls = 4 * 28;
// The list's columns: name, size, type and date modified.
constexpr int dateColumn = 3;
// The entries a panel's list shows at least.
constexpr int leastListRows = 10;

class FilePanelWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *panel = qobject_cast<QFileDialog *>(watched)) {
                WindowRoom::fitColumns(panel);
                WindowRoom::fitRows(panel);
                WindowRoom::makeRoomForTitle(panel);
            }
        return false;
    }
};

} // namespace

QString WindowRoom::shownTitle(const QString &title)
{
    // The toolkit hands the desktop the title followed by the application's
    // name, unless the title ends with it already.
    const QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty() || title.endsWith(name))
        return title;
    return title.isEmpty() ? name : title + QStringLiteral(" \u2014 ") + name;
}

int WindowRoom::widthForTitle(const QString &title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(shownTitle(title)) + titleBarControls;
}

void WindowRoom::makeRoomForTitle(QWidget *window)
{
    if (!window)
        return;
    // A window not shown yet takes its least size as it is first laid
    // out; a shown one grows at once.
    // A window of a fixed width keeps it.
    const int least = std::min(widthForTitle(window->windowTitle()), window->maximumWidth());
    if (window->minimumWidth() < least)
        window->setMinimumWidth(least);
}

void WindowRoom::fitColumns(QFileDialog *panel)
{
    auto *list = panel ? panel->findChild<QTreeView *>(QStringLiteral("treeView")) : nullptr;
    if (!list || !panel->layout() || panel->viewMode() != QFileDialog::Detail)
        return;
    QHeaderView *header = list->header();
    const QFontMetrics metrics(list->font());
    // A date as the list writes it, with the widest digits.
    const QString date = QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(20, 58)), QLocale::ShortFormat);
    const int padding = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    int columns = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        int wanted = header->sectionSizeHint(i);
        if (i == dateColumn)
            wanted = std::max(wanted, metrics.horizontalAdvance(date) + padding);
        if (header->sectionSize(i) < wanted)
            header->resizeSection(i, wanted);
        columns += header->sectionSize(i);
    }
    // What the panel needs besides the list's columns, as laid out now.
    panel->layout()->activate();
    const int around = panel->width() - list->viewport()->width();
    const int scrollBar = list->verticalScrollBar()->sizeHint().width();
    int wanted = around + columns + scrollBar;
    if (const QScreen *screen = panel->screen())
        wanted = std::min(wanted, screen->availableGeometry().width());
    if (panel->width() < wanted)
        panel->resize(wanted, panel->height());
}

void WindowRoom::fitRows(QFileDialog *panel)
{
    auto *list = panel ? panel->findChild<QAbstractItemView *>(QStringLiteral("treeView")) : nullptr;
    if (panel && panel->viewMode() == QFileDialog::List)
        list = panel->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    if (!list || !panel->layout())
        return;
    // Options added under the list (a save panel's format and password,
    // say) take their room from the panel, not from the list.
    panel->layout()->activate();
    const int row = QFontMetrics(list->font()).height() + 6;
    const int wanted = leastListRows * row - list->viewport()->height();
    if (wanted <= 0)
        return;
    int height = panel->height() + wanted;
    if (const QScreen *screen = panel->screen())
        height = std::min(height, screen->availableGeometry().height());
    if (panel->height() < height)
        panel->resize(panel->width(), height);
}

void WindowRoom::install()
{
    static FilePanelWatcher *watcher = nullptr;
    if (watcher || !qApp)
        return;
    watcher = new FilePanelWatcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace platform
