/*
 * Checks how a document's information entries are read, stamped on saving, blanked, edited and
 * locked. The tests open PDF bytes as a document and question a controller, either a free-standing
 * one pointed at it with setDocument or the document's own. What a save wrote is judged by parsing
 * the produced bytes with a new engine, not by asking the live document. The page size test also
 * goes through the shared measurement unit and the default notification centre, both of which
 * outlive a single test.
 */
#include "ModelTestSupport.h"

#include "foundation/KWAppName.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/KWDocInfoController.h"
#include "model/RZPDFDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

using ledrintest::PdfFixtureBuilder;

namespace {

// One page of 300 x 200 and the given information entries, if any.
QByteArray withInfo(const QVariantMap &info)
{
    auto engine = KWPDFDocument::initWithData(
        PdfFixtureBuilder().addTextPage(QStringLiteral("i"), 10, 10, QSizeF(300, 200)).data());
    // With an empty map the attributes are not touched at all, so the bare case tests a file to
    // which no entry was ever given.
    if (!info.isEmpty())
        engine->setDocumentAttributes(info);
    return engine->dataRepresentationForUpdatedDocument();
}

// UTC and whole seconds, because a PDF date string holds nothing finer than a second; the value
// can then be compared for equality after a round trip.
const QDateTime created1999(QDate(1999, 1, 2), QTime(3, 4, 5), QTimeZone::utc());

// The saved bytes read back.
QVariantMap savedInfo(RZPDFDocument &document)
{
    // Asking for the data runs the document's own saving path, so the stamps made on saving are in
    // these bytes.
    const std::optional<QByteArray> data = document.dataOfType(QStringLiteral("application/pdf"), nullptr);
    // A failed save gives an empty map; the lookups then yield empty values and the callers' text
    // comparisons fail.
    if (!data)
        return {};
    return KWPDFDocument::initWithData(*data)->documentAttributes();
}

} // namespace

TEST(KWDocInfoController, SavingFillsMissingEntriesAndKeepsOthers)
{
    // No information dictionary: empty texts and no dates.
    auto bare = modeltest::openDocument(withInfo({}));
    ASSERT_TRUE(bare);
    KWDocInfoController controller;
    controller.setDocument(bare.get());
    EXPECT_EQ(controller.title(), QString());
    EXPECT_EQ(controller.producer(), QString());
    EXPECT_FALSE(controller.created().isValid());
    EXPECT_FALSE(controller.modified().isValid());
    // Two seconds of slack, since the stored stamp loses its fraction. If the clock reads
    // 10:00:05.7, the stamp reads back as 10:00:05, earlier than the clock but still later than
    // the limit of 10:00:03.7.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const QVariantMap saved = savedInfo(*bare);
    EXPECT_EQ(saved.value(KWPDFDocumentCreatorAttribute).toString(), KWAppNameAppName);
    EXPECT_EQ(saved.value(KWPDFDocumentProducerAttribute).toString(), KWAppNameAppName);
    EXPECT_GE(saved.value(KWPDFDocumentCreationDateAttribute).toDateTime(), before);
    EXPECT_GE(saved.value(KWPDFDocumentModificationDateAttribute).toDateTime(), before);

    // Another program's creator, producer and creation date stay; ModDate
    // is renewed.
    auto other = modeltest::openDocument(withInfo({{KWPDFDocumentProducerAttribute, "Other Writer"},
                                                   {KWPDFDocumentCreatorAttribute, "Other Author Tool"},
                                                   {KWPDFDocumentCreationDateAttribute, created1999},
                                                   {KWPDFDocumentModificationDateAttribute, created1999}}));
    ASSERT_TRUE(other);
    // The same controller is pointed at a second document, so the answers below also show that
    // nothing of the first one sticks.
    controller.setDocument(other.get());
    // A stored PDF date string is answered as a date.
    EXPECT_EQ(controller.created().toDateTime(), created1999);
    const QVariantMap kept = savedInfo(*other);
    EXPECT_EQ(kept.value(KWPDFDocumentProducerAttribute).toString(), QStringLiteral("Other Writer"));
    EXPECT_EQ(kept.value(KWPDFDocumentCreatorAttribute).toString(), QStringLiteral("Other Author Tool"));
    EXPECT_EQ(kept.value(KWPDFDocumentCreationDateAttribute).toDateTime(), created1999);
    // The limit taken before the first save serves here too: the 1999 date lies far below it, so
    // only a renewed date passes.
    EXPECT_GE(kept.value(KWPDFDocumentModificationDateAttribute).toDateTime(), before);
}

