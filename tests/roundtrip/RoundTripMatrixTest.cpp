// Every kind of file users bring, through every kind of edit, saved the way
// the document saves, then read by other programs: each cell of the table
// (a kind of file by an edit) checks that the result opens everywhere with
// the passwords, encryption and permissions it had, shows every word but
// those the edit took away (a redacted word nowhere in the file), and keeps
// its fields, notes, attached files and signatures. A document with a valid
// signature takes no change in place: its file stays byte for byte.
#include "roundtrip/OtherReadings.h"
#include "roundtrip/RoundTripFiles.h"
#include "view/ViewTestSupport.h"

#include "editing/RZPDFDocDisplayCropping.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFIdentity.h"
#include "kwpdf/KWPDFOCRLayer.h"
#include "kwpdf/KWPDFPage.h"
#include "model/KWDocInfoController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/RZPDFDocumentQuestions.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFDocumentSaving.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFFormFieldEdit.h"
#include "model/edits/RZPDFHeaderFooterStamping.h"
#include "model/edits/RZPDFImprintInsertion.h"
#include "model/edits/RZPDFOCRLayerEdit.h"
#include "model/edits/RZPDFPageListEdit.h"
#include "model/edits/RZPDFPageRotation.h"
#include "model/edits/RZPDFPageTextEdit.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/scripting/RZPDFPageScripting.h"
#include "platform/Alert.h"
#include "platformwindow/Sheet.h"
#include "security/RZPDFDocDisplaySignatures.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <iostream>
#include <map>

#include <unistd.h>

using ledrin::RedactStyle;

using roundtrip::FileKind;
using roundtrip::OtherReadings;

