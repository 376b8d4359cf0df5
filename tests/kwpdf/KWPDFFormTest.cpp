/*
 * Builds form fields through the KWPDF classes or as hand-written PDF objects, then checks what
 * the document model reports about names, values, flags, actions and signatures. The first test
 * saves its fields and reads them back from the bytes, so its later checks rest on what was
 * written and not on the objects that wrote it. The raw files reach structures the setters do not
 * make here: inherited entries, looping references and missing objects. Where an outside judge is
 * wanted, the saved bytes go to qpdf, mutool or Poppler. Each test makes its own documents, so
 * they share no state.
 */
#include "kwpdf/KWPDFAction.h"
#include "kwpdf/KWPDFAnnotationWidgetButtonSubmit.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QPainter>

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

using ledrintest::ref;

namespace {
// True when the rectangle (PDF space, Letter page, 1 pixel per point) holds
// a pixel that is not white.
bool drawnIn(const QImage &page, const QRectF &r)
{
    // PDF y grows upward and image y downward, so the rows are flipped about the page height of
    // 792. For QRectF(50, 700, 200, 24), bottom() is 724 and top() is 700, so rows 69 to 90 are
    // scanned. The outermost pixel on each side is left out, which keeps a neighbour's edge from
    // counting.
    for (int y = int(792 - r.bottom()) + 1; y < int(792 - r.top()) - 1; ++y)
        for (int x = int(r.left()) + 1; x < int(r.right()) - 1; ++x)
            if (page.pixelColor(x, y) != QColor(Qt::white))
                return true;
    // An area too small to have an inside, about two points or less, is never scanned and counts
    // as not drawn.
    return false;
}

} // namespace

