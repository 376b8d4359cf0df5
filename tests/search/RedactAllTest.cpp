// Redact All takes the searched word out of every place of the document a
// reader can show, counts what it took out, says where the word had to
// stay, and one undo puts every place back.
#include "search/RZFindQueryViewController.h"
#include "search/RZFindResultsViewController.h"
#include "search/RZSearchController.h"

#include "geometry/svg/RZXMLParser.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFCatalog.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UndoManager.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "support/WordInEveryPlace.h"
#include "search/SearchFixtures.h"

#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

using ledrin::RedactStyle;

namespace {

const QString word = QStringLiteral("Quokka");

std::unique_ptr<RZPDFDocument> openData(const QByteArray &pdf)
{
    auto document = std::make_unique<RZPDFDocument>();
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

std::unique_ptr<RZPDFDocument> openWordInEveryPlace(bool alsoWhereItMustStay)
{
    return openData(ledrintest::wordInEveryPlace(word, alsoWhereItMustStay));
}

bool searchAndWait(RZPDFDocumentSearch &search, const QString &text = word)
{
    bool ended = false;
    search.startSearchingForText(text, RZPDFDocumentSearch::IgnoreCase, nullptr, [&] { ended = true; });
    return ledrintest::waitUntil([&] { return ended; });
}

// Redacts every hit and waits for the end; -1 when it did not end.
int redactAllAndWait(RZPDFDocumentSearch &search)
{
    int acted = -1;
    search.redactAllSearchResultsWithRedactionStyle(RedactStyle::BlackBox, [&](int done) { acted = done; });
    return ledrintest::waitUntil([&] { return acted >= 0; }) ? acted : -1;
}

QByteArray saved(RZPDFDocument &document)
{
    return document.dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
}

// Whether the document's file holds the word and pdftotext reads `shown` on
// its page (a missing pdftotext fails the test).
bool holdsAndShows(RZPDFDocument &document, const QString &shown)
{
    const QByteArray file = saved(document);
    bool available = false;
    const bool shows = ledrintest::textWithPoppler(file, 1, &available).contains(shown);
    EXPECT_TRUE(available) << "pdftotext is missing";
    return shows && !ledrintest::whereTheFileHolds(file, word).isEmpty();
}

std::string joined(const QStringList &texts)
{
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// Redact All of the word, found in `hits` places of the document, every
// one taken out and no place named where it stays; the file a save writes
// then, which qpdf finds sound and which holds the word nowhere.
QByteArray redactedEverywhere(RZPDFDocument &document, int hits)
{
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(document);
    EXPECT_TRUE(searchAndWait(search));
    EXPECT_EQ(redactAllAndWait(search), hits);
    EXPECT_EQ(joined(search.redactionLeftovers()), "");
    const QByteArray file = saved(document);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(file));
    EXPECT_EQ(ledrintest::whereTheFileHolds(file, word), QString());
    return file;
}

// Redact All of the word pressed in the find window: where the redaction
// says the word stays, which the window must say after the hits changed.
QStringList redactedInWindow(RZPDFDocument &document, int hits)
{
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(document);
    EXPECT_TRUE(searchAndWait(search));
    RZSearchController panel(&search);
    RZFindQueryViewController query;
    query.setSearchController(&panel);
    query.redactAll();
    EXPECT_TRUE(ledrintest::waitUntil([&] { return !search.isRedactionInProgress(); }));
    const QStringList left = search.redactionLeftovers();
    const QString status = query.statusLabel()->text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("%1 hits changed. Still in the document: ").arg(hits)))
        << status.toStdString();
    for (const QString &place : left)
        EXPECT_TRUE(status.contains(place)) << status.toStdString();
    return left;
}

// Every place of the fixture that holds text, as the engine reads it.
QStringList placesOf(RZPDFDocument &document)
{
    const auto pdf = document.pdfDocument();
    QStringList texts;
    for (const char *key : {"Title", "Subject", "Keywords", "Author"})
        texts << pdf->documentAttributeForKey(QString::fromLatin1(key));
    for (const auto &entry : pdf->outlineRoot()->children())
        texts << entry->title();
    for (const auto &file : pdf->attachedFiles())
        texts << file->name() << file->fileDescription();
    for (const auto &annotation : pdf->pageAtIndex(0)->annotationImprints()) {
        if (const auto link = std::dynamic_pointer_cast<KWPDFAnnotationLink>(annotation)) {
            texts << (link->destination() ? link->destination()->URL() : QString());
        } else if (const auto field = std::dynamic_pointer_cast<KWPDFAnnotationWidget>(annotation)) {
            texts << field->fieldName() << field->stringValue();
            if (const auto choice = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(field))
                for (const auto &option : choice->options())
                    texts << option.second;
        } else if (const auto note = std::dynamic_pointer_cast<KWPDFAnnotation>(annotation)) {
            texts << note->objectForKey("T").stringValue() << note->contents();
        }
    }
    return texts;
}

