#pragma once

#include "model/RZPDFPage.h"
#include "platform/NotificationToken.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

class RZPDFDocument;

namespace editstest {

// PDF data opened as a document, as a file is; null when it fails.
std::unique_ptr<RZPDFDocument> open(const QByteArray &pdf);
// The document as it would be saved; empty when saving fails.
QByteArray saved(RZPDFDocument &document);
// The file as MuPDF's tool rewrites it with unused objects dropped and the
// rest renumbered and the time of saving blanked, so that two saves of the
// same pages compare equal byte for byte (each save writes the
// application's objects anew); empty when the tool is missing or fails.
QByteArray cleaned(const QByteArray &pdf);
// Byte for byte the same; else where they part, in a few lines of each.
testing::AssertionResult sameBytes(const QByteArray &actual, const QByteArray &expected);
// Each channel within a few steps (pictures are stored compressed).
testing::AssertionResult nearColor(const QColor &actual, const QColor &expected);
// The colour MuPDF draws at a point of a page image (y up, as the objects'
// coordinates are).
QColor drawnAt(const QImage &image, const QPointF &point);
// Ends the undo group of the current event, as the event loop does.
void endOfEvent();
// A picture object of one colour on `page`, on top.
RZPDFImprintPtr placePicture(const RZPDFPagePtr &page, const QColor &color, const QRectF &rect);
// Pages of one line of text each ("Page N"), Letter size.
QByteArray numberedPages(int count);

// The notifications the document's edits post, in order.
class Announcements {
public:
    explicit Announcements(RZPDFDocument &document);
    struct Note {
        QString name;
        QVariantMap info;
        RZPDFImprintList imprints() const;
    };
    QList<Note> notes;

private:
    platform::NotificationToken m_token;
};

} // namespace editstest