// Makes one widget or more of each kind, adds them to a page in a fixed order, saves, and checks
// the copies read back by their index in that order.
TEST(KWPDFForm, FieldsOfEveryKindAreMadeReadBackAndDrawn)
{
    auto doc = KWPDFDocument::blankDocument();
    auto page = doc->pageAtIndex(0);
    // A new document starts without fields; the same question is asked again once the widgets have
    // been added, and must then give true.
    EXPECT_FALSE(doc->hasFields());

    auto text = KWPDFAnnotationWidgetText::imprintWithData({}, QPointF(50, 700), page);
    ASSERT_TRUE(text);
    text->setFieldName(QStringLiteral("TextField1"));
    text->setSize(QSizeF(200, 24));
    text->updateTextColor(Qt::blue, QStringLiteral("Helvetica"), 12, QStringLiteral("Hello field"));
    text->setDefaultValue(KWPDFMakeString(QStringLiteral("default")));
    text->setMaxLength(20);
    // Switched on and off again to show that the setter can clear its flag as well as set it; the
    // widget read back must report false.
    text->setComb(true);
    text->setComb(false);
    text->setMultiline(true);
    text->setScroll(false);
    text->setQuadding(1);
    text->setRequired(true);
    // Automatic sizing must not lose the font size given above: the widget read back reports both
    // autoSize and 12 points.
    text->setAutoSize(true);
    text->setTooltip(QStringLiteral("Your name"));

    std::vector<KWPDFAnnotationWidgetButton::Ptr> boxes;
    // The boxes stand 40 points apart, so style 1 starts at x = 90, which is where the drawing
    // check looks later. Each is toggled on once here.
    for (quint8 style = 0; style < 6; ++style) {
        auto box = KWPDFAnnotationWidgetButton::initCheckbox(QStringLiteral("Checkbox%1").arg(style + 1),
                                                             QRectF(50 + 40 * style, 600, 24, 24), QStringLiteral("YES"),
                                                             page, true, style);
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->toggleState());
        boxes.push_back(box);
    }
    // This leaves style 0 as the one box that is off, so both states go through the save. The
    // return value tells whether the state changed, so switching off gives true as well.
    EXPECT_TRUE(boxes[0]->toggleState());   // and back off
    auto radioA = KWPDFAnnotationWidgetButton::initRadio(QStringLiteral("Radio"), QRectF(50, 500, 20, 20), QStringLiteral("A"), page);
    auto radioB = KWPDFAnnotationWidgetButton::initRadio(QStringLiteral("Radio"), QRectF(80, 500, 20, 20), QStringLiteral("B"), page);
    ASSERT_TRUE(radioA && radioB);
    // The first toggle turns B on and reports a change. The second changes nothing and must say so
    // with false, unlike a check box.
    EXPECT_TRUE(radioB->toggleState());
    EXPECT_FALSE(radioB->toggleState());   // a radio button that is on stays on

    auto combo = KWPDFAnnotationWidgetChoice::initChoice(QStringLiteral("Choice1"), true, page);
    ASSERT_TRUE(combo);
    combo->setLocation(QPointF(50, 400));
    combo->setSize(QSizeF(150, 24));
    // Each pair is the export value first, then the text shown. The field value set below is the
    // export value "de", not "Germany".
    combo->setOptions({{QStringLiteral("fr"), QStringLiteral("France")}, {QStringLiteral("de"), QStringLiteral("Germany")}});
    combo->setAllowEdit(true);
    combo->setFieldValue(KWPDFMakeString(QStringLiteral("de")));
    // This text differs from both the export value and the option's title, so reading it back
    // proves that it is stored separately from the value.
    combo->setFormattedValue(QStringLiteral("Germany!"));
    auto list = KWPDFAnnotationWidgetChoice::initChoice(QStringLiteral("Choice2"), false, page);
    list->setLocation(QPointF(250, 350));
    list->setSize(QSizeF(150, 60));
    list->setOptions({{QStringLiteral("a"), QStringLiteral("a")}, {QStringLiteral("b"), QStringLiteral("b")}});
    list->setMultiSelect(true);
    // Two selected items are stored as an array, not as a string. When read back, the value must
    // still be an array, while stringValue() joins the items as "a|b".
    list->setFieldValue(KWPDFMakeArray({KWPDFMakeString(QStringLiteral("a")), KWPDFMakeString(QStringLiteral("b"))}));

    auto submit = KWPDFAnnotationWidgetButtonSubmit::initSubmit(QStringLiteral("Submit1"), QStringLiteral("Send"), page);
    ASSERT_TRUE(submit);
    submit->setLocation(QPointF(400, 600));
    submit->setSubmitURLString(QStringLiteral("https://forms.example/post"), KWPDFAnnotationWidgetButtonSubmit::LedrinIncludePDF);
    auto signature = KWPDFAnnotationWidgetSignature::initWithData({}, QRectF(300, 100, 100, 50), page);
    ASSERT_TRUE(signature);
    signature->setFieldName(QStringLiteral("SignatureField1"));
    // The painter callback draws the appearance of a field that is not signed. The diagonal
    // crosses the rectangle, so the pixel check at the end has something to find.
    ASSERT_TRUE(signature->renderSignatureAppearance([](QPainter &p, const QRectF &r) {
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(r.topLeft(), r.bottomRight());
    }));

    // The order fixes the indexes used after reading back: 0 text, 1 to 6 check boxes, 7 and 8
    // radio buttons, 9 combo, 10 list, 11 submit, 12 signature. A widget inserted in the middle
    // shifts the ones behind it.
    std::vector<KWPDFAnnotation::Ptr> all{text};
    all.insert(all.end(), boxes.begin(), boxes.end());
    for (const KWPDFAnnotation::Ptr &a : std::vector<KWPDFAnnotation::Ptr>{radioA, radioB, combo, list, submit, signature})
        all.push_back(a);
    for (const auto &a : all)
        ASSERT_TRUE(page->addImprint(a));
    EXPECT_TRUE(doc->hasFields());

    // From here on the checks use a second document parsed from these bytes, so a property that
    // lives only in memory would show up as a failure.
    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    QString report;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, nullptr, &report)) << report.toStdString();
    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    const auto widgets = reread->pageAtIndex(0)->annotationImprints();
    // Fatal on purpose: the code below indexes up to widgets[12] and must not run on a shorter
    // list.
    ASSERT_EQ(widgets.size(), all.size());

    auto t = std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(widgets[0]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->widgetType(), KWPDFAnnotation::TextWidget);
    EXPECT_EQ(t->fieldName(), QStringLiteral("TextField1"));
    EXPECT_EQ(t->stringValue(), QStringLiteral("Hello field"));
    EXPECT_EQ(t->defaultValue().stringValue(), QStringLiteral("default"));
    EXPECT_EQ(t->maxLength(), 20);
    EXPECT_FALSE(t->comb());
    EXPECT_TRUE(t->multiline());
    EXPECT_FALSE(t->scroll());
    EXPECT_EQ(t->quadding(), 1);
    EXPECT_TRUE(t->required());
    EXPECT_FALSE(t->readOnly());
    EXPECT_TRUE(t->autoSize());
    EXPECT_EQ(t->tooltip(), QStringLiteral("Your name"));
    QString font;
    double size = 0;
    QColor color;
    // The three values come back through the pointers, and the color must be the one passed to
    // updateTextColor().
    ASSERT_TRUE(t->getFontName(&font, &size, &color));
    EXPECT_EQ(font, QStringLiteral("Helvetica"));
    EXPECT_EQ(size, 12);
    EXPECT_EQ(color, QColor(Qt::blue));

    for (int style = 0; style < 6; ++style) {
        SCOPED_TRACE(style);
        // Check boxes begin at index 1, behind the text field. The trace above adds the style
        // number to a failure message, which would otherwise not tell which box it was.
        auto box = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(widgets[size_t(1 + style)]);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->widgetType(), KWPDFAnnotation::ButtonWidget);
        EXPECT_EQ(box->buttonType(), KWPDFAnnotationWidgetButton::CheckBox);
        EXPECT_EQ(box->appearanceStyle(), style);
        EXPECT_EQ(box->exportValue(), QStringLiteral("YES"));
        EXPECT_EQ(box->isOn(), style != 0);
        // The value is a PDF name: the export value when the box is on, and Off when it is not.
        // Style 0 was toggled twice, so it takes the Off branch.
        EXPECT_EQ(box->value().nameValue(), style != 0 ? QByteArray("YES") : QByteArray("Off"));
        EXPECT_TRUE(box->hasBorder());
    }
    auto ra = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(widgets[7]), rb = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(widgets[8]);
    EXPECT_TRUE(ra->radioButton());
    // A was never toggled, so turning on B must leave it off.
    EXPECT_FALSE(ra->isOn());
    EXPECT_TRUE(rb->isOn());
    EXPECT_EQ(rb->exportValue(), QStringLiteral("B"));

    auto c = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(widgets[9]);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->widgetType(), KWPDFAnnotation::ChoiceWidget);
    EXPECT_TRUE(c->combo());
    EXPECT_TRUE(c->allowEdit());
    EXPECT_EQ(c->optionCount(), 2);
    EXPECT_EQ(c->valueForItemAtIndex(1), QStringLiteral("Germany"));
    EXPECT_EQ(c->exportValueForIndex(0), QStringLiteral("fr"));
    // Looks up by export value, so "de" is found at index 1. A value that is not among the options
    // gives -1, which callers must test before using it as an index.
    EXPECT_EQ(c->exportIndexForValue(QStringLiteral("de")), 1);
    EXPECT_EQ(c->exportIndexForValue(QStringLiteral("xx")), -1);
    EXPECT_EQ(c->exportValueForTitle(QStringLiteral("France")), QStringLiteral("fr"));
    EXPECT_EQ(c->stringValue(), QStringLiteral("de"));
    EXPECT_EQ(c->formattedValue(), QStringLiteral("Germany!"));
    EXPECT_EQ(c->optionsController().at(1).value(QStringLiteral("name")), QStringLiteral("Germany"));
    auto l = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(widgets[10]);
    EXPECT_FALSE(l->combo());
    EXPECT_TRUE(l->multiSelect());
    // The bar is put in by stringValue(); the stored value stays an array, as the next check
    // shows.
    EXPECT_EQ(l->stringValue(), QStringLiteral("a|b"));
    EXPECT_EQ(l->value().objectType(), KWPDFObject::Array);

    auto s = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButtonSubmit>(widgets[11]);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isSubmitButton());
    EXPECT_EQ(s->buttonType(), KWPDFAnnotationWidgetButton::PushButton);
    EXPECT_EQ(s->title(), QStringLiteral("Send"));
    EXPECT_EQ(s->submitURLString(), QStringLiteral("https://forms.example/post"));
    // Only LedrinIncludePDF was passed to the setter, yet LedrinAlways is reported with it. Code
    // that compares these flags must expect both.
    EXPECT_EQ(s->LedrinFlags(), KWPDFAnnotationWidgetButtonSubmit::LedrinIncludePDF | KWPDFAnnotationWidgetButtonSubmit::LedrinAlways);
    EXPECT_TRUE(s->flags() & 0x100);
    // The address can also be reached through the button's mouse-up action, so the widget and its
    // action must agree on it.
    EXPECT_EQ(s->mouseUpAction()->actionType(), KWPDFAction::SubmitForm);
    EXPECT_EQ(s->mouseUpAction()->submitURLString(), QStringLiteral("https://forms.example/post"));

    auto sig = std::dynamic_pointer_cast<KWPDFAnnotationWidgetSignature>(widgets[12]);
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->widgetType(), KWPDFAnnotation::SignatureWidget);
    EXPECT_FALSE(sig->isSigned());
    const auto signatures = reread->digitalSignatures();
    // A signature field that holds no signature is still listed, with isSigned false, so the size
    // of this list is not a count of signatures made.
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_EQ(signatures[0]->fieldName, QStringLiteral("SignatureField1"));
    EXPECT_FALSE(signatures[0]->isSigned);

    // Every field shows on the page.
    const QImage shown = reread->pageAtIndex(0)->image(1);
    // The rectangles repeat those used when the widgets were made. The box at x = 90 is style 1
    // and the radio button at x = 80 is B, both switched on. The submit button was given a
    // location but no size, so the area looked at is 72 by 24 points from that location.
    EXPECT_TRUE(drawnIn(shown, QRectF(50, 700, 200, 24)));    // its text
    EXPECT_TRUE(drawnIn(shown, QRectF(90, 600, 24, 24)));     // checked box
    EXPECT_TRUE(drawnIn(shown, QRectF(80, 500, 20, 20)));     // radio
    EXPECT_TRUE(drawnIn(shown, QRectF(50, 400, 150, 24)));    // combo value
    EXPECT_TRUE(drawnIn(shown, QRectF(400, 600, 72, 24)));    // submit button
    EXPECT_TRUE(drawnIn(shown, QRectF(300, 100, 100, 50)));   // signature
    // The mark styles draw differently.
    EXPECT_NE(std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(widgets[2])->pdfDataForButton(),
              std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(widgets[3])->pdfDataForButton());
    // This is a static call, so icon data can be had without a widget or a page.
    EXPECT_FALSE(KWPDFAnnotationWidgetButton::PDFDataOfAppearanceForIconOfSize(QSizeF(20, 20), 5).isEmpty());
}

