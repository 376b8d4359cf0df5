/*
 * Checks KWPDF annotations through whole documents: a PDF is built or a blank one opened, its
 * annotations are read as typed wrappers or made by factory methods, and after changes the
 * document is saved and opened again. The hand-written file from everySubtype feeds both the
 * reading and the editing test, so the order of its annotations is an index that both rely on.
 * After a save the checks look at a reread copy, so a value that changed only in memory does not
 * pass. qpdf inspects the saved bytes in the two broad round trips, as a reader independent of the
 * library.
 */
#include "kwpdf/KWPDFAnnotationCaret.h"
#include "kwpdf/KWPDFAnnotationFileAttachment.h"
#include "kwpdf/KWPDFAnnotationFreeText.h"
#include "kwpdf/KWPDFAnnotationInk.h"
#include "kwpdf/KWPDFAnnotationLine.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFAnnotationMarkup.h"
#include "kwpdf/KWPDFAnnotationPolygon.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "kwpdf/KWPDFAnnotationShape.h"
#include "kwpdf/KWPDFAnnotationSound.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "kwpdf/KWPDFAnnotationText.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFSound.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QPainter>
#include <QTimeZone>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

using ledrintest::ref;

namespace {
// Two pages; page 1 holds one annotation of every subtype, in this order.
struct Fixture
{
    // The finished PDF bytes, taken from the builder after its last change.
    QByteArray data;
    // Object numbers of the two pages, not page indexes: pages[0] is the object behind
    // pageAtIndex(0). The reading test also uses it as a number that belongs to no annotation.
    std::vector<int> pages;
};

// Writes the PDF objects by hand, so the tests read raw entries that the library did not produce
// itself. The place of an annotation in annots is its index in annotationImprints: the note is 0,
// its popup 1, the links 2 and 3, and so on to the stray popup at 23. An annotation inserted in
// the middle shifts the later ones, so the expected types and the numbered lookups in two tests
// have to change with it.
Fixture everySubtype()
{
    Fixture f;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(2, &f.pages, &catalog);
    const QByteArray page1 = ref(f.pages[0]), page2 = ref(f.pages[1]);
    // The note names its popup and the popup names its parent, so neither body can be written
    // before the other's object number is known. Reserving both numbers first breaks that circle;
    // set fills in the bodies below.
    const int text = b.reserve(), popup = b.reserve();
    std::vector<int> annots{text, popup};
    // Wraps a body in the entries these annotations share, the type and a /P back to page 1, and
    // records the new object number. Only numbers in annots reach the page's /Annots array, which
    // is why the embedded file and the sound data go through addStream and stay ordinary objects.
    auto add = [&](const QByteArray &body) {
        annots.push_back(b.add("<< /Type /Annot /P " + page1 + " " + body + " >>"));
        return annots.back();
    };
    // /F 4 is bit 3 of the flags, the print flag; the locked bit, 128, is not set, and the test
    // checks both.
    b.set(text, "<< /Type /Annot /Subtype /Text /Rect [50 700 70 718] /Contents (Note text) /T (Alice) /Subj (Comment) "
                "/M (D:20240102030405+01'00') /C [1 1 0] /F 4 /Popup " + ref(popup) + " /P " + page1 + " >>");
    b.set(popup, "<< /Type /Annot /Subtype /Popup /Rect [80 600 280 700] /Open true /Parent " + ref(text) + " >>");
    // One link leads to the second page of this file and the next one to a web address, so both
    // kinds of destination are read through the same class. /XYZ is followed by left 10, top 500
    // and zoom 0.
    add("/Subtype /Link /Rect [50 650 150 670] /A << /S /GoTo /D [" + page2 + " /XYZ 10 500 0] >>");
    // The third number of /Border is the line width, so this link has to report a border of 2.
    add("/Subtype /Link /Rect [50 620 150 640] /A << /S /URI /URI (https://example.com/a) >> /Border [0 0 2]");
    // /DA is a fragment of content stream: it names the font, the size 14 and, through rg, red as
    // the text colour. /C is the background of a free text, which is why the test reads it as the
    // fill colour.
    add("/Subtype /FreeText /Rect [200 600 400 650] /Contents (Free) /DA (/Helv 14 Tf 1 0 0 rg) /C [0.9 0.9 0.9]");
    add("/Subtype /Line /Rect [10 10 110 110] /L [10 10 100 100] /LE [/OpenArrow /None] /C [0 0 1]");
    // /BS gives a width of 3 and, with style /D, dashes of 3 units and gaps of 2. /C colours the
    // border and /IC the interior. /F 128 is bit 8, the locked flag.
    add("/Subtype /Square /Rect [300 300 350 350] /C [1 0 0] /IC [0 1 0] /BS << /W 3 /S /D /D [3 2] >> /F 128");
    add("/Subtype /Circle /Rect [400 300 450 350] /C [0 0 0] /F 2");
    add("/Subtype /Polygon /Rect [10 200 60 250] /Vertices [10 200 60 200 35 250]");
    add("/Subtype /PolyLine /Rect [70 200 120 250] /Vertices [70 200 120 250]");
    // The four text markups differ in their subtype only. The eight numbers of /QuadPoints are
    // four x, y pairs, the two upper corners at y 512 first and then the two lower ones at y 500.
    for (const char *kind : {"Highlight", "Underline", "Squiggly", "StrikeOut"})
        add(QByteArray("/Subtype /") + kind + " /Rect [72 500 200 512] /QuadPoints [72 512 200 512 72 500 200 500] /C [1 1 0]");
    add("/Subtype /Stamp /Rect [300 500 400 540] /Name /Approved");
    add("/Subtype /Caret /Rect [250 480 260 490]");
    // The strokes have three points and two, so a reader that merged them or grouped the numbers
    // wrongly would show in the counts.
    add("/Subtype /Ink /Rect [0 0 100 100] /InkList [[10 10 20 20 30 10] [50 50 60 60]]");
    // The bytes of the file live in a stream of their own, reached through /EF and /F. The path in
    // the file specification has folder parts, of which the name read back must keep just
    // hello.txt.
    const int embedded = b.addStream("hello, world", "<< /Type /EmbeddedFile >>");
    add("/Subtype /FileAttachment /Rect [500 700 520 720] /FS << /Type /Filespec /F (../../etc/hello.txt) /EF << /F "
        + ref(embedded) + " >> >>");
    const int sound = b.addStream(QByteArray("\x01\x02\xff\xfe", 4), "<< /Type /Sound /R 8000 /C 1 /B 8 /E /Signed >>");
    add("/Subtype /Sound /Rect [500 600 520 620] /Sound " + ref(sound));
    add("/Subtype /Movie /Rect [0 0 1 1]");
    add("/Subtype /Screen /Rect [0 0 1 1]");
    add("/Subtype /Watermark /Rect [0 0 1 1]");
    // PDF defines no such subtype. It must still be read as an annotation, with type 0, and keep
    // the name it was written with. /F 32 is bit 6, the no-view flag.
    add("/Subtype /Spaceship /Rect [0 0 1 1] /F 32");
    add("/Subtype /Popup /Rect [0 0 1 1]");   // a popup with no parent
    QByteArray list;
    for (int a : annots)
        list += ref(a) + " ";
    // The page object already exists from withPages, so the array is added to its dictionary. The
    // bytes are taken after this, or the page would have no annotations.
    b.appendEntries(f.pages[0], "/Annots [" + list + "]");
    f.data = b.data();
    return f;
}

// Downcasts to a wrapper class and shares ownership with the pointer passed in. The result is null
// when the object is of another class, so testing it for truth also checks which class the reader
// chose.
template<class T>
std::shared_ptr<T> as(const std::shared_ptr<KWPDFAnnotation> &a)
{
    return std::dynamic_pointer_cast<T>(a);
}
} // namespace

