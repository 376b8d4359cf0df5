/*
 * Checks scanning from SANE's raw frames up to the finished PDF, mostly with scanners made in
 * memory and at the end with SANE's test backend. Choosing a row in the browser opens the session
 * on that device, a scan reads its pages in the background, and the results come back as signals.
 * The tests therefore set up their spies before the call they watch, wait for a state before
 * taking the next step, and use semaphores where the order of two threads matters. Stored defaults
 * outlast a test and can change which scanner is chosen, so they are cleared around the tests that
 * depend on them.
 */
#include "FakeScanProvider.h"
#include "SaneTestBackend.h"
#include "ScanImages.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/DocumentController.h"
#include "platform/UserDefaults.h"
#include "scan/KWDeviceBrowserViewController.h"
#include "scan/KWScanPanel.h"
#include "scan/KWScanWindowController.h"
#include "scan/KWScannerDeviceViewController.h"
#include "scan/SaneScanProvider.h"
#include "scan/ScanDeviceList.h"
#include "scan/ScanSession.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTreeWidget>

using ledrin::SaneScanProvider;
using ledrin::ScanDevice;
using ledrin::ScanDeviceInfo;
using ledrin::ScanDeviceList;
using ledrin::ScanProvider;
using ledrin::ScanSession;
using ledrin::ScanSettings;

using ledrintest::waitUntil;

namespace {

// Devices made here differ in name and, where given, in model, and in nothing else.
ScanDeviceInfo device(const QString &name, const QString &model = QStringLiteral("Flatbed"))
{
    return {name, QStringLiteral("Fake"), model, QStringLiteral("flatbed scanner")};
}

// A name left in KW_lastUsedDeviceName would make the browser of a later test choose a row by
// itself, and a stored selectFirstScanner could keep it from doing so.
void resetScanDefaults()
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    for (const char *key : {"KW_lastUsedDeviceName", "selectFirstScanner", "ScanLog"})
        defaults.removeObject(QString::fromLatin1(key));
}

// Reads the name from the item's data and not from its text, which can end in "(busy)". A null
// header gives an empty list, so a missing header fails the comparison instead of crashing.
QStringList rowNames(QTreeWidgetItem *header)
{
    QStringList names;
    for (int i = 0; header && i < header->childCount(); ++i)
        names << header->child(i)->data(0, Qt::UserRole + 1).toString();
    return names;
}

// Drops the error and gives empty data when writing fails; the caller then notices by the missing
// image rows.
QByteArray pdfOf(RZPDFDocument &document)
{
    platform::Error error;
    const std::optional<QByteArray> data = document.dataOfType(QStringLiteral("com.adobe.pdf"), &error);
    return data.value_or(QByteArray());
}

} // namespace

// --- Frames from SANE --------------------------------------------------------------------------------

