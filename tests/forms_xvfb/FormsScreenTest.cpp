// Form fields in a real document window, as a user makes and fills them:
// each kind is made with its tool and named, then filled by typing,
// clicking and choosing, tabbed through in field order, undone, saved,
// read by other programs and reopened with the same values; a form written
// by another program fills the same way.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "editing/RZPDFDocDisplayForms.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "render/RZPDFViewGeometry.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelectionFeedback.h"
#include "view/RZPDFDocDisplayOpening.h"
#include "view/RZPDFDocDisplayPalette.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using Palette = RZPDFDocDisplayPalette;
using windowtest::choose;

struct Session : windowtest::ScreenSession {
    RZPDFPagePtr page() const { return document->pageAtIndex(0); }
    RZPDFDocDisplayForms &forms() const { return RZPDFDocDisplayForms::of(*view); }
    void drag(const QPointF &from, const QPointF &to) const { windowtest::dragOnPage(view, from, to); }
    void click(const QPointF &point) const
    {
        QTest::mouseClick(view, Qt::LeftButton, {}, at(point));
        QApplication::processEvents();
    }
    // The widget that has the keys now.
    QWidget *keys() const { return QApplication::focusWidget() ? QApplication::focusWidget() : view; }
    void key(Qt::Key key) const
    {
        QTest::keyClick(keys(), key);
        QApplication::processEvents();
    }
};

struct FormsScreenTest : windowtest::WithApplication {
    Session openSession(const QByteArray &pdf)
    {
        Session s;
        s.openPdf(*this, pdf, QStringLiteral("Form.pdf"), QRectF(40, 380, 400, 360));
        return s;
    }
};

RZPDFAnnotationWidget *fieldOf(const RZPDFImprintPtr &imprint)
{
    return dynamic_cast<RZPDFAnnotationWidget *>(imprint.get());
}

RZPDFImprintPtr named(RZPDFDocument *document, const QString &name, int index = 0)
{
    const RZPDFImprintList found = RZPDFDocumentForms::widgetsNamed(*document, name);
    return int(found.size()) > index ? found[size_t(index)] : nullptr;
}

QVariant valueOf(RZPDFDocument *document, const QString &name, int index = 0)
{
    const RZPDFImprintPtr field = named(document, name, index);
    return field ? fieldOf(field)->valueOrNil() : QVariant(QStringLiteral("<no field>"));
}