// Reads the fixture without changing it and compares typed getters with the entries written in
// everySubtype. The numbers used as indexes are places in the page's /Annots array.
TEST(KWPDFAnnotation, EverySubtypeReadsWithItsKindPopupFlagsColoursAndTexts)
{
    const Fixture f = everySubtype();
    auto doc = KWPDFDocument::initWithData(f.data);
    ASSERT_TRUE(doc);
    const auto annots = doc->pageAtIndex(0)->annotationImprints();
    // One number per annotation, in fixture order. The two links share 2, the popups at indexes 1
    // and 23 share 16, and 0 at index 22 is the unknown subtype.
    const std::vector<int> types{1, 16, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 21, 24, 0, 16};
    // The loop counts through types but also indexes annots, so the sizes must agree before it
    // starts.
    ASSERT_EQ(annots.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(annots[i]->annotationType(), types[i]);
        EXPECT_EQ(annots[i]->imprintType(), KWPDFImprint::AnnotationImprint);
    }
    // Type 0 alone would lose what the file said; the type name still gives the subtype as
    // written.
    EXPECT_EQ(annots[22]->annotationTypeName(), QStringLiteral("Spaceship"));
    EXPECT_EQ(annots[0]->annotationTypeName(), QStringLiteral("Text"));

    // The sticky note and its popup, linked both ways; the stray popup has no parent.
    auto note = as<KWPDFAnnotationText>(annots[0]);
    auto popup = as<KWPDFAnnotationPopup>(annots[1]);
    ASSERT_TRUE(note && popup);
    // Shared pointers compare by address, so both directions must lead to the very wrappers that
    // the page listed.
    EXPECT_EQ(note->popup(), popup);
    EXPECT_EQ(popup->parent(), note);
    EXPECT_TRUE(popup->isOpen());
    // /Rect holds two corners, so [80 600 280 700] becomes a rectangle at (80, 600) that is 200
    // wide and 100 high.
    EXPECT_EQ(popup->rect(), QRectF(80, 600, 200, 100));
    EXPECT_FALSE(as<KWPDFAnnotationPopup>(annots[23])->parent());
    EXPECT_EQ(note->contents(), QStringLiteral("Note text"));
    EXPECT_EQ(note->title(), QStringLiteral("Alice"));
    EXPECT_EQ(note->subject(), QStringLiteral("Comment"));
    // The offset +01'00' in the date string is 3600 seconds east of UTC.
    EXPECT_EQ(note->modified(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone(3600)));
    EXPECT_EQ(note->color(), QColor::fromRgbF(1, 1, 0));
    EXPECT_TRUE(note->flagPrint());
    EXPECT_FALSE(note->isLocked());

    // Flags by bit number.
    EXPECT_TRUE(annots[6]->isLocked());
    EXPECT_TRUE(annots[7]->isHidden());
    EXPECT_TRUE(annots[22]->isNoView());

    // Links.
    auto toPage = as<KWPDFAnnotationLink>(annots[2])->destination();
    EXPECT_EQ(toPage->type(), KWPDFDestination::PageType);
    // The reference in the destination must resolve to the page object that the document hands
    // out, not to a second wrapper for the same page.
    EXPECT_EQ(toPage->page(), doc->pageAtIndex(1));
    EXPECT_EQ(toPage->fit(), KWPDFDestination::FitXYZ);
    EXPECT_EQ(toPage->top(), 500);
    auto toUrl = as<KWPDFAnnotationLink>(annots[3]);
    EXPECT_EQ(toUrl->destination()->type(), KWPDFDestination::URLType);
    EXPECT_EQ(toUrl->destination()->URL(), QStringLiteral("https://example.com/a"));
    EXPECT_EQ(toUrl->borderWidth(), 2);

    auto free = as<KWPDFAnnotationFreeText>(annots[4]);
    QString font;
    double size = 0;
    QColor textColor;
    // Three results come out of the one /DA string. The resource name Helv is reported as
    // Helvetica, and 1 0 0 rg as red.
    ASSERT_TRUE(free->getFontName(&font, &size, &textColor));
    EXPECT_EQ(font, QStringLiteral("Helvetica"));
    EXPECT_EQ(size, 14);
    EXPECT_EQ(textColor, QColor(Qt::red));
    EXPECT_EQ(free->fillColor(), QColor::fromRgbF(0.9, 0.9, 0.9));

    auto line = as<KWPDFAnnotationLine>(annots[5]);
    QPointF a, b;
    line->points(&a, &b);
    EXPECT_EQ(a, QPointF(10, 10));
    EXPECT_EQ(b, QPointF(100, 100));
    EXPECT_EQ(line->lineEndings(), (QStringList{QStringLiteral("OpenArrow"), QStringLiteral("None")}));
    // An index past the two endings gives an empty string instead of failing.
    EXPECT_EQ(line->lineEndingAtIndex(5), QString());

    auto square = as<KWPDFAnnotationShape>(annots[6]);
    EXPECT_EQ(square->fillColor(), QColor(Qt::green));
    EXPECT_EQ(square->strokeWidth(), 3);
    EXPECT_EQ(square->strokePattern(), (QList<double>{3, 2}));
    EXPECT_EQ(square->strokePatternCount(), 2);

    // Polygon and PolyLine share one wrapper class, and the subtype decides whether the last point
    // is joined to the first.
    EXPECT_TRUE(as<KWPDFAnnotationPolygon>(annots[8])->closePath());
    EXPECT_FALSE(as<KWPDFAnnotationPolygon>(annots[9])->closePath());
    EXPECT_EQ(as<KWPDFAnnotationPolygon>(annots[8])->polygon().size(), 3);
    EXPECT_EQ(as<KWPDFAnnotationMarkup>(annots[12])->quadPoints(),
              (QList<QPointF>{{72, 512}, {200, 512}, {72, 500}, {200, 500}}));
    EXPECT_EQ(as<KWPDFAnnotationStamp>(annots[14])->stampType(), KWPDFAnnotationStamp::stampTypeForName(QStringLiteral("Approved")));
    EXPECT_EQ(as<KWPDFAnnotationStamp>(annots[14])->stampFamily(), 1);
    EXPECT_TRUE(as<KWPDFAnnotationCaret>(annots[15]));
    const auto strokes = as<KWPDFAnnotationInk>(annots[16])->inkList();
    ASSERT_EQ(strokes.size(), 2);
    EXPECT_EQ(strokes[0].size(), 3);

    // The stored file name never names a folder.
    auto attachment = as<KWPDFAnnotationFileAttachment>(annots[17]);
    ASSERT_TRUE(attachment->file());
    EXPECT_EQ(attachment->file()->name(), QStringLiteral("hello.txt"));
    EXPECT_EQ(attachment->file()->fileData(), QByteArray("hello, world"));
    // The way back must work too: the file found through the annotation names that same
    // annotation.
    EXPECT_EQ(attachment->file()->annotation(), attachment);
    auto sound = as<KWPDFAnnotationSound>(annots[18])->sound();
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->sampleRate(), 8000);
    EXPECT_EQ(sound->samples(), QByteArray("\x01\x02\xff\xfe", 4));

    // One wrapper per annotation.
    EXPECT_EQ(doc->annotationWithObjectNumber(note->objectNumber()), note);
    // A page's object number exists in the file but is not an annotation, so the lookup gives
    // null.
    EXPECT_FALSE(doc->annotationWithObjectNumber(f.pages[0]));
    // The whole page draws with them.
    EXPECT_FALSE(doc->pageAtIndex(0)->image(0.5).isNull());
}