TEST(SaneFrames, BecomeBitmapsOfTheirDepth)
{
    // 1-bit grey: a set bit is black.
    const QImage mono = SaneScanProvider::frameImage(SaneScanProvider::Frame::Grey, 1, 10, 2,
                                                     QByteArray("\x80\x00\x00\x40", 4));
    // No height is passed in: four bytes at 2 per line make two rows. 0x80 is the first pixel of
    // row 0, and 0x40 in the last byte is pixel 8 + 1 = 9 of row 1.
    ASSERT_EQ(mono.size(), QSize(10, 2));
    EXPECT_EQ(mono.depth(), 1);
    EXPECT_EQ(qGray(mono.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(mono.pixel(1, 0)), 255);
    EXPECT_EQ(qGray(mono.pixel(9, 1)), 0);
    // 16-bit grey keeps the high byte of each sample in the machine's order.
    quint16 samples[2] = {0x1234, 0xABCD};
    // The bytes are taken from quint16 values in memory, so the expected 0x12 and 0xAB hold on
    // little-endian and big-endian machines alike.
    const QImage grey = SaneScanProvider::frameImage(SaneScanProvider::Frame::Grey, 16, 2, 4,
                                                     QByteArray(reinterpret_cast<const char *>(samples), 4));
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(grey.pixel(0, 0)), 0x12);
    EXPECT_EQ(qGray(grey.pixel(1, 0)), 0xAB);
    // Rows padded past their pixels (bytes per line > pixels).
    const QImage rgb = SaneScanProvider::frameImage(SaneScanProvider::Frame::RGB, 8, 1, 4,
                                                    QByteArray("\x10\x20\x30\xff\x40\x50\x60\xff", 8));
    // Eight bytes at 4 per line make two rows of one pixel. The 0xff that ends each line is
    // padding; if it were read as picture data, row 1 would no longer start at 0x40.
    ASSERT_EQ(rgb.size(), QSize(1, 2));
    EXPECT_EQ(rgb.pixel(0, 1), qRgb(0x40, 0x50, 0x60));
    // Three passes make one colour picture.
    QImage three = SaneScanProvider::frameImage(SaneScanProvider::Frame::Red, 8, 1, 1, QByteArray("\x11", 1));
    // Each pass is given the picture so far as the last argument and adds its own channel to it.
    three = SaneScanProvider::frameImage(SaneScanProvider::Frame::Green, 8, 1, 1, QByteArray("\x22", 1), three);
    three = SaneScanProvider::frameImage(SaneScanProvider::Frame::Blue, 8, 1, 1, QByteArray("\x33", 1), three);
    EXPECT_EQ(three.pixel(0, 0), qRgb(0x11, 0x22, 0x33));
    // Sizes that do not fit together give nothing.
    EXPECT_TRUE(SaneScanProvider::frameImage(SaneScanProvider::Frame::RGB, 8, 4, 4, QByteArray(8, 0)).isNull());
    // Three bytes do not fill even one line of 4. The case before it fails in the width: four RGB
    // pixels need 12 bytes, but the line has 4.
    EXPECT_TRUE(SaneScanProvider::frameImage(SaneScanProvider::Frame::Grey, 8, 4, 4, QByteArray(3, 0)).isNull());
    // Eight bytes would hold four samples stored in 16 bits each, so it is the depth of 12 that is
    // refused here, not the size.
    EXPECT_TRUE(SaneScanProvider::frameImage(SaneScanProvider::Frame::Grey, 12, 4, 8, QByteArray(8, 0)).isNull());
}

// --- The device list and the browser --------------------------------------------------------------------

struct DeviceBrowser : ::testing::Test {
    std::shared_ptr<FakeScanProvider> provider = std::make_shared<FakeScanProvider>();
    ScanDeviceList list{provider};
    ScanSession session{provider};
    // Declared last and so destroyed first, while the list and the session whose addresses it was
    // given still exist.
    std::unique_ptr<KWDeviceBrowserViewController> browser;

    DeviceBrowser() { resetScanDefaults(); }
    ~DeviceBrowser() override { resetScanDefaults(); }
    // Left for each test to call, so that defaults can be stored before the browser exists.
    void make() { browser = std::make_unique<KWDeviceBrowserViewController>(&list, &session); }
    // One round of the list with these devices.
    bool round(const QList<ScanDeviceInfo> &devices)
    {
        provider->setDevices(devices);
        // Waits for the end of the round and not for an arrival, as a round that changes nothing
        // has none to announce.
        QSignalSpy refreshed(&list, &ScanDeviceList::refreshed);
        list.refresh();
        return waitUntil([&] { return refreshed.count() > 0; });
    }
    QTreeWidgetItem *devices() const { return browser->headerItem(KWDeviceBrowserViewController::devicesTitle()); }
    QTreeWidgetItem *shared() const { return browser->headerItem(KWDeviceBrowserViewController::sharedTitle()); }
};