// What mutool finds for the field called `name` under the AcroForm.
QString shownValue(const QByteArray &pdf, const QString &name, const QString &key = QStringLiteral("V"))
{
    // The tool counts array items from 1.
    for (int i = 1; i <= 40; ++i) {
        const QString base = QStringLiteral("trailer/Root/AcroForm/Fields/%1/").arg(i);
        const QString t = QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput(
                                                QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"), base + "T"}, pdf))
                              .simplified();
        if (t == QStringLiteral("null") || t.isEmpty())
            return QStringLiteral("<missing>");
        if (t == QLatin1Char('(') + name + QLatin1Char(')'))
            return QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput(
                                         QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"), base + key}, pdf))
                .simplified();
    }
    return QStringLiteral("<missing>");
}

bool inkIn(const QImage &page, const QRectF &r)
{
    int dark = 0;
    for (int y = int(page.height() - r.bottom()) + 2; y < int(page.height() - r.top()) - 2; ++y)
        for (int x = int(r.left()) + 2; x < int(r.right()) - 2; ++x)
            dark += page.pixelColor(x, y).lightness() < 160 ? 1 : 0;
    return dark > 3;
}

// Dark pixels on the outline of `r` (image pixels): within two pixels of
// its edges, outside its inner part.
int inkOnOutline(const QImage &image, const QRect &r)
{
    int dark = 0;
    const QRect inner = r.adjusted(3, 3, -3, -3);
    const QRect outer = r.adjusted(-2, -2, 2, 2);
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (image.rect().contains(x, y) && !inner.contains(x, y))
                dark += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
    return dark;
}

// Two pages; on page `index` a read-only field "fixed", then the text field
// `name`.
QByteArray twoPagesWithFixedAndTextField(int index, const QByteArray &name)
{
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(2, &pages, &catalog);
    const QByteArray widget = "/Type /Annot /Subtype /Widget /F 4 /FT /Tx /DA (/Helv 12 Tf 0 g) /P "
        + QByteArray::number(pages[size_t(index)]) + " 0 R ";
    const int fixed = b.add("<< " + widget + "/Rect [60 700 260 720] /T (fixed) /Ff 1 /V (keep) >>");
    const int text = b.add("<< " + widget + "/Rect [60 640 260 660] /T (" + name + ") >>");
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    b.appendEntries(pages[size_t(index)], "/Annots [" + ref(fixed) + ref(text) + "]");
    b.appendEntries(catalog, "/AcroForm << /Fields [" + ref(fixed) + ref(text)
                                 + "] /DR << /Font << /Helv 3 0 R >> >> >>");
    return b.data();
}

QByteArray savedAndClosed(Session &s)
{
    const QDateTime written = QFileInfo(s.path).lastModified();
    EXPECT_TRUE(choose(s.window, QStringLiteral("saveDocument:")));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(s.path).lastModified() != written; }));
    s.document->close();
    windowtest::flushDeletes();
    QFile file(s.path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(FormsScreenTest, FieldsMadeWithTheToolsAreFilledTabbedUndoneSavedAndReopened)
{
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    struct Made {
        int tag;
        QPointF from, to;
        const char *name;
        RZPDFImprint::Kind kind;
    };
    const Made tools[] = {
        {Palette::FormTextField, {60, 700}, {260, 678}, "TextField1", RZPDFImprint::Kind::WidgetText},
        {Palette::FormCheckBox, {60, 640}, {78, 622}, "Checkbox1", RZPDFImprint::Kind::WidgetButton},
        {Palette::FormRadioButton, {60, 600}, {78, 582}, "Radio1", RZPDFImprint::Kind::WidgetButton},
        {Palette::FormRadioButton, {200, 600}, {218, 582}, "Radio2", RZPDFImprint::Kind::WidgetButton},
        {Palette::FormPopUp, {60, 540}, {200, 520}, "Choice1", RZPDFImprint::Kind::WidgetChoice},
        {Palette::FormList, {260, 560}, {360, 500}, "Choice2", RZPDFImprint::Kind::WidgetChoice},
        {Palette::FormSignature, {60, 460}, {200, 410}, "SignatureField1", RZPDFImprint::Kind::WidgetSignature},
    };
    for (const Made &m : tools) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(choose(s.window, QStringLiteral("toolFormItem:"), m.tag));
        ASSERT_EQ(s.view->toolPalette().paletteState(), m.tag);
        s.drag(m.from, m.to);
        const RZPDFImprintPtr field = named(s.document, QString::fromLatin1(m.name));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->kind(), m.kind);
    }
    // The choices get their items (the properties panel's work), the two
    // radio buttons one name: a group.
    const auto combo = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(
        fieldOf(named(s.document, QStringLiteral("Choice1")))->pdfWidget());
    combo->setOptions({{QStringLiteral("fr"), QStringLiteral("France")}, {QStringLiteral("de"), QStringLiteral("Germany")}});
    const auto list = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(
        fieldOf(named(s.document, QStringLiteral("Choice2")))->pdfWidget());
    list->setOptions({{QStringLiteral("a"), QStringLiteral("Apple")},
                      {QStringLiteral("b"), QStringLiteral("Banana")},
                      {QStringLiteral("c"), QStringLiteral("Cherry")}});
    list->setMultiSelect(true);
    named(s.document, QStringLiteral("Radio2"))->setFieldName(QStringLiteral("Radio1"));

    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    ASSERT_EQ(s.view->toolPalette().paletteState(), Palette::SelectTextAndFillForms);

    // Typing into the text field, Tab to the check box.
    s.click({160, 689});
    auto *editor = qobject_cast<QPlainTextEdit *>(s.forms().editor());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->hasFocus());
    QTest::keyClicks(editor, QStringLiteral("Hello forms"));
    s.key(Qt::Key_Tab);
    EXPECT_EQ(valueOf(s.document, QStringLiteral("TextField1")), QVariant(QStringLiteral("Hello forms")));
    EXPECT_EQ(s.forms().focusedField(), named(s.document, QStringLiteral("Checkbox1")));
    // The ring marks the focused check box once the view has drawn.
    s.view->repaint();
    const RZPDFImprintPtr box = named(s.document, QStringLiteral("Checkbox1"));
    ASSERT_TRUE(s.view->selectionFeedback().hasFocusRingRect());
    EXPECT_EQ(s.view->selectionFeedback().focusRingRect(),
              RZPDFViewGeometry::pageToView(box->drawnBounds(), s.view->viewRectForPageNo(0)));
    // Space toggles the focused check box and radio buttons; the group's
    // other button goes off.
    s.key(Qt::Key_Space);
    EXPECT_EQ(valueOf(s.document, QStringLiteral("Checkbox1")), QVariant(QStringLiteral("YES")));
    s.key(Qt::Key_Tab);
    s.key(Qt::Key_Space);
    EXPECT_EQ(valueOf(s.document, QStringLiteral("Radio1")), QVariant(QStringLiteral("Radio1")));
    s.key(Qt::Key_Tab);
    s.key(Qt::Key_Space);
    // One field now: both buttons answer its value, only the second is on.
    EXPECT_EQ(valueOf(s.document, QStringLiteral("Radio1"), 0), QVariant(QStringLiteral("Radio2")));
    EXPECT_FALSE(std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(
                     fieldOf(named(s.document, QStringLiteral("Radio1"), 0))->pdfWidget())
                     ->isOn());
    // The pop-up: the keys choose its second item.
    s.key(Qt::Key_Tab);
    ASSERT_TRUE(qobject_cast<QComboBox *>(s.forms().editor()));
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Down);
    EXPECT_EQ(valueOf(s.document, QStringLiteral("Choice1")), QVariant(QStringLiteral("de")));
    // The list: two rows clicked, kept in row order whatever the click order.
    s.key(Qt::Key_Tab);
    auto *rows = qobject_cast<QListWidget *>(s.forms().editor());
    ASSERT_TRUE(rows);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(2)).center());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(0)).center());
    EXPECT_EQ(valueOf(s.document, QStringLiteral("Choice2")), QVariant(QStringList{"a", "c"}));
    // Tab passes the signature field and comes round to the text field.
    s.key(Qt::Key_Tab);
    EXPECT_EQ(s.forms().focusedField(), named(s.document, QStringLiteral("TextField1")));
    s.click({500, 300});
    EXPECT_FALSE(s.forms().editor());

    // A click toggles the check box; a press released outside does not.
    s.click({69, 631});
    EXPECT_EQ(valueOf(s.document, QStringLiteral("Checkbox1")), QVariant());
    QTest::mousePress(s.view, Qt::LeftButton, {}, s.at({69, 631}));
    QTest::mouseRelease(s.view, Qt::LeftButton, {}, s.at({150, 631}));
    EXPECT_EQ(valueOf(s.document, QStringLiteral("Checkbox1")), QVariant());
    // Undo puts the check back, redo takes it off again.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(valueOf(s.document, QStringLiteral("Checkbox1")), QVariant(QStringLiteral("YES")));
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_EQ(valueOf(s.document, QStringLiteral("Checkbox1")), QVariant());
    s.click({69, 631});

    // A click on the signature field opens the signature sheet; a stroke
    // and Apply draw it into the field as one undo step.
    const RZPDFImprintPtr signature = named(s.document, QStringLiteral("SignatureField1"));
    const auto signatureEngine = fieldOf(signature)->pdfWidget();
    EXPECT_FALSE(signatureEngine->hasAppearance());
    s.click(signature->bounds().center());
    QWidget *pad = s.forms().signaturePad();
    ASSERT_TRUE(pad);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pad, ledrintest::hangBoundMs));
    QWidget *canvas = pad->findChild<QWidget *>(QStringLiteral("signatureView"));
    ASSERT_TRUE(canvas);
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(20, 80));
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(canvas, QPoint(20 + 30 * i, 80 - (i % 2) * 50));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(260, 30));
    QTest::mouseClick(pad->findChild<QWidget *>(QStringLiteral("apply")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(signatureEngine->hasAppearance());
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_FALSE(signatureEngine->hasAppearance());
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_TRUE(signatureEngine->hasAppearance());

    const QByteArray saved = savedAndClosed(s);
    ASSERT_FALSE(saved.isEmpty());
    bool available = false;
    QString report;
    const bool checked = ledrintest::PdfFixtureBuilder::qpdfCheck(saved, {}, &available, &report);
    ASSERT_TRUE(available) << "qpdf is needed";
    EXPECT_TRUE(checked) << report.toStdString();
    EXPECT_EQ(shownValue(saved, QStringLiteral("TextField1")), QStringLiteral("(Hello forms)"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("Checkbox1")), QStringLiteral("/YES"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("Checkbox1"), QStringLiteral("AS")), QStringLiteral("/YES"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("Choice1")), QStringLiteral("(de)"));
    // The same-named radio buttons are saved as the kids of one field.
    EXPECT_EQ(shownValue(saved, QStringLiteral("Radio1")), QStringLiteral("/Radio2"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("Radio1"), QStringLiteral("Kids/1/AS")), QStringLiteral("/Off"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("Radio1"), QStringLiteral("Kids/2/AS")), QStringLiteral("/Radio2"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("Choice2")), QStringLiteral("[ (a) (c) ]"));
    bool poppler = false;
    const QImage drawn = ledrintest::renderWithPoppler(saved, 1, &poppler);
    ASSERT_TRUE(poppler) << "pdftoppm is needed";
    EXPECT_TRUE(inkIn(drawn, QRectF(60, 678, 200, 22)));   // the typed text
    EXPECT_TRUE(inkIn(drawn, QRectF(60, 622, 18, 18)));    // the check
    EXPECT_TRUE(inkIn(drawn, QRectF(200, 582, 18, 18)));   // the radio button that is on
    EXPECT_TRUE(inkIn(drawn, QRectF(60, 410, 140, 50)));   // the signature

    RZPDFDocument *again = open(s.path);
    ASSERT_TRUE(again && placedView(again));
    EXPECT_EQ(valueOf(again, QStringLiteral("TextField1")), QVariant(QStringLiteral("Hello forms")));
    EXPECT_EQ(valueOf(again, QStringLiteral("Checkbox1")), QVariant(QStringLiteral("YES")));
    EXPECT_EQ(valueOf(again, QStringLiteral("Radio1"), 1), QVariant(QStringLiteral("Radio2")));
    EXPECT_EQ(valueOf(again, QStringLiteral("Choice1")), QVariant(QStringLiteral("de")));
    EXPECT_EQ(valueOf(again, QStringLiteral("Choice2")), QVariant(QStringList{"a", "c"}));
    // Reset Form empties them all again.
    ASSERT_TRUE(choose(windowOf(again), QStringLiteral("resetForm:")));
    for (const char *name : {"TextField1", "Checkbox1", "Radio1", "Choice1", "Choice2"})
        EXPECT_EQ(valueOf(again, QString::fromLatin1(name)), QVariant()) << name;
}

TEST_F(FormsScreenTest, FormOfAnotherProgramFillsByTypingAndClicking)
{
    // A text field of at most 5 characters, a radio group as the kids of
    // one field and a read-only field, as another program writes them.
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog);
    const QByteArray page = QByteArray::number(pages[0]) + " 0 R";
    auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    const int on = b.addStream("0 0 1 rg 3 3 12 12 re f", "<< /Type /XObject /Subtype /Form /BBox [0 0 18 18] >>");
    const int off = b.addStream("", "<< /Type /XObject /Subtype /Form /BBox [0 0 18 18] >>");
    const QByteArray widget = "/Type /Annot /Subtype /Widget /F 4 /P " + page + ' ';
    const int text = b.add("<< " + widget + "/Rect [60 680 260 700] /FT /Tx /T (zip) /MaxLen 5 /DA (/Helv 12 Tf 0 g) >>");
    const int fixed = b.add("<< " + widget + "/Rect [300 680 400 700] /FT /Tx /T (fixed) /Ff 1 /V (keep) /DA (/Helv 12 Tf 0 g) >>");
    const int group = b.reserve();
    const int a = b.add("<< " + widget + "/Rect [60 600 78 618] /Parent " + ref(group) + "/AS /A /AP << /N << /A " + ref(on)
                        + "/Off " + ref(off) + ">> >> >>");
    const int bb = b.add("<< " + widget + "/Rect [100 600 118 618] /Parent " + ref(group) + "/AS /Off /AP << /N << /B "
                         + ref(on) + "/Off " + ref(off) + ">> >> >>");
    b.set(group, "<< /FT /Btn /T (size) /Ff 49152 /V /A /Kids [" + ref(a) + ref(bb) + "] >>");
    b.appendEntries(pages[0], "/Annots [" + ref(text) + ref(fixed) + ref(a) + ref(bb) + "]");
    b.appendEntries(catalog, "/AcroForm << /Fields [" + ref(text) + ref(fixed) + ref(group)
                                 + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>");
    Session s = openSession(b.data());
    ASSERT_TRUE(s.view);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));

    // Typing past the limit: the sixth character is refused; the new
    // value is announced once.
    QStringList announced;
    const platform::NotificationToken token = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFDocDisplayForms::fieldChangedNotification, s.document, [&](const platform::Notification &note) {
            announced.append(note.userInfo.value(QStringLiteral("value")).toString());
        });
    // The field's place on screen, in the grabbed image's pixels.
    const auto inkShownIn = [&](const QRectF &pageRect) {
        const QImage screen = s.view->grab().toImage();
        const qreal ratio = screen.devicePixelRatio();
        const QRectF shown = QRectF(s.at(pageRect.topLeft()), s.at(pageRect.bottomRight())).normalized();
        const QRect r = QRectF(shown.topLeft() * ratio, shown.size() * ratio).toRect().adjusted(3, 3, -3, -3);
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += screen.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        return dark;
    };
    const QRectF zipRect(60, 680, 200, 20);
    EXPECT_EQ(inkShownIn(zipRect), 0);
    s.click({160, 690});
    auto *editor = qobject_cast<QPlainTextEdit *>(s.forms().editor());
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("123456"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("12345"));
    s.key(Qt::Key_Return);
    EXPECT_FALSE(s.forms().editor());
    // The committed value is drawn by the page, where the editor was.
    EXPECT_GT(inkShownIn(zipRect), 20);
    EXPECT_EQ(valueOf(s.document, QStringLiteral("zip")), QVariant(QStringLiteral("12345")));
    EXPECT_EQ(announced, QStringList{QStringLiteral("12345")});
    // The read-only field takes no editor.
    s.click({350, 690});
    EXPECT_FALSE(s.forms().editor());
    // Clicking B of the group: A goes off; clicking B again keeps it on.
    s.click({109, 609});
    s.click({109, 609});
    EXPECT_EQ(valueOf(s.document, QStringLiteral("size"), 0), QVariant(QStringLiteral("B")));

    const QByteArray saved = savedAndClosed(s);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    EXPECT_EQ(shownValue(saved, QStringLiteral("zip")), QStringLiteral("(12345)"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("size")), QStringLiteral("/B"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("size"), QStringLiteral("Kids/1/AS")), QStringLiteral("/Off"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("size"), QStringLiteral("Kids/2/AS")), QStringLiteral("/B"));
    bool poppler = false;
    const QImage drawn = ledrintest::renderWithPoppler(saved, 1, &poppler);
    ASSERT_TRUE(poppler) << "pdftoppm is needed";
    EXPECT_TRUE(inkIn(drawn, QRectF(60, 680, 200, 20)));
    EXPECT_TRUE(inkIn(drawn, QRectF(100, 600, 18, 18)));
    EXPECT_FALSE(inkIn(drawn, QRectF(60, 600, 18, 18)));
}

