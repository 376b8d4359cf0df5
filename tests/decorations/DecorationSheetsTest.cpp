// The header and footer sheet's rules, driven
// without a person (offscreen).
#include "decorations/RZPageNumberingPreview.h"
#include "decorations/RZPageNumberingWindowController.h"
#include "model/edits/RZPDFHeaderFooterStamping.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The keys the fixture removes around each test. A stored setting left off this list would carry
// over from one test into the next.
const QStringList sheetKeys = {RZPageNumberPositionKey,        RZPageNumberAlignementKey,   RZPageNumberEnabledKey,
                               RZPageNumberFormatKey,          RZPageNumberBatesPrefixKey,  RZPageNumberBatesDigitsKey,
                               RZPageNumberStartingPageKey,    RZPageNumberShowOnFirstPageKey,
                               RZPageNumberTemplateStringKey};

// Removes the stored settings both before and after each test: before, so that values from an
// earlier run cannot pose as defaults, and after, so that what a test stores with Insert does not
// reach the next one.
struct PageNumberingSheet : ::testing::Test {
    PageNumberingSheet()
    {
        for (const QString &key : sheetKeys)
            platform::UserDefaults::standardUserDefaults().removeObject(key);
    }
    ~PageNumberingSheet() override
    {
        for (const QString &key : sheetKeys)
            platform::UserDefaults::standardUserDefaults().removeObject(key);
    }
};

// With nothing stored, the range comes from setPageCount: 10 pages give 1 to 10. The dictionary
// repeats the same end page under its own key, so the two must agree.
TEST_F(PageNumberingSheet, FirstOpeningShowsTheDefaultsAndTheWholeDocument)
{
    RZPageNumberingWindowController sheet;
    sheet.setPageCount(10);
    EXPECT_EQ(sheet.position(), 1);
    EXPECT_EQ(sheet.alignment(), 0);
    EXPECT_TRUE(sheet.pageNumberingEnabled());
    EXPECT_EQ(sheet.format(), 0);
    EXPECT_EQ(sheet.templateString(), QStringLiteral("&[Page]"));
    EXPECT_EQ(sheet.fromPageNumber(), 1u);
    EXPECT_EQ(sheet.toPageNumber(), 10u);
    EXPECT_EQ(sheet.leftMargin(), 36u);
    EXPECT_EQ(sheet.footerMargin(), 18u);
    EXPECT_FALSE(sheet.showBatesOptions());
    const QVariantMap d = sheet.settingsDictionary();
    EXPECT_EQ(d.size(), 20);
    EXPECT_EQ(d.value(RZPageNumberToKey).toULongLong(), 10u);
}

// An end page that sits on the last page moves with the document: 10 becomes 12. Once set to 8
// inside 12 pages it stays at 8 when the count grows to 14, and is cut to 5 when the count shrinks
// to 5. The first page, 3, still fits and is kept throughout.
TEST_F(PageNumberingSheet, TheRangeFollowsTheDocumentAndTheStartFollowsTheFormat)
{
    RZPageNumberingWindowController sheet;
    sheet.setPageCount(10);
    sheet.setFromPageNumber(3);
    sheet.setPageCount(12);
    EXPECT_EQ(sheet.fromPageNumber(), 3u);
    EXPECT_EQ(sheet.toPageNumber(), 12u);
    sheet.setToPageNumber(8);
    sheet.setPageCount(14);
    EXPECT_EQ(sheet.toPageNumber(), 8u);
    sheet.setPageCount(5);
    EXPECT_EQ(sheet.fromPageNumber(), 3u);
    EXPECT_EQ(sheet.toPageNumber(), 5u);
    // The last page never comes before the first.
    sheet.setFromPageNumber(5);
    EXPECT_EQ(sheet.toPageNumber(), 5u);
    EXPECT_EQ(sheet.toPageNumberMin(), 5u);

    // Each format has its own range for the starting number, and changing the format pulls the
    // number into it: 20000 is accepted in format 0 and becomes 9999 in format 4, while a 0
    // entered in format 0 ends as 1 in format 1.
    sheet.setStartingPage(20000);
    EXPECT_EQ(sheet.startingPage(), 20000u);
    sheet.setFormat(4);
    EXPECT_EQ(sheet.startingPage(), 9999u);
    sheet.setFormat(0);
    sheet.setStartingPage(0);
    sheet.setFormat(1);
    EXPECT_EQ(sheet.startingPage(), 1u);
    EXPECT_EQ(sheet.startingPageMax(), 999u);
    sheet.setFormat(5);
    EXPECT_TRUE(sheet.showBatesOptions());
}