TEST_F(DeviceBrowser, ListsArrivalsUnderTheirHeadersAndDropsDepartures)
{
    make();
    ASSERT_TRUE(round({}));
    QTreeWidget *outline = browser->deviceOutlineView();
    EXPECT_EQ(outline->topLevelItemCount(), 2);
    EXPECT_EQ(outline->topLevelItem(0)->text(0), QStringLiteral("Devices"));
    EXPECT_EQ(outline->topLevelItem(1)->text(0), QStringLiteral("Shared"));
    EXPECT_EQ(devices()->childCount() + shared()->childCount(), 0);
    // Headers are never chosen.
    outline->setCurrentItem(devices());
    EXPECT_TRUE(outline->selectedItems().isEmpty());

    QSignalSpy added(&list, &ScanDeviceList::deviceAdded);
    ASSERT_TRUE(round({device("fake:a"), device("net:host:fake"), device("airscan:e0:Office")}));
    ASSERT_EQ(added.count(), 3);
    // The second argument tells whether more arrivals of the same round follow: of these three,
    // the first carries true and the last false.
    EXPECT_TRUE(added[0][1].toBool());
    EXPECT_FALSE(added[2][1].toBool()); // the round's last
    EXPECT_EQ(rowNames(devices()), QStringList{QStringLiteral("fake:a")});
    // device() fills in everything but the name alike, so the name alone sorts these: "net:" and
    // "airscan:" go under Shared, "fake:" under Devices. Both lists keep the order of the round.
    EXPECT_EQ(rowNames(shared()), (QStringList{QStringLiteral("net:host:fake"), QStringLiteral("airscan:e0:Office")}));

    // The chosen scanner goes: its row and its session with it.
    ASSERT_TRUE(browser->selectDevice(QStringLiteral("fake:a")));
    // The session has to be open before the scanner goes, or Closed further down would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return session.state() == ScanSession::State::Ready; }));
    QSignalSpy removed(&list, &ScanDeviceList::deviceRemoved);
    ASSERT_TRUE(round({device("net:host:fake"), device("airscan:e0:Office")}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_TRUE(rowNames(devices()).isEmpty());
    EXPECT_EQ(session.state(), ScanSession::State::Closed);
    EXPECT_TRUE(browser->selectedDeviceName().isEmpty());
    // A round that changes nothing announces nothing.
    ASSERT_TRUE(round({device("net:host:fake"), device("airscan:e0:Office")}));
    // Both spies count from when they were made, so the totals of 1 and 3 standing still mean that
    // this round sent no signal.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(added.count(), 3);
}

TEST_F(DeviceBrowser, ChoosesTheRememberedScannerAgain)
{
    platform::UserDefaults::standardUserDefaults().setObject(QStringLiteral("KW_lastUsedDeviceName"),
                                                             QStringLiteral("fake:b"));
    make();
    // Two rows of the remembered name: the last one is chosen.
    ASSERT_TRUE(round({device("fake:a"), device("fake:b", QStringLiteral("One")), device("fake:c"),
                       device("fake:b", QStringLiteral("Two"))}));
    ASSERT_EQ(browser->deviceOutlineView()->selectedItems().size(), 1);
    // Rows stand in the order of the round: fake:a is 0, "One" is 1, fake:c is 2 and "Two" is 3.
    // The check compares items because both rows of the name fake:b would pass a check by name.
    EXPECT_EQ(browser->deviceOutlineView()->selectedItems().first(), devices()->child(3));
    EXPECT_EQ(session.deviceName(), QStringLiteral("fake:b"));

    // Choosing another writes its name at once.
    ASSERT_TRUE(waitUntil([&] { return session.state() == ScanSession::State::Ready; }));
    browser->deviceOutlineView()->setCurrentItem(devices()->child(0));
    // There is no wait before this check: the name has to be stored within the call that changes
    // the row, not later when the device has opened.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("KW_lastUsedDeviceName")),
              QStringLiteral("fake:a"));
    EXPECT_EQ(session.deviceName(), QStringLiteral("fake:a"));
}

TEST_F(DeviceBrowser, ChoosesNothingWhenSelectFirstScannerIsOff)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("KW_lastUsedDeviceName"), QStringLiteral("fake:b"));
    // The remembered fake:b is also in the round, so it would be chosen if this were left unset,
    // as in the test before. The empty selection thus comes from this setting.
    defaults.setBool(QStringLiteral("selectFirstScanner"), false);
    make();
    ASSERT_TRUE(round({device("fake:a"), device("fake:b")}));
    EXPECT_TRUE(browser->deviceOutlineView()->selectedItems().isEmpty());
    EXPECT_EQ(session.state(), ScanSession::State::Closed);
}