namespace {

// The document as the user has it: in its view, which validates its
// signatures and answers the commands that need one.
struct Cell {
    const FileKind &kind;
    RZPDFDocument &document;
    RZPDFDocDisplay &view;
    QStringList &failures;
};

// --- The edits ------------------------------------------------------------------------------------

// Where a word is in the page's own text (location -1 when it is not).
RZPDFPageTextEdit::Range rangeOf(const RZPDFPagePtr &page, const QString &word)
{
    const auto engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return {};
    engine->prepareForSelection();
    return {int(engine->pageString().indexOf(word)), int(word.size())};
}

bool noEdit(Cell &)
{
    return true;
}

bool addTextBox(Cell &c)
{
    const RZPDFPagePtr page = c.document.pageAtIndex(0);
    QTextDocument text;
    text.setDefaultFont(RZPDFPage::defaultFont());
    text.setPlainText(QStringLiteral("Boxed Kiwi"));
    const auto box = RZPDFTextImprint::imprintWithTextStorage(&text, page.get());
    box->setRectControlPointsOrigin(QPointF(320, 420), QPointF(520, 460), 0);
    RZPDFImprintInsertion::addItems(c.document, page, {box});
    return box->page() == page;
}

bool redactWord(Cell &c)
{
    const RZPDFPagePtr page = c.document.pageAtIndex(0);
    const auto range = rangeOf(page, roundtrip::RedactedWord);
    return range.location >= 0 && RZPDFPageTextEdit(c.document).redact(page, {range}, RedactStyle::BlackBox);
}

// Find, then Redact All, as the find window does.
bool redactAll(Cell &c)
{
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(c.document);
    bool searched = false;
    search.startSearchingForText(roundtrip::EverywhereWord, 0, nullptr, [&] { searched = true; });
    int acted = -1;
    if (ledrintest::waitUntil([&] { return searched; }))
        search.redactAllSearchResultsWithRedactionStyle(RedactStyle::BlackBox, [&](int done) { acted = done; });
    return ledrintest::waitUntil([&] { return acted >= 0; }) && acted > 0;
}

bool rotatePage(Cell &c)
{
    return RZPDFPageRotation(c.document).rotatePages({0}, -90);
}

// The second page goes, and a blank page takes its place.
bool deleteAndInsertPage(Cell &c)
{
    RZPDFPageListEdit edit(c.document);
    if (!edit.removePages({1}))
        return false;
    const RZPDFPagePtr blank = RZPDFPage::blankPageWithRect(QRectF(0, 0, 612, 792), &c.document);
    return blank && edit.insertPages({blank}, 1, {}, {blank->pdfPage()->document()});
}

bool stampFooter(Cell &c)
{
    RZHeaderFooterSettings footer;
    footer.position = 1;
    footer.centerText = QStringLiteral("Footer Kiwi");
    footer.toPage = quint64(c.document.pageCount());
    return RZPDFHeaderFooterStamping(c.document).addHeaderOrFooterWithSettings(footer);
}

// Crop Page to Selection over the first page's upper line.
bool cropPage(Cell &c)
{
    const QSizeF before = c.document.pageAtIndex(0)->bounds().size();
    c.view.selection().setSelectionRect(QRectF(50, 600, 512, 160));
    c.view.selection().setHasSelectionRect(true);
    RZPDFDocDisplayCropping::of(c.view).cropPageToSelection(nullptr);
    return c.document.pageAtIndex(0)->bounds().size() != before;
}

bool fillForm(Cell &c)
{
    const auto fill = [&](const QString &name, const QString &value) {
        const RZPDFImprintList fields = RZPDFDocumentForms::widgetsNamed(c.document, name);
        if (fields.empty())
            return false;
        RZPDFFormFieldEdit::commitValue(c.document, fields.front(), value);
        return true;
    };
    bool filled = fill(QStringLiteral("Name"), QStringLiteral("Filled Kiwi"));
    const std::pair<const char *, const char *> others[] = {{"Agree", "Yes"}, {"Choice", "B"}, {"Colour", "Green"}};
    if (c.kind.fields)
        for (const auto &[name, value] : others)
            filled = fill(QString::fromLatin1(name), QString::fromLatin1(value)) && filled;
    return filled;
}

// A recognition result put on the scan, as text recognition does.
bool recogniseScan(Cell &c)
{
    KWPDFOCRLine line;
    line.text = QStringLiteral("Recognised Kiwi");
    line.origin = QPointF(100, 650);
    line.fontSize = 14;
    return bool(RZPDFOCRLayerEdit(c.document).applyLayer(c.document.pageAtIndex(2), {line}, 0));
}

// What the signing sheet does once an identity is chosen: the empty
// signature field is signed by the next save.
bool sign(Cell &c)
{
    for (const RZPDFImprintPtr &field : RZPDFDocumentForms::widgetsNamed(c.document, QStringLiteral("Signature"))) {
        const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(field.get());
        const auto engine = widget ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetSignature>(widget->pdfWidget())
                                   : nullptr;
        if (!engine || engine->isSigned())
            continue;
        KWPDFError error;
        if (!c.document.pdfDocument()->signDigitallyOnNextSaveWithIdentity(roundtrip::signingIdentity(), engine,
                                                                           &error))
            return false;
        c.document.updateChangeCount(platform::Document::ChangeDone);
        return true;
    }
    return false;
}

// What a script does over the bus, through the same calls: the first page
// turned, a text object on it and a new title. A file that forbids changes
// refuses each with the security number.
bool scriptedEdits(Cell &c)
{
    const RZPDFPagePtr page = c.document.pageAtIndex(0);
    RZPDFPageScripting::NewObject box;
    box.text = QStringLiteral("Scripted Kiwi");
    box.xPosition = 320;
    box.yPosition = 420;
    platform::Error errors[3];
    const bool done[] = {
        RZPDFPageScripting(*page).setRotationFromScript(90, &errors[0]),
        bool(RZPDFPageScripting(*page).insertInImprintsViaScript(box, -1, &errors[1])),
        RZPDFDocumentScripting(c.document).setInformation(&KWDocInfoController::setTitle,
                                                          QStringLiteral("Scripted Kiwi title"), &errors[2]),
    };
    if (std::all_of(std::begin(done), std::end(done), [](bool d) { return d; }))
        return true;
    for (const platform::Error &error : errors)
        if (error.code() != RZPDFDocumentScripting::ScriptSecurityError)
            c.failures << QStringLiteral("a scripted change failed otherwise than refused: ")
                              + error.localizedDescription();
    return false;
}

// A script's close while the scripted changes are unsaved: refused, with
// the changes kept in the document and its file as it was, for the save
// that follows.
bool scriptedEditsThenClose(Cell &c)
{
    if (!scriptedEdits(c))
        return false;
    QFile file(c.document.filePath());
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    platform::Error error;
    if (RZPDFDocumentScripting(c.document).closeFromScript(false, &error)) {
        c.failures << QStringLiteral("a script's close threw the unsaved changes away");
        return false;
    }
    if (error.code() != RZPDFDocumentScripting::ScriptCommandFailedError)
        c.failures << QStringLiteral("the close was refused otherwise: ") + error.localizedDescription();
    if (!c.document.isDocumentEdited())
        c.failures << QStringLiteral("the refused close left the document unedited");
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != before)
        c.failures << QStringLiteral("the refused close wrote the file");
    return true;
}

// The save command of a script, into the document's own file.
bool scriptedSave(Cell &c, platform::Error *error)
{
    return RZPDFDocumentScripting(c.document).prepareSaveScriptCommand(QString(), 0, error)
        && c.document.saveToUrl(c.document.fileUrl(), c.document.fileType(), platform::Document::SaveOperation,
                                error);
}

void scriptedTitle(const FileKind &, const OtherReadings &r, QStringList &failures)
{
    if (!r.objects.contains("(Scripted Kiwi title)"))
        failures << QStringLiteral("the information lacks the scripted title");
}

// --- The table ------------------------------------------------------------------------------------

