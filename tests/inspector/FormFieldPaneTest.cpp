// The Forms pane of the properties panel against a document view: what it
// shows for each kind of field, the name rules, the text layout rules, the
// mark styles, the choice items, read-only documents, undo of every change,
// and the panel around it (its pane kept between runs, its size following
// the pane, following and leaving the document views, committing on
// losing the keys).
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"

#include "inspector/RZFormFieldPane.h"
#include "widgets/RZFunctionButtonCell.h"
#include "widgets/RZMatrix.h"
#include "inspector/RZPropertiesPanel.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetButtonSubmit.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/Alert.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "support/PdfFixtureBuilder.h"
#include "view/RZPDFDocDisplay.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

// One page with two text fields, a check box, two radio buttons of one
// group, a combo box, a list box, a submit button and a signature field.
QByteArray formFixture()
{
    // The fields are built on a blank document and returned as file bytes, so each window opened
    // from them has a document of its own and no test sees another's edits.
    auto doc = KWPDFDocument::blankDocument();
    auto page = doc->pageAtIndex(0);
    std::vector<KWPDFAnnotation::Ptr> all;
    for (const auto &[name, x, value] : {std::tuple{"TextA", 50.0, "alpha"}, std::tuple{"TextB", 250.0, "beta"}}) {
        auto text = KWPDFAnnotationWidgetText::imprintWithData({}, QPointF(x, 700), page);
        text->setFieldName(QLatin1String(name));
        text->setSize(QSizeF(150, 22));
        // The two values differ so that a test can tell which field kept its own after a join and
        // its undo.
        text->setFieldValue(KWPDFMakeString(QLatin1String(value)));
        all.push_back(text);
    }
    all.push_back(KWPDFAnnotationWidgetButton::initCheckbox(QStringLiteral("Check"), QRectF(50, 640, 24, 24),
                                                            QStringLiteral("YES"), page, true));
    all.push_back(KWPDFAnnotationWidgetButton::initRadio(QStringLiteral("Radio"), QRectF(50, 600, 20, 20),
                                                         QStringLiteral("A"), page));
    // The flag makes the choice field a combo box when true and a list box when false.
    auto combo = KWPDFAnnotationWidgetChoice::initChoice(QStringLiteral("Combo"), true, page);
    combo->setLocation(QPointF(50, 540));
    combo->setSize(QSizeF(150, 22));
    // Each option is an export value followed by its title. The pane's table shows them the other
    // way round, title in column 0 and export value in column 1.
    combo->setOptions(
        {{QStringLiteral("fr"), QStringLiteral("France")}, {QStringLiteral("de"), QStringLiteral("Germany")}});
    all.push_back(combo);
    auto list = KWPDFAnnotationWidgetChoice::initChoice(QStringLiteral("List"), false, page);
    list->setLocation(QPointF(250, 500));
    list->setSize(QSizeF(150, 60));
    // Needed for the table test, which expects the list box to show its several-chosen flag
    // ticked.
    list->setMultiSelect(true);
    all.push_back(list);
    auto submit = KWPDFAnnotationWidgetButtonSubmit::initSubmit(QStringLiteral("Submit"), QStringLiteral("Send"), page);
    submit->setLocation(QPointF(400, 600));
    all.push_back(submit);
    auto signature = KWPDFAnnotationWidgetSignature::initWithData({}, QRectF(300, 100, 100, 50), page);
    signature->setFieldName(QStringLiteral("Sig"));
    all.push_back(signature);
    // Each field is set up completely before it is added to the page, and a refused one is
    // reported here and not later as a puzzling lookup failure.
    for (const auto &a : all)
        EXPECT_TRUE(page->addImprint(a));
    return doc->dataRepresentationForUpdatedDocument();
}