// A device whose page waits for the test, so a scan stays running.
class HeldProvider : public FakeScanProvider {
public:
    // Starts without permits, and each readPage() uses up one, so a test lets through exactly as
    // many reads as it releases.
    QSemaphore release;
    std::unique_ptr<ScanDevice> open(const QString &name, platform::Error *error) override
    {
        // The lookup stays with the base class, so an unknown name still gives null with its error
        // set; only a device that was found gets wrapped.
        std::unique_ptr<ScanDevice> inner = FakeScanProvider::open(name, error);
        if (!inner)
            return nullptr;
        return std::make_unique<Held>(std::move(inner), release);
    }

private:
    class Held : public ScanDevice {
    public:
        Held(std::unique_ptr<ScanDevice> inner, QSemaphore &release) : m_inner(std::move(inner)), m_release(release) {}
        bool configure(const ScanSettings &s, platform::Error *e) override { return m_inner->configure(s, e); }
        bool feedsPages() const override { return m_inner->feedsPages(); }
        PageResult readPage(QImage *page, platform::Error *error) override
        {
            // Blocks the thread that reads, which must not be the one that is to release the
            // permit.
            m_release.acquire();
            return m_inner->readPage(page, error);
        }
        void cancel() override {}

    private:
        std::unique_ptr<ScanDevice> m_inner;
        // Belongs to the provider, which therefore has to outlive the device.
        QSemaphore &m_release;
    };
};

TEST(DeviceBrowserWhileScanning, RefusesAnotherChoiceAndEject)
{
    resetScanDefaults();
    auto provider = std::make_shared<HeldProvider>();
    ScanDeviceList list(provider);
    ScanSession session(provider);
    KWDeviceBrowserViewController browser(&list, &session);
    provider->setDevices({device("fake:a"), device("fake:b")});
    QSignalSpy refreshed(&list, &ScanDeviceList::refreshed);
    list.refresh();
    ASSERT_TRUE(waitUntil([&] { return refreshed.count() > 0; }));
    ASSERT_TRUE(browser.selectDevice(QStringLiteral("fake:a")));
    ASSERT_TRUE(waitUntil([&] { return session.state() == ScanSession::State::Ready; }));
    QSignalSpy finished(&session, &ScanSession::scanFinished);
    ASSERT_TRUE(session.scan({}));
    EXPECT_TRUE(session.isBusy());
    // The scanning device's row shows it busy; the other's does not.
    QTreeWidgetItem *rows = browser.headerItem(KWDeviceBrowserViewController::devicesTitle());
    // Rows follow the order given to setDevices(), so child 0 is fake:a, the one scanning.
    EXPECT_TRUE(rows->child(0)->text(0).endsWith(QStringLiteral("(busy)")));
    EXPECT_FALSE(rows->child(1)->text(0).endsWith(QStringLiteral("(busy)")));

    EXPECT_FALSE(browser.selectDevice(QStringLiteral("fake:b")));
    // Choosing another row, clearing the selection and ejecting are three ways to leave the device
    // in mid-scan. After all of them fake:a must still be selected and the scan still running.
    browser.deviceOutlineView()->clearSelection();
    browser.ejectDevice();
    EXPECT_EQ(browser.selectedDeviceName(), QStringLiteral("fake:a"));
    EXPECT_TRUE(session.isScanning());

    // One permit is enough only if the session stops after one page: a second read would block and
    // scanFinished would not come.
    provider->release.release();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished[0][0].value<QList<QImage>>().size(), 1);
    EXPECT_FALSE(rows->child(0)->text(0).endsWith(QStringLiteral("(busy)")));
    // Scanning over, the choice is free again, and Eject closes the session.
    EXPECT_TRUE(browser.selectDevice(QStringLiteral("fake:b")));
    // Lets fake:b finish opening, so that the eject has an open session to close.
    ASSERT_TRUE(waitUntil([&] { return session.state() == ScanSession::State::Ready; }));
    browser.ejectDevice();
    EXPECT_EQ(session.state(), ScanSession::State::Closed);
    EXPECT_TRUE(browser.selectedDeviceName().isEmpty());
    resetScanDefaults();
}