// Reads a hand-written file in which entries sit on parent fields, scripts come as strings and as
// a stream, and actions are chained. The values asserted below can be traced to the objects set
// here.
TEST(KWPDFForm, FieldHierarchiesActionsAndScriptsOfAFile)
{
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(1, &pages, &catalog);
    const QByteArray page = ref(pages[0]);
    // Numbers are reserved before any content is set because the objects refer to each other: the
    // group names its kids, and the kids name the group.
    const int group = b.reserve(), kidA = b.reserve(), kidB = b.reserve(), total = b.reserve(), price = b.reserve();
    const int js = b.addStream("var rate = 2;");
    // 49152 is 32768 + 16384, the PDF field flags for a radio button and for one that may not be
    // toggled off. Name, kind, flags, value and default stand here alone, so the kids have to
    // inherit them.
    b.set(group, "<< /FT /Btn /Ff 49152 /T (group) /V /B /DV /A /Kids [" + ref(kidA) + " " + ref(kidB) + "] >>");
    // The kid has no export value entry; it is taken from the appearance state that is not Off,
    // here A. /AS /Off makes this the button that starts switched off.
    b.set(kidA, "<< /Type /Annot /Subtype /Widget /Parent " + ref(group) + " /P " + page
                    + " /Rect [10 10 30 30] /AS /Off /AP << /N << /A " + ref(b.addStream("0 0 20 20 re f", "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] >>"))
                    + " /Off " + ref(b.addStream("", "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] >>")) + " >> >> >>");
    b.set(kidB, "<< /Type /Annot /Subtype /Widget /Parent " + ref(group) + " /P " + page
                    + " /Rect [40 10 60 30] /AS /B /AP << /N << /B " + ref(b.addStream("0 0 20 20 re f", "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] >>"))
                    + " /Off " + ref(b.addStream("", "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] >>")) + " >> >> >>");
    // The keystroke script is a literal string and the format script a reference to a stream, so
    // both ways of storing a script are read. The mouse action hides the total field and goes on
    // with an array of two further actions.
    b.set(price, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (price) /V (10) /P " + page + " /Rect [100 10 200 30]"
                 " /AA << /K << /S /JavaScript /JS (AFNumber_Keystroke(2);) >> /F << /S /JavaScript /JS " + ref(js) + " >> >>"
                 " /A << /S /Hide /T " + ref(total) + " /H true /Next [<< /S /Named /N /NextPage >> << /S /ResetForm >>] >> >>");
    // /Ff 1 is the PDF read-only flag, which the test asks for below. This field carries a
    // calculation script and a named action on focus.
    b.set(total, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (total) /Ff 1 /P " + page + " /Rect [100 40 200 60]"
                 " /AA << /C << /S /JavaScript /JS (event.value = 2;) >> /Fo << /S /Named /N /FirstPage >> >> >>");
    const int docScript = b.add("<< /S /JavaScript /JS (function init() {}) >>");
    // /CO lists total before price, the reverse of /Fields and /Annots, so the order asserted
    // later can only come from /CO. Its third entry refers to an object that the file does not
    // have.
    b.appendEntries(catalog, "/AcroForm << /Fields [" + ref(group) + " " + ref(price) + " " + ref(total) + "] /CO [" + ref(total)
                                 + " " + ref(price) + " 99 0 R] /DA (/Helv 9 Tf 0 g) >> /Names << /JavaScript << /Names [(init) "
                                 + ref(docScript) + "] >> >>");
    b.appendEntries(pages[0], "/Annots [" + ref(kidA) + " " + ref(kidB) + " " + ref(price) + " " + ref(total) + "]"
                                  " /AA << /O << /S /JavaScript /JS (app.alert(1);) >> >>");
    auto doc = KWPDFDocument::initWithData(b.data());
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->hasFields());
    const auto widgets = doc->pageAtIndex(0)->annotationImprints();
    // The widgets come in /Annots order: the two kids, price, then total.
    ASSERT_EQ(widgets.size(), 4u);

    // Kids take their field's name, kind, flags and value.
    auto a = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(widgets[0]);
    auto bb = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(widgets[1]);
    ASSERT_TRUE(a && bb);
    EXPECT_EQ(a->fieldName(), QStringLiteral("group"));
    EXPECT_TRUE(a->radioButton());
    // Kid A reports the group's value B even though A itself is off. value() belongs to the field,
    // while isOn() tells the state of the one widget.
    EXPECT_EQ(a->value().nameValue(), QByteArray("B"));
    EXPECT_EQ(a->defaultValue().nameValue(), QByteArray("A"));
    EXPECT_EQ(a->exportValue(), QStringLiteral("A"));
    EXPECT_TRUE(bb->isOn());
    // Setting the value through one kid writes the field and shows the state.
    a->setFieldValue(KWPDFMakeName(QStringLiteral("A")));
    EXPECT_TRUE(a->isOn());
    // The sibling sees the new value because both read it from the group object, whose /V is
    // checked directly on the next line.
    EXPECT_EQ(bb->value().nameValue(), QByteArray("A"));
    EXPECT_EQ(doc->objectWithNumber(group).objectForKey("V").nameValue(), QByteArray("A"));

    auto priceField = std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(widgets[2]);
    auto totalField = std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(widgets[3]);
    EXPECT_TRUE(totalField->readOnly());
    // Font from the form's default appearance.
    EXPECT_EQ(priceField->fontSize(), 9);

    // Calculation order: widgets in /CO order, missing objects skipped.
    const auto order = doc->acroFormCalculationOrder();
    ASSERT_EQ(order.size(), 2u);
    // Shared pointers are compared here, not contents, so the document has to hand out the same
    // widget object that the page gave.
    EXPECT_EQ(order[0], totalField);
    EXPECT_EQ(order[1], priceField);

    // Triggers numbered from 0.
    const auto actions = priceField->additionalActions();
    // The count covers /K and /F only. The /A action is not an additional action and is fetched
    // with mouseUpAction().
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions.at(KWPDFAnnotation::TriggerKeystroke)->javaScriptCode(), QStringLiteral("AFNumber_Keystroke(2);"));
    EXPECT_EQ(actions.at(KWPDFAnnotation::TriggerFormat)->javaScriptCode(), QStringLiteral("var rate = 2;"));
    // The field has just /C and /Fo. Number 15 finds the /C script and 4 the /Fo action, while 2
    // matches nothing and gives a null pointer.
    EXPECT_EQ(totalField->actionForAdditionalActionType(15)->javaScriptCode(), QStringLiteral("event.value = 2;"));
    EXPECT_EQ(totalField->actionForAdditionalActionType(4)->name(), QStringLiteral("FirstPage"));
    EXPECT_FALSE(totalField->actionForAdditionalActionType(2));

    // A Hide action names its annotation; its chain follows.
    auto hide = priceField->mouseUpAction();
    ASSERT_TRUE(hide);
    EXPECT_EQ(hide->actionType(), KWPDFAction::Hide);
    // The target is stored as a reference, so its object number is enough to find the widget,
    // again as the same object.
    EXPECT_EQ(doc->annotationWithObjectNumber(hide->dictionary().objectForKey("T").objectNumber()), totalField);
    ASSERT_EQ(hide->nextActions().size(), 2u);
    EXPECT_EQ(hide->nextActions()[0]->name(), QStringLiteral("NextPage"));
    EXPECT_EQ(hide->nextActions()[1]->actionType(), KWPDFAction::ResetForm);

    EXPECT_EQ(doc->embeddedJavaScriptCode(), QStringLiteral("function init() {}"));
    const auto pageActions = doc->pageAtIndex(0)->actions();
    ASSERT_EQ(pageActions.count(KWPDFAnnotation::TriggerPageOpen), 1u);
    // The script comes from the page's own /AA entry, not from one of its widgets.
    EXPECT_EQ(pageActions.at(KWPDFAnnotation::TriggerPageOpen)->javaScriptCode(), QStringLiteral("app.alert(1);"));

    // A kid copied to another document becomes a field of its own, named in full.
    auto other = KWPDFDocument::blankDocument();
    // In the source file this kid has no /T, /FT or /Ff. Its copy has no parent to inherit from,
    // so these must be carried over for the name and the radio check below to hold.
    ASSERT_TRUE(other->pageAtIndex(0)->addImprint(a->copy()));
    auto copied = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(other->pageAtIndex(0)->annotationImprints().at(0));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->fieldName(), QStringLiteral("group"));
    EXPECT_TRUE(copied->radioButton());
    EXPECT_TRUE(other->hasFields());
    // Removing the widget takes its field out of the form.
    ASSERT_TRUE(other->pageAtIndex(0)->removeImprint(copied));
    // That was the only field in this document, so the form must be empty once its widget is gone.
    EXPECT_FALSE(other->hasFields());
}