// Changes many kinds of annotation, saves once and checks them in a reread copy. The indexes still
// hold after the save because the edits alter annotations in place; the caret's new popup is the
// one addition and comes last, at 24.
TEST(KWPDFAnnotation, EditsSurviveSaveAndReopen)
{
    auto doc = KWPDFDocument::initWithData(everySubtype().data);
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    auto annots = page->annotationImprints();
    const QDateTime when(QDate(2023, 5, 6), QTime(7, 8, 9), QTimeZone(-5 * 3600));
    auto note = as<KWPDFAnnotationText>(annots[0]);
    note->setContents(QStringLiteral("Changed ✓"));
    note->setTitle(QStringLiteral("Bob"));
    note->setSubject(QStringLiteral("Review"));
    note->setModified(when);
    note->setColor(Qt::blue);
    note->setFlag(KWPDFAnnotation::FlagLocked, true);
    note->setFlagPrint(false);
    // The text set above must outlast this call: the reread note still says Changed although the
    // dictionary has an annotationText entry as well.
    note->setDictionary({{QStringLiteral("annotationText"), QStringLiteral("annotationText")}, {QStringLiteral("locked"), true}});
    note->popup()->setOpen(false);
    as<KWPDFAnnotationLink>(annots[3])->destination()->setURL(QStringLiteral("https://example.org/b"));
    as<KWPDFAnnotationLink>(annots[2])->destination()->setPage(doc->pageAtIndex(0));
    as<KWPDFAnnotationLine>(annots[5])->setPoints(QPointF(20, 30), QPointF(40, 50));
    // Bogus is not a line ending that PDF knows and comes back as None, while the valid Circle
    // beside it is kept.
    as<KWPDFAnnotationLine>(annots[5])->setLineEndings({QStringLiteral("Circle"), QStringLiteral("Bogus")});
    auto square = as<KWPDFAnnotationShape>(annots[6]);
    // An invalid QColor stands for no fill, and the empty pattern below for an undashed line. Both
    // must be read back as absent, in place of the green and the 3 2 dash that the fixture wrote.
    square->setFillColor(QColor());
    square->setStrokeWidth(5);
    square->setStrokePattern({});
    square->setLocation(QPointF(310, 320));
    as<KWPDFAnnotationMarkup>(annots[10])->setQuadPoints({{0, 20}, {50, 20}, {0, 10}, {50, 10}});
    auto ink = as<KWPDFAnnotationInk>(annots[16]);
    // The rectangle starts as 100 by 100 at the origin, so this doubles both directions and the
    // stored point (20, 20) becomes (40, 40).
    ink->setSize(QSizeF(200, 200));   // the strokes follow the rectangle
    // A new popup for the caret.
    auto caretPopup = annots[15]->createDefaultPopupWithRect(QRectF(300, 300, 100, 80));
    ASSERT_TRUE(caretPopup);
    // An annotation has one popup, so a second request returns the one made before.
    EXPECT_EQ(annots[15]->createDefaultPopupWithRect({}), caretPopup);
    ASSERT_TRUE(page->addImprint(caretPopup));

    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    QString report;
    // qpdf knows nothing of KWPDF, so a mistake that the library would both write and read back in
    // the same way can still be noticed.
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, nullptr, &report)) << report.toStdString();
    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    // annots, and further down note and square, now point into the reread document. Without this
    // the checks would be met by the objects that were edited in memory.
    annots = reread->pageAtIndex(0)->annotationImprints();
    // The 24 annotations of the fixture and the caret's popup.
    ASSERT_EQ(annots.size(), 25u);
    note = as<KWPDFAnnotationText>(annots[0]);
    EXPECT_EQ(note->contents(), QStringLiteral("Changed ✓"));
    EXPECT_EQ(note->title(), QStringLiteral("Bob"));
    EXPECT_EQ(note->subject(), QStringLiteral("Review"));
    EXPECT_EQ(note->modified(), when);
    EXPECT_EQ(note->color(), QColor(Qt::blue));
    EXPECT_TRUE(note->isLocked());
    EXPECT_FALSE(note->flagPrint());
    EXPECT_EQ(note->dictionary().value(QStringLiteral("locked")), QVariant(true));
    EXPECT_FALSE(note->popup()->isOpen());
    EXPECT_EQ(as<KWPDFAnnotationLink>(annots[3])->destination()->URL(), QStringLiteral("https://example.org/b"));
    // The fixture's link led to page 2. It must now name page 1, as a page of the reread document
    // and not of the one that was edited.
    EXPECT_EQ(as<KWPDFAnnotationLink>(annots[2])->destination()->page(), reread->pageAtIndex(0));
    QPointF a, b;
    as<KWPDFAnnotationLine>(annots[5])->points(&a, &b);
    EXPECT_EQ(a, QPointF(20, 30));
    EXPECT_EQ(b, QPointF(40, 50));
    EXPECT_EQ(as<KWPDFAnnotationLine>(annots[5])->lineEndings(), (QStringList{QStringLiteral("Circle"), QStringLiteral("None")}));
    square = as<KWPDFAnnotationShape>(annots[6]);
    EXPECT_FALSE(square->fillColor().isValid());
    EXPECT_EQ(square->strokeWidth(), 5);
    EXPECT_TRUE(square->strokePattern().isEmpty());
    EXPECT_EQ(square->location(), QPointF(310, 320));
    EXPECT_EQ(as<KWPDFAnnotationMarkup>(annots[10])->quadPoints().first(), QPointF(0, 20));
    const auto strokes = as<KWPDFAnnotationInk>(annots[16])->inkList();
    ASSERT_EQ(strokes.size(), 2);
    EXPECT_EQ(strokes[0][1], QPointF(40, 40));
    EXPECT_EQ(annots[24]->annotationType(), KWPDFAnnotation::Popup);
    EXPECT_EQ(as<KWPDFAnnotationPopup>(annots[24])->parent(), annots[15]);
}

