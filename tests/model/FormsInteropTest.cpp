// A form written by other tools (fields of every kind, a radio group as the
// kids of one field, same-named and dotted names) is filled here through
// the document's form operations, saved, read back by other readers and
// reopened unchanged; the required check and the name lookups answer from
// the page list.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"

#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "model/imprints/RZPDFAnnotationWidgetSignature.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QImage>
#include <QPainterPath>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

namespace {

// Pairs the file's bytes with the rectangles used to build it, so the ink checks later measure the
// same places the widgets were put. The map keys must be unique, which is why the two fields named
// dup are stored as dup1 and dup2, and the two radio kids as radioA and radioB.
struct Fixture {
    QByteArray pdf;
    std::map<QString, QRectF> rects;   // field name -> widget rectangle (PDF space)
};

// The form as another program writes it, normalised by qpdf.
Fixture otherToolsForm(bool *available)
{
    std::vector<int> pages;
    int catalog = 0;
    // The builder hands back object numbers, not offsets, so later objects can point to the page
    // and the catalog, and both can still be extended once the widgets are known.
    RawPdfBuilder b = RawPdfBuilder::withPages(1, &pages, &catalog);
    const QByteArray page = QByteArray::number(pages[0]) + " 0 R";
    Fixture f;
    QByteArray fields, annots;
    auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    // Records the rectangle and writes it as corner coordinates. PDF y grows upwards, so top() is
    // the lower edge here: {50, 700, 200, 22} becomes [50 700 250 722].
    auto rect = [&](const QString &name, const QRectF &r) {
        f.rects[name] = r;
        return "/Rect [" + QByteArray::number(r.left()) + ' ' + QByteArray::number(r.top()) + ' '
               + QByteArray::number(r.right()) + ' ' + QByteArray::number(r.bottom()) + "] ";
    };
    // Every widget goes into the page's annotation list, but only those with field set to true go
    // into the form's top-level field list. A kid passes false because the form reaches it through
    // its parent; listing it twice would make it a root field as well.
    auto widget = [&](const QString &name, const QRectF &r, const QByteArray &entries, bool field = true) {
        const int n = b.add("<< /Type /Annot /Subtype /Widget /P " + page + " /F 4 " + rect(name, r) + entries + " >>");
        annots += ref(n);
        if (field)
            fields += ref(n);
        return n;
    };
    const QByteArray da = "/DA (/Helv 12 Tf 0 g) ";
    widget("name", {50, 700, 200, 22}, "/FT /Tx /T (name) /MaxLen 10 /V (Old) " + da);
    widget("code", {50, 670, 120, 22}, "/FT /Tx /T (code) /Ff 16777216 /MaxLen 6 " + da);
    widget("notes", {50, 600, 200, 60}, "/FT /Tx /T (notes) /Ff 4096 /DA (/Helv 10 Tf 0 g)");
    // Font size 0 asks the program that draws the field to choose a size that fits the box, unlike
    // the fixed 12 used by most of the others.
    widget("auto", {300, 700, 100, 22}, "/FT /Tx /T (auto) /DA (/Helv 0 Tf 0 g)");
    // One field per alignment value, stacked 30 points apart: q0 at y 670, q1 at 640 and q2 at
    // 610.
    for (int q = 0; q < 3; ++q)
        widget(QStringLiteral("q%1").arg(q), {300, 670.0 - 30 * q, 150, 22},
               "/FT /Tx /T (q" + QByteArray::number(q) + ") /Q " + QByteArray::number(q) + ' ' + da);
    widget("fixed", {470, 700, 100, 22}, "/FT /Tx /T (fixed) /Ff 1 /V (Locked) " + da);
    widget("secret", {470, 670, 100, 22}, "/FT /Tx /T (secret) /F 6 " + da);
    widget("must", {470, 640, 100, 22}, "/FT /Tx /T (must) /Ff 2 " + da);
    // The on state paints a blue square of 12 by 12 inside an 18 by 18 box, while the off state
    // paints nothing. That difference is what lets the ink check tell a set button from a cleared
    // one.
    const int on = b.addStream("0 0 1 rg 3 3 12 12 re f", "<< /Type /XObject /Subtype /Form /BBox [0 0 18 18] >>");
    const int off = b.addStream("", "<< /Type /XObject /Subtype /Form /BBox [0 0 18 18] >>");
    widget("agree", {50, 550, 18, 18},
           "/FT /Btn /T (agree) /V /Off /AS /Off /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) >> /AP << /N << /Yes " + ref(on)
               + "/Off " + ref(off) + ">> >>");
    // Kids must name their parent and the parent must list its kids, so the parent's number is
    // reserved first and its content set after both kids exist. The address field below is built
    // the same way.
    const int group = b.reserve();
    // The kid has no /T or /V of its own; name and value sit on the parent. What tells the two
    // kids apart is the name of their on state, /A here and /B on the other.
    const int a = widget("radioA", {50, 520, 18, 18},
                         "/Parent " + ref(group) + "/AS /A /MK << /CA (l) >> /AP << /N << /A " + ref(on) + "/Off "
                             + ref(off) + ">> >>",
                         false);
    const int bb = widget("radioB", {80, 520, 18, 18},
                          "/Parent " + ref(group) + "/AS /Off /MK << /CA (l) >> /AP << /N << /B " + ref(on) + "/Off "
                              + ref(off) + ">> >>",
                          false);
    b.set(group, "<< /FT /Btn /T (choice) /Ff 49152 /V /A /Kids [" + ref(a) + ref(bb) + "] >>");
    // The helper skipped both kids, so the group has to be added to the field list by hand, or the
    // form would have no field called choice.
    fields += ref(group);
    widget("city", {50, 480, 150, 20}, "/FT /Ch /T (city) /Ff 393216 /Opt [(Paris) (Rome)] /V (Paris) " + da);
    // Each option is a pair of stored value and shown text, and /V holds the stored one. Filling
    // this field therefore takes "l", not "Large".
    widget("size", {220, 480, 150, 20}, "/FT /Ch /T (size) /Ff 131072 /Opt [[(s) (Small)] [(l) (Large)]] /V (s) " + da);
    widget("pet", {50, 400, 100, 60}, "/FT /Ch /T (pet) /Opt [(Cat) (Dog) (Fish)] /V (Dog) " + da);
    widget("colors", {170, 400, 100, 60},
           "/FT /Ch /T (colors) /Ff 2097152 /Opt [(Red) (Green) (Blue)] /V [(Red) (Blue)] " + da);
    widget("sig1", {50, 300, 150, 50}, "/FT /Sig /T (sig1)");
    const int sigAp = b.addStream("0 0 0 RG 2 w 5 5 m 140 45 l S", "<< /Type /XObject /Subtype /Form /BBox [0 0 150 50] >>");
    widget("sig2", {220, 300, 150, 50}, "/FT /Sig /T (sig2) /AP << /N " + ref(sigAp) + ">>");
    // Two separate root fields with the same /T, unlike the radio group, where one field owns two
    // widgets. Setting dup by name has to reach both.
    widget("dup1", {50, 250, 100, 20}, "/FT /Tx /T (dup) " + da);
    widget("dup2", {170, 250, 100, 20}, "/FT /Tx /T (dup) " + da);
    const int address = b.reserve();
    // The kid's own /T is just "street"; the full name address.street comes from joining it to the
    // parent's. The rectangle is stored under the full name so that the fill and the ink check can
    // use the same string.
    const int street = widget("address.street", {50, 200, 150, 20}, "/FT /Tx /T (street) /Parent " + ref(address) + da, false);
    const int town = widget("address.city", {220, 200, 150, 20}, "/FT /Tx /T (city) /Parent " + ref(address) + da, false);
    b.set(address, "<< /T (address) /Kids [" + ref(street) + ref(town) + "] >>");
    fields += ref(address);
    b.appendEntries(pages[0], "/Annots [" + annots + "]");
    // The font reference is the literal object 3, not a number returned by the builder, so it
    // depends on the order in which withPages creates its objects.
    b.appendEntries(catalog, "/AcroForm << /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>");
    // The "-" makes qpdf write the result to standard output, from where it is collected as the
    // fixture's bytes.
    f.pdf = PdfFixtureBuilder::toolOutput(QStringLiteral("qpdf"), {QStringLiteral("{}"), QStringLiteral("-")}, b.data(),
                                          available);
    return f;
}

// Gives null for an imprint that is not a form widget. The callers here use the result unchecked,
// which holds because their imprints come from widgetsNamed.
RZPDFAnnotationWidget *fieldOf(const RZPDFImprintPtr &imprint)
{
    return dynamic_cast<RZPDFAnnotationWidget *>(imprint.get());
}

QString value(RZPDFDocument &document, const QString &name, int index = 0)
{
    const RZPDFImprintList named = RZPDFDocumentForms::widgetsNamed(document, name);
    if (int(named.size()) <= index)
        return QStringLiteral("<none>");
    const QVariant v = fieldOf(named[size_t(index)])->valueOrNil();
    return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char('|')) : v.toString();
}