namespace {

// A provider that says when it starts to go.
struct GoingProvider : FakeScanProvider {
    std::function<void()> going;
    // Runs before the base class destructors, so a test can unblock work on the road before the
    // base part of the provider goes. It must be set by then: calling an empty function throws,
    // and an exception leaving a destructor ends the program.
    ~GoingProvider() override { going(); }
};

} // namespace

// Work still waiting on the road when the provider goes is freed with it,
// not kept alive by itself (a closing session queues such work).
TEST(ScanProviderRoad, WorkLeftWaitingIsFreedWithTheProvider)
{
    auto provider = std::make_unique<GoingProvider>();
    QSemaphore started, release;
    // The road's one slot stays taken until the provider is on its way out.
    provider->run([&] {
        started.release();
        release.acquire();
    });
    // Once the first work is known to be running, whatever is queued next has to wait behind it.
    started.acquire();
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = held;
    // The capture by value gives the queued work its own share of the int. After the reset below
    // that share is the only one left, so the weak pointer shows whether the work still exists.
    provider->run([held] {});
    held.reset();
    EXPECT_FALSE(watched.expired());
    provider->going = [&] { release.release(); };
    provider.reset();
    // Checked without waiting: the queued work has to be gone by the time the provider's
    // destructor returns.
    EXPECT_TRUE(watched.expired());
}

// The device list's and the session's work left waiting keeps no hold of
// the provider: when they go, the provider goes too, with that work.
TEST(ScanProviderRoad, WorkLeftWaitingByTheListAndSessionLetsTheProviderGo)
{
    auto provider = std::make_shared<GoingProvider>();
    QSemaphore started, release;
    provider->going = [&] { release.release(); };
    provider->run([&] {
        started.release();
        release.acquire();
    });
    started.acquire();
    {
        ScanDeviceList list(provider);
        // With the slot taken, what the list and the session queue here cannot start, and both
        // objects are gone at the closing brace while their work still waits.
        list.refresh();
        ScanSession session(provider);
        session.openDevice(QStringLiteral("fake:a"));
    }
    // From here on the test's own pointer should be the only hold, so the reset has to destroy the
    // provider. If the waiting work held it as well, `going` would not run and the road would stay
    // blocked.
    const std::weak_ptr<ScanProvider> watched = provider;
    provider.reset();
    // Stored before the release, which could let waiting work run and drop a late hold, hiding the
    // failure.
    const bool freed = watched.expired();
    if (!freed)
        release.release(); // lets the road go on rather than block for ever
    EXPECT_TRUE(freed);
}

