// Filling in a form field through the document's own operation, with no
// view: every field of the name takes the value, the saved file shows it to
// MuPDF, the change is announced once, and undo and redo swap the values.
#include "EditsTestSupport.h"

#include "kwpdf/KWPDFAnnotationWidget.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFFormFieldEdit.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

namespace {

// Two widgets of one text field "city", on two pages.
QByteArray twoWidgetsOfOneField()
{
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder builder = ledrintest::RawPdfBuilder::withPages(2, &pages, &catalog);
    // The field and its widgets name each other, by /Kids and /Parent, so its number is needed
    // before its content can be written.
    const int field = builder.reserve();
    QByteArray kids;
    for (int i = 0; i < 2; ++i) {
        // The widget has no /T or /FT of its own and takes name and type from its parent. This is
        // what makes the two widgets one field.
        const int widget = builder.add("<< /Type /Annot /Subtype /Widget /Rect [100 100 300 130] /Parent "
                                       + QByteArray::number(field) + " 0 R /P " + QByteArray::number(pages[size_t(i)])
                                       + " 0 R >>");
        builder.appendEntries(pages[size_t(i)], "/Annots [" + QByteArray::number(widget) + " 0 R]");
        kids += QByteArray::number(widget) + " 0 R ";
    }
    builder.set(field, "<< /FT /Tx /T (city) /DA (/Helv 12 Tf 0 g) /Kids [" + kids + "] >>");
    // Only the parent is listed; the widgets are reached through its /Kids. There is no /V, so the
    // field starts without a value.
    builder.appendEntries(catalog, "/AcroForm << /Fields [" + QByteArray::number(field) + " 0 R] >>");
    return builder.data();
}

// Casts to a reference, so an object that is no widget throws instead of passing as empty. A field
// with no value reads as an empty string, which the undo check relies on.
QString valueOf(const RZPDFImprintPtr &field)
{
    return dynamic_cast<RZPDFAnnotationWidget &>(*field).valueOrNil().toString();
}

} // namespace

// The value is committed through the first widget and read from the last, so it can only have got
// there by way of the shared field.
TEST(FormFieldEdit, AValueGoesIntoEveryWidgetOfTheNameAndBack)
{
    auto document = editstest::open(twoWidgetsOfOneField());
    ASSERT_TRUE(document);
    const RZPDFImprintList widgets = RZPDFDocumentForms::widgetsNamed(*document, QStringLiteral("city"));
    ASSERT_EQ(widgets.size(), 2u);
    platform::UndoManager &undo = *document->undoManager();
    // Starts from an empty stack, so that the undo below can only take back the commit.
    undo.removeAllActions();
    QStringList heard;
    const platform::NotificationToken token = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFEditFieldChangedNotification, document.get(),
        [&heard](const platform::Notification &note) { heard.append(note.userInfo.value("value").toString()); });

    RZPDFFormFieldEdit::commitValue(*document, widgets.front(), QStringLiteral("Lisbon"));
    EXPECT_EQ(valueOf(widgets.back()), QStringLiteral("Lisbon"));
    EXPECT_EQ(heard, QStringList{QStringLiteral("Lisbon")});
    const QByteArray saved = editstest::saved(*document);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    // Each page carries one widget, so finding the text on page 2 shows that the partner of the
    // edited widget was redrawn in the file too.
    EXPECT_TRUE(ledrintest::textWithMutool(saved, 2).contains(QStringLiteral("Lisbon")));
    // The same value again is no change: no announcement, no step.
    editstest::endOfEvent();
    // Committed from the other widget and in a new event, so a step wrongly recorded here would
    // stand apart from the first. The single undo below would then leave "Lisbon" in place and the
    // checks for empty values would fail.
    RZPDFFormFieldEdit::commitValue(*document, widgets.back(), QStringLiteral("Lisbon"));
    EXPECT_EQ(heard.size(), 1);

    undo.undo();
    EXPECT_EQ(valueOf(widgets.front()), QString());
    EXPECT_EQ(valueOf(widgets.back()), QString());
    EXPECT_FALSE(ledrintest::textWithMutool(editstest::saved(*document), 2).contains(QStringLiteral("Lisbon")));
    undo.redo();
    EXPECT_EQ(valueOf(widgets.back()), QStringLiteral("Lisbon"));
    // Undo and redo announce like a commit does, each with the value now in force: "Lisbon", then
    // empty, then "Lisbon". The repeated commit adds no entry.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("Lisbon"), QString(), QStringLiteral("Lisbon")}));
}

// The value is set before the rename, while both widgets still share the field, so the test can
// tell whether the one that leaves takes it along.
TEST(FormFieldEdit, ARenamedWidgetLeavesItsFieldAndThePartnersKeepTheirName)
{
    auto document = editstest::open(twoWidgetsOfOneField());
    ASSERT_TRUE(document);
    const RZPDFImprintList widgets = RZPDFDocumentForms::widgetsNamed(*document, QStringLiteral("city"));
    ASSERT_EQ(widgets.size(), 2u);
    RZPDFFormFieldEdit::commitValue(*document, widgets.front(), QStringLiteral("Lisbon"));
    // A reference into an object that `widgets` keeps alive; the list must outlast it.
    auto &moved = dynamic_cast<RZPDFAnnotationWidget &>(*widgets.front());
    moved.setFieldName(QStringLiteral("town"));
    EXPECT_EQ(moved.fieldName(), QStringLiteral("town"));
    EXPECT_EQ(widgets.back()->fieldName(), QStringLiteral("city"));
    // The engine's own grouping is checked as well as the name, since a widget could report a new
    // name and still be tied to its old partner.
    EXPECT_EQ(moved.pdfWidget()->fieldWidgets().size(), 1u);
    // Alone, it keeps the value it showed.
    EXPECT_EQ(valueOf(widgets.front()), QStringLiteral("Lisbon"));

    // Other readers find two fields, each with its own widget.
    const QByteArray saved = editstest::saved(*document);
    QString report;
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved, {}, nullptr, &report)) << report.toStdString();
    // Read anew from the saved bytes, so the split has to be in the file and not just in the
    // objects held in memory.
    auto reread = editstest::open(saved);
    ASSERT_TRUE(reread);
    EXPECT_EQ(RZPDFDocumentForms::widgetsNamed(*reread, QStringLiteral("city")).size(), 1u);
    EXPECT_EQ(RZPDFDocumentForms::widgetsNamed(*reread, QStringLiteral("town")).size(), 1u);

    // Given the name back, it joins the field again.
    moved.setFieldName(QStringLiteral("city"));
    // Two again: the one renamed back and the partner that stayed "city" throughout.
    EXPECT_EQ(moved.pdfWidget()->fieldWidgets().size(), 2u);
}