// Two actions name each other as /Next. Following the chain without remembering what was visited
// would never end.
TEST(KWPDFForm, ActionChainsThatLoopEnd)
{
    std::vector<int> pages;
    RawPdfBuilder b = RawPdfBuilder::withPages(1, &pages);
    const int first = b.reserve(), second = b.reserve();
    b.set(first, "<< /S /Named /N /NextPage /Next " + ref(second) + " >>");
    b.set(second, "<< /S /Named /N /PrevPage /Next " + ref(first) + " >>");
    const int link = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A " + ref(first) + " >>");
    b.appendEntries(pages[0], "/Annots [" + ref(link) + "]");
    auto doc = KWPDFDocument::initWithData(b.data());
    ASSERT_TRUE(doc);
    // The chain starts at the link's /A, which is the first action.
    auto action = doc->pageAtIndex(0)->annotationImprints().at(0)->mouseUpAction();
    ASSERT_TRUE(action);
    ASSERT_EQ(action->nextActions().size(), 1u);
    // The second action points back to the first, which is already in the chain, so the chain is
    // cut there and the list is empty.
    EXPECT_TRUE(action->nextActions()[0]->nextActions().empty());
}

// Two fields are each other's parent, so a walk up the tree never meets a root. Reading, writing,
// copying and removing the widget must all come to an end.
TEST(KWPDFForm, FieldTreesThatLoopAreCut)
{
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(1, &pages, &catalog);
    const int p1 = b.reserve(), p2 = b.reserve(), widget = b.reserve();
    b.set(p1, "<< /T (one) /Parent " + ref(p2) + " /Kids [" + ref(widget) + "] >>");
    // Only this object has /FT. The widget must climb two levels to learn that it is a text field,
    // and stop when the next parent is one it has already passed.
    b.set(p2, "<< /T (two) /Parent " + ref(p1) + " /FT /Tx >>");
    // /Popup refers to the widget itself, a second loop; popup() must answer with null.
    b.set(widget, "<< /Type /Annot /Subtype /Widget /Parent " + ref(p1) + " /Rect [0 0 50 20] /P " + ref(pages[0])
                      + " /Popup " + ref(widget) + " >>");
    b.appendEntries(pages[0], "/Annots [" + ref(widget) + "]");
    // /CO names the field and not its widget, yet the calculation order must still give one entry.
    b.appendEntries(catalog, "/AcroForm << /Fields [" + ref(p1) + "] /CO [" + ref(p1) + "] >>");
    auto doc = KWPDFDocument::initWithData(b.data());
    ASSERT_TRUE(doc);
    auto w = std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(doc->pageAtIndex(0)->annotationImprints().at(0));
    ASSERT_TRUE(w);
    // Just a name that is not empty is asked for, as a looping tree has no single correct full
    // name.
    EXPECT_FALSE(w->fieldName().isEmpty());
    EXPECT_FALSE(w->popup());
    w->setFieldValue(KWPDFMakeString(QStringLiteral("v")));
    EXPECT_EQ(w->stringValue(), QStringLiteral("v"));
    EXPECT_EQ(doc->acroFormCalculationOrder().size(), 1u);
    // Copying or removing it terminates too.
    auto other = KWPDFDocument::blankDocument();
    other->pageAtIndex(0)->addImprint(w->copy());
    doc->pageAtIndex(0)->removeImprint(w);
    // What the copy and the removal return is not checked. It is enough that both finish and that
    // the document can still be saved and parsed.
    EXPECT_TRUE(KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument()));
}