// Work that took the provider's last hold lets it go on the road's own
// thread: the provider goes there without waiting for that work, and the
// work left waiting behind it is freed, never run.
TEST(ScanProviderRoad, AProviderLetGoWithinItsOwnWorkGoesWithoutWaitingForIt)
{
    auto provider = std::make_shared<FakeScanProvider>();
    const std::weak_ptr<ScanProvider> watched = provider;
    QSemaphore holding, dropped, done;
    // Captures only a weak pointer, so that the strong hold is the local one taken inside, which
    // the work can give up while it is still running.
    provider->run([watched, &holding, &dropped, &done] {
        std::shared_ptr<ScanProvider> last = watched.lock();
        holding.release();
        dropped.acquire();
        last.reset();
        done.release();
    });
    auto waiting = std::make_shared<int>(0);
    const std::weak_ptr<int> left = waiting;
    provider->run([waiting] {});
    waiting.reset();
    // The work must have its hold before the test drops its own. In the other order the provider
    // would go on the test's thread, and lock() would return null.
    holding.acquire();
    provider.reset();
    // Now the work's hold is the last one, so the reset inside it runs the provider's destructor
    // on the road's thread.
    dropped.release();
    // Waits with a limit, since a destructor that waited for the work it was called from would
    // never return and `done` would never be released.
    ASSERT_TRUE(done.tryAcquire(1, ledrintest::hangBoundMs)) << "the provider waited for the work it ran in";
    EXPECT_TRUE(watched.expired());
    // The road lets go of it as it stops, on its own thread.
    EXPECT_TRUE(waitUntil([&] { return left.expired(); }));
}

// --- Scanning into documents ------------------------------------------------------------------------------

struct ScanWindow : ::testing::Test {
    platform::DocumentController controller;
    std::shared_ptr<FakeScanProvider> provider = std::make_shared<FakeScanProvider>();
    KWScanWindowController *window = nullptr;
    // The pointers become null when a document is deleted, so an old entry cannot be mistaken for
    // a live document.
    QList<std::pair<QPointer<RZPDFDocument>, platform::Error>> handled;

    ScanWindow()
    {
        resetScanDefaults();
        provider->setDevices({device("fake:a")});
    }
    ~ScanWindow() override
    {
        if (window)
            window->close();
        for (platform::Document *d : controller.documents())
            d->close();
        // Deferred deletes need an event loop, and none is running here, so they are sent by hand
        // while the controller and the provider still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetScanDefaults();
    }
    void open(std::shared_ptr<ScanProvider> with = {})
    {
        window = new KWScanWindowController(with ? with : provider, {});
        QObject::connect(window, &KWScanWindowController::scanHandled, window,
                         [this](RZPDFDocument *d, const platform::Error &e) { handled.append({d, e}); });
        // Tried again until it succeeds, as the row for fake:a appears only after the window's
        // device list has finished a round.
        ASSERT_TRUE(waitUntil([&] { return window->deviceBrowser()->selectDevice(QStringLiteral("fake:a")); }));
        ASSERT_TRUE(waitUntil([&] { return window->session()->state() == ScanSession::State::Ready; }));
    }
    bool scan()
    {
        // Compares with the count before the click, so a second scan in the same test is not
        // satisfied by the result of the first.
        const qsizetype before = handled.size();
        window->scanPanel()->scanButton()->click();
        return waitUntil([&] { return handled.size() > before; });
    }
};