// Makes annotations through the factory methods, adds them in order to a blank page and reads them
// back. The index in made is also the index on the saved page, and later lines count on it: 7 is
// the stamp, 8 the file attachment, 11 and 12 the links to a page and to a file.
TEST(KWPDFAnnotation, NewAnnotationsOfEveryKindGetAppearancesAndRoundTrip)
{
    auto doc = KWPDFDocument::blankDocument();
    auto page = doc->pageAtIndex(0);
    // Several annotations share this rectangle, so they overlap and its centre is sure to be
    // painted; the last check looks there.
    const QRectF r(100, 100, 80, 40);
    std::vector<KWPDFAnnotation::Ptr> made{
        KWPDFAnnotationText::annotationWithContents(QStringLiteral("note"), {}, QStringLiteral("me"), page,
                                                    QRectF(20, 700, 20, 18), QColor()),
        KWPDFAnnotationMarkup::annotationWithContents({}, r, QStringLiteral("Underline"), QStringLiteral("me"), page),
        KWPDFAnnotationShape::annotationWithContents({}, r, QStringLiteral("me"), page),
        KWPDFAnnotationShape::annotationWithContents({}, r, QStringLiteral("me"), page, Qt::blue, QStringLiteral("Circle")),
        KWPDFAnnotationLine::annotationWithContents({}, r, QStringLiteral("me"), page),
        KWPDFAnnotationPolygon::annotationWithContents({}, r, QStringLiteral("me"), page),
        KWPDFAnnotationFreeText::annotationWithContents(QStringLiteral("free text"), r, QStringLiteral("me"), page, Qt::yellow),
        KWPDFAnnotationStamp::annotationWithContents({}, {}, 1, QStringLiteral("me"), page),
        KWPDFAnnotationFileAttachment::annotationWithFile(KWPDFFile::fileWithData(QStringLiteral("a.txt"), "abc"),
                                                          QRectF(0, 0, 24, 24), Qt::red, page),
        KWPDFAnnotationSound::annotationWithRect(QRectF(30, 30, 24, 24), Qt::blue, page),
        KWPDFAnnotationLink::annotationWithRectDestinationURL(r, QStringLiteral("https://example.com"), page),
        KWPDFAnnotationLink::annotationWithRectDestinationPage(r, page, page),
        KWPDFAnnotationLink::annotationWithRectDestinationFile(QStringLiteral("other.pdf"), r, page),
    };
    // This factory takes no rectangle, because the strokes determine it. They are set before the
    // annotation joins the page, where the loop expects it to have an appearance.
    auto ink = KWPDFAnnotationInk::annotationWithContents({}, QStringLiteral("me"), page);
    ASSERT_TRUE(ink);
    ink->setInkList({{{10, 10}, {40, 40}, {70, 10}}});
    made.push_back(ink);
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(made[i]);
        EXPECT_FALSE(made[i]->page());   // made for the page, not yet on it
        ASSERT_TRUE(page->addImprint(made[i]));
        // A link is an area to click and can do without an appearance stream, so it is left out of
        // this check.
        if (made[i]->annotationType() != KWPDFAnnotation::Link) {
            EXPECT_FALSE(made[i]->pdfDataForAppearance(QStringLiteral("N")).isEmpty());
        }
    }
    // A typed stamp has its own size and look.
    EXPECT_FALSE(made[7]->size().isEmpty());
    EXPECT_EQ(as<KWPDFAnnotationStamp>(made[7])->stampColor(), 1);
    // No colour was passed for this shape, so it has the default red.
    EXPECT_EQ(made[2]->color(), QColor::fromRgbF(0.9, 0, 0));
    auto copy = made[2]->copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, made[2]);
    // Like a newly made annotation, the copy is on no page until it is added. It goes in last,
    // which is why the reread page has one annotation more than made.
    EXPECT_FALSE(copy->page());
    ASSERT_TRUE(page->addImprint(copy));

    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    QString report;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, nullptr, &report)) << report.toStdString();
    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    const auto annots = reread->pageAtIndex(0)->annotationImprints();
    ASSERT_EQ(annots.size(), made.size() + 1);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(annots[i]->annotationType(), made[i]->annotationType());
    EXPECT_EQ(as<KWPDFAnnotationFileAttachment>(annots[8])->file()->fileData(), QByteArray("abc"));
    EXPECT_EQ(as<KWPDFAnnotationLink>(annots[11])->destination()->page(), reread->pageAtIndex(0));
    EXPECT_EQ(as<KWPDFAnnotationLink>(annots[12])->destination()->type(), KWPDFDestination::FileType);
    EXPECT_EQ(as<KWPDFAnnotationLink>(annots[12])->destination()->relativePath(), QStringLiteral("other.pdf"));
    // Drawn by other readers too.
    const QImage shown = reread->pageAtIndex(0)->image(1);
    // PDF counts y from the bottom and an image from the top, so y 120 on a page 792 high is row
    // 672. The point (140, 120) is the middle of r.
    EXPECT_NE(shown.pixelColor(140, 792 - 120), QColor(Qt::white));
}

