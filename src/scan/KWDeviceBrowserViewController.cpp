/*
 * Shows scanners as rows of a two-header tree and turns the chosen row into an open scan session.
 * Signals of the device list add and remove rows, and the selection model asks shouldSelectItem
 * before it lets a choice through. A choice that passes reaches outlineViewSelectionDidChange,
 * which stores the name and opens the device. State changes of the session come back through
 * updateBusy, which rewrites the row texts. Rows carry their device name and plain label as item
 * data and are found again by that name.
 */
#include "scan/KWDeviceBrowserViewController.h"

#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "scan/ScanDeviceList.h"
#include "scan/ScanLog.h"
#include "scan/ScanSession.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using ledrin::ScanDeviceInfo;
using ledrin::ScanDeviceList;
using ledrin::ScanSession;

namespace {

const QString LastUsedDeviceNameKey = QStringLiteral("KW_lastUsedDeviceName");
const QString SelectFirstScannerKey = QStringLiteral("selectFirstScanner");
// Holds the device name on a row. Headers leave it unset, which is how shouldSelectItem tells them
// from devices.
constexpr int DeviceNameRole = Qt::UserRole + 1;

// Refuses a choice the browser says no to, whether made by mouse, keys or code.
class RefusingSelectionModel : public QItemSelectionModel {
public:
    // `allowed` is given an invalid index when the question is whether the selection may be
    // cleared.
    RefusingSelectionModel(QAbstractItemModel *model, std::function<bool(const QModelIndex &)> allowed)
        : QItemSelectionModel(model), m_allowed(std::move(allowed))
    {
    }
    void select(const QModelIndex &index, SelectionFlags command) override
    {
        if (index.isValid() && (command & (Select | Toggle)) && !m_allowed(index))
            return;
        QItemSelectionModel::select(index, command);
    }
    void select(const QItemSelection &selection, SelectionFlags command) override
    {
        // One refused index drops the whole request, so the old selection stays as it was.
        for (const QModelIndex &index : selection.indexes())
            if ((command & (Select | Toggle)) && !m_allowed(index))
                return;
        // An empty selection gives the loop above nothing to test, so clearing is asked about with
        // an invalid index. This keeps the row chosen while a scan runs.
        if (selection.isEmpty() && (command & Clear) && !m_allowed(QModelIndex()))
            return;
        QItemSelectionModel::select(selection, command);
    }
    void setCurrentIndex(const QModelIndex &index, SelectionFlags command) override
    {
        // Checked here as well as in select(): the base class would otherwise move the current row
        // even though the selection change was refused.
        if (index.isValid() && (command & (Select | Toggle)) && !m_allowed(index))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    std::function<bool(const QModelIndex &)> m_allowed;
};

} // namespace

QString KWDeviceBrowserViewController::devicesTitle()
{
    return RZLocalizedString(QStringLiteral("Devices"));
}

QString KWDeviceBrowserViewController::sharedTitle()
{
    return RZLocalizedString(QStringLiteral("Shared"));
}

KWDeviceBrowserViewController::KWDeviceBrowserViewController(ScanDeviceList *devices, ScanSession *session,
                                                             QWidget *parent)
    : QWidget(parent), m_devices(devices), m_session(session)
{
    m_outline = new QTreeWidget(this);
    m_outline->setObjectName(QStringLiteral("deviceOutlineView"));
    m_outline->setHeaderHidden(true);
    m_outline->setRootIsDecorated(false);
    m_outline->setItemsExpandable(false);
    m_outline->setSelectionMode(QAbstractItemView::SingleSelection);
    QAbstractItemModel *model = m_outline->model();
    // The lambda reads m_outline and m_session through `this`, so the selection model must be gone
    // before those members are; the destructor sees to that.
    auto *selection = new RefusingSelectionModel(model, [this](const QModelIndex &index) {
        return shouldSelectItem(index.isValid() ? m_outline->itemFromIndex(index) : nullptr);
    });
    selection->setParent(m_outline);
    // setSelectionModel does not delete the model it replaces, so the old one is kept in hand and
    // deleted after the swap.
    QItemSelectionModel *old = m_outline->selectionModel();
    m_outline->setSelectionModel(selection);
    delete old;
    for (const QString &title : {devicesTitle(), sharedTitle()}) {
        auto *header = new QTreeWidgetItem(m_outline, {title});
        header->setFlags(Qt::ItemIsEnabled);
        QFont font = header->font(0);
        font.setBold(true);
        header->setFont(0, font);
        // The localized title is also the lookup key, so headerItem must be asked with the strings
        // devicesTitle() and sharedTitle() return.
        m_headersByTitle[title] = header;
    }
    m_outline->expandAll();

    m_eject = new QToolButton(this);
    m_eject->setObjectName(QStringLiteral("ejectButton"));
    m_eject->setText(RZLocalizedString(QStringLiteral("Eject")));
    m_eject->setEnabled(false);
    connect(m_eject, &QToolButton::clicked, this, &KWDeviceBrowserViewController::ejectDevice);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outline);
    layout->addWidget(m_eject, 0, Qt::AlignLeft);