// The pixel rows of `area` (image pixels) where the list highlight shows,
// as (first, last) counted from its top; (-1, -1) when none.
std::pair<int, int> highlightedRows(const QImage &image, const QRect &area)
{
    std::pair<int, int> rows{-1, -1};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int pale = 0;
        for (int x = area.left() + 3; x <= area.right() - 3; ++x) {
            const QColor c = image.pixelColor(x, y);
            pale += std::abs(c.red() - 153) < 12 && std::abs(c.green() - 193) < 12 && std::abs(c.blue() - 218) < 12;
        }
        if (pale > 10) {
            rows.first = rows.first < 0 ? y - area.top() : rows.first;
            rows.second = y - area.top();
        }
    }
    return rows;
}

TEST_F(FormsScreenTest, AChosenItemIsHighlightedAndItsIndexReplacesTheOldOne)
{
    // A list box and a combo box of another program, each with its
    // second item chosen and recorded in /I.
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog);
    const QByteArray widget = "/Type /Annot /Subtype /Widget /F 4 /P " + QByteArray::number(pages[0]) + " 0 R ";
    const QRectF listRect(300, 600, 120, 60), comboRect(60, 620, 140, 20);
    const int list = b.add("<< " + widget + "/Rect [300 600 420 660] /FT /Ch /T (fruit) /DA (/Helv 10 Tf 0 g) "
                           "/Opt [[(a) (Apple)] [(b) (Banana)] [(c) (Cherry)]] /V (b) /I [1] /MK << /BC [0 0 0] >> >>");
    const int combo = b.add("<< " + widget + "/Rect [60 620 200 640] /FT /Ch /Ff 131072 /T (size) "
                            "/DA (/Helv 10 Tf 0 g) /Opt [(S) (M) (L)] /V (M) /I [1] >>");
    b.appendEntries(pages[0], "/Annots [" + QByteArray::number(list) + " 0 R " + QByteArray::number(combo) + " 0 R]");
    b.appendEntries(catalog, "/AcroForm << /Fields [" + QByteArray::number(list) + " 0 R " + QByteArray::number(combo)
                                 + " 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>");
    Session s = openSession(b.data());
    ASSERT_TRUE(s.view);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));

    // The third row of the list clicked, the combo's next item taken with
    // the keys; a click on the page closes each editor.
    s.click(listRect.center());
    auto *rows = qobject_cast<QListWidget *>(s.forms().editor());
    ASSERT_TRUE(rows);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(2)).center());
    s.click({500, 300});
    EXPECT_EQ(valueOf(s.document, QStringLiteral("fruit")), QVariant(QStringLiteral("c")));
    s.click(comboRect.center());
    ASSERT_TRUE(qobject_cast<QComboBox *>(s.forms().editor()));
    s.key(Qt::Key_Down);
    s.click({500, 300});
    EXPECT_EQ(valueOf(s.document, QStringLiteral("size")), QVariant(QStringLiteral("L")));

    // The list shows its third row highlighted, on screen and as saved:
    // the band's middle is two and a half rows down.
    const auto isThirdRow = [](std::pair<int, int> band) {
        const double height = band.second - band.first + 1;
        return band.first >= 0 && std::abs((band.first + band.second + 1) / 2.0 / height - 2.5) < 0.3;
    };
    s.view->repaint();
    const QImage shown = s.view->grab().toImage();
    const auto shownBand = highlightedRows(shown, QRect(s.at(listRect.topLeft() + QPointF(0, listRect.height())),
                                                        s.at(listRect.topLeft() + QPointF(listRect.width(), 0))));
    EXPECT_TRUE(isThirdRow(shownBand)) << shownBand.first << ".." << shownBand.second;

    const QByteArray saved = savedAndClosed(s);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    EXPECT_EQ(shownValue(saved, QStringLiteral("fruit")), QStringLiteral("(c)"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("fruit"), QStringLiteral("I")), QStringLiteral("[ 2 ]"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("size")), QStringLiteral("(L)"));
    EXPECT_EQ(shownValue(saved, QStringLiteral("size"), QStringLiteral("I")), QStringLiteral("[ 2 ]"));
    bool available = false;
    const QImage drawn = ledrintest::renderWithMutool(saved, 1, &available);
    ASSERT_TRUE(available) << "mutool is missing";
    const auto savedBand = highlightedRows(
        drawn, QRect(int(listRect.left()), int(drawn.height() - listRect.bottom()), int(listRect.width()),
                     int(listRect.height())));
    EXPECT_TRUE(isThirdRow(savedBand)) << savedBand.first << ".." << savedBand.second;
}

