#pragma once

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFPageTextEdit.h"
#include "platform/NotificationToken.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

class RZPDFDocument;

namespace editstest {

// Opens PDF data as a document with no window; null when it cannot be read.
std::unique_ptr<RZPDFDocument> open(const QByteArray &pdf);
// The document as it would be saved.
QByteArray saved(RZPDFDocument &document);
// The file as qpdf rewrites it with a fixed identifier and no save times:
// the same for two files with the same objects, whatever free entries,
// identifier or time of saving they carry. Fails the test when qpdf is
// missing.
QByteArray normalized(const QByteArray &pdf);
// The page string as the page's text model has it now.
QString pageText(RZPDFDocument &document, int page);
// Every place of `word` in the page's text, as character ranges.
std::vector<RZPDFPageTextEdit::Range> rangesOf(RZPDFDocument &document, int page, const QString &word);
// The page content as it stands: every stream the page draws (forms
// included) and its pictures, for comparing states byte for byte.
QByteArray contentFingerprint(RZPDFDocument &document, int page);
// Every stream of the file decompressed (qpdf); null when qpdf is missing.
QByteArray decompressed(const QByteArray &pdf);
// The word as readers extract it: wide glyphs come out spaced apart.
QRegularExpression spaced(const QString &word);
QString squeezed(QString text);

// Three pages sharing one content stream: the word in plain text, in a
// Type0 font, in invisible text over a grey picture, and inside a form
// drawn by the page.
QByteArray wordEverywhere(const QString &word);
// Pages of lines of words with `word` as every `every`-th word.
QByteArray linesOfWords(int pages, int linesPerPage, int wordsPerLine, int every, const QString &word);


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