// The value a reader finds at a path of the file's objects.
QString shown(const QByteArray &pdf, const QString &path)
{
    // Collapsing white space makes the result independent of the tool's line breaks, so an array
    // compares as the single line "[ (Green) (Blue) ]".
    return QString::fromUtf8(
               PdfFixtureBuilder::toolOutput(QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"), path}, pdf))
        .simplified();
}

// The entry `key` of the top-level field called `name`, as a reader finds it.
QString shownField(const QByteArray &pdf, const QString &name, const QString &key)
{
    // The tool counts array items from 1.
    for (int i = 1; i <= 40; ++i) {
        const QString base = QStringLiteral("trailer/Root/AcroForm/Fields/%1/").arg(i);
        const QString t = shown(pdf, base + "T");
        // An index past the end of the array prints as null, which ends the search early. The
        // limit of 40 leaves room over the 21 root fields of the larger form.
        if (t == QLatin1String("null") || t.isEmpty())
            break;
        // Only root fields are compared, by their own /T, and the first match wins. A dotted name
        // is never found this way: ask for address and reach its kids through the key, as in
        // "Kids/1/V". An entry the field lacks comes back as "null", not "<missing>".
        if (t == QLatin1Char('(') + name + QLatin1Char(')'))
            return shown(pdf, base + key);
    }
    return QStringLiteral("<missing>");
}

// Assumes one pixel per point on a page 792 points high, and flips y because image rows run
// downwards. For the rectangle of "name", y 700 to 722, the rows scanned are 72 to 89. The inset
// of 2 keeps edge pixels out, and at least four dark pixels are needed. The pure blue of the on
// state has a lightness of 127, so it counts as dark.
bool inkIn(const QImage &page, const QRectF &r)
{
    int dark = 0;
    for (int y = int(792 - r.bottom()) + 2; y < int(792 - r.top()) - 2; ++y)
        for (int x = int(r.left()) + 2; x < int(r.right()) - 2; ++x)
            dark += page.pixelColor(x, y).lightness() < 160 ? 1 : 0;
    return dark > 3;
}

} // namespace

TEST(FormsInterop, FormOfOtherToolsIsFilledSavedReadByOthersAndReopened)
{
    bool available = false;
    const Fixture fixture = otherToolsForm(&available);
    // A missing qpdf fails the test instead of skipping it, since there would be no normalised
    // form to work on.
    if (!available)
        FAIL() << "qpdf missing";
    ASSERT_FALSE(fixture.pdf.isEmpty());
    auto document = modeltest::openDocument(fixture.pdf);
    ASSERT_TRUE(document);

    // The tree: kids of one field share its name, dotted names join parts.
    EXPECT_EQ(RZPDFDocumentForms::allWidgets(*document).size(), 23u);
    EXPECT_EQ(RZPDFDocumentForms::widgetsNamed(*document, QStringLiteral("choice")).size(), 2u);
    EXPECT_EQ(RZPDFDocumentForms::widgetsNamed(*document, QStringLiteral("dup")).size(), 2u);
    EXPECT_EQ(RZPDFDocumentForms::fieldsWithPartialName(*document, QStringLiteral("address")).size(), 2u);
    // A partial name must match a whole part between dots: "address" finds both of its kids,
    // "addr" finds nothing.
    EXPECT_TRUE(RZPDFDocumentForms::fieldsWithPartialName(*document, QStringLiteral("addr")).empty());
    EXPECT_EQ(value(*document, QStringLiteral("name")), QStringLiteral("Old"));
    // Index 1 is the second radio button, which is off, yet it reports "A": a kid answers with the
    // value of its field, not with its own state.
    EXPECT_EQ(value(*document, QStringLiteral("choice"), 1), QStringLiteral("A"));
    EXPECT_EQ(value(*document, QStringLiteral("agree")), QString());   // /Off is no value
    EXPECT_EQ(value(*document, QStringLiteral("colors")), QStringLiteral("Red|Blue"));
    // Taken before the fills and kept, so that the later isOn check proves the live widget changes
    // and not just a freshly looked-up one.
    const auto radioB = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(
        fieldOf(RZPDFDocumentForms::widgetsNamed(*document, QStringLiteral("choice"))[1])->pdfWidget());
    ASSERT_TRUE(radioB);
    EXPECT_EQ(radioB->exportValue(), QStringLiteral("B"));

    // The required field is empty, also with only blanks in it.
    RZPDFImprintPtr first;
    EXPECT_TRUE(RZPDFDocumentForms::formFieldRequiredAndNotFilled(*document, &first));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fieldName(), QStringLiteral("must"));
    RZPDFDocumentForms::setFieldNameValue(*document, QStringLiteral("must"), QStringLiteral(" \n "));
    EXPECT_TRUE(RZPDFDocumentForms::formFieldRequiredAndNotFilled(*document));

    // The texts must survive unchanged, because the reopened document is compared with this same
    // list. "Jane Doe" and "123456" stay within their /MaxLen of 10 and 6, buttons take the name
    // of their on state, and "Berlin" is not among the options of city, so it tests free text in a
    // choice field.
    const std::vector<std::pair<QString, QString>> fills{
        {"name", "Jane Doe"}, {"code", "123456"},   {"notes", "line one\nline two"}, {"auto", "Fitted to the box"},
        {"q0", "left"},       {"q1", "centre"},     {"q2", "right"},                 {"must", "filled"},
        {"agree", "Yes"},     {"choice", "B"},      {"city", "Berlin"},               {"size", "l"},
        {"pet", "Fish"},      {"dup", "same"},      {"address.street", "Main St"},
    };
    for (const auto &[name, text] : fills)
        RZPDFDocumentForms::setFieldNameValue(*document, name, text);
    // This list holds two selections at once, so it is given an array through its widget instead
    // of a single string through the name-based call.
    auto colors = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(
        fieldOf(RZPDFDocumentForms::widgetsNamed(*document, QStringLiteral("colors"))[0])->pdfWidget());
    colors->setFieldValue(KWPDFMakeArray({KWPDFMakeString(QStringLiteral("Green")), KWPDFMakeString(QStringLiteral("Blue"))}));
    EXPECT_FALSE(RZPDFDocumentForms::formFieldRequiredAndNotFilled(*document));
    // Both kids of the group follow the field; both same-named fields too.
    EXPECT_EQ(value(*document, QStringLiteral("choice"), 0), QStringLiteral("B"));
    EXPECT_TRUE(radioB->isOn());
    EXPECT_EQ(value(*document, QStringLiteral("dup"), 1), QStringLiteral("same"));

    const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    QString report;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(*saved, {}, nullptr, &report)) << report.toStdString();

    // What another reader finds: values, the group's states, a list's array.
    EXPECT_EQ(shownField(*saved, "name", "V"), QStringLiteral("(Jane Doe)"));
    EXPECT_EQ(shownField(*saved, "agree", "V"), QStringLiteral("/Yes"));
    // The value and the drawn state are separate entries: /V says what the field holds, /AS picks
    // the appearance that readers paint. Both have to change together, or the box would hold Yes
    // and still look empty.
    EXPECT_EQ(shownField(*saved, "agree", "AS"), QStringLiteral("/Yes"));
    EXPECT_EQ(shownField(*saved, "choice", "V"), QStringLiteral("/B"));
    // The kids count from 1 here, so this is radioA, which was on in the source file and must have
    // been switched off when B was chosen.
    EXPECT_EQ(shownField(*saved, "choice", "Kids/1/AS"), QStringLiteral("/Off"));
    EXPECT_EQ(shownField(*saved, "choice", "Kids/2/AS"), QStringLiteral("/B"));
    EXPECT_EQ(shownField(*saved, "city", "V"), QStringLiteral("(Berlin)"));
    EXPECT_EQ(shownField(*saved, "colors", "V"), QStringLiteral("[ (Green) (Blue) ]"));
    EXPECT_EQ(shownField(*saved, "address", "Kids/1/V"), QStringLiteral("(Main St)"));
    EXPECT_NE(shownField(*saved, "name", "AP/N"), QStringLiteral("null"));
    // With this flag absent, readers are not asked to rebuild the appearances, so what they paint
    // comes from the ones stored in the file.
    EXPECT_EQ(shown(*saved, QStringLiteral("trailer/Root/AcroForm/NeedAppearances")), QStringLiteral("null"));

    // Poppler draws the filled appearances.
    bool poppler = false;
    const QImage drawn = ledrintest::renderWithPoppler(*saved, 1, &poppler);
    ASSERT_TRUE(poppler) << "pdftoppm is needed";
    // These are keys of the rectangle map, not always field names: dup2 checks that the second
    // twin was redrawn too, and radioB looks at one kid of choice.
    for (const char *name : {"name", "code", "notes", "auto", "q1", "agree", "radioB", "city", "dup2", "address.street"})
        EXPECT_TRUE(inkIn(drawn, fixture.rects.at(QString::fromLatin1(name)))) << name;
    EXPECT_FALSE(inkIn(drawn, fixture.rects.at(QStringLiteral("radioA"))));

    // Reopened here: the same values.
    auto reopened = modeltest::openDocument(*saved);
    ASSERT_TRUE(reopened);
    for (const auto &[name, text] : fills)
        EXPECT_EQ(value(*reopened, name), text) << name.toStdString();
    EXPECT_EQ(value(*reopened, QStringLiteral("colors")), QStringLiteral("Green|Blue"));
    EXPECT_EQ(value(*reopened, QStringLiteral("fixed")), QStringLiteral("Locked"));
}

