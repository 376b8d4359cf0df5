// Opening a scan under a window manager: the offer to recognise its text
// comes up in front of the document's window, never behind it.
#include "ShellSession.h"

#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentWindow.h"
#include "foundation/KWPreferencesManager.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QUrl>

namespace {

using namespace shelltest;

// A Letter page that is one white picture, as a blank scanned sheet.
QByteArray blankScan()
{
    ledrintest::RawPdfBuilder b;
    std::vector<int> pages;
    b = ledrintest::RawPdfBuilder::withPages(1, &pages);
    const int image = b.addStream(QByteArray(64, char(0xff)),
                                  "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray >>");
    const int content = b.addStream("q 612 0 0 792 0 0 cm /Im1 Do Q\n");
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 "
                        + ledrintest::ref(image) + " >> >> /Contents " + ledrintest::ref(content) + " >>");
    return b.data();
}

// The application's windows as the window manager stacks them, lowest first.
QList<WId> stacking()
{
    bool available = false;
    const QByteArray told = ledrintest::PdfFixtureBuilder::toolOutput(
        QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}, {},
        &available);
    QList<WId> ids;
    const qsizetype at = told.indexOf("# ");
    if (at >= 0)
        for (const QByteArray &id : told.mid(at + 2).split(','))
            ids.append(WId(id.trimmed().toULongLong(nullptr, 16)));
    return ids;
}

// The scan lies beside the session's folders; recognition is offered on
// opening, and the file is opened as File > Open does.
const RegisterScenario offerInFront(QStringLiteral("scan-offer-in-front"), [] {
    const QString scan = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).absoluteFilePath(QStringLiteral("../Scan.pdf"));
    KWPreferencesManager::sharedManager()->setOcrOnOpenDocument(true);
    RZPDFDocumentController::sharedController()->openDocument(QUrl::fromLocalFile(scan), true);
    auto *window = waitForWindow<RZPDFDocumentWindow>();
    QDialog *offer = nullptr;
    const bool shown = window && QTest::qWaitFor([&] {
        offer = window->findChild<QDialog *>(QStringLiteral("documentOCRDialog"));
        return offer && offer->isVisible();
    }, ledrintest::hangBoundMs);
    report(QStringLiteral("offered"), shown ? QStringLiteral("1") : QStringLiteral("0"));
    if (!shown || !QTest::qWaitForWindowExposed(offer, ledrintest::hangBoundMs)) {
        QCoreApplication::exit(0);
        return;
    }
    // Both are the manager's once both are in its list: their order is then
    // the one the user sees.
    QList<WId> order;
    (void)QTest::qWaitFor([&] {
        order = stacking();
        return order.contains(window->winId()) && order.contains(offer->winId());
    }, ledrintest::hangBoundMs);
    report(QStringLiteral("window"), QString::number(order.indexOf(window->winId())));
    report(QStringLiteral("offer"), QString::number(order.indexOf(offer->winId())));
    QCoreApplication::exit(0);
});

} // namespace

TEST(ShellScanOffer, TheOfferToRecogniseAScanComesUpInFrontOfItsWindow)
{
    const WindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox is needed to stack windows";
    const Session session;
    windowtest::writeFile(blankScan(), QStringLiteral("Scan.pdf"), session.folder());
    const Outcome outcome = session.run(QStringLiteral("scan-offer-in-front"));
    ASSERT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    ASSERT_EQ(outcome.value(QStringLiteral("offered")), QStringLiteral("1")) << qPrintable(outcome.output);
    const int window = outcome.value(QStringLiteral("window")).toInt();
    ASSERT_GE(window, 0) << qPrintable(outcome.output);
    EXPECT_GT(outcome.value(QStringLiteral("offer")).toInt(), window) << qPrintable(outcome.output);
}
