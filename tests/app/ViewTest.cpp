/*
 * Tests three widget behaviours: a search by tag along the parent chain, a scroll area that lets
 * what lies behind it show, and a text link that waits for mouse-up before it opens. The link test
 * registers a QObject as Qt's URL handler, so an opened link lands in a list instead of reaching
 * the desktop. Qt calls the handler's slot by name through the meta-object, which is why the moc
 * output is included at the end.
 */
#include "widgets/KWTextLink.h"
#include "widgets/RZScrollView.h"
#include "widgets/RZView.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTest>

TEST(RZView, SuperviewWithTag)
{
    QWidget window;
    auto *document = new QWidget(&window);
    auto *inner = new QWidget(document);
    auto *leaf = new QWidget(inner);
    rzview::setTag(document, 110);
    rzview::setTag(leaf, 7);

    EXPECT_EQ(rzview::tag(&window), -1);
    EXPECT_EQ(rzview::superviewWithTag(leaf, 110), document);
    EXPECT_EQ(rzview::superviewWithTag(leaf, 7), leaf); // the receiver itself
    // The search climbs and does not descend: the tag 7 sits below document, so it is not found
    // from there.
    EXPECT_EQ(rzview::superviewWithTag(document, 7), nullptr);
    EXPECT_EQ(rzview::superviewWithTag(nullptr, 110), nullptr);
}

TEST(RZScrollView, DrawsNothingOfItsOwn)
{
    auto renderOverRed = [](QWidget &w) {
        w.resize(60, 40);
        QImage image(w.size(), QImage::Format_ARGB32);
        image.fill(Qt::red);
        // Without DrawWindowBackground in the flags, a pixel that is no longer red was painted by
        // the widget's own content or children.
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    QScrollArea plain;
    const QImage plainImage = renderOverRed(plain);
    ASSERT_NE(plainImage.pixel(30, 20), qRgb(255, 0, 0)) << "a plain scroll area paints a background";

    RZScrollView view;
    const QImage image = renderOverRed(view);
    for (const QPoint p : {QPoint(0, 0), QPoint(30, 20), QPoint(59, 39)})
        EXPECT_EQ(image.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
}

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

TEST(KWTextLink, OpensOnlyWebAndMailLinksOnMouseUp)
{
    UrlCatcher catcher;
    const QStringList schemes{"http", "https", "mailto", "file", "ftp", "smb"};
    // Refused schemes get a handler too, so a link that opened one would be counted. The handlers
    // are global to the process and point at a local object, hence the unsetting below.
    for (const QString &s : schemes)
        QDesktopServices::setUrlHandler(s, &catcher, "open");

    const struct {
        const char *url;
        bool opens;
    } cases[] = {
        {"https://example.org/help", true},
        {"http://example.org", true},
        {"mailto:help@example.org", true},
        {"HTTPS://example.org/upper", true},
        {"file:///etc/passwd", false},
        {"ftp://example.org/x", false},
        {"smb://server/share", false},
        {"", false},
    };
    for (const auto &c : cases) {
        catcher.opened.clear();
        KWTextLink link(QStringLiteral("Help"), QUrl(QString::fromUtf8(c.url)));
        link.resize(80, 20);
        link.show();
        QTest::mousePress(&link, Qt::LeftButton);
        EXPECT_TRUE(catcher.opened.isEmpty()) << "opened on mouse-down: " << c.url;
        QTest::mouseRelease(&link, Qt::LeftButton);
        EXPECT_EQ(catcher.opened.size(), c.opens ? 1 : 0) << c.url;
    }
    for (const QString &s : schemes)
        QDesktopServices::unsetUrlHandler(s);
}

#include "ViewTest.moc"