// Holds a window on the fixture document and a pane of its own, without the panel. Tests drive the
// controls as a user would and then read the result from the engine's widget, not from the pane
// alone.
struct FormFieldPaneTest : ::testing::Test {
    void SetUp() override
    {
        // The defaults are shared by the whole run, so a mark style, pane or position stored by
        // one test would otherwise reach the next. This runs after w and pane have been
        // constructed; the panel test makes its own panels later and so meets the cleared keys.
        viewtest::resetViewPreferences();
        for (const char *key : {"CheckboxStyle", "RadioStyle", "infoCategory", "propertiesPaletteRect"})
            defaults().removeObject(QLatin1String(key));
    }
    // A responder set by a test may hold references to that test's local variables, so it must not
    // stay installed after the test.
    void TearDown() override { platform::Alert::setResponder({}); }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standardUserDefaults(); }

    // Looks the field up afresh each time, so after a rename the old name gives null. The index
    // picks among several widgets of one name, and one that is too high gives null as well.
    RZPDFImprintPtr named(const QString &name, int index = 0)
    {
        const RZPDFImprintList found = RZPDFDocumentForms::widgetsNamed(*w.document(), name);
        return int(found.size()) > index ? found[size_t(index)] : nullptr;
    }
    // Hands the selection straight to the pane, without the notification the panel listens to. An
    // empty list stands for nothing selected.
    void select(const QStringList &names)
    {
        RZPDFImprintList selection;
        for (const QString &name : names)
            selection.push_back(named(name));
        pane.reflectSelection(w.view(), selection);
    }
    // Finds a control by its object name, so those names are part of what the pane must keep. A
    // failed lookup reports the name that was asked for.
    template <class T>
    T *control(const char *name) const
    {
        T *found = pane.findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QCheckBox *box(const char *name) const { return control<QCheckBox>(name); }
    QLineEdit *edit(const char *name) const { return control<QLineEdit>(name); }
    // Types into a text box and presses Return, as a user does.
    void type(const char *name, const QString &text) const
    {
        // The keys go through the box's validator, which setText would bypass. Selecting the old
        // text first makes the typing replace it, and Return is what commits the value.
        QLineEdit *e = edit(name);
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
        settle();
    }
    // Clicks a check box or button of the pane.
    template <class T = QCheckBox>
    void click(const char *name) const
    {
        // Goes through the button's own click, so a disabled control does nothing.
        control<T>(name)->click();
        settle();
    }
    // The event's undo group closes, as when control goes back to the loop.
    static void settle() { QCoreApplication::processEvents(); }
    // Pending events are handled first, so that the last change's undo group is closed and one
    // undo takes back just that change.
    void undo() const
    {
        settle();
        w.document()->undoManager()->undo();
    }
    void redo() const { w.document()->undoManager()->redo(); }
    // Goes from the document's field to the PDF engine's widget behind it, where the tests read
    // the stored values. The plain pointer does not keep the widget alive, and it is null when no
    // field has that name.
    KWPDFAnnotationWidget *engine(const QString &name, int index = 0)
    {
        const RZPDFImprintPtr field = named(name, index);
        return field ? dynamic_cast<RZPDFAnnotationWidget *>(field.get())->pdfWidget().get() : nullptr;
    }

    // The order matters: members are destroyed last to first, so the pane goes before the window
    // whose view it reflects.
    viewtest::ViewWindow w{formFixture(), 0, QSize(800, 600), false};
    RZFormFieldPane pane;
};