// The same, one line for the test's messages.
std::string places(RZPDFDocument &document)
{
    return placesOf(document).join(QStringLiteral(" | ")).toStdString();
}

} // namespace

TEST(RedactAll, TakesTheWordOutOfEveryPlaceTheDocumentHoldsItAndUndoPutsItBack)
{
    const auto document = openWordInEveryPlace(false);
    ASSERT_TRUE(document);
    // And a text box of the editor's own.
    QTextDocument storage;
    storage.setPlainText(QStringLiteral("A box about Quokka"));
    const auto box = RZPDFTextImprint::imprintWithTextStorage(&storage, document->pageAtIndex(0).get());
    ASSERT_TRUE(box);
    document->pageAtIndex(0)->addImprintsFromArray({box});
    const std::string before = places(*document);
    ASSERT_EQ(before, joined({"The Quokka plan", "About Quokka", "Quokka, marsupial", "Quokka Expert",
                                   "Chapter Quokka", "Quokka notes.txt", "Notes about the Quokka", "notes",
                                   "Dear Quokka friend", "pick", "Quokka tea", "Quokka tea", "Green tea",
                                   "https://example.com/Quokka/page", "Quokka Author",
                                   "A note on Quokka habits"}));
    ASSERT_FALSE(ledrintest::whereTheFileHolds(saved(*document), word).isEmpty());

    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    ASSERT_TRUE(searchAndWait(search));
    // The page text, the note, the link and the text box; the rest is not
    // searched.
    ASSERT_EQ(search.searchResultCount(), 4);
    // Every place: the page, the text box, the note's text and author, the
    // link, the outline entry, four information entries and five XMP
    // properties, the file's name and description, the text field's value,
    // the combo box's value and its option.
    EXPECT_EQ(redactAllAndWait(search), 20);
    EXPECT_EQ(box->textStorage()->toPlainText(), QStringLiteral("A box about "));
    EXPECT_EQ(joined(search.redactionLeftovers()), "");

    // Each place keeps its other words; the link leads nowhere.
    EXPECT_EQ(places(*document), joined({"The  plan", "About ", ", marsupial", " Expert", "Chapter ",
                                              "notes.txt", "Notes about the ", "notes", "Dear  friend", "pick",
                                              " tea", " tea", "Green tea", "",
                                              " Author", "A note on  habits"}));
    const QByteArray file = saved(*document);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(file));
    EXPECT_EQ(ledrintest::whereTheFileHolds(file, word), QString());
    bool available = false;
    const QString pageText = ledrintest::textWithPoppler(file, 1, &available);
    ASSERT_TRUE(available) << "pdftotext is missing";
    EXPECT_TRUE(pageText.contains(QStringLiteral("Plain")) && pageText.contains(QStringLiteral("words")))
        << pageText.toStdString();
    // The fields are drawn with their new values.
    const QString drawn = ledrintest::textWithMutool(file, 1, &available);
    for (const char *shown : {"Dear", "friend", "tea"})
        EXPECT_TRUE(drawn.contains(QLatin1String(shown))) << shown << "\n" << drawn.toStdString();
    const QString info = QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput(QStringLiteral("pdfinfo"),
                                                                                     {QStringLiteral("{}")}, file));
    for (const char *kept : {"plan", "About", "marsupial", "Expert"})
        EXPECT_TRUE(info.contains(QLatin1String(kept))) << kept << "\n" << info.toStdString();
    // The XMP packet, changed here and brought in step with the information
    // when saved, still reads as XML to a strict reader (expat).
    const auto reread = KWPDFDocument::initWithData(file);
    ASSERT_TRUE(reread);
    const QByteArray packet = reread->metadataPacket();
    EXPECT_TRUE(RZXMLParser::parse(packet)) << packet.toStdString();
    EXPECT_TRUE(packet.contains("marsupial")) << packet.toStdString();

    // One undo: every place as it was, in the file too.
    platform::UndoManager *undo = document->undoManager();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(places(*document), before);
    EXPECT_EQ(box->textStorage()->toPlainText(), QStringLiteral("A box about Quokka"));
    const QByteArray restored = saved(*document);
    EXPECT_TRUE(ledrintest::textWithPoppler(restored, 1).contains(word));
    EXPECT_TRUE(ledrintest::textWithMutool(restored, 1).contains(QStringLiteral("Dear Quokka friend")));
    undo->redo();
    EXPECT_EQ(ledrintest::whereTheFileHolds(saved(*document), word), QString());
}