TEST(KWPDFForm, SameNamedWidgetsJoinOneFieldAndShareItsValue)
{
    auto doc = KWPDFDocument::blankDocument();
    auto page = doc->pageAtIndex(0);
    // Two check boxes that are their own fields, then one joins the other;
    // a third joins the field that now has kids.
    std::vector<KWPDFAnnotationWidgetButton::Ptr> boxes;
    // Each box starts as a field of its own, named Box0, Box1 and Box2, all with the export value
    // YES.
    for (int i = 0; i < 3; ++i) {
        boxes.push_back(KWPDFAnnotationWidgetButton::initCheckbox(QStringLiteral("Box%1").arg(i), QRectF(50 + 40 * i, 600, 20, 20),
                                                                  QStringLiteral("YES"), page, true));
        ASSERT_TRUE(page->addImprint(boxes.back()));
    }
    ASSERT_TRUE(boxes[1]->joinFieldOf(*boxes[0]));
    // Box 1 is by now a widget of Box0's field, so joining box 1 puts box 2 in that field too.
    // Joining itself is refused with false.
    ASSERT_TRUE(boxes[2]->joinFieldOf(*boxes[1]));
    EXPECT_FALSE(boxes[2]->joinFieldOf(*boxes[2]));
    for (const auto &box : boxes)
        EXPECT_EQ(box->fieldName(), QStringLiteral("Box0"));
    EXPECT_EQ(boxes[0]->fieldWidgets().size(), 3u);
    // One toggle turns on all three, because they share the field's value and have the same export
    // value.
    EXPECT_TRUE(boxes[2]->toggleState());
    for (const auto &box : boxes)
        EXPECT_TRUE(box->isOn());

    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    QString report;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, nullptr, &report)) << report.toStdString();
    bool mutool = false;
    // Runs mutool on the saved bytes, so the structure is read by a parser other than our own.
    // simplified() trims and collapses white space, which allows exact comparison.
    const auto show = [&](const QString &path) {
        return QString::fromUtf8(PdfFixtureBuilder::toolOutput("mutool", {"show", "{}", path}, saved, &mutool)).simplified();
    };
    // The tool counts array items from 1.
    const QString second = show("trailer/Root/AcroForm/Fields/2");
    EXPECT_TRUE(mutool) << "mutool is needed (tools/packages.txt)";
    // Without the tool the test fails once above, and the comparisons are skipped, as they would
    // have no output to judge.
    if (mutool) {
        EXPECT_EQ(second, QStringLiteral("null"));   // one field left
        EXPECT_EQ(show("trailer/Root/AcroForm/Fields/1/T"), QStringLiteral("(Box0)"));
        EXPECT_EQ(show("trailer/Root/AcroForm/Fields/1/V"), QStringLiteral("/YES"));
        // The value stands once on the field, but each widget keeps its own /AS. The third kid is
        // box 2, the last to join.
        EXPECT_EQ(show("trailer/Root/AcroForm/Fields/1/Kids/3/AS"), QStringLiteral("/YES"));
    }
    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    const auto widgets = reread->pageAtIndex(0)->annotationImprints();
    ASSERT_EQ(widgets.size(), 3u);
    for (const auto &w : widgets)
        EXPECT_EQ(std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(w)->fieldName(), QStringLiteral("Box0"));
}