// Reset Form puts back each field's default value (empty only where the
// file gives none), in the fields and in the saved file.
TEST(FormsInterop, ResetFormRestoresEachFieldsDefault)
{
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(1, &pages, &catalog);
    const QByteArray page = QByteArray::number(pages[0]) + " 0 R";
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    const QByteArray da = "/DA (/Helv 12 Tf 0 g) ";
    const int on = b.addStream("0 0 1 rg 3 3 12 12 re f", "<< /Type /XObject /Subtype /Form /BBox [0 0 18 18] >>");
    const int off = b.addStream("", "<< /Type /XObject /Subtype /Form /BBox [0 0 18 18] >>");
    // Four cases: a text with a default, a text without one, a choice whose default differs from
    // its value, and a check box that is off but whose default is on.
    const QByteArray entries[] = {
        "/FT /Tx /T (given) /V (Typed) /DV (Default) /Rect [50 700 200 722] " + da,
        "/FT /Tx /T (none) /V (Typed) /Rect [50 670 200 692] " + da,
        "/FT /Ch /T (city) /Ff 393216 /Opt [(Paris) (Rome)] /V (Rome) /DV (Paris) /Rect [50 640 200 660] " + da,
        "/FT /Btn /T (agree) /V /Off /AS /Off /DV /Yes /Rect [50 600 68 618] /MK << /CA (4) >> /AP << /N << /Yes "
            + ref(on) + "/Off " + ref(off) + ">> >>",
    };
    // One list serves as both the page's annotations and the form's fields, which works because
    // each object here is field and widget in one, with no kids.
    QByteArray fields;
    for (const QByteArray &e : entries)
        fields += ref(b.add("<< /Type /Annot /Subtype /Widget /P " + page + " /F 4 " + e + " >>"));
    b.appendEntries(pages[0], "/Annots [" + fields + "]");
    b.appendEntries(catalog, "/AcroForm << /Fields [" + fields + "] /DR << /Font << /Helv 3 0 R >> >> >>");
    auto document = modeltest::openDocument(b.data());
    ASSERT_TRUE(document);

    RZPDFDocumentForms::resetForm(*document);
    const std::pair<const char *, const char *> expected[] = {
        {"given", "Default"}, {"none", ""}, {"city", "Paris"}, {"agree", "Yes"}};
    for (const auto &[name, text] : expected)
        EXPECT_EQ(value(*document, QString::fromLatin1(name)), QString::fromLatin1(text)) << name;
    const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(shownField(*saved, "given", "V"), QStringLiteral("(Default)"));
    EXPECT_EQ(shownField(*saved, "city", "V"), QStringLiteral("(Paris)"));
    // Resetting the check box must move its drawn state along with its value, from /Off to the
    // default /Yes.
    EXPECT_EQ(shownField(*saved, "agree", "AS"), QStringLiteral("/Yes"));
    auto reopened = modeltest::openDocument(*saved);
    ASSERT_TRUE(reopened);
    for (const auto &[name, text] : expected)
        EXPECT_EQ(value(*reopened, QString::fromLatin1(name)), QString::fromLatin1(text)) << name;
}

