#include "viewnav/NavTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "platformwindow/Sheet.h"
#include "platform/UserDefaults.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFPerDocumentSettings.h"

#include <QFile>
#include <QUrl>
#include <QWidget>

namespace navtest {

QString writeFile(const QByteArray &pdf, const QString &name)
{
    const QString path = ledrintest::makeTempDir(QStringLiteral("nav")) + QLatin1Char('/') + name;
    QFile file(path);
    // A failed open or a short write gives an empty path. On success the QFile closes as the
    // function returns, so the bytes are on disk before the caller opens the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    return path;
}

std::unique_ptr<RZPDFDocument> openFile(const QString &path)
{
    // Test files live in the temporary folder, which otherwise counts as
    // a place other programs hand files over (opened untitled).
    RZPDFDocumentReading::setHandedOverFolders({});
    auto document = std::make_unique<RZPDFDocument>();
    // A file that cannot be loaded gives a null pointer. The reason is not passed on, so callers
    // have to check the result.
    if (!document->loadFromUrl(QUrl::fromLocalFile(path), QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

QByteArray pdfWithMetadata(const QByteArray &xmp, int pages, bool scan)
{
    std::vector<int> numbers;
    int catalog = 0;
    // Stays empty unless a scan is wanted. The scan's picture has 2 x 2 samples of one grey byte
    // each, hence the four bytes after ID, and is stretched to 612 x 792.
    std::vector<QByteArray> contents;
    if (scan)
        // A grey picture over the page, as a scanner leaves it.
        contents.assign(size_t(pages),
                        QByteArray("q 612 0 0 792 0 0 cm\nBI /W 2 /H 2 /BPC 8 /CS /G ID \x80\x80\x80\x80\nEI\nQ\n"));
    ledrintest::RawPdfBuilder pdf = ledrintest::RawPdfBuilder::withPages(pages, &numbers, &catalog, contents);
    if (!xmp.isEmpty()) {
        // The stream is added first because the catalogue entry refers to it by the object number
        // returned here.
        const int metadata = pdf.addStream(xmp, "<< /Type /Metadata /Subtype /XML >>");
        pdf.appendEntries(catalog, "/Metadata " + QByteArray::number(metadata) + " 0 R");
    }
    return pdf.data();
}

QByteArray pdfaXmp(const QString &ns)
{
    // The namespace is inserted as given, so it must already be valid inside a quoted XML
    // attribute.
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\""
        + ns.toUtf8()
        + "\">\n"
          "   <pdfaid:part>1</pdfaid:part>\n"
          "   <pdfaid:conformance>B</pdfaid:conformance>\n"
          "  </rdf:Description>\n"
          " </rdf:RDF>\n"
          "</x:xmpmeta>\n"
          "<?xpacket end=\"w\"?>";
}

void clearDocSpecificStore()
{
    // Both tables are removed, since an entry left in either could carry over to the next test.
    const std::unique_ptr<platform::UserDefaults> store = RZPDFDocSpecificSettings::defaults();
    store->removeObject(RZPDFDocSpecificSettings::PathsKey);
    store->removeObject(RZPDFDocSpecificSettings::IDsKey);
}

void resetOpeningPreferences()
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    prefs->setRememberDocs(true);
    prefs->setShowLockPDFArchiveDocumentsAlert(true);
    prefs->setLockPDFArchiveDocuments(true);
    prefs->setOcrOnOpenDocument(true);
    prefs->setLockImages(1);
    platform::UserDefaults::standardUserDefaults().removeObject(QStringLiteral("docMemory"));
}

FakeRecognitionOffer::FakeRecognitionOffer() : m_window(std::make_unique<QWidget>())
{
    // Registered only after the window member exists, so a call can come in at once.
    RZPDFRecognitionOffer::setShared(this);
}

FakeRecognitionOffer::~FakeRecognitionOffer()
{
    RZPDFRecognitionOffer::setShared(nullptr);
}

QWidget *FakeRecognitionOffer::windowForSheet(RZPDFDocument *)
{
    // Setting `hasWindow` to false lets a test play a document without a window to attach a sheet
    // to.
    return hasWindow ? m_window.get() : nullptr;
}

void FakeRecognitionOffer::showDocumentOCRDialog(RZPDFDocDisplay &)
{
    ++offers;
}

bool FakeRecognitionOffer::showProgressSheet(RZPDFDocDisplay &, std::function<void()> ended)
{
    ++progressSheets;
    // Kept and not called, so the test decides when the recognition ends.
    lastEnded = std::move(ended);
    return true;
}

ScopedSheetResponder::ScopedSheetResponder(std::function<int(QDialog *)> responder)
    : m_previous(platform::Sheet::responder()), m_count(std::make_shared<int>(0))
{
    // The lambda shares ownership of the counter, so the counter lives as long as any copy of the
    // responder.
    platform::Sheet::setResponder([responder, count = m_count](QDialog *dialog) {
        ++*count;
        return responder(dialog);
    });
}

ScopedSheetResponder::~ScopedSheetResponder()
{
    platform::Sheet::setResponder(m_previous);
}

ScopedBeepCounter::ScopedBeepCounter() : m_count(std::make_shared<int>(0))
{
    RZPDFDocDisplayNavigation::setBeepHandler([count = m_count] { ++*count; });
}

ScopedBeepCounter::~ScopedBeepCounter()
{
    // Leaves no handler at all, not an earlier one.
    RZPDFDocDisplayNavigation::setBeepHandler({});
}

} // namespace navtest
