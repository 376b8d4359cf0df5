/*
 * These tests hold a page's list of model objects against the engine page's own list. The model
 * list is built on the first call of imprints() and then kept; inserting and removing change both
 * lists together. The two differ in length, because some model objects have no engine object and
 * some engine objects get no model object, so indexes have to be translated between them. The
 * remaining tests cover what is worked out from the list: free field names and the reading order
 * of notes.
 */
#include "ModelFixtures.h"

#include "model/imprints/RZPDFAnnotationPopup.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "model/imprints/RZPDFAnnotationWidgetText.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QTextDocument>


using modeltest::Annot;
using Kind = RZPDFImprint::Kind;

namespace {

std::vector<Kind> kindsOf(const RZPDFImprintList &list)
{
    std::vector<Kind> kinds;
    for (const RZPDFImprintPtr &imprint : list)
        kinds.push_back(imprint->kind());
    return kinds;
}

// Collects the model's log lines while it lives.
class LogCapture {
public:
    // Starts with an empty list, since the lines are static and would otherwise still hold those
    // of an earlier capture.
    LogCapture()
    {
        s_lines.clear();
        // Keeps the text of messages whose category starts with "ledrin.model" and drops the rest;
        // nothing is passed on to the previous handler while this one is installed.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (QByteArray(context.category).startsWith("ledrin.model"))
                s_lines.append(text);
        });
    }
    // Puts the former handler back, so captures have to end in the reverse order of their start.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    // Static because Qt takes the message handler as a plain function pointer, so the lambda
    // cannot capture the object. Two captures alive together would share these lines.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// A picture object that counts its hooks, standing in for any object kind.
class CountingImprint : public RZPDFImprint {
public:
    RZPDFImprintPtr newInstance() const override { return std::make_shared<CountingImprint>(); }
    // The hooks count and do not call the base class, so the totals show exactly how often the
    // page ran them.
    void preRemoveFrom(RZPDFPage *) override { ++preRemoves; }
    void postAddTo(RZPDFPage *) override { ++postAdds; }
    int preRemoves = 0;
    int postAdds = 0;
};

// Makes a picture for the page without listing it there; the tests pass it to insertImprint()
// themselves.
RZPDFImprintPtr pictureObject(RZPDFPage *page, const QColor &color = Qt::red)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(color);
    return RZPDFImprint::imprintWithImageRep(image, page);
}

} // namespace

TEST(RZPDFPageObjects, ListIsBuiltOnceInEngineOrderWithTheDispatchTable)
{
    // Installed before the document is opened, because the lines looked for are written while the
    // object list is built.
    LogCapture log;
    auto document = modeltest::openDocument(modeltest::everyKindOfObjectPdf());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // Nothing is built until asked; the engine still says there are objects.
    EXPECT_FALSE(page->hasProcessedImprints());
    EXPECT_TRUE(page->hasImprints());
    EXPECT_FALSE(page->hasProcessedImprints());

    const RZPDFImprintList list = page->imprints();
    // The two objects of the page content come first, then the annotations in the order the
    // fixture gives them. The later indexes count from here: list[3] is the second annotation
    // wrapper.
    std::vector<Kind> expected{Kind::Image, Kind::Text};
    for (Kind kind : modeltest::everyAnnotationKindWrappers())
        expected.push_back(kind);
    EXPECT_EQ(kindsOf(list), expected);
    // The object with text data is a text box that keeps its text.
    EXPECT_TRUE(list[1]->storedDictionary().contains(QStringLiteral("textData")));
    // The lists hold shared pointers, so this compares identity: a list built afresh with equal
    // objects would fail.
    EXPECT_EQ(page->imprints(), list);

    // Six kinds are left out, each with a line saying why.
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.filter(QStringLiteral("Unknown annotation type: ")).size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("Unsupported annotation type: ")).size(), 3);
    EXPECT_TRUE(lines.contains(QStringLiteral("Unsupported annotation type: Movie")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Unknown annotation type: PolyLine")));

    // Popups: hidden behind a note with text, joined to the empty note and
    // to the square.
    const auto emptyNote = std::dynamic_pointer_cast<RZPDFAnnotation>(list[3]);
    // The casts are asserted together before use, since a wrapper of another class would give null
    // here.
    const auto emptyNotePopup = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(list[4]);
    const auto squarePopup = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(list[6]);
    ASSERT_TRUE(emptyNotePopup && squarePopup);
    EXPECT_EQ(emptyNotePopup->parent(), emptyNote);
    EXPECT_EQ(squarePopup->parent(), list[5]);
    EXPECT_FALSE(squarePopup->noteRect().isEmpty());
    EXPECT_FALSE(squarePopup->canBeCachedForScreen());

    // The image and the text box are objects but not annotations, hence two fewer.
    EXPECT_EQ(page->annotations().size(), list.size() - 2);
    EXPECT_EQ(page->widgets().size(), 4u);
    EXPECT_EQ(document->widgetNames(), (QStringList{"Name3", "Check", "Pick", "Sign"}));
}

TEST(RZPDFPageObjects, EmptyPageAndFirstUse)
{
    auto empty = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}));
    ASSERT_TRUE(empty);
    // The question is answered without building the list, which the next line confirms.
    EXPECT_FALSE(empty->pageAtIndex(0)->hasImprints());
    EXPECT_FALSE(empty->pageAtIndex(0)->hasProcessedImprints());
    EXPECT_TRUE(empty->pageAtIndex(0)->imprints().empty());

    // The first ask builds the list (on the main thread: background work
    // reads the engine page); later asks get the same objects.
    auto document = modeltest::openDocument(modeltest::everyKindOfObjectPdf());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    EXPECT_TRUE(page->hasImprints());
    EXPECT_FALSE(page->isImprintListBuilt());
    const RZPDFImprintList first = page->imprints();
    EXPECT_TRUE(page->isImprintListBuilt());
    EXPECT_EQ(page->imprints(), first);
    // The number of kinds listed by the fixture plus the two content objects; the annotations left
    // out of the list do not count.
    EXPECT_EQ(first.size(), 2 + modeltest::everyAnnotationKindWrappers().size());
}