// Where the word must stay (an attached file's own bytes, an extension that
// would make the file another kind, a field's name that scripts use) the
// redaction says so, in the find window too, and takes out the rest.
TEST(RedactAll, SaysWhereTheWordHadToStay)
{
    const auto document = openWordInEveryPlace(true);
    ASSERT_TRUE(document);
    EXPECT_EQ(joined(redactedInWindow(*document, 19)),
              joined({"the name of the attached file \u201Cplan.Quokka\u201D",
                      "the contents of the attached file \u201Cplan.Quokka\u201D",
                      "the name of the form field \u201CQuokka_code\u201D"}));
    // The file that had to keep its name lost the word from its description.
    EXPECT_EQ(joined(placesOf(*document).mid(5, 4)),
              joined({"notes.txt", "Notes about the ", "plan.Quokka", "The plan"}));

    // A word the search finds nowhere on the pages may still be in the
    // document: the information and its XMP packet lose it all the same.
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    ASSERT_TRUE(searchAndWait(search, QStringLiteral("marsupial")));
    ASSERT_EQ(search.searchResultCount(), 0);
    EXPECT_EQ(redactAllAndWait(search), 3);
    EXPECT_EQ(document->pdfDocument()->documentAttributeForKey(QStringLiteral("Keywords")), QStringLiteral(", "));
    EXPECT_FALSE(document->pdfDocument()->metadataPacket().contains("marsupial"));
}

namespace {

// An entry of a dictionary of the reread file, followed through references.
KWPDFObject entryOf(const KWPDFObject &dictionary, const QByteArray &key)
{
    const KWPDFObject value = dictionary.objectForKey(key);
    return value.objectType() == KWPDFObject::Reference ? value.resolved() : value;
}

// Every key of a flat name tree, in order.
QStringList namesOf(const KWPDFObject &tree)
{
    QStringList names;
    const QList<KWPDFObject> items = entryOf(tree, "Names").arrayValue();
    for (qsizetype i = 0; i + 1 < items.size(); i += 2)
        names << items[i].stringValue();
    return names;
}

} // namespace

