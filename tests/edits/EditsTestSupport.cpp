#include "EditsTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/NotificationCenter.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"

#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>

namespace editstest {

std::unique_ptr<RZPDFDocument> open(const QByteArray &pdf)
{
    auto document = std::make_unique<RZPDFDocument>();
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

QByteArray saved(RZPDFDocument &document)
{
    return document.dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
}

QByteArray cleaned(const QByteArray &pdf)
{
    bool available = false;
    const QByteArray out = ledrintest::runOtherReader(
        QStringLiteral("mutool"), {QStringLiteral("clean"), QStringLiteral("-gggg"), QStringLiteral("IN"), QStringLiteral("OUT")},
        pdf, QStringLiteral("clean.pdf"), &available);
    EXPECT_TRUE(available) << "mutool is needed";
    // The times of saving are no difference.
    static const QRegularExpression time(QStringLiteral("/(ModDate|LastModified) *\\(D:[^)]*\\)"));
    return QString::fromLatin1(out).replace(time, QStringLiteral("/\\1()")).toLatin1();
}

testing::AssertionResult sameBytes(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();

    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, actual.lastIndexOf('\n', at) - 80);
    return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at " << at << ":\n"
                                       << actual.mid(from, 240).toStdString() << "\n---- expected:\n"
                                       << expected.mid(from, 240).toStdString();
}

testing::AssertionResult nearColor(const QColor &actual, const QColor &expected)
{
    const int d = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                            std::abs(actual.blue() - expected.blue())});
    if (d <= 8)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

QColor drawnAt(const QImage &image, const QPointF &point)
{
    return image.pixelColor(int(point.x()), image.height() - 1 - int(point.y()));
}

void endOfEvent()
{
    QCoreApplication::processEvents();
}

RZPDFImprintPtr placePicture(const RZPDFPagePtr &page, const QColor &color, const QRectF &rect)
{
    QImage image(rect.size().toSize(), QImage::Format_RGB32);
    image.fill(color);
    const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(image, page.get());
    if (!object || !page->insertImprint(object, int(page->imprints().size())))
        return nullptr;
    object->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    return object;
}

QByteArray numberedPages(int count)
{
    ledrintest::PdfFixtureBuilder builder;
    for (int i = 0; i < count; ++i) {
        ledrintest::PdfFixtureBuilder::Page page;
        page.content = ledrintest::PdfFixtureBuilder::textOp(QStringLiteral("Page %1").arg(i + 1), 72, 600, 72);
        builder.addPage(page);
    }
    return builder.data();
}

Announcements::Announcements(RZPDFDocument &document)
{
    m_token = platform::NotificationCenter::defaultCenter().addObserver(
        QString(), &document, [this](const platform::Notification &note) {
            if (note.name == RZPDFEditSelectNotification || note.name == RZPDFEditRemovedNotification)
                notes.append({note.name, note.userInfo});
        });
}

RZPDFImprintList Announcements::Note::imprints() const
{
    RZPDFImprintList list;
    for (const QVariant &value : info.value(RZPDFEditImprintsKey).toList())
        list.push_back(value.value<RZPDFImprintPtr>());
    return list;
}

} // namespace editstest