    // Read before the devices are replayed below, because deviceBrowserDidAddDevice compares each
    // arrival with it.
    m_lastUsedDeviceName = platform::UserDefaults::standardUserDefaults().stringForKey(LastUsedDeviceNameKey);
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            &KWDeviceBrowserViewController::outlineViewSelectionDidChange);
    if (m_devices) {
        connect(m_devices, &ScanDeviceList::deviceAdded, this, &KWDeviceBrowserViewController::deviceBrowserDidAddDevice);
        connect(m_devices, &ScanDeviceList::deviceRemoved, this,
                &KWDeviceBrowserViewController::deviceBrowserDidRemoveDevice);
        // Devices already listed are replayed as if more were coming, so construction adds their
        // rows without choosing one or opening a session.
        for (const ScanDeviceInfo &device : m_devices->devices())
            deviceBrowserDidAddDevice(device, true);
    }
    if (m_session)
        connect(m_session, &ScanSession::stateChanged, this, &KWDeviceBrowserViewController::updateBusy);
}

KWDeviceBrowserViewController::~KWDeviceBrowserViewController()
{
    KWLog(QStringLiteral("KWDeviceBrowserViewController dealloc"));
    // The outline goes while this controller is whole: its last selection
    // changes still ask it which rows may be selected.
    delete m_outline;
}

void KWDeviceBrowserViewController::setLastUsedDeviceName(const QString &name)
{
    // Choosing the remembered device again ends here and does not write the defaults.
    if (name == m_lastUsedDeviceName)
        return;
    m_lastUsedDeviceName = name;
    platform::UserDefaults::standardUserDefaults().setObject(LastUsedDeviceNameKey, name);
}

QTreeWidgetItem *KWDeviceBrowserViewController::headerItem(const QString &title) const
{
    const auto found = m_headersByTitle.find(title);
    return found == m_headersByTitle.end() ? nullptr : found->second;
}

// Walks "Devices" and then "Shared" without stopping at a match, so the last one wins: with the
// same name under both headers, the shared row is returned. Null when no row has the name.
QTreeWidgetItem *KWDeviceBrowserViewController::itemForDevice(const QString &name) const
{
    QTreeWidgetItem *last = nullptr;
    for (const QString &title : {devicesTitle(), sharedTitle()}) {
        QTreeWidgetItem *header = headerItem(title);
        for (int i = 0; header && i < header->childCount(); ++i)
            if (header->child(i)->data(0, DeviceNameRole).toString() == name)
                last = header->child(i);
    }
    return last;
}

void KWDeviceBrowserViewController::deviceBrowserDidAddDevice(const ScanDeviceInfo &device, bool moreComing)
{
    ScanLog(QStringLiteral("deviceBrowser didAddDevice: %1 moreComing: %2").arg(device.name).arg(moreComing));
    QTreeWidgetItem *header = headerItem(device.isShared() ? sharedTitle() : devicesTitle());
    auto *item = new QTreeWidgetItem(header, {device.label()});
    item->setData(0, DeviceNameRole, device.name);
    // The label is kept apart from the visible text, so updateBusy can add the busy mark and take
    // it off again without parsing the text.
    item->setData(0, Qt::UserRole + 2, device.label());
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (device.name == m_lastUsedDeviceName)
        m_lastUsedDeviceOutlineItem = item;
    // Choosing waits for the end of the round, when the rows of equal names are all there to pick
    // from.
    if (moreComing)
        return;
    m_outline->expandAll();
    // A preference that was never set gives an invalid value and counts as true; a stored false is
    // needed to turn the choosing off.
    const QVariant selectFirst = platform::UserDefaults::standardUserDefaults().objectForKey(SelectFirstScannerKey);
    if (selectFirst.isValid() && !selectFirst.toBool()) {
        ScanLog(QStringLiteral("selectFirstScanner: 0"));
        return;
    }
    ScanLog(QStringLiteral("selectFirstScanner: 1"));
    // Already chosen, or busy with another: leave the choice as it is.
    if (!selectedDeviceName().isEmpty())
        return;
    m_lastUsedDeviceOutlineItem = itemForDevice(m_lastUsedDeviceName);
    if (m_lastUsedDeviceOutlineItem) {
        ScanLog(QStringLiteral("select row: %1").arg(m_lastUsedDeviceName));
        // Passes through the selection model like a click: shouldSelectItem may refuse it, and
        // otherwise selectionChanged leads to openDevice.
        m_outline->setCurrentItem(m_lastUsedDeviceOutlineItem);
    }
}

