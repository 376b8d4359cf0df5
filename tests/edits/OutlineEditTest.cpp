// The outline and page bookmarks edited with plain values on a document
// with no window: each change one undo step on the
// document's undo manager, undone and redone, and what other readers see.
#include "EditsTestSupport.h"

#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFOutlineEdit.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace editstest;
using ledrintest::PdfFixtureBuilder;
using OutlinePtr = RZPDFOutlineEdit::OutlinePtr;

namespace {

// Makes an entry that points to a page, counted from 0, and belongs to the document, but does not
// hang it into any tree. The tests rely on that both to insert entries themselves and to have
// loose ones.
OutlinePtr entryTo(RZPDFDocument &document, int page, const QString &title)
{
    auto dest = std::make_shared<KWPDFDestination>();
    dest->setPage(document.pageAtIndex(page)->pdfPage());
    const OutlinePtr entry = KWPDFOutline::outlineWithTitle(title, 0, QColor(), dest);
    entry->setDocument(document.pdfDocument());
    return entry;
}

// The tree as text: titles, children in brackets.
QString tree(const OutlinePtr &entry)
{
    // Calls itself for each child that has children of its own. The entry passed in is not
    // printed, so a root with A and C, where C holds C1 and C2, gives "A C[C1 C2]", and a root
    // without children gives an empty string.
    QStringList parts;
    for (const OutlinePtr &child : entry->children())
        parts << child->title() + (child->childCount() ? QStringLiteral("[%1]").arg(tree(child)) : QString());
    return parts.join(QLatin1Char(' '));
}

QString outlineOf(RZPDFDocument &document)
{
    return tree(document.pdfDocument()->outlineRoot());
}

// The saved file's outline as MuPDF's tool prints it.
QString mutoolOutline(RZPDFDocument &document)
{
    // Works on a fresh save, so it shows what reached the file and not what the outline in memory
    // holds.
    bool available = false;
    const QByteArray out = PdfFixtureBuilder::toolOutput("mutool", {"show", "{}", "outline"}, saved(document), &available);
    EXPECT_TRUE(available) << "mutool is missing";
    return QString::fromUtf8(out);
}

} // namespace

TEST(OutlineEditTest, OutlineEditsAreUndoableStepsOfTheDocument)
{
    const auto document = open(numberedPages(3));
    ASSERT_TRUE(document);
    platform::UndoManager *undo = document->undoManager();
    QList<QVariantMap> notes;
    const platform::NotificationToken token = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFEditOutlineChangedNotification, document.get(),
        [&notes](const platform::Notification &note) { notes.append(note.userInfo); });
    RZPDFOutlineEdit edit(*document);

    const OutlinePtr third = entryTo(*document, 2, "Third"), first = entryTo(*document, 0, "First");
    edit.insertNewEntry(third, 2);
    // The event is ended after each edit, and the undo loop further down counts on every edit
    // being a step of its own.
    endOfEvent();
    // By page order, whatever the order of adding.
    edit.insertNewEntry(first, 0);
    endOfEvent();
    EXPECT_EQ(outlineOf(*document), "First Third");
    EXPECT_EQ(undo->undoActionName(), "Add TOC Entry");
    // The new entry is announced for selection.
    ASSERT_EQ(notes.size(), 2);
    // The entries travel as a list of variants under this key; the last note has to hold just the
    // entry added last.
    const QVariantList selected = notes.last().value(RZPDFEditOutlineEntriesKey).toList();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().value<OutlinePtr>(), first);

    // A place is the entry, its new parent and the index among that parent's children: Third goes
    // under First at 0, which gives "First[Third]".
    edit.placeEntries({{third, first, 0}}, "Demote TOC Entry");
    endOfEvent();
    edit.renameEntry(third, "Last");
    endOfEvent();
    EXPECT_EQ(outlineOf(*document), "First[Last]");
    EXPECT_TRUE(mutoolOutline(*document).contains("Last")) << mutoolOutline(*document).toStdString();
    // An entry that is not in the document's outline is left alone.
    edit.renameEntry(entryTo(*document, 1, "Loose"), "Other");
    edit.removeEntries({entryTo(*document, 1, "Loose")});
    // The step on top is still the renaming of Third. A removal recorded for the loose entry would
    // show here by its name, and a renaming of it would upset the count of undos below.
    EXPECT_EQ(undo->undoActionName(), "Edit TOC Entry");

    // Only First is named, but its child Last has to go with it, leaving the outline empty.
    edit.removeEntries({first});
    endOfEvent();
    EXPECT_EQ(outlineOf(*document), "");
    EXPECT_FALSE(mutoolOutline(*document).contains("First"));

    // What each undo in turn has to leave, starting from the empty outline: the removal, the
    // renaming, the demotion, the adding of First and the adding of Third are taken back.
    const QStringList states = {"First[Last]", "First[Third]", "First Third", "Third", ""};
    for (const QString &state : states) {
        undo->undo();
        EXPECT_EQ(outlineOf(*document), state);
    }
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
    // Walks the same states backwards. The last one, the empty outline, is where undo has just
    // arrived, so it is skipped; four redos lead to "First[Last]" and a fifth, after the loop,
    // repeats the removal.
    for (auto it = states.rbegin() + 1; it != states.rend(); ++it) {
        undo->redo();
        EXPECT_EQ(outlineOf(*document), *it);
    }
    undo->redo();
    EXPECT_EQ(outlineOf(*document), "");
}

