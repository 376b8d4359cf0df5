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
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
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
#include "view/RZPDFDocDisplayZooming.h"
#include "render/RZPDFViewGeometry.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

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

    // Clicks the page at `pagePoint` and answers the signature pad it opens.
    static QWidget *openPad(RZPDFDocDisplay *view, const QPointF &pagePoint)
    {
        QTest::mouseClick(view, Qt::LeftButton, {}, windowtest::pagePixel(view, pagePoint));
        QWidget *pad = nullptr;
        waitUntil([&] {
            pad = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("RZSignatureViewController") && w->isVisible())
                    pad = w;
            return pad != nullptr;
        });
        return pad;
    }

    // One stroke across the pad's writing area.
    static void write(QWidget *pad)
    {
        QWidget *written = pad->findChild<QWidget *>(QStringLiteral("signatureView"));
        ASSERT_TRUE(written);
        QTest::mousePress(written, Qt::LeftButton, {}, QPoint(20, 60));
        QTest::mouseMove(written, QPoint(120, 30));
        QTest::mouseRelease(written, Qt::LeftButton, {}, QPoint(200, 60));
    }
};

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
    QWidget *pad = openPad(view, QPointF(172, 625));
    ASSERT_TRUE(pad);
    auto *signDigitally = pad->findChild<QPushButton *>(QStringLiteral("signDigitally"));
    ASSERT_TRUE(signDigitally);
    EXPECT_FALSE(signDigitally->isEnabled());
    // Blue ink, told apart from the signer's name in black.
    auto *sheetOfPad = qobject_cast<RZSignatureViewController *>(pad);
    ASSERT_TRUE(sheetOfPad);
    sheetOfPad->setColor(Qt::blue);
    write(pad);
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

// Signing a document that was never saved asks to save it first, saying what
// each answer does: Don't Save ends the signing, the drawing left in the
// field unsigned as Apply leaves it, one Undo taking it out; Save Document
// asks where, and the signing sheet follows once the file is written.
TEST_F(SignatureScreen, SigningAnUntitledDocumentAsksToSaveItFirst)
{
    // The alert and the save panel are answered by the clicks and keys below.
    const windowtest::AnsweredByHand byHand;
    const QString path = windowtest::writeFile(signatureFieldsPdf(1), QStringLiteral("Contract.pdf"), folder);
    platform::Error error;
    auto *document = qobject_cast<RZPDFDocument *>(
        controller.duplicateDocumentWithContentsOfUrl(QUrl::fromLocalFile(path), true, QStringLiteral("Contract"), &error));
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->fileUrl().isEmpty());
    RZPDFDocDisplay *view = placedView(document);
    RZPDFDocumentWindow *window = windowOf(document);
    ASSERT_TRUE(view && window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, hangBoundMs));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, hangBoundMs));
    view->zooming().setZoom(1);
    view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(72, 600, 200, 50), view->viewRectForPageNo(0)));
    RZPDFDocDisplaySignatures &signatures = RZPDFDocDisplaySignatures::of(*view);

    // Chooses Sign on the pad and answers the alert that follows with `button`.
    const auto sign = [&](const QString &button) {
        QWidget *pad = openPad(view, QPointF(172, 625));
        ASSERT_TRUE(pad);
        write(pad);
        auto *signDigitally = pad->findChild<QPushButton *>(QStringLiteral("signDigitally"));
        ASSERT_TRUE(signDigitally && signDigitally->isEnabled());
        click(signDigitally);
        QMessageBox *alert = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            return alert && alert->isVisible();
        }));
        EXPECT_EQ(alert->text(), QStringLiteral("Document should be saved before a digital signature can be applied"));
        EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("without signing it digitally")));
        const QPointer<QMessageBox> shown(alert);
        for (QAbstractButton *b : alert->buttons())
            if (b->text() == button)
                click(b);
        ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
    };

    // The engine's signature field of the page.
    const auto engineField = [&]() -> std::shared_ptr<KWPDFAnnotationWidgetSignature> {
        for (const RZPDFImprintPtr &imprint : document->pageAtIndex(0)->imprints())
            if (const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(imprint.get()))
                if (auto engine = std::dynamic_pointer_cast<KWPDFAnnotationWidgetSignature>(widget->pdfWidget()))
                    return engine;
        return nullptr;
    };
    ASSERT_TRUE(engineField());
    const auto menus = windowtest::installMainMenu(window);
    EXPECT_FALSE(engineField()->hasAppearance());
    sign(QStringLiteral("Don't Save"));
    EXPECT_FALSE(signatures.signingSheet());
    EXPECT_TRUE(document->fileUrl().isEmpty());
    EXPECT_TRUE(engineField()->hasAppearance());
    EXPECT_FALSE(engineField()->isSigned());
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("undo:")));
    EXPECT_FALSE(engineField()->hasAppearance());

    sign(QStringLiteral("Save Document"));
    QFileDialog *panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        return panel && panel->isVisible();
    }));
    EXPECT_FALSE(signatures.signingSheet());
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    const QString target = folder + QStringLiteral("/Signed.pdf");
    panel->setDirectory(folder);
    name->setFocus(Qt::OtherFocusReason);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Signed.pdf"));
    QTest::keyClick(name, Qt::Key_Return);
    auto *sheet = waitForVisible<RZDigitalSignatureViewController>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet, signatures.signingSheet());
    EXPECT_EQ(document->filePath(), target);
    EXPECT_TRUE(QFile::exists(target));
    sheet->reject();
}

} // namespace