TEST(FormsInterop, RequiredCheckReadsTheLastSameKindTwinAndNamesTheFirstOffender)
{
    // Two required text fields called "a": the later one's value counts for both.
    const QByteArray pdf = modeltest::pdfWithAnnotations(
        {{{"/Subtype /Widget /FT /Tx /T (a) /Ff 2", "[50 700 150 720]"},
          {"/Subtype /Widget /FT /Tx /T (a) /Ff 2 /V (x)", "[50 650 150 670]"},
          {"/Subtype /Widget /FT /Tx /T (b) /Ff 2", "[50 600 150 620]"}},
         {{"/Subtype /Widget /FT /Tx /T (c) /Ff 2", "[50 700 150 720]"}}});
    auto document = modeltest::openDocument(pdf);
    ASSERT_TRUE(document);
    RZPDFImprintPtr first;
    // The first "a" is empty, but its later twin holds "x", so neither is reported and the search
    // goes on to "b". Once that is filled, the next answer is "c" on the second page, index 1.
    ASSERT_TRUE(RZPDFDocumentForms::formFieldRequiredAndNotFilled(*document, &first));
    EXPECT_EQ(first->fieldName(), QStringLiteral("b"));
    RZPDFDocumentForms::setFieldNameValue(*document, QStringLiteral("b"), QStringLiteral("y"));
    ASSERT_TRUE(RZPDFDocumentForms::formFieldRequiredAndNotFilled(*document, &first));
    EXPECT_EQ(first->fieldName(), QStringLiteral("c"));
    EXPECT_EQ(document->indexOfPage(first->page()), 1);

    // A page joining the document: taken names get the first free number.
    auto incoming = modeltest::openDocument(modeltest::pdfWithAnnotations(
        {{{"/Subtype /Widget /FT /Tx /T (a)", "[50 700 150 720]"},
          {"/Subtype /Widget /FT /Tx /T (a)", "[50 650 150 670]"},
          {"/Subtype /Widget /FT /Tx /T (d)", "[50 600 150 620]"}}}));
    ASSERT_TRUE(incoming);
    // Names are changed on the incoming page, not in the document. Both incoming "a" fields get
    // the same new name, so they remain twins, and "d" is kept because the document does not use
    // it.
    RZPDFDocumentForms::renameDuplicatedFieldNamesIn(*document, *incoming->pageAtIndex(0));
    EXPECT_EQ(incoming->widgetNames(), (QStringList{"a1", "a1", "d"}));
    // Still "a1", because the incoming page was renamed but never inserted, so the document itself
    // has no field of that name yet.
    EXPECT_EQ(RZPDFDocumentForms::newFieldName(document.get(), QStringLiteral("a")), QStringLiteral("a1"));
}