void KWDeviceBrowserViewController::deviceBrowserDidRemoveDevice(const ScanDeviceInfo &device, bool moreGoing)
{
    ScanLog(QStringLiteral("deviceBrowser didRemoveDevice: %1 moreGoing: %2").arg(device.name).arg(moreGoing));
    // Posted before the row is looked up, so observers hear of the removal even when no row has
    // that name.
    platform::NotificationCenter::defaultCenter().post(kKWDidRemoveScannerDeviceNotification, this,
                                                       {{QStringLiteral("device"), device.name}});
    QTreeWidgetItem *item = itemForDevice(device.name);
    if (!item)
        return;
    // Cleared before the delete below, or the pointer would dangle.
    if (item == m_lastUsedDeviceOutlineItem)
        m_lastUsedDeviceOutlineItem = nullptr;
    // Settled before close(), since the answer is needed again once the row is gone.
    const bool shown = m_session && m_session->deviceName() == device.name;
    if (shown)
        m_session->close();
    // The row goes even while it is chosen.
    {
        // Deleting a chosen row can move the selection to a neighbour. With the signals blocked,
        // no device is opened while the tree is still changing.
        const QSignalBlocker blocker(m_outline->selectionModel());
        delete item;
    }
    // Stands in for the blocked signal: opens the row that is selected now, or closes the session
    // and disables Eject when there is none. Removing a row that was neither shown nor chosen
    // leaves the present choice alone.
    if (shown || selectedDeviceName().isEmpty())
        outlineViewSelectionDidChange();
}

QString KWDeviceBrowserViewController::selectedDeviceName() const
{
    const QList<QTreeWidgetItem *> selected = m_outline->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(0, DeviceNameRole).toString();
}

bool KWDeviceBrowserViewController::shouldSelectItem(const QTreeWidgetItem *item) const
{
    // Nothing changes while a scan or a preview runs.
    if (m_session && m_session->isScanning())
        return false;
    // A null item stands for clearing the selection, which is fine outside a scan. A header has no
    // device name and is refused.
    return !item || !item->data(0, DeviceNameRole).toString().isEmpty();
}

bool KWDeviceBrowserViewController::selectDevice(const QString &name)
{
    QTreeWidgetItem *item = itemForDevice(name);
    if (!item || !shouldSelectItem(item))
        return false;
    m_outline->setCurrentItem(item);
    // Read back from the tree rather than assumed, since the selection model has the last word.
    return selectedDeviceName() == name;
}

// Brings the Eject button, the stored name and the session in line with the selected row. Runs on
// selectionChanged, and is called directly after a removal made with signals blocked.
void KWDeviceBrowserViewController::outlineViewSelectionDidChange()
{
    const QString name = selectedDeviceName();
    m_eject->setEnabled(!name.isEmpty());
    if (!m_session)
        return;
    if (name.isEmpty()) {
        m_session->close();
        return;
    }
    setLastUsedDeviceName(name);
    m_session->openDevice(name);
}

void KWDeviceBrowserViewController::ejectDevice()
{
    if (!m_session || !m_session->hasOpenSession() || m_session->isScanning())
        return;
    m_session->close();
    // The session is closed already; unblocked, clearing the selection would run
    // outlineViewSelectionDidChange and close it a second time. The button is therefore disabled
    // by hand below. The last used name stays, so a later round of arrivals can choose the device
    // again.
    const QSignalBlocker blocker(m_outline->selectionModel());
    m_outline->clearSelection();
    m_outline->setCurrentItem(nullptr);
    m_eject->setEnabled(false);
}

// Rebuilds each row's text from its stored label, so a row that is no longer busy loses the mark
// without anyone remembering which one had it. Rows that share the busy device's name are marked
// together.
void KWDeviceBrowserViewController::updateBusy()
{
    const QString busyName = m_session && m_session->isBusy() ? m_session->deviceName() : QString();
    for (const QString &title : {devicesTitle(), sharedTitle()}) {
        QTreeWidgetItem *header = headerItem(title);
        for (int i = 0; header && i < header->childCount(); ++i) {
            QTreeWidgetItem *row = header->child(i);
            const QString label = row->data(0, Qt::UserRole + 2).toString();
            const bool busy = !busyName.isEmpty() && row->data(0, DeviceNameRole).toString() == busyName;
            row->setText(0, busy ? RZLocalizedString(QStringLiteral("%1 (busy)")).arg(label) : label);
        }
    }
}
