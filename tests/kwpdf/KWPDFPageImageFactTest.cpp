/*
 * Checks two cheap questions a page can answer about its content, whether it draws images and
 * whether it may mark artifacts, against the full reading that interprets the content. Small cases
 * describe a page's content, resources and optional form, and one helper turns each into a PDF.
 * The count of content builds is compared before and after a question, which shows that the cheap
 * answer did not come from a full build. Edits and their undoing are covered as well, since an
 * answer kept from before an edit would be wrong.
 */
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageArtifacts.h"
#include "kwpdf/KWPDFPageContent.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

using ledrintest::RawPdfBuilder;
using ledrintest::ref;

namespace {

// Two by two pixels of three 8-bit components take 2 * 2 * 3 = 12 bytes, the length of the data
// below; the inline image uses the same size.
const QByteArray kImageDict = "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceRGB >>";
const QByteArray kPixels = QByteArray::fromHex("00ff00ffff00000000ffff00");
const QByteArray kInline = "q 50 0 0 50 100 100 cm BI /W 2 /H 2 /BPC 8 /CS /RGB ID\n"
                           + QByteArray::fromHex("00ff00ffff00000000ffff00") + "\nEI Q\n";

// One page whose resources are `resources` (built with the image and form
// numbers the case makes) and whose content is `content`.
struct Case {
    // One row of a table: what the page holds and whether it should count as drawing an image. The
    // name only labels a failure.
    const char *name;
    QByteArray content;
    // "%IMG" and "%FORM" stand for the image's and the form's references.
    QByteArray resources;
    QByteArray formContent;    // empty: no form
    QByteArray formResources;  // the form's own, "%IMG" as above
    // When set, the page's own dictionary has no /Resources at all, so they can only be found
    // through its parent.
    bool onTree = false;       // the resources sit on the page tree, inherited
    bool draws;
};

// Builds the one-page file for a case. The image is added whether or not the case uses it, so its
// mere presence in the file must not make a page count as drawing images.
QByteArray pageWith(const Case &c)
{
    std::vector<int> pages;
    RawPdfBuilder b = RawPdfBuilder::withPages(1, &pages);
    const int image = b.addStream(kPixels, kImageDict);
    // Works on its own copy of the text, so the case stays unchanged. A form number of 0 means
    // there is no form, and such cases must not use "%FORM".
    const auto fill = [&](QByteArray text, int form) {
        text.replace("%IMG", ref(image));
        return text.replace("%FORM", ref(form));
    };
    int form = 0;
    if (!c.formContent.isEmpty()) {
        // The number is reserved before the form's dictionary is written, because a form's
        // resources may refer to the form itself.
        form = b.reserve();
        QByteArray dict = "<< /Type /XObject /Subtype /Form /BBox [0 0 600 800]";
        // Empty means the key is left out, which lets the form fall back on the page's resources.
        // "<< >>" is not empty: it gives the form a resource dictionary with nothing in it.
        if (!c.formResources.isEmpty())
            dict += " /Resources " + fill(c.formResources, form);
        b.setStream(form, c.formContent, dict + " >>");
    }
    const int content = b.addStream(c.content);
    const QByteArray resources = "/Resources " + fill(c.resources, form);
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + (c.onTree ? QByteArray() : resources)
                        + " /Contents " + ref(content) + " >>");
    // Object 2 is the page tree node named as /Parent above. It is written again with the
    // resources added, so /Kids and /Count have to be repeated.
    if (c.onTree)
        b.set(2, "<< /Type /Pages /Count 1 /Kids [" + ref(pages[0]) + "] " + resources + " >>");
    return b.data();
}

} // namespace