// One kind of edit and what other readers find after it. A new kind of edit
// is a new row.
struct Edit {
    const char *name;
    std::function<bool(Cell &)> apply;   // false: the document refused it
    // Words no reader finds any more, nor any byte of the file.
    QStringList gone = {};
    // Words cut away from the pages' text.
    QStringList cut = {};
    // Words MuPDF reads afterwards (annotations and fields included).
    QStringList added = {};
    // Saved under another name; otherwise in place.
    bool saveAs = false;
    // Saved this many times in a row, the later saves in place; `between`
    // is made before the last of them.
    int saves = 1;
    std::function<bool(Cell &)> between = {};
    // The saved file's signatures are counted.
    bool signs = false;
    // What the file may no longer hold (see features()).
    QList<QByteArray> dropped = {};
    std::function<void(const FileKind &, const OtherReadings &, QStringList &)> more = {};
    // Cells that still fail for a fault whose repair is under way: which
    // kinds of file (see pendingFault) and the fault.
    std::vector<std::pair<QString, QString>> pending = {};
    // The edit and the save are a script's: no window looked at the
    // signatures first, and every change asks the document's permissions.
    bool scripted = false;
    // The row runs on files whose permissions forbid changes, whose
    // changes it then expects refused (`refusable`) and the file saved as
    // it was.
    bool forRestricted = false;
    bool refusable = false;
    // Another program writes the file after the edit: nothing writes over
    // that version (see checkNewerFileKept).
    bool changedOnDisk = false;
    // How a save of that row names the document's file beside Save (see
    // Naming), and whether the other program writes as many bytes as there
    // were and puts the file's time back.
    int savedBy = 0;
    bool sameSizeTimeBack = false;
};

// Names a save gives the document's own file: its location, as save("")
// does; its full path, as a script's save(path) does (a Save As); a
// symbolic link or a hard link to it; the Save As panel choosing it again.
enum Naming { ByLocation, ByFullPath, BySymbolicLink, ByHardLink, ByPanel };

void firstPageTurned(const FileKind &, const OtherReadings &r, QStringList &failures)
{
    if (r.pageSizes.empty() || r.pageSizes[0].width() <= r.pageSizes[0].height())
        failures << QStringLiteral("the first page is not turned");
}

void firstPageCropped(const FileKind &, const OtherReadings &r, QStringList &failures)
{
    if (r.pageSizes.empty() || std::abs(r.pageSizes[0].width() - 512) > 1
        || std::abs(r.pageSizes[0].height() - 160) > 1)
        failures << QStringLiteral("the first page is not 512 x 160 points");
}

// What a script's edits leave in the saved file.
void scriptedEditsKept(const FileKind &kind, const OtherReadings &r, QStringList &failures)
{
    firstPageTurned(kind, r, failures);
    scriptedTitle(kind, r, failures);
}

void formFilled(const FileKind &kind, const OtherReadings &r, QStringList &failures)
{
    QList<QByteArray> values = {"/V(Filled Kiwi)"};
    if (kind.fields)
        values << "/V/Yes" << "/V/B" << "/V(Green)";
    for (const QByteArray &value : values)
        if (!r.objects.contains(value))
            failures << QStringLiteral("no field holds %1").arg(QString::fromLatin1(value));
}

void signedOnce(const FileKind &, const OtherReadings &r, QStringList &failures)
{
    if (r.validSignatures != 1)
        failures << QStringLiteral("pdfsig finds %1 valid signatures: %2")
                        .arg(r.validSignatures)
                        .arg(r.signatureReport);
}

// Faults whose repair is under way: the cells they still fail are marked
// with them, in the kinds' table below or in an edit's row (a kind's name,
// "encrypted" for every kind opened with a password, or "*" for all). A
// marked cell that holds fails too, so that its mark goes.

// Kinds of file every edit still fails on, but those named.
struct KindFault {
    QString kind;
    QString fault;
    QStringList holdsFor = {};
};
const std::vector<KindFault> pendingKinds = {};

