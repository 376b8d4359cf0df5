// A user signs a signature field in the real window: from the field's pad to
// the signing sheet, a new identity made in its form, Sign; the document is
// saved with the signature and the handwriting, its badge shows it valid and
// trusted, a click on the badge shows the certificate, and the signed
// document refuses changes.
#include <gtest/gtest.h>

#include "security/SignatureFixtures.h"
#include "window/WindowTestSupport.h"

#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFIdentity.h"
#include "app/RZPDFDocumentWindow.h"
#include "inspector/RZSignatureViewController.h"
#include "model/RZPDFDocument.h"
#include "security/RZCertificateDialog.h"
#include "security/RZDigitalSignatureIndicator.h"
#include "security/RZDigitalSignatureViewController.h"
#include "security/RZIdentityStore.h"
#include "security/RZPDFDocDisplaySignatures.h"
#include "security/RZSecretStore.h"
#include "support/MutoolRender.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocScrollingView.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

using namespace ledrintest;

namespace {

struct SignatureScreen : windowtest::WithApplication {
    QString folder = makeTempDir(QStringLiteral("signing"));
    std::shared_ptr<RZIdentityStore> store = std::make_shared<RZIdentityStore>(
        folder + QStringLiteral("/Identities"), std::make_shared<RZSecretStore>(folder));

    SignatureScreen()
    {
        RZPDFDocDisplaySignatures::setIdentityStore(store);
        KWPDFDigitalSignature::setTrustsSystemAuthorities(false);
    }
    ~SignatureScreen() override
    {
        RZPDFDocDisplaySignatures::setIdentityStore(nullptr);
        KWPDFDigitalSignature::setTrustedCertificates({});
        KWPDFDigitalSignature::setTrustsSystemAuthorities(true);
    }

    template <class T>
    static T *waitForVisible(const char *name = nullptr)
    {
        T *found = nullptr;
        waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *t = qobject_cast<T *>(w); t && t->isVisible() && (!name || t->objectName() == name))
                    found = t;
            return found != nullptr;
        });
        return found;
    }

    static void click(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
};

} // namespace