TEST(FormsInterop, ANameOfAFieldOfAnotherKindIsRefused)
{
    auto document = modeltest::openDocument(modeltest::pdfWithAnnotations(
        {{{"/Subtype /Widget /FT /Tx /T (text)", "[50 700 150 720]"},
          {"/Subtype /Widget /FT /Tx /T (other)", "[50 650 150 670]"},
          {"/Subtype /Widget /FT /Btn /T (box)", "[50 600 70 620]"}}}));
    ASSERT_TRUE(document);
    const RZPDFImprint *text = RZPDFDocumentForms::widgetsNamed(*document, QStringLiteral("text")).front().get();
    // Sharing a name is refused only across kinds: a text field may not take the name of a button,
    // but may take that of another text field or keep its own. Without a widget to compare, the
    // answer is false.
    EXPECT_TRUE(RZPDFDocumentForms::isNameRepeated(*document, text, QStringLiteral("box")));
    EXPECT_FALSE(RZPDFDocumentForms::isNameRepeated(*document, text, QStringLiteral("other")));
    EXPECT_FALSE(RZPDFDocumentForms::isNameRepeated(*document, text, QStringLiteral("text")));
    EXPECT_FALSE(RZPDFDocumentForms::isNameRepeated(*document, nullptr, QStringLiteral("box")));
}