const std::vector<Edit> &edits()
{
    static const std::vector<Edit> table = {
        {.name = "no edit", .apply = noEdit, .saveAs = true},
        {.name = "no edit, saved three times", .apply = noEdit, .saveAs = true, .saves = 3},
        {.name = "saved, page turned, saved",
         .apply = noEdit,
         .saves = 2,
         .between = rotatePage,
         .more = firstPageTurned},
        {.name = "text box", .apply = addTextBox, .added = {QStringLiteral("Boxed Kiwi")}},
        {.name = "redact word",
         .apply = redactWord,
         .gone = {roundtrip::RedactedWord}},
        {.name = "Redact All",
         .apply = redactAll,
         .gone = {roundtrip::EverywhereWord}},
        {.name = "rotate page", .apply = rotatePage, .saveAs = true, .more = firstPageTurned},
        {.name = "delete and insert page",
         .apply = deleteAndInsertPage,
         .gone = {QStringLiteral("Beta"), QStringLiteral("second"), QStringLiteral("revised")}},
        {.name = "header and footer", .apply = stampFooter, .added = {QStringLiteral("Footer Kiwi")}, .saveAs = true},
        {.name = "crop page",
         .apply = cropPage,
         .cut = {QStringLiteral("Lower"), QStringLiteral("Gamma")},
         .dropped = {"/URI(https://example.org/Quokka)"},
         .more = firstPageCropped},
        {.name = "fill form",
         .apply = fillForm,
         .added = {QStringLiteral("Filled Kiwi")},
         .more = formFilled},
        {.name = "recognised text", .apply = recogniseScan, .added = {QStringLiteral("Recognised Kiwi")}},
        {.name = "sign", .apply = sign, .signs = true, .more = signedOnce},
        {.name = "changed on disk while open", .apply = addTextBox, .changedOnDisk = true},
        {.name = "changed on disk, a script saves to its full path",
         .apply = addTextBox,
         .changedOnDisk = true,
         .savedBy = ByFullPath},
        {.name = "changed on disk, a script saves through a symbolic link",
         .apply = addTextBox,
         .changedOnDisk = true,
         .savedBy = BySymbolicLink},
        {.name = "changed on disk, a script saves through a hard link",
         .apply = addTextBox,
         .changedOnDisk = true,
         .savedBy = ByHardLink},
        {.name = "changed on disk, Save As the same name",
         .apply = addTextBox,
         .changedOnDisk = true,
         .savedBy = ByPanel},
        {.name = "changed on disk in as many bytes, its time put back",
         .apply = addTextBox,
         .changedOnDisk = true,
         .sameSizeTimeBack = true},
        {.name = "saved by a script at once", .apply = noEdit, .scripted = true, .forRestricted = true},
        {.name = "edited by a script",
         .apply = scriptedEdits,
         .added = {QStringLiteral("Scripted Kiwi")},
         .more = scriptedEditsKept,
         .scripted = true,
         .forRestricted = true,
         .refusable = true},
        {.name = "closed by a script with unsaved changes",
         .apply = scriptedEditsThenClose,
         .added = {QStringLiteral("Scripted Kiwi")},
         .more = scriptedEditsKept,
         .scripted = true,
         .refusable = true},
    };
    return table;
}

QString pendingFault(const Edit &edit, const FileKind &kind)
{
    for (const KindFault &marked : pendingKinds)
        if (marked.kind == kind.name && !marked.holdsFor.contains(QLatin1String(edit.name)))
            return marked.fault;
    for (const auto &[which, fault] : edit.pending)
        if (which == kind.name || which == QLatin1String("*")
            || (which == QLatin1String("encrypted") && kind.encrypted))
            return fault;
    return {};
}

// What a file of the kind holds beside its pages, as MuPDF writes its
// objects out.
QList<QByteArray> features(const FileKind &kind)
{
    QList<QByteArray> out = {"/Type/Outlines", "/Type/Metadata", "Kiwi keywords", "/T(Name)", "/T(Signature)",
                             "/URI(https://example.org/Quokka)"};
    if (kind.fields)
        out << "/T(Agree)" << "/T(Choice)" << "/T(Colour)";
    if (kind.notes)
        out << "/Subtype/Highlight" << "/Subtype/Square" << "/Subtype/FreeText" << "/Subtype/Text"
            << "/Subtype/Popup" << "/URI(https://example.org/Quokka/notes)";
    if (kind.portfolio)
        out << "/Type/Collection" << "/EmbeddedFiles" << "(Kiwi list.txt)";
    return out;
}

// --- Running a cell ---------------------------------------------------------------------------------

// The open password typed when the document asks; other questions get the
// answers that change nothing.
class TypedPassword : public RZPDFDocumentQuestions {
public:
    QString password;
    bool repaired = false;
    bool shouldOpenRepairedFile(RZPDFDocument &) override
    {
        repaired = true;
        return true;
    }
    void askOpenPassword(RZPDFDocument &, const QString &, std::function<void(std::optional<QString>)> answer) override
    {
        answer(password);
    }
    void askToLoadModifiedVersion(RZPDFDocument &, std::function<void(bool)> answer) override { answer(false); }
    std::shared_ptr<void> showSaveProgress(RZPDFDocument &, platform::Progress &) override { return nullptr; }
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The kind's own file as other programs read it, once.
const OtherReadings &sourceReadings(const FileKind &kind)
{
    static std::map<QString, OtherReadings> done;
    if (!done.count(kind.name)) {
        const QString path = ledrintest::makeTempDir(QStringLiteral("source")) + QStringLiteral("/source.pdf");
        ledrintest::writeFile(path, kind.data);
        done[kind.name] = roundtrip::readWithOtherPrograms(
            path, kind.password, {}, roundtrip::Qpdf | (kind.signedFile ? roundtrip::Signatures : 0));
    }
    return done[kind.name];
}

// A cell whose edit and save are done, the other programs still reading
// its file: `check` judges what they read.
struct Outcome {
    QStringList failures;
    std::unique_ptr<roundtrip::Reading> reading = {};
    std::function<void(const OtherReadings &, QStringList &)> check = {};
};

// Runs the cells: opens the file as the user does (typing its password),
// shows it in a view, makes the edit and saves, while the programs reading
// the cells saved before are still at work.
class Runner {
public:
    Runner()
    {
        // The test's folders are in the temporary area, whose files would
        // otherwise open untitled.
        RZPDFDocumentReading::setHandedOverFolders({});
        RZPDFDocumentQuestions::install(&m_questions);
        RZPDFDocDisplaySignatures::install();
        platform::Alert::setResponder([this](const platform::Alert &alert) {
            m_alerts << alert.messageText + QLatin1Char(' ') + alert.informativeText;
            return 0;
        });
    }
    ~Runner()
    {
        platform::Alert::setResponder([](const platform::Alert &) { return 0; });
        RZPDFDocumentQuestions::install(nullptr);
    }
    Outcome run(const FileKind &kind, const Edit &edit);

private:
    void checkSaved(const FileKind &kind, const Edit &edit, const QString &path, const OtherReadings &r,
                    QStringList &failures) const;
    void checkSignedFileKept(Cell &cell, const Edit &edit, const QString &path, Outcome &outcome);
    void checkNewerFileKept(Cell &cell, const Edit &edit, const QString &path, Outcome &outcome);