// addImprint moves an annotation rather than duplicating it: the wrapper the caller holds stays
// the same object, and what changes is the document and page behind it.
TEST(KWPDFAnnotation, AnnotationsMoveBetweenDocumentsWithTheirWrapper)
{
    auto a = KWPDFDocument::blankDocument();
    auto b = KWPDFDocument::blankDocument();
    auto shape = KWPDFAnnotationShape::annotationWithContents(QStringLiteral("travels"), QRectF(10, 10, 30, 30),
                                                              QStringLiteral("me"), a->pageAtIndex(0));
    ASSERT_TRUE(a->pageAtIndex(0)->addImprint(shape));
    // Inserting on a page of another document takes it off its page and copies it over.
    ASSERT_TRUE(b->pageAtIndex(0)->addImprint(shape));
    EXPECT_TRUE(a->pageAtIndex(0)->annotationImprints().empty());
    EXPECT_EQ(shape->annotationDocument(), b);
    EXPECT_EQ(shape->page(), b->pageAtIndex(0));
    EXPECT_EQ(shape->contents(), QStringLiteral("travels"));
    // The saved bytes of the second document show that the annotation itself came over, and not
    // just the wrapper's view of where it belongs.
    auto reread = KWPDFDocument::initWithData(b->dataRepresentationForUpdatedDocument());
    ASSERT_EQ(reread->pageAtIndex(0)->annotationImprints().size(), 1u);

    // An annotation made with no page lives in a document of its own.
    auto loose = KWPDFAnnotationStamp::annotationWithContents(QStringLiteral("custom"), {}, 37, {}, nullptr);
    ASSERT_TRUE(loose);
    // Set while the stamp is still in its own document, so the colour has to come along when a
    // page of the other document takes the stamp in.
    as<KWPDFAnnotationStamp>(loose)->setStampColor(4);
    ASSERT_TRUE(b->pageAtIndex(0)->addImprint(loose));
    EXPECT_EQ(loose->annotationDocument(), b);
    EXPECT_EQ(as<KWPDFAnnotationStamp>(loose)->stampColor(), 4);
    EXPECT_FALSE(loose->pdfDataForAppearance(QStringLiteral("N")).isEmpty());
}