TEST_F(FormsScreenTest, FieldsAndLinksAreHighlightedFromTheMenuAndTheChoiceIsRemembered)
{
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog);
    const QByteArray page = QByteArray::number(pages[0]) + " 0 R";
    const int field = b.add("<< /Type /Annot /Subtype /Widget /F 4 /P " + page
                            + " /Rect [60 680 260 700] /FT /Tx /T (name) /DA (/Helv 12 Tf 0 g) >>");
    const int link = b.add("<< /Type /Annot /Subtype /Link /P " + page
                           + " /Rect [300 680 400 700] /Border [0 0 0] /A << /S /URI /URI (https://example.org/) >> >>");
    b.appendEntries(pages[0], "/Annots [" + QByteArray::number(field) + " 0 R " + QByteArray::number(link) + " 0 R]");
    b.appendEntries(catalog, "/AcroForm << /Fields [" + QByteArray::number(field)
                                 + " 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>");
    delegate.applyLaunchMenuChanges();
    Session s = openSession(b.data());
    ASSERT_TRUE(s.view);
    // The field took the keys on opening; Escape leaves it, drawn as the page shows it.
    s.key(Qt::Key_Escape);
    ASSERT_FALSE(s.forms().editor());
    // How dark the view shows the middle of the field and of the link.
    const auto shades = [&] {
        s.view->repaint();
        const QImage shown = s.view->grab().toImage();
        return std::pair{qGray(shown.pixel(s.at({160, 690}))), qGray(shown.pixel(s.at({350, 690})))};
    };
    const auto [field0, link0] = shades();
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();

    ASSERT_TRUE(choose(s.window, QStringLiteral("highlightFormFields:")));
    auto [field1, link1] = shades();
    EXPECT_LT(field1, field0 - 10);
    EXPECT_NEAR(link1, link0, 3);
    EXPECT_TRUE(defaults.boolForKey(RZHighlightFormFieldsDefaultsKey));
    EXPECT_EQ(windowtest::menuItem(s.window, QStringLiteral("highlightFormFields:"))->isChecked(), true);

    ASSERT_TRUE(choose(s.window, QStringLiteral("highlightLinks:")));
    std::tie(field1, link1) = shades();
    EXPECT_LT(link1, link0 - 10);
    EXPECT_TRUE(defaults.boolForKey(RZHighlightLinksDefaultsKey));

    ASSERT_TRUE(choose(s.window, QStringLiteral("highlightFormFields:")));
    ASSERT_TRUE(choose(s.window, QStringLiteral("highlightLinks:")));
    std::tie(field1, link1) = shades();
    EXPECT_GE(field1, field0 - 3);
    EXPECT_GE(link1, link0 - 3);
    EXPECT_FALSE(defaults.boolForKey(RZHighlightFormFieldsDefaultsKey));
    EXPECT_FALSE(defaults.boolForKey(RZHighlightLinksDefaultsKey));
}

