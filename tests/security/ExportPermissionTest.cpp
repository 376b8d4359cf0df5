// File ▸ Export hands out a document's text only where its permissions
// allow copying it, as Copy does.
#include <gtest/gtest.h>

#include "SecurityTestSupport.h"

#include "convert/KWVestrelDCSUIController.h"
#include "convert/RZLocalExport.h"
#include "model/RZPDFDocument.h"

#include <QComboBox>
#include <QDialog>
#include <QWidget>

// Builds the export panel once for an unrestricted document and once for one that forbids
// extraction, passing on what canCopy() reports for each, and then looks up the formats in the
// panel's combo box. The plain text and rich text entries have to be there exactly when copying is
// allowed, while TIFF has to be there both times.
TEST(ExportPermission, TextFormsAreOfferedOnlyWhereCopyingIsAllowed)
{
    ASSERT_TRUE(securitytest::qpdfAvailable()) << "qpdf is needed";
    const securitytest::Cipher &aes = securitytest::ciphers()[2];
    struct Case {
        const char *what;
        QByteArray pdf;
        bool text;
    };
    const Case cases[] = {
        {"plain", securitytest::plainPdf(), true},
        {"copying forbidden", securitytest::encrypted(aes, {}, QStringLiteral("owner"), {QStringLiteral("--extract=n")}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RZPDFDocument> document = securitytest::open(c.pdf);
        ASSERT_TRUE(document);
        QWidget window;
        KWVestrelDCSUIController dialog;
        std::unique_ptr<QDialog> panel(dialog.convertPanel(true, document->canCopy(), &window));
        const QComboBox *formats = dialog.convertOptionsPopUp();
        ASSERT_TRUE(formats);
        // findData() gives -1 for a missing entry, so an entry at index 0 still counts as offered.
        EXPECT_EQ(formats->findData(int(RZLocalExport::PlainText)) >= 0, c.text);
        EXPECT_EQ(formats->findData(int(RZLocalExport::RichText)) >= 0, c.text);
        EXPECT_GE(formats->findData(int(RZLocalExport::TIFF)), 0);
    }
}
