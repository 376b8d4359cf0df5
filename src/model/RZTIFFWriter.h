#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>

#include <memory>

// Domain of the errors of writing a TIFF image; the codes are
// platform::Error's file codes.
inline const QString RZTIFFWriterErrorDomain = QStringLiteral("RZTIFFWriterErrorDomain");

// Writes bitmaps as one TIFF file with one LZW-compressed image per page
// (Qt's writer puts one image in a file). Pages are compressed as they are
// added, so only one bitmap need be in memory at a time. Any thread.
class RZTIFFWriter {
public:
    struct Page {
        QImage image;
        // The page's size in points: the image's resolution is its pixels
        // over this size; 72 pixels per inch when empty.
        QSizeF size;
    };

    // `pageCount` is written into each page's number tag.
    explicit RZTIFFWriter(int pageCount);
    ~RZTIFFWriter();
    RZTIFFWriter(const RZTIFFWriter &) = delete;
    RZTIFFWriter &operator=(const RZTIFFWriter &) = delete;

    // Grey bitmaps stay grey, bitmaps with transparency keep it, the rest is
    // written as RGB. False when the page could not be written.
    bool addPage(const QImage &image, const QSizeF &size = QSizeF());
    // The file; empty with an error when no page was added or one failed.
    QByteArray finish(platform::Error *error = nullptr);

    static QByteArray multiPageTIFF(const QList<Page> &pages, platform::Error *error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
