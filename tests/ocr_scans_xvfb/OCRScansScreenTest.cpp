// Scans made by other programs, recognised in a real document window with
// the recognition helper, at every turn of the page (/Rotate) and with the
// picture upright or turned in the page's own space: each word is saved
// over the picture's word, as another program reads the file; Show
// Recognized Text draws it on the picture's ink; Redact All of a word
// covers every place the picture shows it, and nothing else.
#include <gtest/gtest.h>

#include "ScanFixture.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "ocr/RZPDFDocDisplayOCR.h"
#include "search/RZFindQueryViewController.h"
#include "search/RZFindResultsViewController.h"
#include "search/RZFindWindowController.h"
#include "search/RZSearchController.h"
#include "support/OtherReaders.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

using windowtest::choose;

constexpr double ScanDPI = 150;
constexpr double PixelsPerPoint = ScanDPI / 72;

// A word of the picture, its ink (pixels, y down) and its line.
struct Word {
    QString text;
    QRectF ink;
    int line = 0;
};

// Three lines in black on white, 5 by 3.25 inches at 150 dots an inch, in
// the face Show Recognized Text draws with; "total" twice.
struct WordPicture {
    QImage image;
    QList<Word> words;
};

WordPicture wordPicture()
{
    const QStringList lines = {QStringLiteral("Invoice total 4711"), QStringLiteral("Please check the total"),
                               QStringLiteral("Quarterly figures")};
    WordPicture picture;
    picture.image = QImage(qRound(5 * ScanDPI), qRound(3.25 * ScanDPI), QImage::Format_Grayscale8);
    picture.image.fill(255);
    picture.image.setDotsPerMeterX(qRound(ScanDPI / 0.0254));
    picture.image.setDotsPerMeterY(qRound(ScanDPI / 0.0254));
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(qRound(18 * PixelsPerPoint));
    const QFontMetricsF metrics(font);
    QPainter painter(&picture.image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QPointF at(75, 110 + 130 * i);
        for (const QString &word : lines.at(i).split(QLatin1Char(' '))) {
            painter.drawText(at, word);
            picture.words.append({word, metrics.tightBoundingRect(word).translated(at), int(i)});
            at.rx() += metrics.horizontalAdvance(word + QLatin1Char(' '));
        }
    }
    return picture;
}

enum class Tool { Img2pdf, ImageMagick, Mutool };

const char *nameOf(Tool tool)
{
    switch (tool) {
    case Tool::Img2pdf:
        return "img2pdf";
    case Tool::ImageMagick:
        return "ImageMagick";
    case Tool::Mutool:
        return "mutool convert";
    }
    return "";
}

QByteArray run(const QString &tool, const QStringList &arguments, const QString &output)
{
    const QString program = ledrintest::requiredTool(tool);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(ledrintest::hangBoundMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
        return {};
    }
    QFile file(output);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The picture as a one-page PDF the tool makes of its PNG file: img2pdf and
// ImageMagick draw it upright, mutool under a flipped matrix.
QByteArray pdfMadeBy(Tool tool, const QImage &picture)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("scan"));
    const QString png = folder + QStringLiteral("/scan.png"), pdf = folder + QStringLiteral("/scan.pdf");
    if (!picture.save(png, "PNG"))
        return {};
    switch (tool) {
    case Tool::Img2pdf:
        return run(QStringLiteral("img2pdf"), {png, QStringLiteral("-o"), pdf}, pdf);
    case Tool::ImageMagick:
        // Debian's policy for ImageMagick forbids its PDF writer by that
        // name; by this one it writes the same page.
        return run(QStringLiteral("convert"), {png, QStringLiteral("EPDF:") + pdf}, pdf);
    case Tool::Mutool:
        return run(QStringLiteral("mutool"), {QStringLiteral("convert"), QStringLiteral("-o"), pdf, png}, pdf);
    }
    return {};
}