TEST_F(FormsScreenTest, AFieldWithItsOwnAppearanceIsHighlightedAndPlainAgainFromTheMenu)
{
    // A field drawn from its appearance (an outline, clear inside) is kept
    // as a bitmap between frames; the highlight must still follow the menu.
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog);
    const int look = b.addStream("0 0 1 RG 1 w 0.5 0.5 199 19 re S",
                                 "<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] >>");
    const int field = b.add("<< /Type /Annot /Subtype /Widget /F 4 /P " + QByteArray::number(pages[0])
                            + " 0 R /Rect [60 680 260 700] /FT /Tx /T (name) /DA (/Helv 12 Tf 0 g) /AP << /N "
                            + QByteArray::number(look) + " 0 R >> >>");
    b.appendEntries(pages[0], "/Annots [" + QByteArray::number(field) + " 0 R]");
    b.appendEntries(catalog, "/AcroForm << /Fields [" + QByteArray::number(field)
                                 + " 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>");
    delegate.applyLaunchMenuChanges();
    Session s = openSession(b.data());
    ASSERT_TRUE(s.view);
    // The field took the keys on opening; Escape leaves it, drawn as the page shows it.
    s.key(Qt::Key_Escape);
    ASSERT_FALSE(s.forms().editor());
    const auto shade = [&] {
        s.view->repaint();
        return qGray(s.view->grab().toImage().pixel(s.at({160, 690})));
    };
    const int plain = shade();
    ASSERT_TRUE(choose(s.window, QStringLiteral("highlightFormFields:")));
    EXPECT_LT(shade(), plain - 10);
    ASSERT_TRUE(choose(s.window, QStringLiteral("highlightFormFields:")));
    EXPECT_GE(shade(), plain - 3);
}