TEST_F(PageNumberingSheet, OutsideNumbersTurnTheRightTextOffAndNoContentTurnsInsertOff)
{
    RZPageNumberingWindowController sheet;
    sheet.setPageCount(4);
    sheet.rightTextField()->setText(QStringLiteral("right"));
    sheet.setAlignment(3);
    EXPECT_FALSE(sheet.rightTextField()->isEnabled());
    EXPECT_TRUE(sheet.leftTextField()->isEnabled());
    EXPECT_EQ(sheet.leftLabel()->text(), QStringLiteral("Outside Text:"));
    // The dictionary crosses two keys: CenterText carries the right field's text and RightText the
    // centre's. The right field still holds "right" here, but it is disabled, so the value written
    // is empty.
    EXPECT_EQ(sheet.settingsDictionary().value(QStringLiteral("CenterText")).toString(), QString());
    sheet.setAlignment(4);
    EXPECT_EQ(sheet.leftLabel()->text(), QStringLiteral("Inside Text:"));
    sheet.setAlignment(0);
    EXPECT_FALSE(sheet.leftTextField()->isEnabled());
    EXPECT_EQ(sheet.leftLabel()->text(), QStringLiteral("Left Text:"));

    // The right text has to go first, because with numbering off a text left in a usable field
    // would count as content and keep Insert enabled.
    sheet.rightTextField()->clear();
    sheet.setPageNumberingEnabled(false);
    EXPECT_FALSE(sheet.insertButton()->isEnabled());
    sheet.centerTextField()->setText(QStringLiteral("c"));
    EXPECT_TRUE(sheet.insertButton()->isEnabled());
    EXPECT_TRUE(sheet.preview()->hasCenterText());
    EXPECT_EQ(sheet.settingsDictionary().value(QStringLiteral("RightText")).toString(), QStringLiteral("c"));
}

// Outside and inside numbers draw a facing pair: the numbers (blue) and the
// other text (light grey) each at one place on each page.
TEST(PageNumberingPreview, FacingPagesDrawNumbersAndTextAtTheirPlaces)
{
    RZPageNumberingPreview preview;
    // The places below are pixels counted from the left edge and from the foot of the widget, so
    // they hold at the size hint and not at an arbitrary size.
    preview.resize(preview.sizeHint());
    preview.setPageNumberingEnabled(true);
    preview.setHasLeftOtherText(true);
    preview.setPosition(0);
    struct Case {
        int alignment;
        int numbers[2], text[2];
    };
    // The two alignments swap places: the bars at 41 and 72 are numbers for alignment 3 and text
    // for 4, and those at 14 and 99 the other way round.
    for (const Case &c : {Case{3, {41, 72}, {14, 99}}, Case{4, {14, 99}, {41, 72}}}) {
        preview.setPageNumberAlignment(c.alignment);
        const QImage image = preview.grab().toImage();
        // The middle of bars 8 wide and 4 high whose bottom is 95 above the foot.
        const int y = image.height() - 97;
        for (int x : c.numbers)
            EXPECT_EQ(image.pixelColor(x + 4, y), QColor(Qt::blue)) << c.alignment << " at " << x;
        for (int x : c.text)
            EXPECT_EQ(image.pixelColor(x + 4, y), QColor(Qt::lightGray)) << c.alignment << " at " << x;
    }
}

TEST_F(PageNumberingSheet, TokensGoAtTheCaretOrAfterTheTemplate)
{
    RZPageNumberingWindowController sheet;
    QLineEdit *editor = sheet.templateComboBox()->lineEdit();
    sheet.setTemplateString(QStringLiteral("Page "));
    // A caret at 0 counts as no chosen place, so the token goes to the end and not in front of
    // "Page ".
    editor->setCursorPosition(0);
    sheet.insertField(QStringLiteral("&[Page]"));
    EXPECT_EQ(sheet.templateString(), QStringLiteral("Page &[Page]"));
    // Caret 4 lies between "Page" and the space. The token is 8 characters long, so the caret ends
    // at 4 + 8 = 12, right behind it, ready for the next insertion.
    editor->setCursorPosition(4);
    sheet.insertField(QStringLiteral("&[Pages]"));
    EXPECT_EQ(sheet.templateString(), QStringLiteral("Page&[Pages] &[Page]"));
    EXPECT_EQ(editor->cursorPosition(), 12);
    // A selection is replaced even though it begins at 0: the four characters of "Page" give way
    // to the token.
    editor->setSelection(0, 4);
    sheet.insertField(QStringLiteral("&[Page]"));
    EXPECT_EQ(sheet.templateString(), QStringLiteral("&[Page]&[Pages] &[Page]"));
}

TEST_F(PageNumberingSheet, InsertStoresTheSettingsAndCancelLeavesThem)
{
    {
        RZPageNumberingWindowController sheet;
        sheet.setPageCount(3);
        sheet.setAlignment(2);
        sheet.setTemplateString(QStringLiteral("p. &[Page]"));
        sheet.closeWindow(0);
        EXPECT_EQ(sheet.result(), 0);
        // The values stay for the sheet's next opening on this view.
        EXPECT_EQ(sheet.alignment(), 2);
    }
    // Cancel must not have written the 2. A key that was removed reads as 0, which is also the
    // default alignment.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().integerForKey(RZPageNumberAlignementKey), 0);
    {
        RZPageNumberingWindowController sheet;
        EXPECT_EQ(sheet.alignment(), 0);
        sheet.setAlignment(1);
        sheet.setTemplateString(QStringLiteral("p. &[Page]"));
        sheet.closeWindow(1);
        EXPECT_EQ(sheet.result(), 1);
    }
    // A third sheet, made after the second is gone, can know these values through the user
    // defaults alone.
    RZPageNumberingWindowController next;
    EXPECT_EQ(next.alignment(), 1);
    EXPECT_EQ(next.templateString(), QStringLiteral("p. &[Page]"));
}

} // namespace