// One row per kind of field, plus no selection and two fields at once, both of which must leave
// the pane empty and disabled. The fields are selected one after another in the same pane, so
// anything left over from the previous row shows up too.
TEST_F(FormFieldPaneTest, EachKindOfFieldFillsThePaneAsItsRowSays)
{
    // Per case: which controls are enabled (E) or disabled (-), and which
    // groups show: the choices table (C), submit label (L), style buttons (S).
    struct Row {
        QStringList selection;
        const char *enabled; // name default tooltip limitBox limitField required sizeToFit multi scroll checkByDefault
        const char *groups;
        const char *multiTitle;
        const char *defaultLabel;
        const char *nameShown;
        const char *defaultShown;
    };
    // Each letter stands for the control at the same place in the controls array below. For the
    // check box, "EEE--E---E" means that name, default, tool tip, required and checked-by-default
    // can be used, while the limit, fit, multi-line and scroll controls cannot.
    const Row rows[] = {
        {{}, "----------", "", "", "Default Value:", "", ""},
        {{"TextA", "TextB"}, "----------", "", "", "Default Value:", "", ""},
        {{"TextA"}, "EEEEEEEEE-", "", "Multi-line", "Default Value:", "TextA", ""},
        {{"Check"}, "EEE--E---E", "S", "Multi-line", "Checked Value:", "Check", "YES"},
        {{"Radio"}, "EEE--E---E", "S", "Multi-line", "Checked Value:", "Radio", "A"},
        {{"Combo"}, "E-E--E-E--", "C", "Custom Text", "Default Value:", "Combo", ""},
        {{"List"}, "E-E--E-E--", "C", "Select Multiple", "Default Value:", "List", ""},
        {{"Submit"}, "E-E-------", "L", "Multi-line", "Checked Value:", "Submit", ""},
        {{"Sig"}, "E---------", "", "Multi-line", "Default Value:", "Sig", ""},
    };
    // The order has to match the letters of the rows, and the loop's limit of 10 their length.
    const char *controls[] = {"nameField", "defaultField", "tooltipField", "hasCharacterLimit",
                              "characterLimitField", "requiredButton", "sizeToFitButton", "multiLineButton",
                              "scrollTextButton", "checkByDefaultButton"};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.selection.join(QLatin1Char('+')).toStdString());
        select(row.selection);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(pane.findChild<QWidget *>(QLatin1String(controls[i]))->isEnabled(), row.enabled[i] == 'E')
                << controls[i];
        const QString groups = QLatin1String(row.groups);
        // The pane is not shown in this test, so isVisible would be false throughout. isVisibleTo
        // asks whether the control would appear if the pane did.
        EXPECT_EQ(control<QTableWidget>("choicesTable")->isVisibleTo(&pane), groups.contains(QLatin1Char('C')));
        EXPECT_EQ(edit("buttonLabelField")->isVisibleTo(&pane), groups.contains(QLatin1Char('L')));
        EXPECT_EQ(pane.styleButtons().first()->isVisibleTo(&pane), groups.contains(QLatin1Char('S')));
        // An empty title in a row means that the text of the box does not matter there, as with no
        // selection.
        if (*row.multiTitle) {
            EXPECT_EQ(box("multiLineButton")->text(), QLatin1String(row.multiTitle));
        }
        // With no field or with several, the label above the default value is left unchecked.
        if (row.selection.size() == 1) {
            EXPECT_EQ(control<QLabel>("defaultText")->text(), QLatin1String(row.defaultLabel));
        }
        EXPECT_EQ(edit("nameField")->text(), QLatin1String(row.nameShown));
        EXPECT_EQ(edit("defaultField")->text(), QLatin1String(row.defaultShown));
    }
    // The list box shows its several-chosen flag, the submit button its caption.
    select({QStringLiteral("List")});
    // The multi-line box serves three flags depending on the field: several lines for text, custom
    // text for a combo box, several choices for a list box.
    EXPECT_TRUE(box("multiLineButton")->isChecked());
    select({QStringLiteral("Submit")});
    EXPECT_EQ(edit("buttonLabelField")->text(), QStringLiteral("Send"));
    select({QStringLiteral("Combo")});
    EXPECT_EQ(control<QTableWidget>("choicesTable")->rowCount(), 2);
    EXPECT_EQ(control<QTableWidget>("choicesTable")->item(1, 0)->text(), QStringLiteral("Germany"));
    EXPECT_EQ(control<QTableWidget>("choicesTable")->item(1, 1)->text(), QStringLiteral("de"));
}