TEST_F(FormsScreenTest, ANewTextFieldShowsItsOutlineHereAndInOtherReaders)
{
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolFormItem:"), Palette::FormTextField));
    const QRectF placed(QPointF(100, 600), QPointF(300, 630));
    s.drag(placed.bottomLeft(), placed.topRight());
    const RZPDFImprintPtr field = named(s.document, QStringLiteral("TextField1"));
    ASSERT_TRUE(field);
    // The whole outline, not only a corner: at least its two long sides.
    const int sides = 2 * int(placed.width());

    // On screen, empty as it is.
    s.view->repaint();
    const QImage screen = s.view->grab().toImage();
    const qreal ratio = screen.devicePixelRatio();
    const QRectF shown = QRectF(s.at(placed.topLeft()), s.at(placed.bottomRight())).normalized();
    EXPECT_GT(inkOnOutline(screen, QRectF(shown.topLeft() * ratio, shown.size() * ratio).toRect()), sides);

    // In the file, as Poppler and MuPDF draw it (72 dpi, y down).
    const std::optional<QByteArray> saved = s.document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    const QRect onPaper(int(placed.left()), int(792 - placed.bottom()), int(placed.width()), int(placed.height()));
    bool poppler = false, mupdf = false;
    const QImage byPoppler = ledrintest::renderWithPoppler(*saved, 1, &poppler);
    const QImage byMupdf = ledrintest::renderWithMutool(*saved, 1, &mupdf);
    ASSERT_TRUE(poppler && mupdf) << "pdftoppm and mutool are needed";
    EXPECT_GT(inkOnOutline(byPoppler, onPaper), sides);
    EXPECT_GT(inkOnOutline(byMupdf, onPaper), sides);
}

