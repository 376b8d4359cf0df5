/*
 * Backs the document reading and saving tests with a fixture and small file helpers. The hooks it
 * sets are process-wide, so setup puts known answers in place before a test and teardown replaces
 * them before the folder is removed. Tests write fixture bytes into that folder, open them as
 * documents and read back what was saved.
 */
#include "ModelIOTestSupport.h"

#include "app/RZPDFDocumentQuestionSheets.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFDocumentSaving.h"
#include "platform/Error.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace modeliotest {

void ModelIOTest::SetUp()
{
    m_folder = ledrintest::makeTempDir(QStringLiteral("io"));
    // Documents ask their questions through the application's alerts and sheets.
    static RZPDFDocumentQuestionSheets questions;
    RZPDFDocumentQuestions::install(&questions);
    RZPDFDocumentReading::setHandedOverFolders({});
    RZPDFDocumentReading::setScriptedPasswordSource([] { return std::optional<QString>(); });
    // The answer is read when an alert appears, so a test can change m_alertAnswer between alerts.
    // The lambda holds this fixture, so TearDown must replace it.
    platform::Alert::setResponder([this](const platform::Alert &alert) {
        m_alerts << alert.messageText;
        m_alertDetails << alert.informativeText;
        return m_alertAnswer;
    });
    m_previousSheetResponder = platform::Sheet::responder();
}

void ModelIOTest::TearDown()
{
    RZPDFDocumentReading::setHandedOverFolders({});
    RZPDFDocumentReading::setScriptedPasswordSource({});
    RZPDFDocumentSaving::setClock({});
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    // Tests install sheet responders that capture their own locals by reference; none may outlive
    // the test.
    platform::Sheet::setResponder(m_previousSheetResponder);
    QDir(m_folder).removeRecursively();
}

QString ModelIOTest::path(const QString &name) const
{
    return m_folder + QLatin1Char('/') + name;
}

// An existing file is truncated, which lets revert tests swap the contents under an open document.
QString ModelIOTest::write(const QString &name, const QByteArray &data) const
{
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return file.fileName();
}

QByteArray ModelIOTest::read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The caller owns the result. Success can come before there are pages: a locked or converted file
// fills in later, or its document deletes itself, so such tests hold a QPointer.
RZPDFDocument *ModelIOTest::open(const QString &file, const QString &mimeType, platform::Error *error)
{
    auto *document = new RZPDFDocument;
    document->setFileType(mimeType);
    if (!document->loadFromUrl(QUrl::fromLocalFile(file), mimeType, error)) {
        delete document;
        return nullptr;
    }
    return document;
}

QByteArray pagesPdf(int count)
{
    ledrintest::PdfFixtureBuilder builder;
    for (int i = 0; i < count; ++i)
        builder.addTextPage(QStringLiteral("Page %1").arg(i + 1));
    return builder.data();
}

} // namespace modeliotest