TEST_F(ScanWindow, AScannerFailingPartWayKeepsWhatWasScannedAndSaysSo)
{
    FakeScanProvider::Behaviour unplugged;
    unplugged.pages = 5;
    unplugged.failAfter = 2;
    provider->setBehaviour(unplugged);
    open();
    // The fake offers further pages only to a session that goes on reading, which is what the
    // feeder setting asks for.
    window->scanPanel()->feederBox()->setChecked(true);
    ASSERT_TRUE(scan());
    RZPDFDocument *document = handled[0].first;
    ASSERT_NE(document, nullptr);
    // Reads 1 and 2 give pages and the third fails, so 2 of the 5 pages arrive. The document and
    // the error come in the same signal.
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(handled[0].second.code(), ScanProvider::ScanFailed);
    EXPECT_TRUE(window->scanPanel()->errorText().contains(QStringLiteral("The scan failed.")));
    EXPECT_TRUE(window->scanPanel()->errorText().contains(QStringLiteral("2 pages")));
    // Every scanned page is offered for recognition.
    for (const RZPDFPagePtr &page : document->pages())
        EXPECT_EQ(page->ocrCandidateStatus(), 1);
    // The scratch file is gone; its folder is private.
    EXPECT_TRUE(QDir(window->scratchFolder()).isEmpty());
    EXPECT_EQ(QFile::permissions(window->scratchFolder()) & (QFile::ReadOther | QFile::ReadGroup), 0);

    // Failing before the first page: nothing is made.
    unplugged.failAfter = 0;
    provider->setBehaviour(unplugged);
    window->deviceBrowser()->ejectDevice();
    ASSERT_TRUE(window->deviceBrowser()->selectDevice(QStringLiteral("fake:a")));
    ASSERT_TRUE(waitUntil([&] { return window->session()->state() == ScanSession::State::Ready; }));
    ASSERT_TRUE(scan());
    EXPECT_EQ(handled[1].first, nullptr);
    EXPECT_FALSE(handled[1].second.isNull());
    // Still the one document of the first scan: the failed one added none.
    EXPECT_EQ(controller.documents().size(), 1);
}

TEST_F(ScanWindow, ScratchFolderGoesWithTheWindow)
{
    open();
    const QString folder = window->scratchFolder();
    ASSERT_TRUE(QDir(folder).exists());
    window->close();
    // Cleared because the deferred delete destroys the window, and the fixture's destructor would
    // otherwise call close() on it.
    window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(ScanWindow, DocumentKindMakesGreyPagesOneBitAndLeavesColour)
{
    struct Case {
        QImage::Format format;
        bool documentKind;
        int bpc;
    };
    // The second case shows that the kind, and not the grey format, brings the depth down to 1.
    // The third shows that the kind alone does not do it either.
    for (const Case &c : {Case{QImage::Format_Grayscale8, true, 1}, Case{QImage::Format_Grayscale8, false, 8},
                          Case{QImage::Format_RGB888, true, 8}}) {
        FakeScanProvider::Behaviour behaviour;
        behaviour.pages = 2;
        behaviour.format = c.format;
        provider->setBehaviour(behaviour);
        // Made in the first round and kept, so the later cases also show that format and kind can
        // change between scans of one window.
        if (!window)
            open();
        // Each case starts without an active document: pages added to the one of the case before
        // would break the count of 2.
        window->scannerDeviceViewController()->setActiveDocument(nullptr);
        window->scanPanel()->feederBox()->setChecked(true);
        window->scanPanel()->setDocumentKind(c.documentKind);
        ASSERT_TRUE(scan());
        RZPDFDocument *document = handled.last().first;
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->pageCount(), 2);
        const QList<QStringList> rows = pdfImagesList(pdfOf(*document));
        ASSERT_EQ(rows.size(), 2);
        for (const QStringList &row : rows) {
            // page num type width height color comp bpc
            EXPECT_EQ(row[3], QStringLiteral("120")) << int(c.format);
            EXPECT_EQ(row[4], QStringLiteral("160"));
            EXPECT_EQ(row[5], c.format == QImage::Format_RGB888 ? QStringLiteral("rgb") : QStringLiteral("gray"));
            // The depth decides here, as pages of 1 bit and of 8 bits are both listed as "gray".
            EXPECT_EQ(row[7], QString::number(c.bpc)) << int(c.format) << c.documentKind;
        }
        // The same place on the page, at the scan's own resolution.
        const QRectF bounds = document->pages()[0]->boundsWithoutRotation();
        // 120 pixels at 100 dpi are 1.2 inches, or 86.4 points. The margin takes up the rounding
        // to whole dots per metre.
        EXPECT_NEAR(bounds.width(), 120 * 72.0 / 100, 0.5);
    }
}

// --- The SANE test backend ---------------------------------------------------------------------------------