TEST_F(SignatureScreen, SignAFieldWithANewIdentityAndSeeTheBadge)
{
    const QString path = windowtest::writeFile(signatureFieldsPdf(1), QStringLiteral("Contract.pdf"), folder);
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    ASSERT_TRUE(openAtActualSize(path, QRectF(72, 600, 200, 50), &document, &view, &window));
    RZPDFDocDisplaySignatures &signatures = RZPDFDocDisplaySignatures::of(*view);
    EXPECT_FALSE(signatures.indicator());

    // The field's signature sheet offers signing with an identity once
    // something is written.
    QTest::mouseClick(view, Qt::LeftButton, {}, windowtest::pagePixel(view, QPointF(172, 625)));
    QWidget *pad = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pad = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("RZSignatureViewController") && w->isVisible())
                pad = w;
        return pad != nullptr;
    }));
    auto *signDigitally = pad->findChild<QPushButton *>(QStringLiteral("signDigitally"));
    ASSERT_TRUE(signDigitally);
    EXPECT_FALSE(signDigitally->isEnabled());
    // Blue ink, told apart from the signer's name in black.
    auto *sheetOfPad = qobject_cast<RZSignatureViewController *>(pad);
    ASSERT_TRUE(sheetOfPad);
    sheetOfPad->setColor(Qt::blue);
    QWidget *written = pad->findChild<QWidget *>(QStringLiteral("signatureView"));
    ASSERT_TRUE(written);
    QTest::mousePress(written, Qt::LeftButton, {}, QPoint(20, 60));
    QTest::mouseMove(written, QPoint(120, 30));
    QTest::mouseRelease(written, Qt::LeftButton, {}, QPoint(200, 60));
    ASSERT_TRUE(signDigitally->isEnabled());
    click(signDigitally);

    // No identity yet: Sign waits for one made in the form.
    auto *sheet = waitForVisible<RZDigitalSignatureViewController>();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->signButton()->isEnabled());
    click(sheet->createButton());
    auto *form = waitForVisible<RZPDFDigitalSignatureIdentityCreatorViewController>();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->createButton()->isEnabled());
    QTest::mouseClick(form->nameTextField(), Qt::LeftButton);
    QTest::keyClicks(form->nameTextField(), QStringLiteral("Ada Signer"));
    EXPECT_FALSE(form->createButton()->isEnabled());
    QTest::mouseClick(form->emailTextField(), Qt::LeftButton);
    QTest::keyClicks(form->emailTextField(), QStringLiteral("ada@example.org"));
    ASSERT_TRUE(form->createButton()->isEnabled());
    click(form->createButton());
    ASSERT_TRUE(waitUntil([&] { return sheet->identitiesPopUpButton()->currentText() == QStringLiteral("Ada Signer"); }));
    ASSERT_TRUE(sheet->signButton()->isEnabled());
    // The user trusts their own certificate.
    const auto identities = store->findIdentities();
    ASSERT_EQ(identities.size(), 1u);
    KWPDFDigitalSignature::setTrustedCertificates({identities[0]->certificate()});
    click(sheet->signButton());

    // Saved with the signature; validated a moment later.
    ASSERT_TRUE(waitUntil([&] { return signatures.indicator() != nullptr; }, 30000))
        << toolOutput(QStringLiteral("pdfsig"), {path}).toStdString() << " edited " << document->isDocumentEdited()
        << " validations " << signatures.validationCount() << " sheet " << sheet->isVisible();
    RZDigitalSignatureIndicator *badge = signatures.indicator();
    EXPECT_EQ(badge->badgeColor(), RZDigitalSignatureIndicator::trustedColor());
    EXPECT_TRUE(document->hasValidDigitalSignatures());
    EXPECT_FALSE(document->canModify());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(badge->geometry().topRight(), view->enclosingScrollView()->viewport()->geometry().topRight());
    const QString pdfsig = toolOutput(QStringLiteral("pdfsig"), {path});
    EXPECT_TRUE(pdfsig.contains(QStringLiteral("Signature Validation: Signature is Valid."))) << pdfsig.toStdString();
    EXPECT_TRUE(pdfsig.contains(QStringLiteral("Total document signed"))) << pdfsig.toStdString();
    const QString qpdf = toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_TRUE(qpdf.contains(QStringLiteral("No syntax or stream encoding errors"))) << qpdf.toStdString();
    // The handwriting is what the signed field shows (72 dpi, y down).
    QFile signedFile(path);
    ASSERT_TRUE(signedFile.open(QIODevice::ReadOnly));
    bool available = false;
    const QImage drawn = renderWithMutool(signedFile.readAll(), 1, &available);
    ASSERT_TRUE(available) << "mutool is needed";
    int blue = 0;
    for (int y = 792 - 650; y < 792 - 600; ++y)
        for (int x = 72; x < 272; ++x) {
            const QColor c = drawn.pixelColor(x, y);
            blue += c.blue() > 150 && c.red() < 100 && c.green() < 100;
        }
    EXPECT_GT(blue, 50);

    // Pointing at the triangle lights it; outside it the page below answers.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(badge, hangBoundMs));
    QTest::mouseMove(badge, QPoint(50, 10));
    ASSERT_TRUE(waitUntil([&] { return badge->state() == 1; }));
    QTest::mousePress(badge, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(badge->state(), 2);
    QTest::mouseRelease(badge, Qt::LeftButton, {}, QPoint(50, 10));
    auto *dialog = waitForVisible<RZCertificateDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->detailText().contains(identities[0]->certificateInfo().sha256Fingerprint()));
    EXPECT_TRUE(dialog->detailText().contains(QStringLiteral("is trusted")));
    EXPECT_FALSE(dialog->trustButton());
    dialog->accept();

    // Saving in place again would break the signature: Save is off, and the
    // file stays as signed.
    const QByteArray saved = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    document->updateChangeCount(platform::Document::ChangeDone);
    const auto menus = windowtest::installMainMenu(window);
    ASSERT_TRUE(windowtest::menuItem(window, QStringLiteral("saveDocument:")));
    EXPECT_FALSE(windowtest::choose(window, QStringLiteral("saveDocument:")));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), saved);
    document->updateChangeCount(platform::Document::ChangeCleared);
}
