// The properties panel's Forms pane with a real document window: a field
// selected with the mouse fills the pane, a name typed there renames it
// (a name of another kind of field is refused), the window's Undo and Redo
// keys take the rename back and forth, a mark style pressed in the pane
// reaches the check box, and the saved file carries the new name as other
// readers see it.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "inspector/RZFormFieldPane.h"
#include "inspector/RZPropertiesPanel.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/Alert.h"
#include "platformwindow/CommandDispatcher.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

using windowtest::choose;

// A Letter page with a name field "Applicant" near its top; `more` adds
// the fields below it.
template <typename More>
QByteArray applicantAnd(More more)
{
    auto doc = KWPDFDocument::blankDocument();
    auto page = doc->pageAtIndex(0);
    auto text = KWPDFAnnotationWidgetText::imprintWithData({}, QPointF(100, 650), page);
    text->setFieldName(QStringLiteral("Applicant"));
    text->setSize(QSizeF(200, 24));
    EXPECT_TRUE(page->addImprint(text));
    more(page);
    return doc->dataRepresentationForUpdatedDocument();
}

// The name field above a check box "Agree".
QByteArray twoFields()
{
    return applicantAnd([](const auto &page) {
        EXPECT_TRUE(page->addImprint(KWPDFAnnotationWidgetButton::initCheckbox(
            QStringLiteral("Agree"), QRectF(100, 580, 24, 24), QStringLiteral("YES"), page, true)));
    });
}

// The name field above a drop-down "Country" of six items.
QByteArray fieldAndChoice()
{
    return applicantAnd([](const auto &page) {
        auto combo = KWPDFAnnotationWidgetChoice::initChoice(QStringLiteral("Country"), true, page);
        combo->setLocation(QPointF(100, 580));
        combo->setSize(QSizeF(200, 24));
        QList<QPair<QString, QString>> options;
        for (const char *name : {"France", "Germany", "Italy", "Norway", "Spain", "Sweden"})
            options.append({QString::fromLatin1(name).left(2).toLower(), QString::fromLatin1(name)});
        combo->setOptions(options);
        EXPECT_TRUE(page->addImprint(combo));
    });
}