// Scripts, destination names, page labels, marked content's actual and
// alternate texts, a hidden layer's text, button captions, XFA data and
// annotation names lose the word too, in every revision of the saved file;
// what a reader shows of them besides the word stays, and one undo puts it
// all back.
TEST(RedactAll, TakesTheWordOutOfThePlacesOnlySomeReadersShow)
{
    auto document = openData(ledrintest::wordInHiddenPlaces(word));
    ASSERT_TRUE(document);
    ASSERT_TRUE(holdsAndShows(*document, QStringLiteral("Quokka in full")));

    // The page text; the scripts (3), destinations (2), label, the three
    // marked texts, the hidden text, the caption, the XFA data, the name,
    // the field's default and shown values and the outline entry's address.
    const QByteArray file = redactedEverywhere(*document, 18);
    const QString text = ledrintest::textWithPoppler(file, 1);
    for (const char *kept : {"Plain", " in full", "Named", "Ask"})
        EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept << "\n" << text.toStdString();
    // Each text keeps its other words; a script is blanked, and the hidden
    // layer's operator that drew the word draws nothing.
    const QByteArray objects = ledrintest::uncompressedWithQpdf(file);
    for (const char *kept : {"(Labelled )", "(A picture of )", "<name> Smith</name>", "/OC /Hide BDC BT /F1 14 Tf 72 500 Td () Tj"})
        EXPECT_TRUE(objects.contains(kept)) << kept;
    // Renamed destinations, and the links that name them follow.
    const auto reread = KWPDFDocument::initWithData(file);
    ASSERT_TRUE(reread);
    const KWPDFObject catalog = kwpdf::catalog(reread);
    EXPECT_EQ(namesOf(entryOf(entryOf(catalog, "Names"), "Dests")), QStringList{QStringLiteral("-intro")});
    EXPECT_EQ(namesOf(entryOf(entryOf(catalog, "Names"), "JavaScript")), QStringList{QStringLiteral("init")});
    EXPECT_TRUE(entryOf(entryOf(catalog, "Dests"), "Chapter").isValid());
    const auto labels = entryOf(catalog, "PageLabels").objectForKey("Nums").arrayValue();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(entryOf(labels[1], "P").stringValue(), QStringLiteral("-"));
    QStringList targets;
    for (const auto &annotation : reread->pageAtIndex(0)->annotationImprints()) {
        const KWPDFObject action = annotation->objectForKey("A");
        for (const KWPDFObject &target :
             {annotation->objectForKey("Dest"),
              entryOf(action.objectType() == KWPDFObject::Reference ? action.resolved() : action, "D")})
            if (target.objectType() == KWPDFObject::Name || target.objectType() == KWPDFObject::String)
                targets << target.stringValue();
    }
    EXPECT_EQ(targets, (QStringList{QStringLiteral("-intro"), QStringLiteral("Chapter")}));

    // One undo: every place as it was.
    platform::UndoManager *undo = document->undoManager();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    const QByteArray restored = saved(*document);
    EXPECT_TRUE(ledrintest::textWithPoppler(restored, 1).contains(QStringLiteral("Quokka in full")));
    const auto back = KWPDFDocument::initWithData(restored);
    ASSERT_TRUE(back);
    EXPECT_EQ(namesOf(entryOf(entryOf(kwpdf::catalog(back), "Names"), "Dests")),
              QStringList{QStringLiteral("Quokka-intro")});
    undo->redo();
    EXPECT_EQ(ledrintest::whereTheFileHolds(saved(*document), word), QString());
}