// The page of `pdf` with its content turned a quarter counter-clockwise in
// its own space, its boxes turned with it.
QByteArray withContentTurned(const QByteArray &pdf)
{
    const auto document = KWPDFDocument::initWithData(pdf);
    const auto page = document ? document->pageAtIndex(0) : nullptr;
    if (!page)
        return {};
    const int number = page->pageObjectNumber();
    const KWPDFObject dictionary = document->objectWithNumber(number);
    const QSizeF size = page->mediaBox().size();
    const int before = document->setObject(
        KWPDFMakeStream({}, "q 0 1 -1 0 " + QByteArray::number(size.height(), 'f', 3) + " 0 cm\n"), 0);
    const int after = document->setObject(KWPDFMakeStream({}, "\nQ\n"), 0);
    QList<KWPDFObject> contents{KWPDFMakeReference(before)};
    const KWPDFObject own = dictionary.objectForKey("Contents");
    if (own.objectType() == KWPDFObject::Array)
        contents += own.arrayValue();
    else
        contents.append(own);
    contents.append(KWPDFMakeReference(after));
    const KWPDFObject box = KWPDFMakeArray({KWPDFMakeInteger(0), KWPDFMakeInteger(0), KWPDFMakeReal(size.height()),
                                           KWPDFMakeReal(size.width())});
    KWPDFObject::Entries entries;
    for (const auto &[key, value] : dictionary.entries())
        if (key != "Contents" && key != "MediaBox" && key != "CropBox")
            entries.emplace_back(key, value);
    entries.emplace_back("Contents", KWPDFMakeArray(contents));
    entries.emplace_back("MediaBox", box);
    if (before < 0 || after < 0 || document->setObject(KWPDFMakeDictionary(entries), number) < 0)
        return {};
    return document->dataRepresentation();
}

// The page turned by `degrees` (/Rotate) by qpdf.
QByteArray rotatedByQpdf(const QByteArray &pdf, int degrees)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("turn"));
    const QString in = folder + QStringLiteral("/in.pdf"), out = folder + QStringLiteral("/out.pdf");
    if (!ledrintest::writeFile(in, pdf))
        return {};
    return run(QStringLiteral("qpdf"), {QStringLiteral("--rotate=%1").arg(degrees), in, out}, out);
}

// The words pdftotext finds on the page, with their boxes (points from the
// top left of the page as shown).
QList<Word> wordsWithPdftotext(const QByteArray &pdf)
{
    bool available = false;
    const QString html = QString::fromUtf8(ledrintest::runOtherReader(
        QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("IN"), QStringLiteral("OUT")}, pdf,
        QStringLiteral("out.html"), &available));
    EXPECT_TRUE(available) << "pdftotext is needed";
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" yMax=\"([-\\d.]+)\">([^<]*)</word>"));
    QList<Word> words;
    for (const QRegularExpressionMatch &m : word.globalMatch(html))
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    return words;
}

// The page drawn by Poppler at the picture's resolution.
QImage drawnByPoppler(const QByteArray &pdf)
{
    bool available = false;
    const QByteArray png = ledrintest::runOtherReader(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(ScanDPI),
         QStringLiteral("-singlefile"), QStringLiteral("IN"), QStringLiteral("OUTBASE")},
        pdf, QStringLiteral("out.png"), &available);
    EXPECT_TRUE(available) << "pdftoppm is needed";
    return QImage::fromData(png, "PNG");
}

double darkShare(const QImage &image, const QRect &area)
{
    int dark = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            ++all;
            dark += image.valid(x, y) && qGray(image.pixel(x, y)) < 100;
        }
    return all ? double(dark) / all : 0;
}

// The view as drawn now, in widget pixels.
QImage shown(RZPDFDocDisplay *view)
{
    view->repaint();
    return view->grab().toImage();
}

struct Case {
    Tool tool;
    int rotate;         // the page's /Rotate
    bool pictureTurned; // a quarter counter-clockwise in the page's own space
    bool textSideways = false; // turned a quarter clockwise in the picture
};

