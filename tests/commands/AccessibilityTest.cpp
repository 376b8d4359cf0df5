// What assistive tools are told of a document view, asked through Qt's
// accessibility interfaces: pages as groups with their text and objects,
// the page text's selection read and set, form fields with their roles,
// names and values, pressing a radio button, hiding text that may not be
// copied, the pages on screen and the selection as a range of the
// document's text.
#include "../view/ViewTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayAccessibility.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAccessible>

#include <gtest/gtest.h>

using viewtest::ViewWindow;
using Accessibility = RZPDFDocDisplayAccessibility;

namespace {

// Two pages of text; on the first a text field named "city" with the tip
// "Your city" and a radio group "size" whose first button is on.
QByteArray formPages()
{
    std::vector<int> pages;
    int catalog = 0;
    const std::vector<QByteArray> contents{ledrintest::PdfFixtureBuilder::textOp(QStringLiteral("Alpha beta"), 72, 720),
                                           ledrintest::PdfFixtureBuilder::textOp(QStringLiteral("Gamma"), 72, 720)};
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(2, &pages, &catalog, contents);
    const QByteArray page = QByteArray::number(pages[0]) + " 0 R";
    auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    const int on = b.addStream("0 0 1 rg 3 3 12 12 re f", "<< /Type /XObject /Subtype /Form /BBox [0 0 18 18] >>");
    const int off = b.addStream("", "<< /Type /XObject /Subtype /Form /BBox [0 0 18 18] >>");
    const QByteArray widget = "/Type /Annot /Subtype /Widget /F 4 /P " + page + ' ';
    const int text = b.add("<< " + widget
                           + "/Rect [60 600 260 620] /FT /Tx /T (city) /TU (Your city) /V (Oslo) /DA (/Helv 12 Tf 0 g) >>");
    const int group = b.reserve();
    const int a = b.add("<< " + widget + "/Rect [60 500 78 518] /Parent " + ref(group) + "/AS /A /AP << /N << /A "
                        + ref(on) + "/Off " + ref(off) + ">> >> >>");
    const int bb = b.add("<< " + widget + "/Rect [100 500 118 518] /Parent " + ref(group) + "/AS /Off /AP << /N << /B "
                         + ref(on) + "/Off " + ref(off) + ">> >> >>");
    b.set(group, "<< /FT /Btn /T (size) /Ff 49152 /V /A /Kids [" + ref(a) + ref(bb) + "] >>");
    b.appendEntries(pages[0], "/Annots [" + ref(text) + ref(a) + ref(bb) + "]");
    b.appendEntries(catalog, "/AcroForm << /Fields [" + ref(text) + ref(group)
                                 + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>");
    return b.data();
}

QAccessibleInterface *childWithRole(QAccessibleInterface *parent, QAccessible::Role role, int skip = 0)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (QAccessibleInterface *c = parent->child(i); c && c->role() == role && skip-- == 0)
            return c;
    return nullptr;
}

TEST(AccessibilityTest, PagesTheirTextAndTheirObjects)
{
    viewtest::resetViewPreferences();
    ViewWindow window(formPages(), 0, QSize(800, 700));
    RZPDFDocDisplay *view = window.view();
    ASSERT_TRUE(viewtest::waitUntilSettled(view));
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->role(), QAccessible::Grouping);
    ASSERT_EQ(root->childCount(), 2);
    QAccessibleInterface *first = root->child(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(root->child(0), first) << "the same interface every time";
    EXPECT_EQ(first->role(), QAccessible::Grouping);
    EXPECT_EQ(first->text(QAccessible::Description), QStringLiteral("page 1"));
    EXPECT_EQ(root->child(1)->text(QAccessible::Name), QStringLiteral("page 2"));
    EXPECT_EQ(first->parent(), root);
    EXPECT_EQ(root->indexOfChild(root->child(1)), 1);

    // The page's text first, then its objects.
    QAccessibleInterface *text = first->child(0);
    ASSERT_TRUE(text && text->role() == QAccessible::StaticText);
    EXPECT_TRUE(text->text(QAccessible::Value).contains(QStringLiteral("Alpha beta")));
    QAccessibleTextInterface *t = text->textInterface();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->characterCount(), text->text(QAccessible::Value).size());
    EXPECT_EQ(t->selectionCount(), 0);
    // Selecting through the interface selects in the view, and back.
    view->toolPalette().setPaletteItemFillsFormAndSelectsText();
    t->setSelection(0, 0, 5);
    EXPECT_TRUE(view->selection().hasTextSelection());
    int start = -1, end = -1;
    ASSERT_EQ(t->selectionCount(), 1);
    t->selection(0, &start, &end);
    EXPECT_EQ(t->text(start, end), QStringLiteral("Alpha"));
    EXPECT_TRUE(first->rect().contains(t->characterRect(1)));
    EXPECT_EQ(root->child(1)->child(0)->textInterface()->selectionCount(), 0);

