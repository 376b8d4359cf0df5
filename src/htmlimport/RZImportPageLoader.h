#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QString>

#include <memory>

class KWPDFDocument;

// What every page of an HTML import is printed with.
struct RZImportPrintSettings {
    QPageLayout layout;          // paper, orientation and margins in points
    bool includeURLs = true;     // a footer line with the page's address
};

// Turns one address into one printed engine document, or a failure. The
// job makes one per page; each reports exactly once through `finished`
// (never after stop()), on the main thread.
class RZImportPageLoader : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RZImportPageLoader() override = default;
    virtual void load(const QString &url, const RZImportPrintSettings &settings) = 0;
    // Ends the load at once without a result.
    virtual void stop() = 0;

signals:
    // `document` is null when the page failed.
    void finished(const QString &url, const std::shared_ptr<KWPDFDocument> &document);
};
