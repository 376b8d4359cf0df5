#pragma once

#include "platform/Error.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class RZPDFDocument;

// Turns scanned files into pages: every page of a scan goes in after the
// page in view of the active document (one step of Undo), or, without an
// active document, becomes a new document, shown and marked changed, which
// is active from then on. Scanned pages are marked as recognition
// candidates; a scan of the document kind turns its grey images into 1-bit
// images at their own resolution. The active document is forgotten when it
// closes. Main thread.
class KWScannerDeviceViewController : public QObject {
    Q_OBJECT
public:
    explicit KWScannerDeviceViewController(QObject *parent = nullptr);
    ~KWScannerDeviceViewController() override;

    RZPDFDocument *activeDocument() const { return m_activeDocument; }
    void setActiveDocument(RZPDFDocument *document);

    // Reads the scanned file at `path` and deletes it. The document that
    // received the pages, or null (with *error) when the file gave none.
    RZPDFDocument *didScanToURL(const QString &path, bool documentKind, platform::Error *error = nullptr);

    // Grey content images of every page become 1 bit at their own
    // resolution; colour ones stay. The number of images converted.
    static int convertGreyImagesToOneBit(RZPDFDocument &document);

private:
    QPointer<RZPDFDocument> m_activeDocument;
    QMetaObject::Connection m_activeDocumentObserver;
};