// A name may be shared by fields of one kind, which then become one field with several widgets.
// Joining different kinds is refused. The undo of a join has to split the field again with the
// name and value each part had before.
TEST_F(FormFieldPaneTest, NamesOfAnotherKindAreRefusedAndRenamesUndoExactly)
{
    int alerts = 0;
    QString said;
    // Answers the alert in place of a dialog and counts it. The counter is never reset, so later
    // checks expect the running total.
    platform::Alert::setResponder([&](const platform::Alert &alert) {
        ++alerts;
        said = alert.messageText;
        return 0;
    });
    select({QStringLiteral("TextA")});
    // Three cases for a text field: the name of another kind is a repeat, that of another text
    // field is not, and neither is its own present name.
    EXPECT_TRUE(pane.isNameRepeatedForSelectedWidget(QStringLiteral("Check")));
    EXPECT_FALSE(pane.isNameRepeatedForSelectedWidget(QStringLiteral("TextB")));
    EXPECT_FALSE(pane.isNameRepeatedForSelectedWidget(QStringLiteral("TextA")));
    // A check box's name: refused with the alert, the field keeps its name.
    type("nameField", QStringLiteral("Check"));
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(said, QStringLiteral("A field of another type already has this name. Choose another name."));
    EXPECT_EQ(named(QStringLiteral("TextA"))->fieldName(), QStringLiteral("TextA"));
    // A refused name must not leave an empty step on the undo stack.
    EXPECT_FALSE(w.document()->undoManager()->canUndo());

    // Another text field's name: accepted; the two are one field now.
    const RZPDFImprintPtr a = named(QStringLiteral("TextA"));
    // The field is held by pointer from here on, as its name no longer tells it from the other
    // one.
    type("nameField", QStringLiteral("TextB"));
    EXPECT_EQ(a->fieldName(), QStringLiteral("TextB"));
    // Two checks at two levels: the document lists two widgets of that name, and the engine has
    // them in a single field rather than in two fields that happen to share a name.
    EXPECT_EQ(RZPDFDocumentForms::widgetsNamed(*w.document(), QStringLiteral("TextB")).size(), 2u);
    EXPECT_EQ(engine(QStringLiteral("TextB"), 0)->fieldWidgets().size(), 2u);
    // Undo takes it out of the joined field with its own name and value,
    // leaving the other field as it was; redo joins again.
    undo();
    // The value is the harder half of the undo: after a join both widgets belong to one field, so
    // "alpha" has to be put back from what was kept before it.
    EXPECT_EQ(a->fieldName(), QStringLiteral("TextA"));
    EXPECT_EQ(engine(QStringLiteral("TextA"))->fieldWidgets().size(), 1u);
    EXPECT_EQ(engine(QStringLiteral("TextA"))->stringValue(), QStringLiteral("alpha"));
    EXPECT_EQ(engine(QStringLiteral("TextB"))->fieldWidgets().size(), 1u);
    EXPECT_EQ(engine(QStringLiteral("TextB"))->stringValue(), QStringLiteral("beta"));
    EXPECT_EQ(edit("nameField")->text(), QStringLiteral("TextA")) << "the pane shows the undone name";
    // The form written after the round trip reads back as two fields.
    const QByteArray written =
        w.document()->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
    QString report;
    // qpdf checks the structure of the written file independently of the engine that wrote it. A
    // split that looks right in memory could still leave a damaged form tree.
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(written, {}, nullptr, &report)) << report.toStdString();
    const auto reread = KWPDFDocument::initWithData(written);
    ASSERT_TRUE(reread);
    QStringList names;
    // Reads the names and values from the file itself, so the checks do not rely on anything still
    // held by the open document.
    for (const auto &annotation : reread->pageAtIndex(0)->annotationImprints())
        if (const auto widget = std::dynamic_pointer_cast<KWPDFAnnotationWidget>(annotation))
            names << widget->fieldName() + QLatin1Char('=') + widget->stringValue();
    EXPECT_TRUE(names.contains(QStringLiteral("TextA=alpha"))) << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("TextB=beta"))) << names.join(QLatin1Char(' ')).toStdString();
    redo();
    EXPECT_EQ(a->fieldName(), QStringLiteral("TextB"));
    EXPECT_EQ(engine(QStringLiteral("TextB"))->fieldWidgets().size(), 2u);
    // Back to the separate field, so that the next rename starts from TextA.
    undo();
    // A new name: a plain rename, undone by name.
    type("nameField", QStringLiteral("Given"));
    EXPECT_EQ(a->fieldName(), QStringLiteral("Given"));
    undo();
    EXPECT_EQ(a->fieldName(), QStringLiteral("TextA"));

    // A radio button may not take a check box's name (joined, it would
    // turn into a check box), nor the submit button's.
    select({QStringLiteral("Radio")});
    EXPECT_TRUE(pane.isNameRepeatedForSelectedWidget(QStringLiteral("Check")));
    EXPECT_TRUE(pane.isNameRepeatedForSelectedWidget(QStringLiteral("Submit")));
    type("nameField", QStringLiteral("Check"));
    // Two alerts by now: one from the text field above and one from this radio button.
    EXPECT_EQ(alerts, 2);
    EXPECT_EQ(named(QStringLiteral("Radio"))->fieldName(), QStringLiteral("Radio"));

    // A signature field never counts as a repeat, whatever it is called.
    select({QStringLiteral("Sig")});
    EXPECT_FALSE(pane.isNameRepeatedForSelectedWidget(QStringLiteral("Check")));
    // The signature field takes the check box's name without an alert, so two widgets of different
    // kinds carry that name afterwards.
    type("nameField", QStringLiteral("Check"));
    EXPECT_EQ(alerts, 2);
    EXPECT_EQ(RZPDFDocumentForms::widgetsNamed(*w.document(), QStringLiteral("Check")).size(), 2u);
}