    TypedPassword m_questions;
    QStringList m_alerts;
    roundtrip::MupdfReader m_mupdf;
};

Outcome Runner::run(const FileKind &kind, const Edit &edit)
{
    Outcome outcome;
    QStringList &failures = outcome.failures;
    m_alerts.clear();
    const QString folder = ledrintest::makeTempDir(QStringLiteral("cell"));
    const QString path = folder + QStringLiteral("/file.pdf");
    if (!ledrintest::writeFile(path, kind.data))
        return {{QStringLiteral("the file could not be written")}};
    m_questions.password = kind.password;
    m_questions.repaired = false;
    auto opened = std::make_unique<RZPDFDocument>();
    opened->setFileType(QStringLiteral("application/pdf"));
    platform::Error error;
    if (!opened->loadFromUrl(QUrl::fromLocalFile(path), QStringLiteral("application/pdf"), &error))
        return {{QStringLiteral("it does not open: ") + error.localizedDescription()}};
    if (!ledrintest::waitUntil([&] { return opened->pdfDocument() && !opened->pdfDocument()->isLocked(); }))
        return {{QStringLiteral("the password does not open it")}};
    if (m_questions.repaired)
        failures << QStringLiteral("it opened only after repair");
    viewtest::ViewWindow window(std::move(opened), 0, QSize(800, 600), false);
    Cell cell{kind, *window.document(), *window.view(), failures};
    // Validated at once rather than half a second after the view is made;
    // a script does not wait for the view at all.
    if (!edit.scripted)
        RZPDFDocDisplaySignatures::of(cell.view).processDigitalSignatures();

    const bool applied = edit.apply(cell);
    if (kind.signedFile) {
        if (applied && edit.refusable)
            failures << QStringLiteral("the signed document took the scripted changes");
        checkSignedFileKept(cell, edit, path, outcome);
        return outcome;
    }
    const bool refused = kind.restricted && edit.refusable;
    if (applied == refused)
        failures << (refused ? QStringLiteral("the changes were not refused") : QStringLiteral("the edit was refused"));
    if (refused && cell.document.isDocumentEdited())
        failures << QStringLiteral("the refused changes marked the document edited");
    if (edit.changedOnDisk) {
        checkNewerFileKept(cell, edit, path, outcome);
        return outcome;
    }

    QString saved = path;
    bool written = false;
    if (edit.scripted) {
        written = scriptedSave(cell, &error);
        if (!written)
            m_alerts << error.localizedDescription() + QLatin1Char(' ') + error.localizedFailureReason();
    } else if (edit.saveAs) {
        saved = folder + QStringLiteral("/saved as.pdf");
        written = cell.document.saveToUrl(QUrl::fromLocalFile(saved), QStringLiteral("application/pdf"),
                                          platform::Document::SaveAsOperation, &error);
        if (!written)
            m_alerts << error.localizedDescription() + QLatin1Char(' ') + error.localizedFailureReason();
    } else {
        cell.document.saveDocument([&](bool ok) { written = ok; });
    }
    for (int again = 1; written && again < edit.saves; ++again) {
        if (again == edit.saves - 1 && edit.between && !edit.between(cell))
            failures << QStringLiteral("the edit between the saves was refused");
        written = false;
        cell.document.saveDocument([&](bool ok) { written = ok; });
    }
    if (!written) {
        failures << QStringLiteral("the save failed: ") + m_alerts.join(QLatin1String("; "));
        return outcome;
    }
    outcome.reading = std::make_unique<roundtrip::Reading>(
        saved, kind.password, kind.otherPassword, roundtrip::Readers | (edit.signs ? roundtrip::Signatures : 0),
        &m_mupdf);
    // What refused scripted changes leave: the file as it was.
    static const Edit unchanged{.name = "refused",
                                .apply = noEdit,
                                .gone = {QStringLiteral("Scripted Kiwi")},
                                .more = [](const FileKind &, const OtherReadings &r, QStringList &failures) {
                                    if (r.pageSizes.empty() || r.pageSizes[0].width() > r.pageSizes[0].height())
                                        failures << QStringLiteral("the first page is turned");
                                }};
    outcome.check = [this, &kind, &edit = refused ? unchanged : edit, saved](const OtherReadings &r,
                                                                             QStringList &failures) {
        checkSaved(kind, edit, saved, r, failures);
    };
    return outcome;
}

void Runner::checkSaved(const FileKind &kind, const Edit &edit, const QString &path, const OtherReadings &r,
                        QStringList &failures) const
{
    const OtherReadings &source = sourceReadings(kind);
    if (!r.qpdfChecked)
        failures << QStringLiteral("qpdf --check: ") + r.qpdfCheck;
    if (r.encryption != source.encryption)
        failures << QStringLiteral("the encryption was «%1», it is «%2»")
                        .arg(source.encryption.join(QLatin1String("; ")), r.encryption.join(QLatin1String("; ")));
    if (!r.mutoolOpened || (!kind.otherPassword.isEmpty() && !r.otherPasswordOpens))
        failures << QStringLiteral("MuPDF does not open it with both passwords");
    if (r.trailer.contains(QLatin1String("/Encrypt")) != kind.encrypted)
        failures << QStringLiteral("the trailer reads ") + r.trailer;
    if (!r.mutoolErrors.isEmpty())
        failures << QStringLiteral("MuPDF: ") + r.mutoolErrors;
    if (r.pageSizes.size() != 3 || r.popplerPages != 3)
        failures << QStringLiteral("MuPDF finds %1 pages, pdftotext %2").arg(r.pageSizes.size()).arg(r.popplerPages);

    const QString mutoolText = r.mutoolText.join(QLatin1Char('\n'));
    const auto lacking = [&](const QString &reader, const QStringList &words, const QString &text, bool found) {
        QStringList wrong;
        for (const QString &word : words)
            if (text.contains(word) != found)
                wrong << word;
        if (!wrong.isEmpty())
            failures << QStringLiteral("%1 %2 %3").arg(reader,
                                                      found ? QLatin1String("misses") : QLatin1String("still reads"),
                                                      wrong.join(QLatin1String(", ")));
    };
    QStringList kept;
    for (const QString &word : kind.words)
        if (!edit.gone.contains(word) && !edit.cut.contains(word))
            kept << word;
    lacking(QStringLiteral("pdftotext"), kept, r.popplerText, true);
    lacking(QStringLiteral("pdftotext"), edit.gone + edit.cut, r.popplerText, false);
    lacking(QStringLiteral("MuPDF"), edit.gone, mutoolText, false);
    lacking(QStringLiteral("MuPDF"), edit.added, mutoolText, true);
    const QByteArray bytes = contents(path);
    for (const QString &word : edit.gone) {
        if (const QString at = roundtrip::whereWordIs(r.objects, word); !at.isEmpty())
            failures << QStringLiteral("its objects still hold %1: %2").arg(word, at);
        if (const QString at = roundtrip::whereWordIs(bytes, word); !at.isEmpty())
            failures << QStringLiteral("its bytes still hold %1: %2").arg(word, at);
    }
    for (const QByteArray &feature : features(kind)) {
        // What holds the word taken out everywhere changes with it.
        const bool changed = edit.dropped.contains(feature)
            || std::any_of(edit.gone.begin(), edit.gone.end(),
                           [&](const QString &word) { return feature.contains(word.toLatin1()); });
        if (!changed && !r.objects.contains(feature))
            failures << QStringLiteral("the file lost %1").arg(QString::fromLatin1(feature));
    }
    if (edit.more)
        edit.more(kind, r, failures);
}

// A document with a valid signature takes no change into its file, whether
// the edit or the save refuses it; a copy saved elsewhere keeps the
// signature valid, or is refused.
void Runner::checkSignedFileKept(Cell &cell, const Edit &edit, const QString &path, Outcome &outcome)
{
    QStringList &failures = outcome.failures;
    const RZPDFDocument &document = cell.document;
    if (!document.hasValidDigitalSignatures())
        failures << QStringLiteral("the signature is not found valid");
    if (document.canModify() || document.canModifyAnnotations() || document.canFillForm()
        || document.canAssembleDocument())
        failures << QStringLiteral("the signed document allows changes");
    bool written = false;
    platform::Error refusal;
    if (edit.scripted)
        written = scriptedSave(cell, &refusal);
    else
        cell.document.saveDocument([&](bool ok) { written = ok; });
    if (written)
        failures << QStringLiteral("the save in place was not refused");
    // Its signature was found valid as it was made.
    if (sourceReadings(cell.kind).validSignatures < 1)
        failures << QStringLiteral("the file is not validly signed: ") + sourceReadings(cell.kind).signatureReport;
    if (contents(path) != cell.kind.data)
        failures << QStringLiteral("the signed file changed");

    const QString copy = QFileInfo(path).dir().filePath(QStringLiteral("saved as.pdf"));
    platform::Error error;
    if (cell.document.saveToUrl(QUrl::fromLocalFile(copy), QStringLiteral("application/pdf"),
                                platform::Document::SaveAsOperation, &error)) {
        outcome.reading = std::make_unique<roundtrip::Reading>(copy, QString(), QString(), roundtrip::Signatures);
        outcome.check = [](const OtherReadings &r, QStringList &failures) {
            if (r.validSignatures < 1)
                failures << QStringLiteral("the copy saved elsewhere has no valid signature: ") + r.signatureReport;
        };
    }
}

// A name of the file at `path` as `naming` gives it, made now (in another
// folder); empty when it could not be made.
QString nameOfFile(int naming, const QString &path)
{
    const QString elsewhere = ledrintest::makeTempDir(QStringLiteral("name"));
    QString name = elsewhere + QStringLiteral("/other name.pdf");
    switch (naming) {
    case BySymbolicLink:
        return QFile::link(path, name) ? name : QString();
    case ByHardLink:
        return ::link(QFile::encodeName(path).constData(), QFile::encodeName(name).constData()) == 0 ? name
                                                                                                      : QString();
    default:
        return path;
    }
}

// Another program's version of `data`: a line more, or (`sameSize`) the same
// number of bytes with the version in the header changed.
QByteArray theirVersion(const QByteArray &data, bool sameSize)
{
    if (!sameSize)
        return data + "\n% saved again by another program\n";
    QByteArray theirs = data;
    const qsizetype digit = theirs.indexOf("%PDF-1.") + 7;
    if (digit >= 7 && digit < theirs.size())
        theirs[digit] = theirs[digit] >= '4' ? char(theirs[digit] - 1) : char(theirs[digit] + 1);
    return theirs;
}

// Another program writes the file while the document holds changes:
// autosave keeps them aside, Save asks (and the default keeps the other
// version), a script's save is refused whichever name of the file it gives,
// Save As choosing the file again asks as Save does, and Load New Version
// reads the other program's bytes.
void Runner::checkNewerFileKept(Cell &cell, const Edit &edit, const QString &path, Outcome &outcome)
{
    QStringList &failures = outcome.failures;
    // The edit is a change once its event is over.
    if (!ledrintest::waitUntil([&] { return cell.document.isDocumentEdited(); }))
        failures << QStringLiteral("the edit did not mark the document edited");
    const QString named = nameOfFile(edit.savedBy, path);
    if (named.isEmpty()) {
        failures << QStringLiteral("the other name of the file could not be made");
        return;
    }
    const QByteArray theirs = theirVersion(cell.kind.data, edit.sameSizeTimeBack);
    // Written in place, so every name of the file reads it.
    if (edit.sameSizeTimeBack ? !ledrintest::writeInPlaceKeepingTimes(path, theirs)
                              : !ledrintest::writeFile(path, theirs)) {
        failures << QStringLiteral("the other program could not write the file");
        return;
    }
    RZPDFDocumentSaving::beginForcingAutosaveInPlace();
    platform::Error autosaveError;
    cell.document.autosaveWithImplicitCancellability(true, [&](const platform::Error &e) { autosaveError = e; });
    RZPDFDocumentSaving::endForcingAutosaveInPlace();
    if (!autosaveError.isNull())
        failures << QStringLiteral("autosave failed: ") + autosaveError.localizedDescription();
    if (cell.document.autosavedContentsFileUrl().isEmpty())
        failures << QStringLiteral("autosave kept no copy of the changes");
    m_alerts.clear();
    bool written = false;
    cell.document.saveDocument([&](bool ok) { written = ok; });
    if (written)
        failures << QStringLiteral("Save wrote over the other program's version");
    if (!m_alerts.join(QLatin1Char(' ')).contains(QStringLiteral("changed by another program")))
        failures << QStringLiteral("Save did not ask: ") + m_alerts.join(QLatin1String("; "));
    platform::Error error;
    if (scriptedSave(cell, &error))
        failures << QStringLiteral("a script's save wrote over the other program's version");
    if (edit.savedBy == ByPanel) {
        m_alerts.clear();
        const platform::Sheet::Responder previous = platform::Sheet::responder();
        platform::Sheet::setResponder([&](QDialog *dialog) {
            auto *panel = qobject_cast<QFileDialog *>(dialog);
            if (!panel)
                return int(QDialog::Rejected);
            panel->selectFile(named);
            return int(QDialog::Accepted);
        });
        cell.document.saveDocumentAs([&](bool ok) { written = ok; });
        platform::Sheet::setResponder(previous);
        if (written)
            failures << QStringLiteral("Save As the same name wrote over the other program's version");
        if (!m_alerts.join(QLatin1Char(' ')).contains(QStringLiteral("changed by another program")))
            failures << QStringLiteral("Save As the same name did not ask: ") + m_alerts.join(QLatin1String("; "));
    } else if (edit.savedBy != ByLocation) {
        // What a script's save(path) does with the path it is given.
        if (RZPDFDocumentScripting(cell.document).prepareSaveScriptCommand(QString(), 0, &error)
            && cell.document.saveToUrl(QUrl::fromLocalFile(named), QStringLiteral("application/pdf"),
                                       platform::Document::SaveAsOperation, &error))
            failures << QStringLiteral("a script's save naming the file otherwise wrote over the other program's "
                                       "version");
        else if (error.code() != platform::Document::FileNewerOnDiskCode)
            failures << QStringLiteral("a script's save naming the file otherwise failed otherwise than refused: ")
                            + error.localizedFailureReason();
    }
    if (contents(path) != theirs)
        failures << QStringLiteral("the other program's version was written over");
    if (!cell.document.isDocumentEdited() || cell.document.filePath() != path)
        failures << QStringLiteral("a refused save left the document saved, or elsewhere");
    cell.document.saving().revertToSavedWithURL(cell.document.fileUrl());
    if (cell.document.isDocumentEdited() || !cell.document.autosavedContentsFileUrl().isEmpty())
        failures << QStringLiteral("Load New Version left the changes");
    if (!cell.document.pdfDocument() || cell.document.pdfDocument()->dataRepresentation() != theirs)
        failures << QStringLiteral("Load New Version did not load the other program's version");
}

std::string cellName(int kind, int edit)
{
    QString name = roundtrip::kindNames()[kind] + QLatin1Char('_') + QString::fromLatin1(edits()[size_t(edit)].name);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QString());
    return name.toStdString();
}

