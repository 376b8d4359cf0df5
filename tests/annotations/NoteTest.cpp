// Sticky notes and popups in the page model: notes made elsewhere are pulled
// onto the page, keep a fixed engine size, are numbered in reading order;
// the popup's indicator sits on its parent's top-right corner, stands for
// the parent in hit tests and carries the parent's text when re-parented;
// a copy takes the text of a note window still being edited.
#include "AnnotationFixtures.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZCollector.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "model/imprints/RZPDFAnnotationShape.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "model/imprints/RZPDFNoteEditor.h"

#include <gtest/gtest.h>

#include <QTextDocument>

using namespace annotationtest;

namespace {

template <class T>
std::vector<std::shared_ptr<T>> all(RZPDFPage &page)
{
    std::vector<std::shared_ptr<T>> found;
    for (const RZPDFImprintPtr &imprint : page.imprints())
        if (auto typed = std::dynamic_pointer_cast<T>(imprint))
            found.push_back(typed);
    return found;
}

// A note window that holds typed text not yet written.
struct OpenWindow : RZPDFNoteEditor {
    RZPDFAnnotation *annotation = nullptr;
    QString text;
    bool isHidden() const override { return false; }
    QString noteText() const override { return text; }
    void setNoteText(const QString &t) override { text = t; }
    bool commitTextChange() override
    {
        if (annotation->contents() == text)
            return false;
        annotation->pdfAnnotation()->setContents(text);
        return true;
    }
    void setWindowColor(const QColor &) override {}
    void tearDown() override { annotation->setNoteController(nullptr); }
};

} // namespace

TEST(StickyNotes, PlacedOnThePageNumberedInReadingOrderAndFixedInSize)
{
    // Notes of another program: one sticking out on the right, one wider
    // than the page, and two at one height.
    Page page;
    page.size = QSizeF(300, 400);
    page.annots = {
        {"/Subtype /Text /Contents (right)", QRectF(290, 300, 20, 18)},
        {"/Subtype /Text /Contents (wide)", QRectF(-20, 200, 340, 18)},
        {"/Subtype /Text /Contents (second)", QRectF(200, 100, 20, 18)},
        {"/Subtype /Text /Contents (first)", QRectF(50, 100, 20, 18)},
    };
    auto document = openDocument(pdfWithPages({page}));
    ASSERT_TRUE(document);
    RZPDFPage &p = *document->pageAtIndex(0);
    const auto notes = all<RZPDFAnnotationText>(p);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0]->bounds().normalized(), QRectF(280, 300, 20, 18));
    EXPECT_EQ(notes[1]->bounds().normalized().left(), 0);
    EXPECT_TRUE(notes[0]->supportsPopups());
    EXPECT_FALSE(notes[0]->canResize());

    // Top first, then left to right at one height.
    QStringList order;
    for (const auto &note : p.orderedNotes())
        order << note->contents();
    EXPECT_EQ(order, (QStringList{QStringLiteral("right"), QStringLiteral("wide"), QStringLiteral("first"),
                                  QStringLiteral("second")}));
    EXPECT_EQ(p.noteNumber(notes[3].get()), 3);
    EXPECT_TRUE(p.generateNotesTable()->toPlainText().contains(QStringLiteral("second")));

    // Moved, the engine rectangle is the fixed icon size at the origin.
    notes[2]->transform(QTransform::fromTranslate(-30, 40));
    EXPECT_EQ(QRectF(notes[2]->pdfAnnotation()->location(), notes[2]->pdfAnnotation()->size()),
              QRectF(170, 140, 24, 20));
    EXPECT_EQ(notes[2]->storedDictionary().value(RZPDFAnnotationText::AnnotationTextKey).toString(),
              RZPDFAnnotationText::AnnotationTextKey);

    // A note made here is yellow, subject "Note", and its window's unsaved
    // text goes into a copy.
    auto made = RZPDFAnnotationText::imprintWithString(QStringLiteral("Note"), &p);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->fillColor(), QColor(255, 255, 0));
    ASSERT_TRUE(p.insertImprint(made, int(p.imprints().size())));
    OpenWindow window;
    window.annotation = made.get();
    window.text = QStringLiteral("typed, not yet written");
    made->setNoteController(&window);
    EXPECT_EQ(made->displayStringRep(), window.text);
    const auto copy = std::dynamic_pointer_cast<RZPDFAnnotation>(made->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->contents(), window.text);
    made->setNoteController(nullptr);
}

TEST(Popups, TheIndicatorSitsOnTheParentsCornerAndStandsForIt)
{
    // Parents whose top-right corners fall between whole points, a line
    // running down to the right, one without text and a caret.
    const QByteArray popup = "/Subtype /Popup /Open false";
    Page page;
    page.annots = {
        {"/Subtype /Square /Contents (square) /C [0 0 1] /Popup 6 0 R", QRectF(50.25, 150.5, 50, 50)},
        {popup + " /Parent 5 0 R", QRectF(300, 300, 200, 100)},
        {"/Subtype /Line /Contents (line) /L [100 400 200 350] /C [1 0 0] /Popup 8 0 R", QRectF(100, 350, 100, 50)},
        {popup + " /Parent 7 0 R", QRectF(300, 300, 200, 100)},
        {"/Subtype /Square /C [0 0 1] /Popup 10 0 R", QRectF(50, 500, 50, 50)},
        {popup + " /Parent 9 0 R", QRectF(300, 300, 200, 100)},
    };
    auto document = openDocument(pdfWithPages({page}));
    ASSERT_TRUE(document);
    RZPDFPage &p = *document->pageAtIndex(0);
    const auto popups = all<RZPDFAnnotationPopup>(p);
    ASSERT_EQ(popups.size(), 3u);
    ASSERT_TRUE(popups[0]->parent());
    EXPECT_EQ(popups[0]->noteRect(), QRectF(96, 197, 18, 16));
    // At the line's lower-right end.
    const QRectF atEnd = popups[1]->noteRect();
    EXPECT_NEAR(atEnd.left(), 200, 8);
    EXPECT_LT(atEnd.bottom(), 350);
    EXPECT_TRUE(popups[0]->showsIndicator());
    EXPECT_FALSE(popups[2]->showsIndicator());
    EXPECT_TRUE(popups[2]->bounds().isEmpty());

    // A click on the indicator collects the parent, once.
    const auto square = popups[0]->parent();
    for (const QPointF &point : {QPointF(110, 206), QPointF(99, 199)}) {
        RZCollector collector(point, 1, square->layer());
        square->addIfSelected(collector);
        popups[0]->addIfSelected(collector);
        EXPECT_EQ(collector.objects(), (std::vector<RZPDFImprintPtr>{square})) << point.x();
    }

    // The indicator follows its parent.
    square->transform(QTransform::fromTranslate(10, -20));
    EXPECT_EQ(popups[0]->noteRect(), QRectF(106, 177, 18, 16));

    // Re-parenting carries the text to a parent without text, never over
    // text already there.
    const auto empty = popups[2]->parent();
    const auto line = popups[1]->parent();
    ASSERT_TRUE(empty && line);
    popups[2]->setParent(nullptr);
    popups[0]->setParent(empty);
    EXPECT_EQ(empty->contents(), QStringLiteral("square"));
    EXPECT_EQ(std::static_pointer_cast<KWPDFAnnotation>(empty->pdfAnnotation()->popup()), popups[0]->pdfAnnotation());
    EXPECT_FALSE(square->popup());
    popups[0]->setParent(line);
    EXPECT_EQ(line->contents(), QStringLiteral("line"));
}