// Covers the character limit, the pair of scrolling and fitting, and the plain flags and texts.
// The engine's widget is read after each step, since the pane could show a value that was never
// stored.
TEST_F(FormFieldPaneTest, TextLayoutRulesHoldAndEachChangeIsOneUndo)
{
    select({QStringLiteral("TextA")});
    auto *text = dynamic_cast<KWPDFAnnotationWidgetText *>(engine(QStringLiteral("TextA")));
    ASSERT_TRUE(text);
    // Entering a limit ticks the box by itself, and entering 0, which means no limit, clears it.
    type("characterLimitField", QStringLiteral("12"));
    EXPECT_EQ(text->maxLength(), 12);
    EXPECT_TRUE(box("hasCharacterLimit")->isChecked());
    type("characterLimitField", QStringLiteral("0"));
    EXPECT_EQ(text->maxLength(), 0);
    EXPECT_FALSE(box("hasCharacterLimit")->isChecked());
    // Only whole numbers of 0 and above are taken: the minus is refused.
    type("characterLimitField", QStringLiteral("-5"));
    // The validator drops the minus sign as it is typed, so the box holds "5" and that is
    // committed.
    EXPECT_EQ(text->maxLength(), 5);
    type("characterLimitField", QStringLiteral("7"));
    // Clearing the box sets the limit to 0 and shows it in the text box. The undo that follows has
    // to bring 7 back in both the field and the pane.
    click("hasCharacterLimit");
    EXPECT_EQ(text->maxLength(), 0);
    EXPECT_EQ(edit("characterLimitField")->text(), QStringLiteral("0"));
    undo();
    EXPECT_EQ(text->maxLength(), 7);
    EXPECT_EQ(edit("characterLimitField")->text(), QStringLiteral("7"));

    // Scrolling and fitting exclude each other; one undo puts both back.
    if (!text->scroll())
        click("scrollTextButton");
    // Scrolling is switched on above only if it was off, so the test does not depend on the
    // field's initial state.
    ASSERT_TRUE(box("scrollTextButton")->isChecked());
    // One click changes two flags, and both belong to the same undo step. Were they separate
    // steps, the single undo below would leave fitting off and scrolling still off.
    click("sizeToFitButton");
    EXPECT_TRUE(text->autoSize());
    EXPECT_FALSE(text->scroll());
    EXPECT_FALSE(box("scrollTextButton")->isChecked());
    undo();
    EXPECT_FALSE(text->autoSize());
    EXPECT_TRUE(text->scroll());
    // The same rule from the other side: fitting is on, then choosing scrolling clears it.
    click("sizeToFitButton");
    click("scrollTextButton");
    EXPECT_TRUE(text->scroll());
    EXPECT_FALSE(text->autoSize());
    EXPECT_FALSE(box("sizeToFitButton")->isChecked());

    // Flags and texts, each undone alone.
    click("multiLineButton");
    // Four changes in a row, taken back below in reverse order: default value, tool tip, required,
    // multi-line. If two of them had been merged into one step, a check in between would fail.
    EXPECT_TRUE(text->multiline());
    click("requiredButton");
    EXPECT_TRUE(text->required());
    type("tooltipField", QStringLiteral("Your name"));
    EXPECT_EQ(text->tooltip(), QStringLiteral("Your name"));
    type("defaultField", QStringLiteral("nobody"));
    EXPECT_EQ(text->defaultValue().stringValue(), QStringLiteral("nobody"));
    undo();
    // The default value is absent again, which is not the same as an empty string.
    EXPECT_FALSE(text->defaultValue().isValid());
    undo();
    EXPECT_EQ(text->tooltip(), QString());
    undo();
    EXPECT_FALSE(text->required());
    undo();
    EXPECT_FALSE(text->multiline());
    // The scrolling change is still in force after the four undos, so the document counts as
    // edited.
    EXPECT_TRUE(w.document()->isDocumentEdited());
}

