/*
 * Drives the sheet that makes one colour of an image transparent, from a bare view up to a shown
 * dialog. Small images with known pixel colours go in, mouse events and slider values act on them,
 * and the alpha that comes out is compared with distances worked out by hand. The view has to be
 * drawn before a click can be aimed, because the helper that finds a pixel on screen reads the
 * transform of the last drawing. The sheet tests swap the process-wide responder: one answers from
 * code, the other leaves the sheet open for its real buttons.
 */
#include "platformwindow/Sheet.h"
#include "graphics/RZImageRep.h"
#include "editing/RZTransparencyEditView.h"
#include "editing/RZTransparencyViewController.h"
#include "editing/RZTransparencyWindowController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <optional>

namespace {

// 72 dots per inch is 72 / 0.0254 = 2834.6 dots per metre, rounded to 2835. At that resolution a
// pixel measures about one point, so pixel counts and sizes in points nearly agree.
QImage at72dpi(QImage image)
{
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
}

// One row of opaque pixels of the given colours.
QImage strip(std::initializer_list<QRgb> colours)
{
    // RGB32 carries no alpha channel, so any transparency found later was put there by the code
    // under test.
    QImage image(int(colours.size()), 1, QImage::Format_RGB32);
    int x = 0;
    for (QRgb c : colours)
        image.setPixel(x++, 0, c);
    return at72dpi(image);
}

// 4 × 2 pixels, each of its own colour: red = 60 × column, green = 200 × row.
QImage grid()
{
    // The largest values are 3 × 60 = 180 and 1 × 200 = 200, so nothing overflows a byte, and a
    // picked red and green name the column and row without ambiguity.
    QImage image(4, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(x * 60, y * 200, 7));
    return at72dpi(image);
}

// The view point at the centre of an image pixel, as last drawn.
QPoint centreOfPixel(const RZTransparencyEditView &view, int column, int row)
{
    const QImage &image = view.pixelRep();
    const QSizeF points = rzimagerep::size(image);
    // Adding 0.5 aims at the middle of the pixel, which leaves room for the rounding to whole view
    // points below. Scaling by points over pixels takes the image's resolution into account before
    // the inverted transform leads back to the view.
    const QPointF inImage((column + 0.5) * points.width() / image.width(), (row + 0.5) * points.height() / image.height());
    return view.iTransform().inverted().map(inImage).toPoint();
}

void press(QWidget *widget, const QPointF &at)
{
    // The event is sent straight to the widget and handled before the call returns, so callers can
    // check the result on the next line. No release follows.
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void moveTo(QWidget *widget, const QPointF &at)
{
    // No button is held, so this is a hover. Sent directly, it arrives even if the widget has no
    // mouse tracking.
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

std::vector<int> alphas(const QImage &image)
{
    // Converting first gives one 8-bit alpha layout whatever format came in; an image without
    // alpha reads as 255 throughout. Row 0 alone is read, which suits the one-row strips.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<int> result;
    for (int x = 0; x < argb.width(); ++x)
        result.push_back(qAlpha(argb.pixel(x, 0)));
    return result;
}

// Puts the test's own sheet responder in place and the previous one back.
class ResponderScope {
public:
    // The previous responder is saved in the initialiser list, before the body replaces it. The
    // destructor restores it even when a failed ASSERT leaves the test early.
    explicit ResponderScope(platform::Sheet::Responder responder)
        : m_previous(platform::Sheet::responder())
    {
        platform::Sheet::setResponder(std::move(responder));
    }
    ~ResponderScope() { platform::Sheet::setResponder(m_previous); }

private:
    platform::Sheet::Responder m_previous;
};

} // namespace

TEST(RZTransparencySheet, SliderSetsTheToleranceTimes300)
{
    // Against a white pick: distance² = 3·dR² + 4·dG² + 2·dB².
    const QImage image = strip({qRgb(255, 255, 255), qRgb(200, 200, 200), qRgb(100, 100, 100), qRgb(255, 105, 255),
                                qRgb(255, 106, 255), qRgb(0, 0, 0)});
    RZTransparencyViewController controller;
    controller.resize(400, 300);
    controller.setImageRep(image);
    RZTransparencyEditView *view = controller.transparencyEditView();
    QSlider *slider = controller.toleranceSlider();
    view->grab();

    // Before a pick the slider changes nothing on screen.
    const QImage untouched = view->grab().toImage();
    // This also leaves the slider at its maximum, so the first case below, value 0, is a real
    // change; a slider set to the value it already has emits no signal.
    slider->setValue(slider->maximum());
    EXPECT_TRUE(view->transparentRep().isNull());
    EXPECT_EQ(view->grab().toImage(), untouched);

    struct Case {
        const char *name;
        int value; // of a slider 0 … 100
        std::vector<int> alpha;
    };
    // The tolerance squared is compared strictly. At 0 the white pixel's own distance 0 is not
    // below 0, so even the picked colour stays. Grey 200 differs by 55 in each channel: 9 × 55² =
    // 27225, above 22500 and below 90000.
    const Case cases[] = {
        {"0 keeps everything", 0, {255, 255, 255, 255, 255, 255}},
        // 150² = 22500: only white itself.
        {"half", 50, {0, 255, 255, 255, 255, 255}},
        // 300² = 90000: (200, 200, 200) at 27225 and (255, 106, 255) at 88804
        // go; (255, 105, 255) at exactly 90000 stays, as do grey 100 and black.
        {"maximum", 100, {0, 0, 255, 255, 0, 255}},
    };
    press(view, centreOfPixel(*view, 0, 0));
    ASSERT_TRUE(view->clicked());
    EXPECT_EQ(std::vector<int>({view->r(), view->g(), view->b(), view->a()}), std::vector<int>({255, 255, 255, 255}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        slider->setValue(c.value);
        EXPECT_FLOAT_EQ(view->tolerance(), c.value / 100.0f);
        EXPECT_EQ(alphas(view->transparentRep()), c.alpha);
    }

    // The preview shows the sheet's grey 0.75 through the cleared pixels
    // (the scaled drawing may round a step).
    const QImage shown = view->grab().toImage();
    // The column's centre is looked up in view coordinates, so the same spot can be read from the
    // grabs before and after. The last case left the slider at maximum: column 0 is cleared and
    // shows 0.75 × 255 = 191, while column 2 is still opaque grey 100.
    const auto greyAt = [&](const QImage &image, int column) { return qGray(image.pixel(centreOfPixel(*view, column, 0))); };
    EXPECT_NEAR(greyAt(shown, 0), 191, 1);
    EXPECT_NEAR(greyAt(shown, 2), 100, 1);
    EXPECT_NEAR(greyAt(untouched, 0), 255, 1);
}

TEST(RZTransparencySheet, ClickPicksThePixelUnderItClampedToTheImage)
{
    RZTransparencyEditView view;
    view.resize(310, 110); // the image 4 × 2 fits the height: 200 × 100 at (55, 5)
    view.setImageRep(grid());
    view.grab();
    const QRectF drawn = view.cursorRect();
    // The click positions below are written out for this placement, so the test stops here if it
    // differs.
    ASSERT_NEAR(drawn.x(), 55, 0.1);
    ASSERT_NEAR(drawn.width(), 200, 0.1);

    struct Case {
        const char *name;
        QPointF at;
        int column, row;
    };
    // A pixel covers 50 × 50 view points. At x = 55 + 95 the column is 95 / 50 = 1.9, which must
    // give 1, so positions are cut down and not rounded. At (305, 109) the quotients 5 and 2.08
    // are clamped to 3 and 1.
    const Case cases[] = {
        {"centre of (1, 0)", {55 + 75, 30}, 1, 0},
        {"right part of (1, 0)", {55 + 95, 50}, 1, 0},
        {"lower part of (2, 1)", {55 + 110, 100}, 2, 1},
        {"left of the image", {10, 30}, 0, 0},
        {"in the lower margin", {60, 108}, 0, 1},
        {"beyond the lower right corner", {305, 109}, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        press(&view, c.at);
        EXPECT_EQ(view.r(), c.column * 60);
        EXPECT_EQ(view.g(), c.row * 200);
        EXPECT_EQ(view.b(), 7);
    }
}

TEST(RZTransparencySheet, ImageIsFittedAndCentredInTheInsetFrame)
{
    RZTransparencyEditView view;
    view.resize(210, 110); // inset by 5: 200 × 100
    struct Case {
        const char *name;
        QSize pixels;
        QRectF drawn;
    };
    // The smaller of the two scales wins and the spare room is halved. For 8 × 2 that is min(200 /
    // 8, 100 / 2) = 25, giving 200 × 50 at y = 5 + 25; for 2 × 8 it is 12.5, giving 25 × 100 at x
    // = 5 + 87.5.
    const Case cases[] = {
        {"wider than the frame", {8, 2}, {5, 30, 200, 50}},
        {"taller than the frame", {2, 8}, {92.5, 5, 25, 100}},
        {"the frame's shape", {2, 1}, {5, 5, 200, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.pixels, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        view.setImageRep(at72dpi(image));
        view.grab();
        const QRectF r = view.cursorRect();
        EXPECT_NEAR(r.x(), c.drawn.x(), 0.05);
        EXPECT_NEAR(r.y(), c.drawn.y(), 0.05);
        EXPECT_NEAR(r.width(), c.drawn.width(), 0.05);
        EXPECT_NEAR(r.height(), c.drawn.height(), 0.05);
    }
}

TEST(RZTransparencySheet, EyeDropperShowsOverTheImageOnly)
{
    RZTransparencyEditView view;
    view.resize(310, 110);
    view.setImageRep(grid());
    view.grab();
    // The image spans x 55 to 255 and y 5 to 105. The third move, just inside the far corner,
    // shows that the eye dropper comes back after the arrow.
    moveTo(&view, QPointF(150, 50));
    EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(view.cursor().hotSpot(), QPoint(0, 15));
    moveTo(&view, QPointF(20, 50));
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    moveTo(&view, QPointF(250, 100));
    EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
}

TEST(RZTransparencySheet, ResponderConfirmsOrCancels)
{
    const QImage original = grid();
    struct Case {
        const char *name;
        bool pick;
        int answer;
    };
    for (const Case c : {Case {"pick and confirm", true, QDialog::Accepted},
                         Case {"pick and cancel", true, QDialog::Rejected},
                         Case {"confirm without a pick", false, QDialog::Accepted}}) {
        SCOPED_TRACE(c.name);
        ResponderScope scope([&](QDialog *dialog) {
            auto *controller = dialog->findChild<RZTransparencyViewController *>();
            dialog->resize(500, 400);
            // Activating the layout gives the view its size at once; the grab then records where
            // the image lies, which the press needs.
            dialog->layout()->activate();
            RZTransparencyEditView *view = controller->transparencyEditView();
            view->grab();
            controller->toleranceSlider()->setValue(30); // 90: no other pixel is that near
            if (c.pick)
                press(view, centreOfPixel(*view, 0, 0)); // (0, 0, 7)
            return c.answer;
        });
        QWidget window;
        auto *sheet = new RZTransparencyWindowController;
        // The test never deletes the sheet. The guarded pointer turns null once the sheet has
        // gone, which is checked while the parent window still lives, so the parent's destructor
        // cannot be the cause.
        QPointer<RZTransparencyWindowController> guard(sheet);
        sheet->setImageRep(original);
        int calls = 0;
        std::optional<QImage> result;
        sheet->beginSheet(&window, [&](std::optional<QImage> image) {
            ++calls;
            result = std::move(image);
        });
        // With a responder in place the answer arrives before beginSheet returns, and exactly
        // once.
        EXPECT_EQ(calls, 1);
        if (c.answer == QDialog::Rejected) {
            EXPECT_FALSE(result.has_value());
        } else if (!c.pick) {
            // The very image handed in: the caller sees nothing changed.
            ASSERT_TRUE(result.has_value());
            // Copies of a QImage share their cache key until one is modified, so equal keys mean
            // the pixels were neither converted nor rewritten.
            EXPECT_EQ(result->cacheKey(), original.cacheKey());
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->size(), original.size());
            EXPECT_EQ(result->dotsPerMeterX(), original.dotsPerMeterX());
            EXPECT_TRUE(rzimagerep::reallyHasAlpha(*result));
            EXPECT_EQ(result->pixelColor(0, 0).alpha(), 0);
            // QColor equality includes alpha, so this also proves that the neighbour, 60 away in
            // red, stayed opaque.
            EXPECT_EQ(result->pixelColor(1, 0), QColor(60, 0, 7));
            EXPECT_EQ(result->pixelColor(3, 1), QColor(180, 200, 7));
        }
        // Deferred deletions wait for an event loop, and none runs here, so they are delivered by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
    }
}

TEST(RZTransparencySheet, ShownSheetAnswersItsButtons)
{
    // With an empty responder beginSheet returns while the sheet is still open, and the callback
    // waits for a button or key.
    ResponderScope scope({}); // a person answers
    QWidget window;
    window.resize(700, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, ledrintest::hangBoundMs));

    enum class End { Confirm, CancelButton, Escape };
    for (End end : {End::Confirm, End::CancelButton, End::Escape}) {
        SCOPED_TRACE(int(end));
        auto *sheet = new RZTransparencyWindowController;
        sheet->setImageRep(strip({qRgb(255, 255, 255), qRgb(250, 250, 250), qRgb(0, 0, 0)}));
        bool called = false;
        std::optional<QImage> result;
        sheet->beginSheet(&window, [&](std::optional<QImage> image) {
            called = true;
            result = std::move(image);
        });
        ASSERT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        RZTransparencyViewController *controller = sheet->contentViewController();
        RZTransparencyEditView *view = controller->transparencyEditView();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, ledrintest::hangBoundMs));
        // Repainting at once, not through a queued update, makes the view's transform current
        // before the click is aimed.
        view->repaint();
        QTest::mouseClick(view, Qt::LeftButton, {}, centreOfPixel(*view, 0, 0));
        EXPECT_TRUE(view->clicked());
        // 10 / 100 × 300 = 30, squared 900. The near-white pixel lies at 9 × 5² = 225 and is
        // cleared; black at 9 × 255² = 585225 stays.
        controller->toleranceSlider()->setValue(10); // 30: (250, 250, 250) at 225 goes too
        EXPECT_FALSE(called); // the sheet waits for its buttons
        switch (end) {
        case End::Confirm:
            QTest::mouseClick(controller->makeTransparentButton(), Qt::LeftButton);
            break;
        case End::CancelButton:
            QTest::mouseClick(controller->cancelButton(), Qt::LeftButton);
            break;
        case End::Escape:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        }
        // The simulated click or key is handled before it returns, so the callback must already
        // have run. Escape has to end like the cancel button, with no image.
        ASSERT_TRUE(called);
        if (end == End::Confirm) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(alphas(*result), std::vector<int>({0, 0, 255}));
        } else {
            EXPECT_FALSE(result.has_value());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