// What mutool shows at `path` of the file.
QString shown(const QByteArray &pdf, const QString &path)
{
    return QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput(
                                 QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"), path}, pdf))
        .simplified();
}

struct PropertiesPanelScreenTest : windowtest::WithApplication {};

TEST_F(PropertiesPanelScreenTest, AFieldIsRenamedInTheFormsPaneUndoneRedoneAndSaved)
{
    ledrintest::requiredTool(QStringLiteral("mutool"));
    windowtest::ScreenSession s;
    ASSERT_TRUE(s.openPdf(*this, twoFields(), QStringLiteral("Fields.pdf"), QRectF(60, 520, 400, 200)));
    int alerts = 0;
    platform::Alert::setResponder([&](const platform::Alert &) { return ++alerts, 0; });
    const auto noResponder = qScopeGuard([] { platform::Alert::setResponder({}); });

    // Window ▸ Forms shows the panel on its Forms pane.
    ASSERT_TRUE(choose(s.window, QStringLiteral("doForms:")));
    auto *panel = qobject_cast<RZPropertiesPanel *>(delegate.propertiesPanel());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return panel->isVisible(); }));
    EXPECT_EQ(panel->category(), 1);
    RZFormFieldPane *pane = panel->formsPane();
    QLineEdit *name = pane->nameField();
    EXPECT_FALSE(name->isEnabled());

    // The selection tool, a click on the name field: the pane shows it.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    ASSERT_EQ(s.view->toolPalette().paletteState(), RZPDFDocDisplayPalette::SelectObjects);
    s.window->activateWindow();
    QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at({200, 662}));
    QApplication::processEvents();
    const RZPDFImprintPtr field = RZPDFDocumentForms::widgetsNamed(*s.document, QStringLiteral("Applicant")).front();
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{field});
    ASSERT_TRUE(ledrintest::waitUntil([&] { return name->text() == QStringLiteral("Applicant"); }));
    EXPECT_TRUE(name->isEnabled());

    // Into the panel: the check box's name is refused and changes nothing.
    const auto retype = [&](const QString &text) {
        QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, text);
        QTest::keyClick(name, Qt::Key_Return);
        QApplication::processEvents();
    };
    retype(QStringLiteral("Agree"));
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(field->fieldName(), QStringLiteral("Applicant"));
    retype(QStringLiteral("FullName"));
    EXPECT_EQ(field->fieldName(), QStringLiteral("FullName"));

    // Back in the document window, the Undo and Redo keys.
    s.window->activateWindow();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return s.window->isActiveWindow(); }));
    for (const char *selector : {"undo:", "redo:"})
        platform::CommandDispatcher::instance().validate(windowtest::menuItem(s.window, QLatin1String(selector)),
                                                         s.window);
    QTest::keyClick(s.window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return field->fieldName() == QStringLiteral("Applicant"); }));
    EXPECT_EQ(name->text(), QStringLiteral("Applicant"));
    platform::CommandDispatcher::instance().validate(windowtest::menuItem(s.window, QStringLiteral("redo:")),
                                                     s.window);
    QTest::keyClick(s.window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return field->fieldName() == QStringLiteral("FullName"); }));

    // The check box, and its star mark pressed in the pane.
    QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at({112, 592}));
    QApplication::processEvents();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return name->text() == QStringLiteral("Agree"); }));
    ASSERT_EQ(pane->styleButtons().size(), 6);
    QToolButton *star = pane->styleButtons()[KWPDFAnnotationWidgetButton::StyleStar];
    ASSERT_TRUE(star->isVisible());
    QTest::mouseClick(star, Qt::LeftButton);
    const auto box = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(
        dynamic_cast<RZPDFAnnotationWidget *>(
            RZPDFDocumentForms::widgetsNamed(*s.document, QStringLiteral("Agree")).front().get())
            ->pdfWidget());
    EXPECT_EQ(box->appearanceStyle(), KWPDFAnnotationWidgetButton::StyleStar);
    // The next check box drawn with its tool takes the star too.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolFormItem:"), RZPDFDocDisplayPalette::FormCheckBox));
    windowtest::dragOnPage(s.view, {200, 600}, {218, 582});
    const RZPDFImprintList boxes = RZPDFDocumentForms::widgetsNamed(*s.document, QStringLiteral("Checkbox1"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(
                  dynamic_cast<RZPDFAnnotationWidget *>(boxes.front().get())->pdfWidget())
                  ->appearanceStyle(),
              KWPDFAnnotationWidgetButton::StyleStar);

    // Saved, the file names the field as renamed.
    const QDateTime written = QFileInfo(s.path).lastModified();
    ASSERT_TRUE(choose(s.window, QStringLiteral("saveDocument:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(s.path).lastModified() != written; }));
    QFile file(s.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QStringList names;
    for (int i = 1; i <= 3; ++i)
        names << shown(saved, QStringLiteral("trailer/Root/AcroForm/Fields/%1/T").arg(i));
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("(FullName)"), QStringLiteral("(Agree)"), QStringLiteral("(Checkbox1)")}));
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
}

TEST_F(PropertiesPanelScreenTest, AFileThatForbidsChangingFieldsShowsThePaneReadOnly)
{
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        twoFields(), {}, QStringLiteral("owner"), 128, true,
        {QStringLiteral("--annotate=n"), QStringLiteral("--modify=none"), QStringLiteral("--form=n")});
    ASSERT_FALSE(locked.isEmpty()) << "qpdf is needed to make a file with restricted permissions";
    windowtest::ScreenSession s;
    ASSERT_TRUE(s.openPdf(*this, locked, QStringLiteral("Locked.pdf"), QRectF(60, 520, 400, 200)));
    ASSERT_FALSE(s.document->canModifyAnnotations());
    ASSERT_TRUE(choose(s.window, QStringLiteral("doForms:")));
    auto *panel = qobject_cast<RZPropertiesPanel *>(delegate.propertiesPanel());
    ASSERT_TRUE(panel);
    // The mouse cannot pick the field up here; the view's own selection
    // (as a script makes it) still shows it in the pane, for reading only.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at({200, 662}));
    QApplication::processEvents();
    const RZPDFImprintPtr field = RZPDFDocumentForms::widgetsNamed(*s.document, QStringLiteral("Applicant")).front();
    s.view->selection().select({field});
    QLineEdit *name = panel->formsPane()->nameField();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return name->text() == QStringLiteral("Applicant"); }));
    EXPECT_FALSE(name->isEnabled());
    for (QWidget *control : panel->formsPane()->findChildren<QWidget *>()) {
        if (control->isVisible() && control->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel *>(control)) {
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        }
    }
    QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    QTest::keyClicks(name, QStringLiteral("Other"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(field->fieldName(), QStringLiteral("Applicant"));
}

// A choice field's item table shows whole: the panel grows with the pane
// when the table appears and shrinks back when it goes.
TEST_F(PropertiesPanelScreenTest, ThePanelGrowsToShowAChoiceFieldsItems)
{
    windowtest::ScreenSession s;
    ASSERT_TRUE(s.openPdf(*this, fieldAndChoice(), QStringLiteral("Choice.pdf"), QRectF(60, 520, 400, 200)));
    ASSERT_TRUE(choose(s.window, QStringLiteral("doForms:")));
    auto *panel = qobject_cast<RZPropertiesPanel *>(delegate.propertiesPanel());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return panel->isVisible(); }));
    RZFormFieldPane *pane = panel->formsPane();
    auto *table = pane->findChild<QTableWidget *>(QStringLiteral("choicesTable"));
    ASSERT_TRUE(table);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));

    const auto pick = [&](const QPointF &at, const QString &name) {
        s.window->activateWindow();
        QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at(at));
        return ledrintest::waitUntil([&] { return pane->nameField()->text() == name; });
    };
    // Whether the whole table lies inside the panel, the pane laid out.
    const auto tableWhole = [&] {
        QApplication::processEvents();
        const QRect inPanel(table->mapTo(panel, QPoint(0, 0)), table->size());
        const QRect inPane(table->mapTo(pane, QPoint(0, 0)), table->size());
        return table->isVisible() && panel->rect().contains(inPanel) && pane->rect().contains(inPane);
    };
    ASSERT_TRUE(pick({200, 662}, QStringLiteral("Applicant")));
    EXPECT_FALSE(table->isVisible());
    const int small = panel->height();
    ASSERT_TRUE(pick({200, 592}, QStringLiteral("Country")));
    EXPECT_TRUE(ledrintest::waitUntil(tableWhole)) << panel->height() << " " << small;
    EXPECT_GT(panel->height(), small);
    ASSERT_TRUE(pick({200, 662}, QStringLiteral("Applicant")));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return panel->height() == small; })) << panel->height() << " " << small;
}

} // namespace
