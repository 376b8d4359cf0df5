#pragma once

#include "view/RZPDFRecognitionOffer.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class RZPDFDocument;

namespace navtest {

// Writes `pdf` to a new file in a private folder; answers its path.
QString writeFile(const QByteArray &pdf, const QString &name = QStringLiteral("doc.pdf"));
// Opens a file as the application does (with its URL).
std::unique_ptr<RZPDFDocument> openFile(const QString &path);

// A PDF of `pages` pages whose catalogue carries `xmp` as its metadata
// stream (none when empty); `scan` draws a grey picture over each page and
// no text, so the pages look like a scan.
QByteArray pdfWithMetadata(const QByteArray &xmp, int pages = 1, bool scan = false);
// An XMP packet declaring PDF/A in the namespace `ns`.
QByteArray pdfaXmp(const QString &ns = QStringLiteral("http://www.aiim.org/pdfa/ns/id/"));

// Empties the per-document settings store.
void clearDocSpecificStore();
// The preferences the opening and the settings read, back to defaults.
void resetOpeningPreferences();

// Stands in for text recognition: counts the offers it is asked to show.
class FakeRecognitionOffer : public RZPDFRecognitionOffer {
public:
    FakeRecognitionOffer();
    ~FakeRecognitionOffer() override;
    QWidget *windowForSheet(RZPDFDocument *document) override;
    void showDocumentOCRDialog(RZPDFDocDisplay &view) override;
    bool showProgressSheet(RZPDFDocDisplay &view, std::function<void()> ended) override;

    bool hasWindow = true;
    int offers = 0;
    int progressSheets = 0;
    std::function<void()> lastEnded;

private:
    std::unique_ptr<QWidget> m_window;
};

// Answers every sheet with `responder` while alive, then puts the previous
// responder back.
class ScopedSheetResponder {
public:
    explicit ScopedSheetResponder(std::function<int(QDialog *)> responder);
    ~ScopedSheetResponder();
    int count() const { return *m_count; }

private:
    std::function<int(QDialog *)> m_previous;
    std::shared_ptr<int> m_count;
};

// Counts the view's beeps while alive.
class ScopedBeepCounter {
public:
    ScopedBeepCounter();
    ~ScopedBeepCounter();
    int count() const { return *m_count; }

private:
    std::shared_ptr<int> m_count;
};

} // namespace navtest