TEST(OutlineEditTest, PageBookmarksAreUndoableStepsOfTheDocument)
{
    const auto document = open(numberedPages(3));
    ASSERT_TRUE(document);
    platform::UndoManager *undo = document->undoManager();
    RZPDFOutlineEdit outline(*document);
    const auto page = [&](int i) { return document->pageAtIndex(i)->pdfPage(); };

    // Without a title the bookmark is named after its page counted from 1, so the page at index 2
    // becomes "Page 3".
    ASSERT_TRUE(outline.addBookmark(page(2), QString()));
    endOfEvent();
    // One bookmark a page.
    EXPECT_FALSE(outline.addBookmark(page(2), "Again"));
    ASSERT_TRUE(outline.addBookmark(page(0), "Start"));
    endOfEvent();
    const OutlinePtr bookmarks = document->pdfDocument()->bookmarksOutlineRoot();
    ASSERT_TRUE(bookmarks);
    // The bookmarks stand in page order: Start points to the first page and comes first although
    // it was added second.
    EXPECT_EQ(tree(bookmarks), "Start Page 3");
    outline.removeBookmark(outline.bookmarkOf(page(2)));
    endOfEvent();
    EXPECT_EQ(tree(bookmarks), "Start");
    undo->undo();
    // The root is asked for again after undo instead of relying on the pointer fetched earlier.
    EXPECT_EQ(tree(document->pdfDocument()->bookmarksOutlineRoot()), "Start Page 3");
    undo->undo();
    undo->undo();
    // Three undos take back the removal and the two additions, so the refused "Again" must not
    // have left a step. With no bookmark left the root itself is gone, not merely empty.
    EXPECT_FALSE(document->pdfDocument()->bookmarksOutlineRoot());
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST(OutlineEditTest, UndoOfAMoveOfSeveralEntriesRestoresTheirOrder)
{
    struct Row {
        const char *what;
        // Entries by title, their new parent ("" for the root) and index.
        std::vector<std::tuple<QString, QString, int>> moves;
        QString after;
    };
    // Moves may name the same index. In the second row B and D both ask for 4 and end up as B D;
    // in the last row B and C1 both ask for 4, and C1 ends up ahead of B with C2 between them.
    const Row rows[] = {
        {"two siblings, named last first, to the top", {{"D", "", 0}, {"B", "", 1}}, "D B A C[C1 C2] E"},
        {"two siblings, named first first, to the end", {{"B", "", 4}, {"D", "", 4}}, "A C[C1 C2] E B D"},
        {"two siblings into another entry", {{"E", "C", 0}, {"A", "C", 2}}, "B C[E C1 A C2] D"},
        {"entries of two parents to the root's end", {{"C2", "", 5}, {"B", "", 4}, {"C1", "", 4}}, "A C D E C1 C2 B"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const auto document = open(numberedPages(3));
        ASSERT_TRUE(document);
        RZPDFOutlineEdit edit(*document);
        const OutlinePtr root = document->pdfDocument()->outlineRoot();
        std::map<QString, OutlinePtr> entries;
        // The starting tree is built directly on the root, not through the edit under test. All
        // entries of the top level point to the first page, so only their titles tell them apart.
        for (const QString &title : QStringList{"A", "B", "C", "D", "E"}) {
            entries[title] = entryTo(*document, 0, title);
            root->addChild(entries[title]);
        }
        for (const QString &title : QStringList{"C1", "C2"}) {
            entries[title] = entryTo(*document, 1, title);
            entries["C"]->addChild(entries[title]);
        }
        const QString before = outlineOf(*document);
        ASSERT_EQ(before, "A B C[C1 C2] D E");

        // Turns titles into the entries made above, with the empty title standing for the root,
        // and keeps the order of the row, which the cases vary on purpose.
        std::vector<RZPDFOutlineEdit::Place> places;
        for (const auto &[title, parent, index] : row.moves)
            places.push_back({entries[title], parent.isEmpty() ? root : entries[parent], index});
        edit.placeEntries(places, "Move TOC Entries");
        endOfEvent();
        EXPECT_EQ(outlineOf(*document), row.after);
        // All moves of a row went in with one call, so one undo has to bring every entry back to
        // its old parent and its old place among its siblings.
        document->undoManager()->undo();
        EXPECT_EQ(outlineOf(*document), before);
        document->undoManager()->redo();
        EXPECT_EQ(outlineOf(*document), row.after);
    }
}