TEST(RZPDFPageObjects, InsertAndRemoveKeepEngineOrderAndAnnounce)
{
    auto document = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    modeltest::NotificationRecorder notes(document.get());

    // Two objects with no engine object (as proxies of page content are)
    // at the bottom, then one with an engine object.
    auto proxyA = RZPDFImprint::make<CountingImprint>(nullptr, page.get());
    auto proxyB = RZPDFImprint::make<CountingImprint>(nullptr, page.get());
    // Made for the page, but not in the engine page's list until it is inserted below.
    const RZPDFImprintPtr first = pictureObject(page.get(), Qt::red);
    ASSERT_TRUE(page->insertImprint(proxyA, 0));
    ASSERT_TRUE(page->insertImprint(proxyB, 1));
    ASSERT_TRUE(page->insertImprint(first, 2));
    // The proxies at list indexes 0 and 1 have no engine object, so the picture inserted at 2 is
    // the engine's first and only one.
    EXPECT_EQ(page->pdfPage()->imprints(), std::vector<KWPDFImprint::Ptr>{first->pdfImprint()});
    // At list index 3 the engine index is 3 - 2 = 1.
    const RZPDFImprintPtr second = pictureObject(page.get(), Qt::blue);
    ASSERT_TRUE(page->insertImprint(second, 3));
    EXPECT_EQ(page->pdfPage()->imprints(),
              (std::vector<KWPDFImprint::Ptr>{first->pdfImprint(), second->pdfImprint()}));
    EXPECT_EQ(second->page(), page);
    EXPECT_EQ(proxyA->postAdds, 1);
    // Each placed object is announced with itself.
    EXPECT_EQ(notes.countWithKey(RZPDFPagesChangedNotification, RZPDFImprintKey), 4);
    EXPECT_EQ(notes.lastUserInfo(RZPDFPagesChangedNotification).value(RZPDFImprintKey).value<RZPDFImprintPtr>(),
              second);

    // Out of range and already listed are refused.
    EXPECT_FALSE(page->insertImprint(pictureObject(page.get()), 9));
    EXPECT_FALSE(page->insertImprint(second, 0));

    // Removing an object that is not listed runs none of its hooks.
    auto stranger = RZPDFImprint::make<CountingImprint>(nullptr, page.get());
    EXPECT_FALSE(page->removeImprint(stranger));
    EXPECT_EQ(stranger->preRemoves, 0);
    ASSERT_TRUE(page->removeImprint(proxyA));
    EXPECT_EQ(proxyA->preRemoves, 1);
    EXPECT_EQ(proxyA->page(), nullptr);
    // The list is now proxyB, first, second, so index 1 is the first picture. With one proxy below
    // it, that is engine index 1 - 1 = 0, and the second picture must be what remains.
    ASSERT_TRUE(page->removeImprintAtIndex(1));
    EXPECT_EQ(page->pdfPage()->imprints(), std::vector<KWPDFImprint::Ptr>{second->pdfImprint()});
    // Empties both lists, although the proxy still listed has no counterpart in the engine.
    page->removeAllImprints();
    EXPECT_TRUE(page->imprints().empty());
    EXPECT_TRUE(page->pdfPage()->imprints().empty());
}