// A word the typesetter hyphenated at a line end is found by its whole
// spelling and with its hyphen, and Redact All takes out both halves.
TEST(RedactAll, FindsAndTakesOutAWordHyphenatedAtALineEnd)
{
    auto document = std::make_unique<RZPDFDocument>();
    ASSERT_TRUE(document->readFromData(searchtest::searchPdf({{{"zum Wider-", "spruchsbeweisen hier"}, {}}}),
                                       QStringLiteral("application/pdf"), nullptr));
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    ASSERT_TRUE(searchAndWait(search, QStringLiteral("Wider-spruchsbeweisen")));
    EXPECT_EQ(search.searchResultCount(), 1);
    ASSERT_TRUE(searchAndWait(search, QStringLiteral("widerspruchsbeweisen")));
    ASSERT_EQ(search.searchResultCount(), 1);
    EXPECT_EQ(redactAllAndWait(search), 1);
    const auto engine = document->pageAtIndex(0)->pdfPage();
    engine->prepareForSelection();
    const QString text = engine->pageString();
    EXPECT_FALSE(text.contains(QStringLiteral("Wider")) || text.contains(QStringLiteral("spruchs"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("zum")) && text.contains(QStringLiteral("hier"))) << text.toStdString();
}

namespace {

// The texts of the fixture's object places as a reader finds them, and
// whether the page keeps its thumbnail and its private data of each
// application.
QStringList objectTextsOf(const QByteArray &file)
{
    const auto pdf = KWPDFDocument::initWithData(file);
    if (!pdf)
        return {QStringLiteral("does not open")};
    const KWPDFObject catalog = kwpdf::catalog(pdf);
    const KWPDFObject document = entryOf(entryOf(catalog, "StructTreeRoot"), "K");
    const QList<KWPDFObject> kids = entryOf(document, "K").arrayValue();
    QStringList texts{entryOf(document, "T").stringValue()};
    for (const KWPDFObject &kid : kids)
        for (const char *key : {"Alt", "ActualText", "E"})
            if (entryOf(kid.resolved(), key).isValid())
                texts << entryOf(kid.resolved(), key).stringValue();
    const KWPDFObject layers = entryOf(catalog, "OCProperties");
    texts << entryOf(entryOf(layers, "OCGs").arrayValue().value(0).resolved(), "Name").stringValue();
    texts << entryOf(entryOf(entryOf(catalog, "Threads").arrayValue().value(0).resolved(), "I"), "Title").stringValue();
    for (const auto &annotation : pdf->pageAtIndex(0)->annotationImprints())
        if (annotation->objectForKey("T").stringValue() == QLatin1String("rich"))
            texts << annotation->objectForKey("TM").stringValue() << annotation->objectForKey("RV").stringValue();
    const KWPDFObject page = pdf->objectWithNumber(pdf->pageAtIndex(0)->pageObjectNumber());
    texts << QStringLiteral("thumbnail %1").arg(page.objectForKey("Thumb").isValid() ? "kept" : "gone");
    for (const auto &[application, data] : entryOf(page, "PieceInfo").entries())
        texts << QString::fromLatin1(application);
    return texts;
}

} // namespace

// The places of the document's own objects readers show beside its pages
// (the structure tree, a form's marked and hidden text, a layer's name, a
// field's export name and rich value, a button's rollover and down looks, a
// check box's on look, the page's thumbnail, metadata, article thread and
// private data) lose the word too, in every revision of the saved file and
// as other readers read it; what they hold besides stays, and one undo puts
// it all back.
TEST(RedactAll, TakesTheWordOutOfTheDocumentsOwnObjects)
{
    const auto document = openData(ledrintest::wordInObjects(word));
    ASSERT_TRUE(document);
    const QByteArray before = saved(*document);
    const QStringList texts = objectTextsOf(before);
    ASSERT_EQ(joined(texts),
              joined({"The Quokka part", "A picture of Quokka", "Quokka in full", "Quokka expanded", "Quokka notes",
                      "Quokka thread", "Quokka export",
                      "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\"><p>Quokka rich</p></body>",
                      "thumbnail kept", "Ledger", "Other"}));
    ASSERT_TRUE(holdsAndShows(*document, QStringLiteral("Quokka in a form")));

    // The page text, four places of the structure tree, the form's actual
    // text and hidden text, the layer's name, the thread's title, the export
    // name and the rich value, the rollover, down and on looks, the page's
    // metadata and the private data.
    const QByteArray file = redactedEverywhere(*document, 16);
    EXPECT_EQ(joined(objectTextsOf(file)),
              joined({"The  part", "A picture of ", " in full", " expanded", "notes", " thread", " export",
                      "<body xmlns=\"http://www.w3.org/1999/xhtml\"><p> rich</p></body>", "thumbnail gone",
                      "Other"}));
    const QString text = ledrintest::textWithPoppler(file, 1);
    for (const char *kept : {"Plain", "words", " in a form"})
        EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept << "\n" << text.toStdString();
    // The looks keep what they draw besides the word; the button's own look
    // is untouched.
    const QByteArray objects = ledrintest::uncompressedWithQpdf(file);
    for (const char *kept : {"(Press) Tj", "/OC /Hide BDC BT /Hv 12 Tf 72 400 Td () Tj"})
        EXPECT_TRUE(objects.contains(kept)) << kept;

    platform::UndoManager *undo = document->undoManager();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    const QByteArray restored = saved(*document);
    EXPECT_EQ(joined(objectTextsOf(restored)), joined(texts));
    EXPECT_TRUE(ledrintest::textWithPoppler(restored, 1).contains(QStringLiteral("Quokka in a form")));
    undo->redo();
    EXPECT_EQ(ledrintest::whereTheFileHolds(saved(*document), word), QString());
}

// Where no redaction looks (an entry of the page's own, a stream nothing
// draws), the word is found in what a save would write, and the find window
// names each place; a place nobody listed is never reported clean.
TEST(RedactAll, NamesThePlacesOfTheSavedFileThatStillHoldTheWord)
{
    const auto document = openData(ledrintest::wordInObjects(word, true));
    ASSERT_TRUE(document);
    const KWPDFObject stored = kwpdf::catalog(document->pdfDocument()).objectForKey("Hoard");
    ASSERT_EQ(stored.objectType(), KWPDFObject::Reference);
    QStringList left = redactedInWindow(*document, 16);
    left.sort();
    const int page = document->pageAtIndex(0)->pdfPage()->pageObjectNumber();
    EXPECT_EQ(joined(left), joined({QStringLiteral("the data of object %1").arg(stored.objectNumber()),
                                    QStringLiteral("the entry /Unlisted of object %1 (Page)").arg(page)}));
}