TEST(SaneTestBackend, ListsItsDevicesAndScansAGreyDocumentIntoOneBit)
{
    // Comes before the provider is made, so that SANE finds the test's folder when it first reads
    // its configuration.
    configureSaneTestBackend();
    resetScanDefaults();
    platform::DocumentController controller;
    auto *window = new KWScanWindowController(std::make_shared<SaneScanProvider>(), {});
    QTreeWidgetItem *local = window->deviceBrowser()->headerItem(KWDeviceBrowserViewController::devicesTitle());
    ASSERT_TRUE(waitUntil([&] { return local->childCount() == 2; }));
    EXPECT_EQ(rowNames(local), (QStringList{QStringLiteral("test:0"), QStringLiteral("test:1")}));
    EXPECT_EQ(window->deviceBrowser()->headerItem(KWDeviceBrowserViewController::sharedTitle())->childCount(), 0);

    QList<RZPDFDocument *> documents;
    QObject::connect(window, &KWScanWindowController::scanHandled, window,
                     [&](RZPDFDocument *d, const platform::Error &) { documents.append(d); });
    ASSERT_TRUE(window->deviceBrowser()->selectDevice(QStringLiteral("test:0")));
    ASSERT_TRUE(waitUntil([&] { return window->session()->state() == ScanSession::State::Ready; }));
    window->scanPanel()->setDocumentKind(true);
    window->scanPanel()->modeChooser()->setCurrentIndex(1); // grey
    // Replaces the 50 dpi that test.conf sets as the backend's default.
    window->scanPanel()->resolutionField()->setValue(100);
    window->scanPanel()->scanButton()->click();
    ASSERT_TRUE(waitUntil([&] { return documents.size() == 1; }));
    ASSERT_NE(documents[0], nullptr);
    EXPECT_TRUE(window->scanPanel()->errorText().isEmpty()) << window->scanPanel()->errorText().toStdString();
    EXPECT_EQ(documents[0]->pageCount(), 1);
    const QList<QStringList> rows = pdfImagesList(pdfOf(*documents[0]));
    ASSERT_EQ(rows.size(), 1);
    // The whole bed, 200 mm square, at 100 dpi.
    EXPECT_NEAR(rows[0][3].toInt(), 787, 2);
    // 200 / 25.4 * 100 is 787.4. The area and resolution in test.conf, 80 by 100 mm at 50 dpi,
    // would give about 157 by 197, so this also shows that the scan uses its own settings.
    EXPECT_NEAR(rows[0][4].toInt(), 787, 2);
    EXPECT_EQ(rows[0][5], QStringLiteral("gray"));
    EXPECT_EQ(rows[0][7], QStringLiteral("1"));

    // Line art from a device that only scans grey comes out 1 bit deep
    // whatever the kind.
    window->scanPanel()->setDocumentKind(false);
    // The kind is off by now, so the depth of 1 can come only from this mode.
    window->scanPanel()->modeChooser()->setCurrentIndex(2);
    window->scanPanel()->scanButton()->click();
    ASSERT_TRUE(waitUntil([&] { return documents.size() == 2; }));
    ASSERT_NE(documents[1], nullptr);
    const QList<QStringList> lineArt = pdfImagesList(pdfOf(*documents[1]));
    ASSERT_EQ(lineArt.size(), 1);
    EXPECT_EQ(lineArt[0][7], QStringLiteral("1"));

    // A preview shows in the panel and makes no document.
    auto *preview = window->scanPanel()->findChild<QLabel *>(QStringLiteral("previewImage"));
    ASSERT_NE(preview, nullptr);
    window->scanPanel()->previewButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !preview->pixmap().isNull(); }));
    // The count is still that of the two scans, as the preview sent no document through
    // scanHandled.
    EXPECT_EQ(documents.size(), 2);
    window->close();
    for (platform::Document *d : controller.documents())
        d->close();
    // There is no fixture here to clean up, so the test closes everything and runs the deferred
    // deletes itself before the controller goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
