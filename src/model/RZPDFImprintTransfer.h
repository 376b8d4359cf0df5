#pragma once

#include "model/RZPDFPage.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class RZPDFDocument;

// Page objects carried between documents and between running copies of the
// program, on the clipboard and in drags. The objects are never written as
// objects of our classes: they go onto one blank page that is saved as a
// PDF, and the receiver reads that PDF back as it reads any file, so the
// class of each object is chosen again from its stored dictionary and a
// malformed or hostile payload can do no more than a malformed file can.
//
// Layout (QDataStream, Qt 6.0 format): magic, format version, the source
// page's bounds, the number of objects, the PDF bytes.
namespace RZPDFImprintTransfer {

// The private clipboard type of copied page objects.
inline const QString MimeType = QStringLiteral("application/x-ledrin-imprints");
// Larger payloads are refused unread.
inline constexpr qsizetype MaxBytes = 256 * 1024 * 1024;
inline constexpr int MaxObjects = 10000;

// Copies of `imprints` on a page of `pageBounds` (their own page's bounds,
// so that they keep their coordinates); empty when nothing could be written.
QByteArray encode(const RZPDFImprintList &imprints, const QRectF &pageBounds);

// What a payload held: the document read from it (it owns the objects'
// engine data and must live as long as they are used) and its objects in
// z-order, not yet on any page of ours.
struct Decoded {
    std::shared_ptr<RZPDFDocument> holder;
    RZPDFImprintList imprints;
};
// Nothing, with a reason in *error, when the bytes are not a payload of a
// version we read, are truncated, too large, or hold a PDF that does not open.
std::optional<Decoded> decode(const QByteArray &data, QString *error = nullptr);

// A one-page PDF of the objects alone, their page cut to the union of their
// drawn bounds (for readers that know nothing of our objects); `holderOut`
// receives the page it was drawn from when asked for.
QByteArray flattenedPDF(const RZPDFImprintList &imprints, std::shared_ptr<RZPDFDocument> *holderOut = nullptr,
                        RZPDFPagePtr *pageOut = nullptr);

} // namespace RZPDFImprintTransfer