TEST(KWPDFForm, AComboShowsTheDisplayTextOfItsExportValueBesideABlackArrow)
{
    auto doc = KWPDFDocument::blankDocument();
    auto page = doc->pageAtIndex(0);
    auto combo = KWPDFAnnotationWidgetChoice::initChoice(QStringLiteral("Choice1"), true, page);
    ASSERT_TRUE(combo);
    combo->setSize(QSizeF(150, 24));
    combo->setOptions({{QStringLiteral("fr"), QStringLiteral("France")}, {QStringLiteral("de"), QStringLiteral("Germany")}});
    combo->setTextColor(Qt::red);
    // The value is the export value "de". The appearance has to look up its title and show
    // "Germany".
    combo->setFieldValue(KWPDFMakeString(QStringLiteral("de")));
    ASSERT_TRUE(page->addImprint(combo));
    // The appearance comes back as a PDF of its own, so Poppler can read and draw it without the
    // page.
    const QByteArray appearance = combo->pdfDataForAppearance(QStringLiteral("N"));
    ASSERT_FALSE(appearance.isEmpty());
    bool poppler = false;
    const QString text = ledrintest::textWithPoppler(appearance, 1, &poppler);
    if (!poppler)
        FAIL() << "pdftotext missing";
    EXPECT_TRUE(text.contains(QStringLiteral("Germany"))) << text.toStdString();
    // "de" at the end of a line would mean that the export value was drawn in place of the title.
    EXPECT_FALSE(text.contains(QStringLiteral("de\n")));
    // The arrow near the right edge is black, the text red.
    const QImage drawn = ledrintest::renderWithPoppler(appearance, 1);
    // The combo is 150 points wide: the arrow is looked for right of x = 130 and the text left of
    // x = 100, so neither can pass for the other. The color limits leave room for softened edges.
    bool black = false, red = false;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            black = black || (x > 130 && c.lightness() < 60);
            red = red || (x < 100 && c.red() > 180 && c.green() < 90);
        }
    EXPECT_TRUE(black);
    EXPECT_TRUE(red);
}