// Covers looks that the caller paints or supplies as a PDF page, as opposed to those the library
// makes for a typed stamp. Such a look has to outlast changes of properties and a save.
TEST(KWPDFAnnotation, StampAndSignatureAppearancesDrawnByTheApplication)
{
    auto doc = KWPDFDocument::blankDocument();
    auto stamp = KWPDFAnnotationStamp::annotationWithContents({}, QRectF(100, 100, 60, 30), 0, {}, doc->pageAtIndex(0));
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->stampFamily(), 0);
    // Type 0 belongs to no named family, so there is nothing to generate and the appearance stays
    // empty until the callback paints one.
    EXPECT_TRUE(stamp->pdfDataForAppearance(QStringLiteral("N")).isEmpty());
    ASSERT_TRUE(stamp->renderStampAppearance([](QPainter &p, const QRectF &r) { p.fillRect(r, Qt::magenta); }));
    auto appearance = KWPDFDocument::initWithData(stamp->pdfDataForAppearance(QStringLiteral("N")));
    ASSERT_TRUE(appearance);
    EXPECT_EQ(appearance->pageAtIndex(0)->mediaBox().size(), QSizeF(60, 30));
    // The appearance is a page of the stamp's own size, 60 by 30, so (30, 15) is its middle.
    EXPECT_EQ(appearance->pageAtIndex(0)->image(1).pixelColor(30, 15), QColor(Qt::magenta));
    // Turning the stamp keeps its centre and turns its look.
    stamp->setRotationDegrees(90);
    // The rectangle (100, 100, 60, 30) has its centre at (130, 115). A quarter turn about that
    // point swaps the sides to 30 by 60 and leaves the centre's x at 130.
    EXPECT_EQ(stamp->rotationDegrees(), 90);
    EXPECT_NEAR(stamp->rect().center().x(), 130, 0.01);
    EXPECT_NEAR(stamp->size().width(), 30, 0.01);
    EXPECT_NEAR(stamp->size().height(), 60, 0.01);

    // An appearance the application drew stays when properties change; the
    // application draws again when it wants to.
    auto free = KWPDFAnnotationFreeText::annotationWithContents(QStringLiteral("x"), QRectF(200, 200, 40, 20), {},
                                                                doc->pageAtIndex(0));
    ASSERT_TRUE(free);
    // The stamp's look, magenta all over, now serves as a page from elsewhere that the free text
    // takes as its appearance.
    auto drawn = KWPDFDocument::initWithData(stamp->pdfDataForAppearance(QStringLiteral("N")));
    ASSERT_TRUE(free->setDocument(drawn));
    // If this setter or the next one redrew the annotation, the magenta would be lost and the
    // pixel check after the reread would fail.
    free->setContents(QStringLiteral("changed"));
    free->setFillColor(Qt::green);
    ASSERT_TRUE(doc->pageAtIndex(0)->addImprint(free));
    auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    // The stamp was made for this page but not added to it, so the free text is the first
    // annotation there.
    auto kept = reread->pageAtIndex(0)->annotationImprints().at(0);
    auto look = KWPDFDocument::initWithData(kept->pdfDataForAppearance(QStringLiteral("N")));
    ASSERT_TRUE(look);
    EXPECT_EQ(look->pageAtIndex(0)->image(1).pixelColor(5, 5), QColor(Qt::magenta));
    EXPECT_EQ(kept->contents(), QStringLiteral("changed"));

    // The stamp vocabulary.
    EXPECT_FALSE(KWPDFAnnotationStamp::namesForStampFamily(1).isEmpty());
    EXPECT_TRUE(KWPDFAnnotationStamp::namesForStampFamily(9).isEmpty());
    // Each name listed for the three families, turned into a type number and back, must give
    // itself; two names sharing a number would break this.
    for (int family = 1; family <= 3; ++family)
        for (const QString &name : KWPDFAnnotationStamp::namesForStampFamily(family))
            EXPECT_EQ(KWPDFAnnotationStamp::nameForStampType(KWPDFAnnotationStamp::stampTypeForName(name)), name);
    EXPECT_EQ(KWPDFAnnotationStamp::stampColorForName(KWPDFAnnotationStamp::nameForStampColor(3)), 3);
    EXPECT_EQ(KWPDFAnnotationStamp::stampColorForName(QStringLiteral("Plaid")), KWPDFAnnotationStamp::NoStampColor);
}