    // Fields: their roles, names (the tip first) and values.
    QAccessibleInterface *field = childWithRole(first, QAccessible::EditableText);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Your city"));
    EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("Oslo"));
    QAccessibleInterface *radioOn = childWithRole(first, QAccessible::RadioButton, 0);
    QAccessibleInterface *radioOff = childWithRole(first, QAccessible::RadioButton, 1);
    ASSERT_TRUE(radioOn && radioOff);
    EXPECT_TRUE(radioOn->state().checked);
    EXPECT_FALSE(radioOff->state().checked);
    EXPECT_EQ(radioOn->text(QAccessible::Name), QStringLiteral("size"));
    // Pressing the one that is on changes nothing; the other turns on.
    ASSERT_TRUE(radioOn->actionInterface());
    radioOn->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(radioOn->state().checked);
    radioOff->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(radioOff->state().checked);
    EXPECT_FALSE(radioOn->state().checked);

    // A selected object says so; the hit test finds it, and the text beside.
    view->toolPalette().setPaletteItemSelects();
    RZPDFImprintPtr picture = viewtest::placePicture(window.document()->pageAtIndex(0).get(), Qt::red,
                                                     QRectF(300, 300, 80, 80));
    ASSERT_TRUE(picture);
    view->selection().select({picture});
    QAccessibleInterface *graphic = childWithRole(first, QAccessible::Graphic);
    ASSERT_TRUE(graphic);
    EXPECT_TRUE(graphic->state().selected);
    const QPoint centre = graphic->rect().center();
    EXPECT_EQ(root->childAt(centre.x(), centre.y()), graphic);
    const QPoint empty = first->rect().topLeft() + QPoint(5, 5);
    EXPECT_EQ(root->childAt(empty.x(), empty.y()), text);
}

TEST(AccessibilityTest, TextThatMayNotBeCopiedIsHidden)
{
    viewtest::resetViewPreferences();
    const QByteArray pdf = formPages();
    // Opened without the owner password, extraction refused.
    const auto engine = KWPDFDocument::initWithData(pdf);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->setUserPassword(QString(), QStringLiteral("owner"), 0xFFFFFFFCu & ~quint32(KWPDFPermissionExtract),
                                        false, 3, true, QString()));
    ViewWindow window(engine->dataRepresentationForUpdatedDocument(), 0, QSize(800, 700), false);
    ASSERT_FALSE(window.document()->canExtract());
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window.view());
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->childCount(), 0);
    EXPECT_EQ(root->child(0)->text(QAccessible::Description), QStringLiteral("page 1"));
    ViewWindow open(pdf, 0, QSize(800, 700), false);
    EXPECT_GT(QAccessible::queryAccessibleInterface(open.view())->child(0)->childCount(), 1);
}

TEST(AccessibilityTest, PagesOnScreen)
{
    struct Case {
        bool facingPageOne;
        qint64 start;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {true, 0, {0, 1}}, {true, 1, {1, 0}}, {true, 2, {2}}, {false, 1, {1, 2}}, {false, 2, {2, 1}}, {false, 0, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.facingPageOne << " from " << c.start);
        viewtest::resetViewPreferences();
        ViewWindow window(viewtest::numberedPages(3), 1, QSize(800, 600), false);
        RZPDFDocDisplay *view = window.view();
        view->setFacingPageOne(c.facingPageOne);
        view->setStartingPageInView(c.start);
        std::vector<int> shown;
        for (const RZPDFPagePtr &page : Accessibility::accessibilityVisiblePages(*view))
            shown.push_back(window.document()->indexOfPage(page));
        EXPECT_EQ(shown, c.pages);
    }
}

TEST(AccessibilityTest, TheSelectionAsARangeOfTheDocumentsText)
{
    viewtest::resetViewPreferences();
    ViewWindow window(viewtest::numberedPages(3), 0, QSize(800, 600), false);
    RZPDFDocDisplay *view = window.view();
    RZPDFDocument *document = window.document();
    const auto length = [document](int page) { return qint64(document->pageAtIndex(page)->pdfPage()->pageString().size()); };
    ASSERT_GE(length(0), 6);
    EXPECT_EQ(Accessibility::rangeOfSelection(*view).location, -1);
    // From character 5 of page 2 back to character 2 of page 0: the rest
    // of page 0, all of page 1 and the first 6 characters of page 2.
    view->selection().setTextRange({2, 5, 0, 2});
    Accessibility::Range r = Accessibility::rangeOfSelection(*view);
    EXPECT_EQ(r.location, 2);
    EXPECT_EQ(r.length, (length(0) - 2) + length(1) + 6);
    // On one page, either way round.
    view->selection().setTextRange({1, 5, 1, 1});
    r = Accessibility::rangeOfSelection(*view);
    EXPECT_EQ(r.location, length(0) + 1);
    EXPECT_EQ(r.length, 5);
}

} // namespace