// Pages without annotations are passed over when signatures are looked for;
// a field far down the document, one whose /Annots is an object of its own,
// one inheriting its kind, and one added since the file was read are found.
TEST(KWPDFForm, SignatureFieldsAreFoundWhereverTheyStand)
{
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(40, &pages, &catalog);
    // Reserved first, since the kid below needs the number of its parent and the parent that of
    // its kid.
    const int parent = b.reserve();
    const int far = b.add("<< /Type /Annot /Subtype /Widget /FT /Sig /T (far) /P " + ref(pages[37]) +
                          " /Rect [10 10 110 60] >>");
    const int kid = b.add("<< /Type /Annot /Subtype /Widget /Parent " + ref(parent) + " /P " + ref(pages[2]) +
                          " /Rect [10 10 110 60] >>");
    b.set(parent, "<< /FT /Sig /T (inherited) /Kids [" + ref(kid) + "] >>");
    b.appendEntries(pages[37], "/Annots [" + ref(far) + "]");
    // This page refers to an array object, where page 37 above holds the array directly. Both
    // forms must be followed.
    b.appendEntries(pages[2], "/Annots " + ref(b.add("[" + ref(kid) + "]")));
    b.appendEntries(catalog, "/AcroForm << /Fields [" + ref(far) + " " + ref(parent) + "] >>");
    auto doc = KWPDFDocument::initWithData(b.data());
    ASSERT_TRUE(doc);
    // Asks the document anew at each call and sorts the names, so the order in which fields are
    // found does not matter.
    const auto names = [&] {
        QStringList found;
        for (const auto &signature : doc->digitalSignatures())
            found << signature->fieldName;
        found.sort();
        return found;
    };
    EXPECT_EQ(names(), QStringList({QStringLiteral("far"), QStringLiteral("inherited")}));

    // Page 20 had no annotations when the signatures were first listed. The second call must
    // notice the new one and not repeat the earlier answer.
    const auto page = doc->pageAtIndex(20);
    auto added = KWPDFAnnotationWidgetSignature::initWithData({}, QRectF(300, 100, 100, 50), page);
    ASSERT_TRUE(added);
    added->setFieldName(QStringLiteral("added"));
    ASSERT_TRUE(page->addImprint(added));
    EXPECT_EQ(names(), QStringList({QStringLiteral("added"), QStringLiteral("far"), QStringLiteral("inherited")}));
}