// removePageRotation answers false while an annotation is on the page and true once it has gone.
// Asking twice on one page also shows that the refusal leaves nothing behind that blocks the later
// call.
TEST(KWPDFAnnotation, APageWithAnnotationsKeepsItsRotation)
{
    PdfFixtureBuilder::Page rotated;
    rotated.rotate = 90;
    rotated.content = PdfFixtureBuilder::textOp("Turned", 72, 700);
    auto doc = KWPDFDocument::initWithData(PdfFixtureBuilder().addPage(rotated).data());
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    auto square = KWPDFAnnotationShape::annotationWithContents({}, QRectF(100, 200, 50, 30), {}, page);
    ASSERT_TRUE(page->addImprint(square));
    // The page model turns its objects with the page; the engine keeps the rotation.
    EXPECT_FALSE(page->removePageRotation());
    EXPECT_EQ(page->rotationAngle(), 90);
    EXPECT_EQ(square->rect(), QRectF(100, 200, 50, 30));
    // Without the annotation the rotation folds.
    ASSERT_TRUE(page->removeImprint(square));
    EXPECT_TRUE(page->removePageRotation());
}

// Ink and Polygon share their geometry: setting the points fits the rectangle
// to all of them (grown by half the width), a point that is not finite
// changes nothing, and the points follow the rectangle.
TEST(KWPDFAnnotation, StrokedKindsFitTheirRectangleToTheirPoints)
{
    auto doc = KWPDFDocument::blankDocument();
    auto page = doc->pageAtIndex(0);
    auto ink = KWPDFAnnotationInk::annotationWithContents({}, QStringLiteral("me"), page);
    auto polygon = KWPDFAnnotationPolygon::annotationWithContents({}, QRectF(0, 0, 5, 5), QStringLiteral("me"), page);
    ASSERT_TRUE(ink && polygon);
    // Gives both classes one form, so a single loop can run the same steps on either: the
    // annotation for its rectangle, a function that stores a flat list of points and one that
    // reads it back.
    struct Case
    {
        KWPDFAnnotation::Ptr annotation;
        std::function<void(const QList<QPointF> &)> set;
        std::function<QList<QPointF>()> points;
    };
    // Ink takes a list of strokes, so the points are split into a stroke of two and one with the
    // rest, and joined again when read; s.value(1) is an empty list if there is no second stroke.
    // The lambdas refer to ink and polygon, which therefore must outlive the table.
    const Case cases[] = {
        {ink, [&](const QList<QPointF> &p) { ink->setInkList({p.mid(0, 2), p.mid(2)}); },
         [&] { const auto s = ink->inkList(); return s.isEmpty() ? QList<QPointF>() : s[0] + s.value(1); }},
        {polygon, [&](const QList<QPointF> &p) { polygon->setPolygon(p); }, [&] { return polygon->polygon(); }},
    };
    const QList<QPointF> points{{10, 10}, {90, 10}, {50, 80}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.annotation->annotationType());
        c.set(points);
        // The points span x 10 to 90 and y 10 to 80. Half of a line width of 1 on every side makes
        // that 9.5 to 90.5 and 9.5 to 80.5, thus 81 by 71.
        EXPECT_EQ(c.annotation->rect(), QRectF(9.5, 9.5, 81, 71));
        // The NaN sits between two finite points, so a setter that stored them one after another
        // would leave a partial change. Rectangle and points must both be as before.
        c.set({{0, 0}, {NAN, 3}, {5, 5}});
        EXPECT_EQ(c.annotation->rect(), QRectF(9.5, 9.5, 81, 71));
        EXPECT_EQ(c.points(), points);
        // Twice 81 by 71, with the corner (9.5, 9.5) fixed. Each coordinate doubles its distance
        // from 9.5: 10 becomes 10.5, 90 becomes 170.5 and 80 becomes 150.5.
        c.annotation->setSize(QSizeF(162, 142));
        EXPECT_EQ(c.points(), (QList<QPointF>{{10.5, 10.5}, {170.5, 10.5}, {90.5, 150.5}}));
    }
}