// A form opens ready for typing: the first field to fill has the keys, so
// typed text and its spaces go into the field instead of paging the view.
TEST_F(FormsScreenTest, AFormOpensWithTheCursorInItsFirstFieldToFill)
{
    // Two pages; on the first a read-only field, then a text field.
    Session s;
    s.path = windowtest::writeFile(twoPagesWithFixedAndTextField(0, "name"), QStringLiteral("Open form.pdf"));
    s.document = open(s.path);
    s.view = s.document ? placedView(s.document) : nullptr;
    s.window = s.document ? windowOf(s.document) : nullptr;
    ASSERT_TRUE(s.view && s.window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.window, ledrintest::hangBoundMs));
    s.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window, ledrintest::hangBoundMs));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !s.view->opening().initialWindowStatePending(); }));
    QApplication::processEvents();

    auto *editor = qobject_cast<QPlainTextEdit *>(s.forms().editor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(s.forms().focusedField(), named(s.document, QStringLiteral("name")));
    EXPECT_EQ(QApplication::focusWidget(), editor);
    const QPointF shown = s.view->visibleRect().topLeft();
    QTest::keyClicks(s.keys(), QStringLiteral("Ada Lovelace"));
    s.key(Qt::Key_Return);
    EXPECT_EQ(valueOf(s.document, QStringLiteral("name")), QVariant(QStringLiteral("Ada Lovelace")));
    EXPECT_EQ(s.view->startingPageInView(), 0);
    EXPECT_EQ(s.view->visibleRect().topLeft(), shown);
}

TEST_F(FormsScreenTest, ShowingThePagesAnewPutsTheCursorInTheFirstFieldToFill)
{
    // Page 1 without fields; on page 2 a read-only field, then a text field.
    Session s = openSession(twoPagesWithFixedAndTextField(1, "city"));
    ASSERT_TRUE(s.view);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    ASSERT_EQ(s.view->startingPageInView(), 0);
    EXPECT_FALSE(s.forms().editor());

    // View ▸ Continuous Scrolling lays the pages out anew.
    ASSERT_TRUE(choose(s.window, QStringLiteral("continuousScrolling:")));
    auto *editor = qobject_cast<QPlainTextEdit *>(s.forms().editor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(s.forms().focusedField(), named(s.document, QStringLiteral("city")));
    EXPECT_EQ(s.view->startingPageInView(), 1);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Oslo"));
    s.key(Qt::Key_Return);
    EXPECT_EQ(valueOf(s.document, QStringLiteral("city")), QVariant(QStringLiteral("Oslo")));

    // With the Select Objects tool nothing takes the focus.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    ASSERT_TRUE(choose(s.window, QStringLiteral("continuousScrolling:")));
    EXPECT_FALSE(s.forms().editor());

    const QByteArray saved = savedAndClosed(s);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    EXPECT_EQ(shownValue(saved, QStringLiteral("city")), QStringLiteral("(Oslo)"));
}

// A check box's label stays on the page: right of the box where there is
// room, left of it near the page's right edge.
TEST_F(FormsScreenTest, ACheckBoxLabelStaysOnThePage)
{
    Session s;
    s.openPdf(*this, windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("Form.pdf"),
              QRectF(300, 500, 312, 200));
    ASSERT_TRUE(s.view);
    struct Case {
        double left;
        bool labelOnRight;
    };
    for (const Case &c : {Case{320, true}, Case{580, false}}) {
        SCOPED_TRACE(c.left);
        ASSERT_TRUE(choose(s.window, QStringLiteral("toolFormItem:"), Palette::FormCheckBox));
        const RZPDFImprintList before = s.page()->imprints();
        s.drag({c.left, 640}, {c.left + 18, 622});
        RZPDFImprintPtr button, label;
        for (const RZPDFImprintPtr &made : s.page()->imprints())
            if (std::find(before.begin(), before.end(), made) == before.end())
                (made->kind() == RZPDFImprint::Kind::Text ? label : button) = made;
        ASSERT_TRUE(button && label);
        const QRectF b = button->bounds().normalized(), l = label->bounds().normalized();
        EXPECT_GE(l.left(), 0);
        EXPECT_LE(l.right(), 612);
        EXPECT_GE(l.width(), 40);
        if (c.labelOnRight) {
            EXPECT_GT(l.left(), b.right());
        } else {
            EXPECT_LT(l.right(), b.left());
        }
        EXPECT_NEAR(l.center().y(), b.center().y(), 10);
    }
}

// The alert about required fields left empty is answered as Cancel by
// Escape and by closing its window (the close button, Alt+F4): the file
// stays as it was and the window's menus answer again.
TEST_F(FormsScreenTest, TheRequiredFieldsAlertClosesAsCancelByEscapeAndItsCloseButton)
{
    const windowtest::AnsweredByHand byHand;
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog);
    const int field = b.add("<< /Type /Annot /Subtype /Widget /F 4 /FT /Tx /Ff 2 /DA (/Helv 12 Tf 0 g) /P "
                            + QByteArray::number(pages[0]) + " 0 R /Rect [60 640 260 660] /T (surname) >>");
    const QByteArray ref = QByteArray::number(field) + " 0 R";
    b.appendEntries(pages[0], "/Annots [" + ref + "]");
    b.appendEntries(catalog, "/AcroForm << /Fields [" + ref + "] /DR << /Font << /Helv 3 0 R >> >> >>");
    Session s = openSession(b.data());
    ASSERT_TRUE(s.view);
    const QByteArray before = [&] {
        QFile f(s.path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    s.document->updateChangeCount(platform::Document::ChangeDone);

    // The alert Save brings up, once it is on screen.
    const auto alertOnScreen = [&]() -> QMessageBox * {
        QMessageBox *alert = nullptr;
        ledrintest::waitUntil([&] {
            alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            return alert && alert->isVisible();
        });
        return alert;
    };
    const std::function<void(QMessageBox *)> answers[] = {
        [](QMessageBox *alert) { QTest::keyClick(alert, Qt::Key_Escape); },
        [](QMessageBox *alert) { alert->close(); },
    };
    for (size_t i = 0; i < std::size(answers); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(choose(s.window, QStringLiteral("saveDocument:")));
        QMessageBox *alert = alertOnScreen();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), QStringLiteral("This document has form fields that are required but not yet filled."));
        const QPointer<QMessageBox> shown(alert);
        answers[i](alert);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !shown || !shown->isVisible(); }));
        EXPECT_FALSE(QApplication::activeModalWidget());
        QFile f(s.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        EXPECT_TRUE(s.document->isDocumentEdited());
    }
    // Nothing is left blocking the window: its menus still bring the alert.
    ASSERT_TRUE(choose(s.window, QStringLiteral("saveDocument:")));
    QMessageBox *alert = alertOnScreen();
    ASSERT_TRUE(alert);
    QTest::keyClick(alert, Qt::Key_Escape);
    s.document->updateChangeCount(platform::Document::ChangeCleared);
}

