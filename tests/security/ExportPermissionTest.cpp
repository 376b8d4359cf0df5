// File ▸ Export hands out a document's text only where its permissions
// allow copying it, as Copy does.
#include <gtest/gtest.h>

#include "SecurityTestSupport.h"

#include "app/RZExportPanel.h"
#include "model/RZPDFDocument.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

TEST(ExportPermission, TextFormsAreOfferedOnlyWhereCopyingIsAllowed)
{
    ASSERT_TRUE(securitytest::qpdfAvailable()) << "qpdf is needed";
    const securitytest::Cipher &aes = securitytest::ciphers()[2];
    struct Case {
        const char *what;
        QByteArray pdf;
        int forms;
    };
    const Case cases[] = {
        {"plain", securitytest::plainPdf(), 3},
        {"copying forbidden", securitytest::encrypted(aes, {}, QStringLiteral("owner"), {QStringLiteral("--extract=n")}), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RZPDFDocument> document = securitytest::open(c.pdf);
        ASSERT_TRUE(document);
        QWidget window;
        RZExportPanel::run(document.get(), &window);
        auto *panel = window.findChild<QFileDialog *>();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->nameFilters().size(), c.forms) << panel->nameFilters().join(u'|').toStdString();
        panel->reject();
        QApplication::processEvents();
    }
}