// A click on a style button does two things: it changes the selected field, which can be undone,
// and stores the style in the defaults under the key for that kind of button.
TEST_F(FormFieldPaneTest, StyleButtonsSetTheMarkAndKeepItForNewButtons)
{
    select({QStringLiteral("Radio")});
    auto *radio = dynamic_cast<KWPDFAnnotationWidgetButton *>(engine(QStringLiteral("Radio")));
    ASSERT_TRUE(radio);
    // A style's number is its button's position in this list, so the order of the buttons must not
    // change without the engine's numbers.
    ASSERT_EQ(pane.styleButtons().size(), 6);
    EXPECT_TRUE(pane.styleButtons()[radio->appearanceStyle()]->isChecked());
    // A known value for the other kind of button, so that the check below can show that choosing a
    // radio style leaves the check box style alone.
    defaults().setInteger(QStringLiteral("CheckboxStyle"), 4);
    for (QToolButton *button : pane.styleButtons())
        EXPECT_FALSE(button->icon().isNull());
    pane.styleButtons()[2]->click();
    EXPECT_EQ(radio->appearanceStyle(), 2);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("RadioStyle")), 2);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("CheckboxStyle")), 4);
    // The buttons behave as a group: the clicked one is marked and the other five are not.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pane.styleButtons()[i]->isChecked(), i == 2);
    undo();
    // The circle is the style the radio button had before the click.
    EXPECT_EQ(radio->appearanceStyle(), KWPDFAnnotationWidgetButton::StyleCircle);

    select({QStringLiteral("Check")});
    auto *check = dynamic_cast<KWPDFAnnotationWidgetButton *>(engine(QStringLiteral("Check")));
    // Now the check box: the same row of buttons writes to its own key.
    pane.styleButtons()[5]->click();
    EXPECT_EQ(check->appearanceStyle(), 5);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("CheckboxStyle")), 5);
    // Checked by default: the default value is the export value.
    settle();
    // The box stores the export value as the default value; here that is "YES", given when the
    // check box was made.
    click("checkByDefaultButton");
    EXPECT_EQ(check->defaultValue().stringValue(), QStringLiteral("YES"));
    // For a check box this text box is labelled "Checked Value:" and edits the export value rather
    // than a default text.
    type("defaultField", QStringLiteral("ON"));
    EXPECT_EQ(check->exportValue(), QStringLiteral("ON"));
}

// Three changes to the item list, each one an undo step: add, edit the title, remove. The undos
// then run back to the two items of the fixture.
TEST_F(FormFieldPaneTest, ChoiceItemsAreAddedEditedAndRemovedWithUndo)
{
    select({QStringLiteral("Combo")});
    auto *combo = dynamic_cast<KWPDFAnnotationWidgetChoice *>(engine(QStringLiteral("Combo")));
    ASSERT_TRUE(combo);
    auto *table = control<QTableWidget>("choicesTable");
    click<QPushButton>("choicesTableAdd");
    ASSERT_EQ(combo->optionCount(), 3);
    // The title of a new item is numbered by its place: with two items present, the added one is
    // "Item 3", and its export value is the same.
    EXPECT_EQ(combo->valueForItemAtIndex(2), QStringLiteral("Item 3"));
    // Setting the cell's text stands for an edit in the table. Only the title follows; the export
    // value in the other column stays "Item 3".
    table->item(2, 0)->setText(QStringLiteral("Italy"));
    EXPECT_EQ(combo->valueForItemAtIndex(2), QStringLiteral("Italy"));
    EXPECT_EQ(combo->exportValueForIndex(2), QStringLiteral("Item 3"));
    // The edit did not go through a helper, so its undo group is closed here. Otherwise the
    // removal could fall into the same step.
    settle();
    // Removing needs a selected row, and nothing has been selected since the item was added.
    EXPECT_FALSE(control<QPushButton>("choicesTableRemove")->isEnabled());
    table->selectRow(0);
    ASSERT_TRUE(control<QPushButton>("choicesTableRemove")->isEnabled());
    click<QPushButton>("choicesTableRemove");
    EXPECT_EQ(combo->itemTitles(), (QStringList{QStringLiteral("Germany"), QStringLiteral("Italy")}));
    undo();
    // The removed item returns to its old place at the top, not to the end of the list, and the
    // table is filled again to match.
    EXPECT_EQ(combo->itemTitles(),
              (QStringList{QStringLiteral("France"), QStringLiteral("Germany"), QStringLiteral("Italy")}));
    EXPECT_EQ(table->rowCount(), 3);
    // The first undo here takes back the new title, the second the added item.
    undo();
    undo();
    EXPECT_EQ(combo->itemTitles(), (QStringList{QStringLiteral("France"), QStringLiteral("Germany")}));
    // The custom-text box is the combo box's edit flag.
    click("multiLineButton");
    EXPECT_TRUE(combo->allowEdit());
}