// The picture turned clockwise by `degrees` (y down), over the same origin
// as QImage::transformed() puts it.
QTransform turnedClockwise(int degrees, const QSize &size)
{
    const QTransform turn = QTransform().rotate(degrees);
    const QRectF frame = turn.mapRect(QRectF(QPointF(0, 0), size));
    return turn * QTransform::fromTranslate(-frame.x(), -frame.y());
}

} // namespace

struct OCRScansScreenTest : windowtest::WithApplication {
    // Recognises the case's scan in a window and checks its words where the
    // picture shows them: saved, drawn, and redacted.
    void check(const WordPicture &picture, const Case &c);
};

void OCRScansScreenTest::check(const WordPicture &picture, const Case &c)
{
    // The picture as the tool stores it, and its words there.
    const QTransform stored = turnedClockwise(c.textSideways ? 90 : 0, picture.image.size());
    QImage storedImage = picture.image.transformed(stored);
    storedImage.setDotsPerMeterX(picture.image.dotsPerMeterX());
    storedImage.setDotsPerMeterY(picture.image.dotsPerMeterY());
    QByteArray pdf = pdfMadeBy(c.tool, storedImage);
    ASSERT_FALSE(pdf.isEmpty());
    if (c.pictureTurned)
        pdf = withContentTurned(pdf);
    if (c.rotate)
        pdf = rotatedByQpdf(pdf, c.rotate);
    ASSERT_FALSE(pdf.isEmpty());

    // Where the page as shown has each word's ink: the picture turned
    // clockwise by the page's turn less the picture's, and by its text's,
    // over the whole page.
    const int clockwise = (c.rotate - (c.pictureTurned ? 90 : 0) + (c.textSideways ? 90 : 0) + 360) % 360;
    const QTransform pictureToShown = turnedClockwise(clockwise, picture.image.size())
                                      * QTransform::fromScale(1 / PixelsPerPoint, 1 / PixelsPerPoint);
    const QSizeF page = pictureToShown.mapRect(QRectF(QPointF(0, 0), picture.image.size())).size();
    const auto shownBox = [&](const Word &word) { return pictureToShown.mapRect(word.ink); };

    windowtest::ScreenSession s;
    ASSERT_TRUE(s.openPdf(*this, pdf, QStringLiteral("Scan.pdf"), QRectF(0, 0, 10, 10)));
    const auto closeWindow = qScopeGuard([&] {
        s.document->updateChangeCount(platform::Document::ChangeCleared);
        s.window->close();
    });
    // The whole page in sight at 200 per cent, once the window made larger
    // has fitted the page into it.
    s.window->resize(1000, 960);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return s.view->zooming().zoom() > 2; }));
    s.view->zooming().setZoom(2);
    QApplication::processEvents();
    s.view->scrollRectToVisible(s.view->viewRectForPageNo(0));
    QApplication::processEvents();
    // A word's box in widget pixels, a pixel around its ink.
    const auto inWidget = [&](const Word &word) {
        const QRectF box = shownBox(word);
        return QRect(s.at(QPointF(box.left(), page.height() - box.top())),
                     s.at(QPointF(box.right(), page.height() - box.bottom())))
            .normalized()
            .adjusted(-2, -2, 2, 2);
    };
    const QRect whole = QRect(s.at(QPointF(0, 0)), s.at(QPointF(page.width(), page.height()))).normalized();
    ASSERT_TRUE(s.view->rect().contains(whole)) << "the page is in sight";
    // The scan's own ink, once the renderer has drawn the page sharp.
    QImage ink;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        ink = shown(s.view);
        return darkShare(ink, inWidget(picture.words.first())) > 0.15;
    })) << "the scan is drawn";

    RZPDFDocDisplayOCR &ocr = RZPDFDocDisplayOCR::of(*s.view);
    QSignalSpy finished(&ocr, &RZPDFDocDisplayOCR::recognitionFinished);
    ASSERT_TRUE(choose(s.window, QStringLiteral("doOCR:")));
    ASSERT_TRUE(finished.wait(ledrintest::hangBoundMs));
    ASSERT_TRUE(finished.first().first().toBool());

    const QByteArray saved = s.document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
    // A straight scan stays straight: its picture is drawn square to the
    // page, not "straightened" by a slope read across its lines.
    const auto savedDocument = KWPDFDocument::initWithData(saved);
    const auto savedPage = savedDocument ? savedDocument->pageAtIndex(0) : nullptr;
    ASSERT_TRUE(savedPage && savedPage->pageContent());
    ASSERT_FALSE(savedPage->pageContent()->images.empty());
    for (const KWPDFPageContent::Image &image : savedPage->pageContent()->images) {
        const QTransform &m = image.placement;
        EXPECT_LT(std::min(std::abs(m.m11()), std::abs(m.m12())) + std::min(std::abs(m.m21()), std::abs(m.m22())),
                  1e-3 * (std::abs(m.m11()) + std::abs(m.m12())))
            << "the picture is tilted: " << m.m11() << " " << m.m12() << " " << m.m21() << " " << m.m22();
    }

    // Saved, each word lies over the picture's word: each box holds the
    // other's centre, and runs the way the word does.
    const QList<Word> read = wordsWithPdftotext(saved);
    QList<Word> found;
    for (const Word &word : picture.words) {
        const QRectF expected = shownBox(word);
        for (const Word &saved : read) {
            if (saved.text != word.text || !saved.ink.adjusted(-1, -1, 1, 1).contains(expected.center()))
                continue;
            EXPECT_TRUE(expected.adjusted(-2, -2, 2, 2).contains(saved.ink.center()))
                << word.text.toStdString() << " saved at " << saved.ink.center().x() << ", " << saved.ink.center().y();
            EXPECT_EQ(saved.ink.width() > saved.ink.height(), expected.width() > expected.height())
                << word.text.toStdString() << " runs across the picture's word";
            found.append(word);
            break;
        }
    }
    QStringList readWords;
    for (const Word &word : read)
        readWords << QStringLiteral("%1@%2,%3").arg(word.text).arg(word.ink.center().x()).arg(word.ink.center().y());
    // Recognition may misread a word; "total" it reads in both places.
    EXPECT_GE(found.size(), picture.words.size() - 1) << readWords.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const Word &w) { return w.text == QLatin1String("total"); }),
              2)
        << readWords.join(QLatin1Char(' ')).toStdString();

    // Shown, each word found is drawn on its ink, and each line not
    // mirrored or upside down (sideways it would lie off its ink): the page
    // fades under the text, so what stays dark is the text drawn over it.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toggleOCRLayer:")));
    const QImage overlay = shown(s.view);
    const auto match = [&](const QRect &area) {
        return ocrtest::matchWithInk(ocrtest::darkPixels(overlay, area), ocrtest::darkPixels(ink, area, 128));
    };
    QMap<int, QRect> lines;
    for (const Word &word : found) {
        const ocrtest::InkMatch m = match(inWidget(word));
        EXPECT_GT(m.drawn, m.ink / 3) << word.text.toStdString() << " is drawn";
        EXPECT_GT(m.asDrawn, 0.5) << word.text.toStdString() << " is drawn on its ink";
        lines[word.line] |= inWidget(word);
    }
    for (const QRect &line : lines) {
        const ocrtest::InkMatch m = match(line);
        EXPECT_GT(m.asDrawn, 0.6) << "a line is drawn on its ink";
        EXPECT_GT(m.asDrawn, m.mirroredAcross + 0.05) << "a line is drawn mirrored";
        EXPECT_GT(m.asDrawn, m.mirroredUpDown + 0.05) << "a line is drawn mirrored";
    }
    // Nothing is drawn away from the words.
    EXPECT_GT(match(whole).asDrawn, 0.7) << "drawn off the picture's words";
    ASSERT_TRUE(choose(s.window, QStringLiteral("toggleOCRLayer:")));

    // Redact All of "total" from the find window.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toggleFind:")));
    RZFindWindowController *find =
        s.window->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly)
            ->findWindowController();
    ASSERT_TRUE(QTest::qWaitForWindowActive(find, ledrintest::hangBoundMs));
    RZPDFDocumentSearch *search = find->searchController()->search();
    QTest::keyClicks(find->searchField(), QStringLiteral("total"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search->isSearchInProgress(); }));
    ASSERT_EQ(search->searchResultCount(), 2);
    QComboBox *modes = find->findQueryViewController()->findActionPopup();
    modes->setFocus();
    while (find->findQueryViewController()->shownFindAction() != RZFindQueryViewController::redactMode
           && modes->currentIndex() + 1 < modes->count())
        QTest::keyClick(modes, Qt::Key_Down);
    ASSERT_EQ(find->findQueryViewController()->shownFindAction(), RZFindQueryViewController::redactMode);
    QTest::mouseClick(find->findQueryViewController()->redactAllButton(), Qt::LeftButton);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search->isRedactionInProgress(); }));
    find->close();

    // Every place the picture shows the word is black, in the page and in
    // the picture itself; the other words stay readable.
    s.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window, ledrintest::hangBoundMs));
    ASSERT_TRUE(choose(s.window, QStringLiteral("saveDocument:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !s.document->isDocumentEdited(); }));
    QFile file(s.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray redacted = file.readAll();
    bool available = false;
    EXPECT_FALSE(ledrintest::textWithPoppler(redacted, 1, &available).contains(QStringLiteral("total")));
    const QImage drawn = drawnByPoppler(redacted);
    ASSERT_FALSE(drawn.isNull());
    const auto redactedOnly = [](const QImage &image, const QList<QRect> &totals, const QList<QRect> &others,
                                 const char *where) {
        for (const QRect &total : totals)
            EXPECT_GT(darkShare(image, total), 0.95) << "a total stays readable " << where;
        for (const QRect &other : others)
            EXPECT_LT(darkShare(image, other), 0.7) << "another word is blacked out " << where;
    };
    QList<QRect> totalsOnPage, othersOnPage, totalsInPicture, othersInPicture;
    for (const Word &word : picture.words) {
        const bool total = word.text == QLatin1String("total");
        (total ? totalsOnPage : othersOnPage)
            .append(QTransform::fromScale(PixelsPerPoint, PixelsPerPoint)
                        .mapRect(shownBox(word))
                        .toAlignedRect()
                        .adjusted(1, 1, -1, -1));
        (total ? totalsInPicture : othersInPicture)
            .append(stored.mapRect(word.ink).toAlignedRect().adjusted(1, 1, -1, -1));
    }
    redactedOnly(drawn, totalsOnPage, othersOnPage, "on the page");
    // Every picture of the scan's size the file holds that shows its other
    // words (not a mask) shows no total either.
    int scans = 0;
    for (const QImage &image : ledrintest::imagesExtractedByMutool(redacted, &available)) {
        if (image.size() != storedImage.size() || darkShare(image, othersInPicture.first()) < 0.1)
            continue;
        ++scans;
        redactedOnly(image, totalsInPicture, othersInPicture, "in the picture");
    }
    EXPECT_EQ(scans, 1);
}

TEST_F(OCRScansScreenTest, WordsOfEveryToolsScanAreSavedDrawnAndRedactedWhereThePictureShowsThem)
{
    const WordPicture picture = wordPicture();
    for (const Tool tool : {Tool::Img2pdf, Tool::ImageMagick, Tool::Mutool})
        for (const int rotate : {0, 90, 180, 270})
            for (const bool pictureTurned : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, /Rotate %2, picture %3")
                                 .arg(QLatin1String(nameOf(tool)))
                                 .arg(rotate)
                                 .arg(pictureTurned ? QStringLiteral("turned") : QStringLiteral("upright"))
                                 .toStdString());
                check(picture, {tool, rotate, pictureTurned, false});
            }
    // A landscape page scanned on a portrait bed: its text runs sideways in
    // the picture, either way as shown.
    for (const int rotate : {0, 180}) {
        SCOPED_TRACE(QStringLiteral("img2pdf, text sideways, /Rotate %1").arg(rotate).toStdString());
        check(picture, {Tool::Img2pdf, rotate, false, true});
    }
}