// The smallest rectangle holding the dark pixels of `image` within `area`.
QRect inkBox(const QImage &image, const QRect &area)
{
    QRect box;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
            if (image.pixelColor(x, y).lightness() < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

::testing::AssertionResult sameInkPlace(const QRect &typed, const QRect &drawn)
{
    // The editor's face and the page's differ a little in their widths.
    const int slack = std::max(typed.width(), typed.height()) / 8 + 3;
    if (!typed.isEmpty() && std::abs(typed.width() - drawn.width()) <= slack
        && std::abs(typed.height() - drawn.height()) <= slack
        && (typed.center() - drawn.center()).manhattanLength() <= slack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "typed " << typed.x() << "," << typed.y() << " " << typed.width() << "x"
                                         << typed.height() << ", drawn " << drawn.x() << "," << drawn.y() << " "
                                         << drawn.width() << "x" << drawn.height();
}

// On a turned page the typed text runs along the field as the page draws
// it once committed: turned with the page, from the same end, not across
// the field and cut off at its short side.
TEST_F(FormsScreenTest, OnATurnedPageTypingRunsAlongTheFieldAsTheCommittedValueIsDrawn)
{
    for (const int turn : {90, 180, 270}) {
        SCOPED_TRACE(turn);
        std::vector<int> pages;
        int catalog = 0;
        ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog);
        const auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
        const int text = b.add("<< /Type /Annot /Subtype /Widget /F 4 /FT /Tx /T (name) /DA (/Helv 12 Tf 0 g) "
                               "/Rect [60 600 260 620] /P "
                               + ref(pages[0]) + ">>");
        b.appendEntries(pages[0], "/Rotate " + QByteArray::number(turn) + " /Annots [" + ref(text) + "]");
        b.appendEntries(catalog, "/AcroForm << /Fields [" + ref(text) + "] /DR << /Font << /Helv 3 0 R >> >> >>");
        Session s;
        // Any turn leaves this corner on the page; the field is scrolled to.
        s.openPdf(*this, b.data(), QStringLiteral("Form.pdf"), QRectF(40, 40, 300, 300));
        ASSERT_TRUE(s.view);
        ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
        const RZPDFImprintPtr field = named(s.document, QStringLiteral("name"));
        ASSERT_TRUE(field);
        const QRectF bounds = field->bounds();
        s.view->scrollRectToVisible(RZPDFViewGeometry::pageToView(bounds.adjusted(-40, -40, 40, 40),
                                                                  s.view->viewRectForPageNo(0)));
        QApplication::processEvents();
        s.click(bounds.center());
        auto *editor = qobject_cast<QPlainTextEdit *>(s.forms().editor());
        ASSERT_TRUE(editor);
        // The caret blinks: left out of the pictures.
        editor->setCursorWidth(0);
        QTest::keyClicks(editor, QStringLiteral("HHHHHHHHHH"));
        QApplication::processEvents();
        const QRect shown = QRectF(s.at(bounds.topLeft()), s.at(bounds.bottomRight())).normalized().toAlignedRect();
        const QRect typed = inkBox(s.view->grab().toImage(), shown.adjusted(1, 1, -1, -1));
        s.key(Qt::Key_Return);
        ASSERT_FALSE(s.forms().editor());
        QRect drawn;
        EXPECT_TRUE(ledrintest::waitUntil([&] {
            drawn = inkBox(s.view->grab().toImage(), shown.adjusted(1, 1, -1, -1));
            return sameInkPlace(typed, drawn);
        })) << sameInkPlace(typed, drawn).message();
        s.document->close();
        windowtest::flushDeletes();
    }
}

} // namespace