// The permissions come from the file itself: qpdf encrypts the fixture with annotating, changing
// and form filling turned off. The pane must still show the field's values.
TEST_F(FormFieldPaneTest, ADocumentThatForbidsChangingFieldsShowsThePaneReadOnly)
{
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        formFixture(), {}, QStringLiteral("owner"), 128, true,
        {QStringLiteral("--annotate=n"), QStringLiteral("--modify=none"), QStringLiteral("--form=n")});
    // An empty result means that qpdf could not make the file. The test fails instead of passing
    // without having checked anything.
    if (locked.isEmpty())
        FAIL() << "qpdf is needed to make a file with restricted permissions";
    viewtest::ViewWindow restricted(locked, 0, QSize(800, 600), false);
    // Everything below depends on the restriction having arrived in the model, so the test stops
    // here if it has not.
    ASSERT_FALSE(restricted.document()->canModifyAnnotations());
    const RZPDFImprintList found = RZPDFDocumentForms::widgetsNamed(*restricted.document(), QStringLiteral("TextA"));
    ASSERT_EQ(found.size(), 1u);
    pane.reflectSelection(restricted.view(), found);
    EXPECT_EQ(edit("nameField")->text(), QStringLiteral("TextA"));
    // Goes through all the pane's children instead of a list of names, so a text box, check box or
    // button added later is covered without changing the test. Labels and the table are not among
    // the types checked.
    for (QWidget *control : pane.findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(control) || qobject_cast<QCheckBox *>(control)
            || qobject_cast<QPushButton *>(control) || qobject_cast<QToolButton *>(control)) {
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        }
    }
    // Even a change sent past the controls does not reach the field.
    edit("nameField")->setText(QStringLiteral("Other"));
    // setText and a signal sent by hand work on a disabled box too. The refusal therefore has to
    // lie in the code that handles the change, not just in the greyed control.
    emit edit("nameField")->editingFinished();
    EXPECT_EQ(found.front()->fieldName(), QStringLiteral("TextA"));
}

