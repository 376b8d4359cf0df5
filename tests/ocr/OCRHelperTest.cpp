#include "ocr/KWPDFOCRView.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

struct Word
{
    QString text;
    QRectF box; // points from the top-left
    double baseline = 0;
};

constexpr double Dpi = 300;

// A 6 x 2 inch page at 300 dpi with one line of 18-point text; the words'
// boxes as the text system lays them out, in points.
QImage renderedPage(QImage::Format format, QList<Word> *words)
{
    QImage image(1800, 600, format);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(std::lround(Dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(Dpi / 0.0254)));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(int(18 * Dpi / 72));
    const QFontMetricsF metrics(font);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QPointF origin(100, 250);
    const QString line = QStringLiteral("Recognition works on scanned pages");
    painter.drawText(origin, line);
    qsizetype from = 0;
    for (const QString &w : line.split(QLatin1Char(' '))) {
        const double x = origin.x() + metrics.horizontalAdvance(line.left(from));
        const QRectF ink = metrics.tightBoundingRect(w).translated(x, origin.y());
        const double k = 72 / Dpi;
        words->append({w, QRectF(ink.x() * k, ink.y() * k, ink.width() * k, ink.height() * k), origin.y() * k});
        from += w.size() + 1;
    }
    return image;
}

// The words of the result XML, in points from the top-left.
QList<Word> wordsOf(const QByteArray &xml, double *lineBaseline, double *fontSize)
{
    QList<Word> words;
    QXmlStreamReader reader(xml);
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (!reader.isStartElement())
            continue;
        const auto a = [&](const char *name) { return reader.attributes().value(QLatin1String(name)).toDouble() / 20; };
        if (reader.name() == QLatin1String("ln")) {
            *lineBaseline = a("baseLine");
            *fontSize = a("fontSize") * 20 / 96;
        } else if (reader.name() == QLatin1String("wd")) {
            const QRectF box(QPointF(a("l"), a("t")), QPointF(a("r"), a("b")));
            words.append({reader.readElementText(), box, 0});
        }
    }
    return words;
}

} // namespace

TEST(OCRHelper, RecognisesARenderedPage)
{
    for (QImage::Format format : {QImage::Format_Grayscale8, QImage::Format_RGB32}) {
        SCOPED_TRACE(int(format));
        QList<Word> expected;
        KWPDFOCRView view;
        view.setBitmap(renderedPage(format, &expected));
        ASSERT_EQ(view.recognizeUsingPluginsPath(QCoreApplication::applicationDirPath()), KWPDFOCRView::Replied);
        EXPECT_EQ(view.ocrResult(), 0);
        double baseline = 0;
        double fontSize = 0;
        const QList<Word> found = wordsOf(view.ocrXMLData(), &baseline, &fontSize);
        ASSERT_EQ(found.size(), expected.size()) << view.ocrXMLData().constData();
        for (int i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(expected[i].text.toStdString());
            EXPECT_EQ(found[i].text, expected[i].text);
            EXPECT_NEAR(found[i].box.left(), expected[i].box.left(), 1.5);
            EXPECT_NEAR(found[i].box.right(), expected[i].box.right(), 1.5);
            EXPECT_NEAR(found[i].box.top(), expected[i].box.top(), 1.5);
            EXPECT_NEAR(found[i].box.bottom(), expected[i].box.bottom(), 1.5);
        }
        EXPECT_NEAR(baseline, expected[0].baseline, 1.5);
        EXPECT_NEAR(fontSize, 18, 18 * 0.2);
        EXPECT_NEAR(view.autoDeskewRotation(), 0, 0.2);
        const auto runs = view.collectStringsAndRects();
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].text, QStringLiteral("Recognition works on scanned pages"));
        // The run's words end at the recognised edges: its width is the line's.
        EXPECT_NEAR(runs[0].rect.x() + runs[0].rect.width(), found.last().box.right(), 1.0);
    }
}