// The cheap fact agrees with the image list the content interpreter reads.
TEST(KWPDFPageImageFact, AgreesWithTheImageList)
{
    // The cases separate drawing an image from merely naming one. In "/I#6d1", #6d is the PDF
    // escape for "m", so the name equals /Im1. Operators inside strings and comments don't count,
    // forms are followed into their content, and a form that draws itself must come to an end with
    // no image found.
    const Case cases[] = {
        {"no images", "BT /F1 12 Tf 72 700 Td (Hi) Tj ET", "<< >>", {}, {}, false, false},
        {"image drawn", "q 100 0 0 50 100 600 cm /Im1 Do Q", "<< /XObject << /Im1 %IMG >> >>", {}, {}, false, true},
        {"image named, never drawn", "0 0 1 rg 0 0 10 10 re f", "<< /XObject << /Im1 %IMG >> >>", {}, {}, false,
         false},
        {"name escaped", "/I#6d1 Do", "<< /XObject << /Im1 %IMG >> >>", {}, {}, false, true},
        {"Do in a string and a comment", "BT (/Im1 Do) Tj ET % /Im1 Do\n", "<< /XObject << /Im1 %IMG >> >>", {}, {},
         false, false},
        {"image only inside a form", "/Fm1 Do", "<< /XObject << /Fm1 %FORM >> >>", "/Im9 Do",
         "<< /XObject << /Im9 %IMG >> >>", false, true},
        {"form using the page's resources", "/Fm1 Do", "<< /XObject << /Fm1 %FORM /Im1 %IMG >> >>", "/Im1 Do", {},
         false, true},
        {"form without images", "/Fm1 Do", "<< /XObject << /Fm1 %FORM /Im1 %IMG >> >>", "0 0 10 10 re f", {}, false,
         false},
        {"form drawing itself", "/Fm1 Do", "<< /XObject << /Fm1 %FORM >> >>", "/Fm1 Do",
         "<< /XObject << /Fm1 %FORM >> >>", false, false},
        {"inline image", kInline, "<< >>", {}, {}, false, true},
        {"inline image inside a form", "/Fm1 Do", "<< /XObject << /Fm1 %FORM >> >>", kInline, "<< >>", false, true},
        {"BI in a string", "BT (BI ID) Tj ET", "<< >>", {}, {}, false, false},
        {"resources inherited from the page tree", "/Im1 Do", "<< /XObject << /Im1 %IMG >> >>", {}, {}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = KWPDFDocument::initWithData(pageWith(c));
        ASSERT_TRUE(doc);
        auto page = doc->pageAtIndex(0);
        // The counter is shared by all pages, so only its change means something. The cheap
        // question has to come before images(), which reads the content and could raise the count
        // itself.
        const quint64 builds = KWPDFPageContent::buildCount();
        EXPECT_EQ(page->drawsImages(), c.draws);
        EXPECT_EQ(KWPDFPageContent::buildCount(), builds);
        EXPECT_EQ(!page->images().empty(), c.draws);
    }
}

// Edits of the content are followed: the fact is read again after each.
TEST(KWPDFPageImageFact, FollowsEditsRemovingAndRestoringTheOnlyImage)
{
    const Case drawn{"image drawn", "q 100 0 0 50 100 600 cm /Im1 Do Q", "<< /XObject << /Im1 %IMG >> >>", {}, {},
                     false, true};
    auto doc = KWPDFDocument::initWithData(pageWith(drawn));
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    ASSERT_TRUE(page->drawsImages());
    auto image = page->images().at(0);
    ASSERT_TRUE(image->blankOutImage());
    // The answer has turned although the page object is the same, so it can't be a value read once
    // and kept. Each undo below must turn it back.
    EXPECT_FALSE(page->drawsImages());
    EXPECT_TRUE(page->images().empty());
    ASSERT_TRUE(page->undoContentEdit());
    EXPECT_TRUE(page->drawsImages());
    // The image is fetched from the list again after the undo, not taken from the object held
    // since before the edit.
    ASSERT_TRUE(page->removeContentObject(page->images().at(0)->contentObject()));
    EXPECT_FALSE(page->drawsImages());
    ASSERT_TRUE(page->undoContentEdit());
    EXPECT_TRUE(page->drawsImages());
}

// Pages marking no artifacts are told so without building the content;
// the others are read in full.
TEST(KWPDFPageImageFact, ArtifactsAreLookedForOnlyWhereTheContentMarksThem)
{
    const QByteArray header = "/Artifact << /Type /Pagination /Subtype /Header >> BDC 0 0 10 10 re f EMC";
    // The inner case only supplies the page, so its name is empty and its draws value isn't looked
    // at. mayMark is the cheap answer, header the exact one.
    struct ArtifactCase {
        const char *name;
        Case page;
        bool mayMark;
        bool header;
    };
    // The cheap answer may be yes where the exact one is no: a watermark is an artifact but not a
    // header. The reverse would lose a header, so marks inside forms and property lists named
    // through /Properties must be noticed too.
    const ArtifactCase cases[] = {
        {"no marked content", {"", "0 0 10 10 re f", "<< >>", {}, {}, false, false}, false, false},
        {"other marked content", {"", "/P << /MCID 0 >> BDC 0 0 10 10 re f EMC", "<< >>", {}, {}, false, false}, false,
         false},
        {"a header", {"", header, "<< >>", {}, {}, false, false}, true, true},
        {"a watermark", {"", "/Artifact << /Subtype /Watermark >> BDC EMC", "<< >>", {}, {}, false, false}, true, false},
        {"a header named in the resources",
         {"", "/Artifact /H1 BDC 0 0 10 10 re f EMC", "<< /Properties << /H1 << /Subtype /Header >> >> >>", {}, {},
          false, false},
         true, true},
        {"a header inside a form", {"", "/Fm1 Do", "<< /XObject << /Fm1 %FORM >> >>", header, "<< >>", false, false},
         true, true},
        {"the words in a string", {"", "BT (/Artifact << >> BDC) Tj ET", "<< >>", {}, {}, false, false}, false, false},
    };
    for (const ArtifactCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = KWPDFDocument::initWithData(pageWith(c.page));
        ASSERT_TRUE(doc);
        auto page = doc->pageAtIndex(0);
        const quint64 builds = KWPDFPageContent::buildCount();
        EXPECT_EQ(page->mayMarkArtifacts(), c.mayMark);
        EXPECT_EQ(KWPDFPageArtifacts::hasArtifactsWithSubtype(*page, "Header"), c.header);
        // Both questions together cost one build where artifacts may be marked and none elsewhere,
        // so a cheap no must end the search before the content is built.
        EXPECT_EQ(KWPDFPageContent::buildCount(), builds + (c.mayMark ? 1 : 0));
    }
}