// Uses real panels built from four panes of known height, with the Forms pane at position 1. It
// goes through the stored pane, the size, the notifications that tell the panel which view to
// follow, and the commit when the panel loses activation.
TEST_F(FormFieldPaneTest, ThePanelKeepsItsPaneFollowsTheViewsAndTakesThePaneSize)
{
    const auto makePanel = [](RZFormFieldPane *forms, QList<QWidget *> &panes) {
        panes.clear();
        // The 0 marks the place of the Forms pane, which keeps its natural height. The others are
        // fixed at 200, 300 and 120, so the panel's height tells which one is showing.
        for (int height : {200, 0, 300, 120}) {
            QWidget *pane = height ? new QWidget : forms;
            if (height)
                pane->setFixedSize(240, height);
            panes.append(pane);
        }
        return std::make_unique<RZPropertiesPanel>(panes, forms, defaults());
    };
    struct Stored {
        const char *value;
        int shown;
    };
    // Positions run from 0 to 3. A stored "3" is taken, while no value, a number outside that
    // range or a text that is no number falls back to pane 0.
    for (const Stored &s : {Stored{nullptr, 0}, Stored{"3", 3}, Stored{"7", 0}, Stored{"abc", 0}, Stored{"-1", 0}}) {
        SCOPED_TRACE(s.value ? s.value : "none");
        if (s.value)
            defaults().setObject(QStringLiteral("infoCategory"), QLatin1String(s.value));
        else
            defaults().removeObject(QStringLiteral("infoCategory"));
        auto *forms = new RZFormFieldPane;
        QList<QWidget *> panes;
        auto panel = makePanel(forms, panes);
        EXPECT_EQ(panel->category(), s.shown);
        // The position in use is written back, so an unusable stored value is replaced at once and
        // does not return on the next start.
        EXPECT_EQ(defaults().stringForKey(QStringLiteral("infoCategory")), QString::number(s.shown));
        EXPECT_TRUE(panes[s.shown]->isVisibleTo(panel.get()));
    }
    // Setup removed both keys, so these values come from creating the pane and panel: style 1 for
    // radio buttons and 0 for check boxes.
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("RadioStyle")), 1);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("CheckboxStyle")), 0);

    auto *forms = new RZFormFieldPane;
    QList<QWidget *> panes;
    // The last round above left "0" in the defaults, so this panel opens on the first pane, 200
    // high.
    auto panel = makePanel(forms, panes);
    panel->move(100, 150);
    panel->show();
    const QRect before = panel->geometry();
    EXPECT_EQ(before.height(), 200 + RZPropertiesPanel::BarHeight);
    // A click on the Document Info cell: 100 points taller, top edge kept.
    RZFunctionButtonCell *cell = panel->bar()->cellWithTag(2);
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton);
    EXPECT_EQ(panel->category(), 2);
    // Pane 2 is 300 high and pane 0 is 200, which makes the difference of 100.
    EXPECT_EQ(panel->geometry().height(), before.height() + 100);
    EXPECT_EQ(panel->geometry().top(), before.top());
    // Equal minimum and maximum sizes fix the window. They have to be renewed with each change of
    // pane, or the panel could not take its new height.
    EXPECT_EQ(panel->minimumSize(), panel->maximumSize()) << "the user cannot resize it";
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("infoCategory")), QStringLiteral("2"));

    // A view announcing its selection is followed; a post without a view
    // detaches the panel and empties the Forms pane.
    qRegisterMetaType<RZPDFDocDisplay *>();
    // The pointer type is registered just before, so that the spy can store the signal's argument.
    QSignalSpy followed(panel.get(), &RZPropertiesPanel::followedDocument);
    auto &center = platform::NotificationCenter::defaultCenter();
    // The view is the sender of the notification and the selected fields travel in its data. The
    // panel learns both from this one post.
    center.post(RZPDFDocDisplaySelectionChangedNotification, w.view(),
                {{QStringLiteral("selection"), QVariantList{QVariant::fromValue(named(QStringLiteral("TextA")))}}});
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed.last().at(0).value<RZPDFDocDisplay *>(), w.view());
    EXPECT_EQ(panel->formsPane()->field(), named(QStringLiteral("TextA")));
    EXPECT_EQ(forms->nameField()->text(), QStringLiteral("TextA"));
    center.post(RZPDFDocDisplaySelectionChangedNotification, nullptr, {});
    ASSERT_EQ(followed.size(), 2);
    // Detaching is announced with the same signal, carrying a null view. Listeners must be ready
    // for that.
    EXPECT_EQ(followed.last().at(0).value<RZPDFDocDisplay *>(), nullptr);
    EXPECT_FALSE(panel->formsPane()->field());
    EXPECT_FALSE(forms->nameField()->isEnabled());

    // The view followed goes with its window: the panel follows nothing.
    {
        // A second window that lives only for this block. Its destruction at the end of the block
        // is the event under test.
        viewtest::ViewWindow other(formFixture(), 0, QSize(800, 600), false);
        const RZPDFImprintList fields = RZPDFDocumentForms::widgetsNamed(*other.document(), QStringLiteral("Check"));
        center.post(RZPDFDocDisplaySelectionChangedNotification, other.view(),
                    {{QStringLiteral("selection"), QVariantList{QVariant::fromValue(fields.front())}}});
        EXPECT_EQ(forms->nameField()->text(), QStringLiteral("Check"));
        EXPECT_EQ(followed.last().at(0).value<RZPDFDocDisplay *>(), other.view());
        // Forgets the signals so far, so that the one counted after the block can come only from
        // the window's destruction.
        followed.clear();
    }
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed.last().at(0).value<RZPDFDocDisplay *>(), nullptr);
    EXPECT_FALSE(forms->nameField()->isEnabled());
    // The pane must be emptied as well as disabled, since the field it showed belonged to a
    // document that has gone.
    EXPECT_EQ(forms->nameField()->text(), QString());

    // A value being typed is committed when the panel stops being key.
    center.post(RZPDFDocDisplaySelectionChangedNotification, w.view(),
                {{QStringLiteral("selection"), QVariantList{QVariant::fromValue(named(QStringLiteral("TextA")))}}});
    // The Forms pane is at position 1 and has to be the one showing before its text box is given
    // the focus.
    panel->setCategory(1);
    QLineEdit *tip = forms->findChild<QLineEdit *>(QStringLiteral("tooltipField"));
    tip->setFocus();
    // No Return is pressed, so the text is in the box but not yet in the field.
    QTest::keyClicks(tip, QStringLiteral("typed"));
    // The event is sent to the panel directly, so the test does not depend on a window system that
    // really moves the activation between windows.
    QEvent deactivate(QEvent::ActivationChange);
    QCoreApplication::sendEvent(panel.get(), &deactivate);
    EXPECT_EQ(engine(QStringLiteral("TextA"))->tooltip(), QStringLiteral("typed"));
}

} // namespace