// The findings of every cell this run selects (by the test's name), made
// at the first cell's test: each cell's file is read by the other programs
// while the next cells are edited, a few cells at a time.
const std::map<std::string, QStringList> &findings()
{
    static std::map<std::string, QStringList> found;
    static bool ran = false;
    if (ran)
        return found;
    ran = true;
    std::map<std::string, std::pair<int, int>> cells;
    for (int kind = 0; kind < int(roundtrip::kindNames().size()); ++kind)
        for (int edit = 0; edit < int(edits().size()); ++edit)
            cells["Cell/" + cellName(kind, edit)] = {kind, edit};
    struct Waiting {
        std::string name;
        Outcome outcome;
    };
    std::deque<Waiting> waiting;
    const auto complete = [&] {
        Waiting &first = waiting.front();
        if (first.outcome.reading)
            first.outcome.check(first.outcome.reading->finish(), first.outcome.failures);
        found[first.name] = first.outcome.failures;
        waiting.pop_front();
    };
    Runner runner;
    const ::testing::TestSuite *suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    for (int i = 0; i < suite->total_test_count(); ++i) {
        const ::testing::TestInfo *test = suite->GetTestInfo(i);
        const auto cell = cells.find(test->name());
        if (!test->should_run() || cell == cells.end())
            continue;
        const auto &[kind, edit] = cell->second;
        waiting.push_back({test->name(), runner.run(roundtrip::fileKind(roundtrip::kindNames()[kind]),
                                                    edits()[size_t(edit)])});
        while (waiting.size() > 2)
            complete();
    }
    while (!waiting.empty())
        complete();
    return found;
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(RoundTrip, Cell)
{
    const FileKind &kind = roundtrip::fileKind(roundtrip::kindNames()[std::get<0>(GetParam())]);
    const Edit &edit = edits()[size_t(std::get<1>(GetParam()))];
    const auto found = findings().find(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_NE(found, findings().end());
    const QStringList &failures = found->second;
    const QString pending = pendingFault(edit, kind);
    if (!pending.isEmpty() && failures.isEmpty())
        ADD_FAILURE() << "the cell holds now: remove its pending mark (" << pending.toStdString() << ")";
    else if (pending.isEmpty())
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    else
        std::cout << "[ PENDING  ] " << pending.toStdString() << ": "
                  << failures.join(QLatin1String("; ")).left(300).toStdString() << std::endl;
}

// Every kind by every edit, but a file whose permissions forbid changes
// only by the edits that ask them (as the window's and a script's do).
std::vector<std::tuple<int, int>> cells()
{
    std::vector<std::tuple<int, int>> out;
    for (int kind = 0; kind < int(roundtrip::kindNames().size()); ++kind)
        for (int edit = 0; edit < int(edits().size()); ++edit)
            if (edits()[size_t(edit)].forRestricted || !roundtrip::forbidsChanges(roundtrip::kindNames()[kind]))
                out.emplace_back(kind, edit);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Matrix, RoundTrip, ::testing::ValuesIn(cells()),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &info) {
                             return cellName(std::get<0>(info.param), std::get<1>(info.param));
                         });

} // namespace