TEST(RZPDFPageObjects, FieldsAreRenamedWhenTheirNameIsTaken)
{
    auto document = modeltest::openDocument(modeltest::pdfWithAnnotations(
        {{{"/Subtype /Widget /FT /Tx /T (Name3)"}, {"/Subtype /Widget /FT /Tx /T (Name1)"},
          {"/Subtype /Widget /FT /Tx /T (Total)"}}}));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const RZPDFImprintList fields = page->imprints();
    ASSERT_EQ(fields.size(), 3u);

    struct Case {
        int copyOf;
        const char *expected;
    };
    // A taken name loses its trailing digits and gets the lowest free number. Name3 becomes Name,
    // Name1 is in use, so the copy is Name2. The cases depend on their order: Total2 is expected
    // because the copy before it has already taken Total1.
    for (const Case &c : {Case{0, "Name2"}, Case{2, "Total1"}, Case{2, "Total2"}}) {
        const RZPDFImprintPtr copy = fields[size_t(c.copyOf)]->copy();
        // The check for a taken name happens on insertion, so the copy's name is read after this
        // call.
        ASSERT_TRUE(page->insertImprint(copy, int(page->imprints().size())));
        EXPECT_EQ(copy->fieldName(), QString::fromLatin1(c.expected));
    }
    // A free name is kept.
    const RZPDFImprintPtr fresh = fields[0]->copy();
    fresh->setFieldName(QStringLiteral("Other"));
    ASSERT_TRUE(page->insertImprint(fresh, 0));
    EXPECT_EQ(fresh->fieldName(), QStringLiteral("Other"));

    // Trailing digits are stripped, but at least one character stays: "12" gives "1", and "7" is
    // left as it is.
    const std::pair<const char *, const char *> bases[] = {{"Name12", "Name"}, {"12", "1"}, {"Total", "Total"},
                                                           {"7", "7"}};
    for (const auto &[name, base] : bases)
        EXPECT_EQ(RZPDFPage::baseName(QString::fromLatin1(name)), QString::fromLatin1(base));
}

TEST(RZPDFPageObjects, NotesInReadingOrderAndTheirTable)
{
    // Listed in an order that is not the reading order. PDF coordinates grow upwards, so the notes
    // ending at 720 are the top row, read from left to right, and the one at 120 comes last. The
    // square between them must not be counted.
    auto document = modeltest::openDocument(modeltest::pdfWithAnnotations(
        {{{"/Subtype /Text /Contents (low)", "[100 100 120 120]"},
          {"/Subtype /Text /Contents (top right)", "[300 700 320 720]"},
          {"/Subtype /Square", "[50 400 80 430]"},
          {"/Subtype /Text /Contents (top left)", "[100 700 120 720]"}}}));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const RZPDFImprintList list = page->imprints();
    const auto notes = page->orderedNotes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0]->contents(), QStringLiteral("top left"));
    EXPECT_EQ(notes[1]->contents(), QStringLiteral("top right"));
    EXPECT_EQ(notes[2]->contents(), QStringLiteral("low"));
    // Numbers start at 1, so the lowest of three notes has 3, and 0 is free to mean an object that
    // is no note.
    EXPECT_EQ(page->noteNumber(list[0].get()), 3);
    EXPECT_EQ(page->noteNumber(list[2].get()), 0);

    const std::unique_ptr<QTextDocument> table = page->generateNotesTable();
    // The number and the text are separate cells and so separate lines of plain text; empty lines
    // from the table's layout are skipped.
    EXPECT_EQ(table->toPlainText().split('\n', Qt::SkipEmptyParts),
              (QStringList{"1", "top left", "2", "top right", "3", "low"}));
}

TEST(RZPDFPageObjects, ObjectsWithoutWrappersStayBelowTheNextShownObject)
{
    // The note and its popup refer to each other by their places in the page's list, @1 and @0.
    // The square on the second page supplies the object to insert.
    auto document = modeltest::openDocument(modeltest::pdfWithAnnotations(
        {{{"/Subtype /Text /Contents (Note) /Popup @1"}, {"/Subtype /Popup /Parent @0"}},
         {{"/Subtype /Square"}}}));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // The engine has two objects here and the model one: the popup of a note with text gets no
    // wrapper.
    ASSERT_EQ(page->imprints().size(), 1u);
    const auto engineBefore = page->pdfPage()->imprints();
    ASSERT_EQ(engineBefore.size(), 2u);
    // On top of the list goes on top in the engine: above the note's popup.
    const RZPDFImprintPtr square = document->pageAtIndex(1)->imprints().at(0)->copy();
    // List index 1 is the end of the model's list. Taken as an engine index, it would put the
    // square between the note and its popup; the right place is 2.
    ASSERT_TRUE(page->insertImprint(square, 1));
    const auto engineAfter = page->pdfPage()->imprints();
    ASSERT_EQ(engineAfter.size(), 3u);
    EXPECT_EQ(engineAfter[0], engineBefore[0]);
    EXPECT_EQ(engineAfter[1], engineBefore[1]);
    EXPECT_EQ(engineAfter[2], square->pdfImprint());
}