TEST(KWDocInfoController, BlankDocumentStampAndEdits)
{
    auto document = modeltest::openDocument(
        withInfo({{KWPDFDocumentTitleAttribute, "Old"}, {KWPDFDocumentAuthorAttribute, "Someone"}}));
    ASSERT_TRUE(document);
    // The call is static and takes the document; its effect is then read through the document's
    // own controller.
    KWDocInfoController::blankDocument(document.get());
    KWDocInfoController *controller = document->infoController();
    EXPECT_EQ(controller->document(), document.get());
    EXPECT_EQ(controller->title(), QString());
    EXPECT_EQ(controller->author(), QString());
    EXPECT_EQ(controller->application(), KWAppNameAppName);
    EXPECT_EQ(controller->producer(), KWAppNameAppName);
    EXPECT_EQ(controller->created(), controller->modified());
    // Two missing dates would also compare equal above, so validity needs its own check.
    EXPECT_TRUE(controller->created().toDateTime().isValid());

    // Edits write through and mark the document changed, without undo.
    EXPECT_FALSE(document->isDocumentEdited());
    // The edited flag was still clear after the blanking, so the change seen below comes from this
    // setter.
    controller->setTitle(QStringLiteral("New title"));
    EXPECT_EQ(document->pdfDocument()->documentAttributes().value(KWPDFDocumentTitleAttribute).toString(),
              QStringLiteral("New title"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->undoManager()->canUndo());
    // An invalid variant removes the entry altogether instead of storing an empty text.
    controller->changeDocumentAttribute(KWPDFDocumentTitleAttribute, QVariant());
    EXPECT_FALSE(document->pdfDocument()->documentAttributes().contains(KWPDFDocumentTitleAttribute));
    EXPECT_TRUE(controller->canEditFields());
    EXPECT_FALSE(controller->fileSize().isEmpty());
}

TEST(KWDocInfoController, PageSizeFollowsTheViewAndTheUnit)
{
    auto document = modeltest::openDocument(withInfo({}));
    ASSERT_TRUE(document);
    KWDocInfoController controller;
    controller.setDocument(document.get());
    // The unit is set explicitly because the manager is shared and may hold what an earlier test
    // left.
    KWPreferencesManager::sharedManager()->setMeasurementUnits(0);
    EXPECT_EQ(controller.pageSize(), QStringLiteral("300.0 pts x 200.0 pts"));
    KWPreferencesManager::sharedManager()->setMeasurementUnits(1);
    // A point is 1/72 inch: 300 / 72 = 4.167 and 200 / 72 = 2.778, shown with two decimals, while
    // points show one.
    EXPECT_EQ(controller.pageSize(), QStringLiteral("4.17 in x 2.78 in"));
    KWPreferencesManager::sharedManager()->setMeasurementUnits(0);
    // Any view's report moves the current page; past the last page the
    // size is empty.
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("RZPDFDocDisplayStartingPageInViewChanged"),
                                                       nullptr, {{"startingPageInView", 4}});
    // The document has one page, yet the posted 4 is kept as it came and not clamped; only the
    // size lookup comes up empty.
    EXPECT_EQ(controller.startingPageInView(), 4u);
    EXPECT_EQ(controller.pageSize(), QString());
}

TEST(KWDocInfoController, FieldsAreReadOnlyWithoutModifyPermission)
{
    const QByteArray restricted = modeltest::restrictedPdf(QStringLiteral("--modify=none"));
    // FAIL leaves the test body at once, so an empty file is never opened below.
    if (restricted.isEmpty())
        FAIL() << "qpdf is needed to build the restricted file";
    auto document = modeltest::openDocument(restricted);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->infoController()->canEditFields());
    // A controller without a document refuses edits as well.
    EXPECT_FALSE(KWDocInfoController().canEditFields());
}