// Entries are read one key at a time: a reference is followed once, an absent
// key (or one set to null, which is the same) is no value, and a large
// neighbouring entry is read whole when asked for.
TEST(KWPDFAnnotation, EntriesReadOneKeyAtATime)
{
    std::vector<int> pages;
    RawPdfBuilder b = RawPdfBuilder::withPages(1, &pages);
    // Flags and border are objects of their own, so the annotation holds references where a direct
    // value would be more usual. The 2 is the hidden bit and the 4 in the border is the line
    // width.
    const int flags = b.add("2");
    const int border = b.add("[0 0 4]");
    // 500 rounds of a number and a 0 make 1000 integers. Each pair could begin a reference, n 0 R,
    // until the next token turns out to be another number.
    QByteArray many;
    for (int i = 0; i < 500; ++i)
        many += QByteArray::number(i) + " 0 ";
    const int square = b.add("<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /P " + ref(pages[0]) + " /F " +
                             ref(flags) + " /Border " + ref(border) + " /Nothing null /RZ_Many [" + many + "] >>");
    b.appendEntries(pages[0], "/Annots [" + ref(square) + "]");
    auto doc = KWPDFDocument::initWithData(b.data());
    ASSERT_TRUE(doc);
    std::shared_ptr<KWPDFAnnotation> annotation;
    // imprints is not limited to annotations, so the cast picks out the one annotation on the
    // page.
    for (const auto &imprint : doc->pageAtIndex(0)->imprints())
        if (auto a = std::dynamic_pointer_cast<KWPDFAnnotation>(imprint))
            annotation = a;
    ASSERT_TRUE(annotation);
    EXPECT_TRUE(annotation->isHidden());
    EXPECT_DOUBLE_EQ(annotation->strokeWidth(), 4);
    // The file has a reference under this key, yet the caller sees the array it leads to.
    EXPECT_EQ(annotation->objectForKey("Border").objectType(), KWPDFObject::Array);
    EXPECT_FALSE(annotation->objectForKey("Absent").isValid());
    EXPECT_FALSE(annotation->objectForKey("Nothing").isValid());
    EXPECT_EQ(annotation->objectForKey("RZ_Many").arrayValue().size(), 1000);
    // A changed entry is read back as changed.
    ASSERT_TRUE(annotation->setObjectForKey("F", KWPDFMakeInteger(0)));
    // A direct 0 has taken the place of the reference to 2. The flag was already read once above,
    // so a value remembered from then would show here.
    EXPECT_FALSE(annotation->isHidden());
}