TEST(FormsInterop, SignaturePlaceholderMarksAndBannerFollowTheFieldSize)
{
    struct Case {
        QSizeF size;
        double a, b;   // arms; 0: the plain rectangle
    };
    // The smallest field has no room for brackets and falls back to the plain rectangle. The arms
    // are given per side, since 60 by 40 expects 16 along the bottom but 12 up the side.
    const Case cases[] = {{{30, 15}, 0, 0}, {{40, 40}, 16, 8}, {{60, 40}, 16, 12}, {{24, 24}, 8, 8}};
    for (const Case &c : cases) {
        const QRectF bounds(QPointF(10, 20), c.size);
        const QPainterPath marks = RZPDFAnnotationWidgetSignature::placeholderMarks(bounds);
        if (c.a == 0) {
            EXPECT_EQ(marks.boundingRect(), bounds);
            // A rectangle in a painter path is one move and four lines, the last one closing it,
            // hence five elements.
            EXPECT_EQ(marks.elementCount(), 5);
            continue;
        }
        // Four corner brackets of three points each. For 60 by 40 at (10, 20), the first runs (10,
        // 32), (10, 20), (26, 20), and the last point of the path is (54, 60), on the upper edge.
        ASSERT_EQ(marks.elementCount(), 12) << c.size.width();
        // The lower-left bracket: up the side by b, along the bottom by a.
        EXPECT_EQ(QPointF(marks.elementAt(0)), QPointF(10, 20 + c.b));
        EXPECT_EQ(QPointF(marks.elementAt(1)), QPointF(10, 20));
        EXPECT_EQ(QPointF(marks.elementAt(2)), QPointF(10 + c.a, 20));
        EXPECT_EQ(QPointF(marks.elementAt(11)), QPointF(10 + c.size.width() - c.a, 20 + c.size.height()));
    }
    // The tighter dimension decides: the first size is held to half by its width, the second to
    // 10/22 by its height. The third has room to spare and stays at 1, so the banner is not
    // enlarged.
    EXPECT_DOUBLE_EQ(RZPDFAnnotationWidgetSignature::bannerScale({56, 40}), 0.5);
    EXPECT_DOUBLE_EQ(RZPDFAnnotationWidgetSignature::bannerScale({200, 10}), 10.0 / 22);
    EXPECT_DOUBLE_EQ(RZPDFAnnotationWidgetSignature::bannerScale({200, 60}), 1.0);
}
