/*
 * Takes every hit of a finder out of the outline, the document information, the embedded files and
 * the form fields, then passes the same result to the passes for places and object texts. Each
 * step reads the old state, works out the new one, writes it at once and appends a pair of
 * closures that write either state again. Those closures hold the engine objects by shared pointer
 * and the model by a weak one. What must stay is put in words in `left` and by object number and
 * key in `named`. Because all passes fill one Result, the later ones start with what the earlier
 * ones recorded.
 */
#include "model/edits/RZPDFRedactedDocumentTexts.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAction.h"
#include "kwpdf/KWPDFCatalog.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFXmp.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/edits/RZPDFAttachmentEdit.h"
#include "model/edits/RZPDFFormFieldEdit.h"
#include "model/edits/RZPDFRedactedDocumentPlaces.h"
#include "model/edits/RZPDFRedactedObjectTexts.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

using Finder = RZPDFRedactedDocumentTexts::Finder;
using Result = RZPDFRedactedDocumentTexts::Result;
using EngineDocument = std::shared_ptr<KWPDFDocument>;

// Adds to *hits rather than setting it, so one counter can run over several texts of the same
// place.
QString stripped(const QString &text, const Finder &find, int *hits)
{
    return RZPDFRedactedDocumentTexts::without(text, find, hits);
}

// Quoted for a list of places shown to the user.
QString quoted(const QString &text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

// --- outline -------------------------------------------------------------------------------

struct OutlineState {
    // Title, destination and action are kept as one state because a hit in the address clears the
    // last two together.
    QString title;
    std::shared_ptr<KWPDFDestination> destination;
    std::shared_ptr<KWPDFAction> action;
    // Writes all three whether or not they differ, so the same call serves the first change, undo
    // and redo.
    void applyTo(KWPDFOutline &entry) const
    {
        entry.setTitle(title);
        entry.setDestination(destination);
        entry.setAction(action);
    }
};

// The hits in the address or file an entry leads to.
int targetHits(const KWPDFOutline &entry, const Finder &find)
{
    // The destination and the action may spell the same address, so the largest count is taken and
    // not the sum: two hits in the URL and two in the action's URL give 2, not 4.
    size_t hits = 0;
    // Only destinations that are neither a page nor unknown are asked for an address.
    if (const auto target = entry.destination();
        target && target->type() != KWPDFDestination::PageType && target->type() != KWPDFDestination::Unknown)
        hits = std::max(find(target->URL()).size(), find(target->relativePath()).size());
    if (const auto action = entry.action())
        hits = std::max(hits, find(action->URL()).size());
    return int(hits);
}

// Cleans the children of `parent` and goes down into each. The title of `parent` itself is not
// looked at here: for an entry the caller has already done it, and the root passed at depth 0 only
// holds the top entries.
void takeOutOfOutline(const std::shared_ptr<KWPDFOutline> &parent, int depth, const Finder &find, Result &result)
{
    // As deep as the engine reads an outline.
    if (!parent || depth > 64)
        return;
    for (const std::shared_ptr<KWPDFOutline> &entry : parent->children()) {
        // Holds the old destination and action by shared pointer, so undo has them to put back
        // after the entry has let go of them.
        const OutlineState before{entry->title(), entry->destination(), entry->action()};
        OutlineState after = before;
        int hits = 0;
        after.title = stripped(before.title, find, &hits);
        // An address without the text would lead somewhere nobody chose:
        // the entry leads nowhere instead.
        if (const int target = targetHits(*entry, find); target > 0) {
            // Title and address count separately: one hit in the title and two in the address make
            // 3.
            hits += target;
            after.destination = nullptr;
            after.action = nullptr;
        }
        if (hits > 0) {
            after.applyTo(*entry);
            result.hits += hits;
            // The entry is captured by shared pointer and the state by value, so the change does
            // not depend on this loop or on the entry keeping its place in the outline.
            result.changes.push_back({[entry, before] { before.applyTo(*entry); },
                                      [entry, after] { after.applyTo(*entry); }});
        }
        // Done for unchanged entries too, since a child may hold the text where its parent does
        // not.
        takeOutOfOutline(entry, depth + 1, find, result);
    }
}

// --- document information ----------------------------------------------------------------

void takeOutOfInformation(RZPDFDocument &document, const EngineDocument &pdf, const Finder &find, Result &result)
{
    // The closures below can outlive the document model. The guarded pointer turns null when the
    // model is deleted, and the write then skips the reload.
    const QPointer<RZPDFDocument> owner(&document);
    for (const QString &key : pdf->documentAttributeKeys()) {
        const QString text = pdf->documentAttributeForKey(key);
        int hits = 0;
        QString rest = stripped(text, find, &hits);
        if (hits == 0)
            continue;
        // Nothing left to show: the entry goes.
        if (rest.trimmed().isEmpty())
            rest = QString();
        // Used for the change itself, undo and redo, so each of them also makes the model reload
        // and show the new value.
        const auto set = [owner, pdf, key](const QString &value) {
            pdf->setDocumentAttributeForKey(key, value);
            if (owner)
                owner->documentLoaded();
        };
        set(rest);
        result.hits += hits;
        result.changes.push_back({[set, text] { set(text); }, [set, rest] { set(rest); }});
    }
    // The XMP packet mirrors the information and may say more.
    const QByteArray packet = pdf->metadataPacket();
    // A document without a packet has nothing more to clean here.
    if (packet.isEmpty())
        return;
    // Counts the packet apart from the information entries, so a title held in both places counts
    // once in each.
    int hits = 0;
    const QByteArray cleaned =
        KWPDFXmp::packetWithTexts(packet, [&](const QString &text) { return stripped(text, find, &hits); });
    if (hits == 0)
        return;
    // The packet is written inside this condition. When the hits could not be cut from it, or the
    // engine refuses the new packet, no hit is counted and no change is kept; the metadata is
    // reported as a place where the text stays.
    if (cleaned == packet || !pdf->setMetadataPacket(cleaned)) {
        result.left << RZLocalizedString(QStringLiteral("the document's XMP metadata"));
        // The empty key names the whole metadata object.
        result.named.insert({kwpdf::catalog(pdf).objectForKey("Metadata").objectNumber(), QByteArray()});
        return;
    }
    result.hits += hits;
    result.changes.push_back({[pdf, packet] { pdf->setMetadataPacket(packet); },
                              [pdf, cleaned] { pdf->setMetadataPacket(cleaned); }});
}

// --- embedded files ------------------------------------------------------------------------

// The keys of a filespec that name its file.
const QList<QByteArray> fileNameKeys{"UF", "F", "Unix", "DOS", "Mac"};
// Files larger than this are not read to look for the text.
constexpr qint64 largestFileSearched = qint64(64) << 20;

// The name without the hits; false when a hit reaches into the extension:
// the file would then open as another kind of file, which the user must
// decide, not a redaction.
bool renamed(const QString &name, const Finder &find, QString *out, int *hits)
{
    *out = name;
    // Hits are pairs of start and length within the full name, extension included.
    auto found = find(name);
    if (found.empty())
        return true;
    // A dot in first place starts no extension, so ".profile" is all stem. In "report.pdf" the
    // last dot is at 6 and the stem is the first 6 characters.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype stemEnd = dot > 0 ? dot : name.size();
    // In "report.pdf" a hit at 0 of length 6 ends at 6 and is allowed; one at 3 of length 5 ends
    // at 8 and reaches past the stem, so the name is refused.
    if (std::any_of(found.begin(), found.end(), [&](const auto &hit) { return hit.first + hit.second > stemEnd; }))
        return false;
    // The hits were found in the full name but still fit the stem: each one ends within it, and
    // both start at 0.
    QString stem = RZPDFRedactedAnnotations::without(name.left(stemEnd), found).trimmed();
    // Nothing left to name it by (dots alone name no file either).
    if (std::all_of(stem.begin(), stem.end(), [](QChar c) { return c == QLatin1Char('.'); }))
        stem = RZLocalizedString(QStringLiteral("Attachment"));
    // Cutting a hit can join the pieces around it into a new one, and the substitute name may hold
    // the text as well. The name is then refused, with *out still the old name and *hits
    // untouched.
    if (!find(stem).empty())
        return false;
    *out = stem + name.mid(stemEnd);
    *hits += int(found.size());
    return true;
}

// The objects of an attached file named where the text stays: the streams
// of its bytes, and with `name` the names the document gives it.
void nameFile(const EngineDocument &pdf, const std::shared_ptr<KWPDFFile> &file, const KWPDFObject &spec, bool name,
              Result &result)
{
    // All the keys are named, whether or not the filespec has them.
    if (name)
        for (const QByteArray &key : fileNameKeys)
            result.named.insert({file->fileSpecNumber(pdf), key});
    // EF can be stored as a reference to its dictionary, which is resolved before its streams are
    // listed.
    const KWPDFObject streams = spec.objectForKey("EF");
    for (const auto &[key, stream] :
         (streams.objectType() == KWPDFObject::Reference ? streams.resolved() : streams).entries())
        result.named.insert({stream.objectNumber(), QByteArray()});
}

// Names and descriptions are changed in a copy of the filespec dictionary, which is written back
// once. The contents are only searched, so a single file can be both renamed and reported.
void takeOutOfFiles(RZPDFDocument &document, const EngineDocument &pdf, const Finder &find, Result &result)
{
    const QPointer<RZPDFDocument> owner(&document);
    for (const std::shared_ptr<KWPDFFile> &file : pdf->attachedFiles()) {
        // Without a dictionary there is nothing to edit or to name, so such a file is passed over,
        // contents included.
        const KWPDFObject before = pdf->fileSpecDictionary(file);
        if (before.objectType() != KWPDFObject::Dictionary)
            continue;
        // A copy to edit: `before` has to stay as it was, both for undo and for putting refused
        // names back.
        KWPDFObject::Entries entries = before.entries();
        int nameHits = 0, descriptionHits = 0;
        bool nameKept = false;
        for (auto &[key, value] : entries) {
            if (value.objectType() != KWPDFObject::String)
                continue;
            if (fileNameKeys.contains(key)) {
                // One name, however many keys spell it.
                int hits = 0;
                QString name;
                if (!renamed(value.stringValue(), find, &name, &hits))
                    nameKept = true;
                else if (hits > 0)
                    value = KWPDFMakeString(name);
                // With UF and F both "Smith.pdf" and one hit in each, the name counts 1.
                nameHits = std::max(nameHits, hits);
            } else if (key == "Desc") {
                const QString description = stripped(value.stringValue(), find, &descriptionHits);
                if (descriptionHits > 0)
                    value = KWPDFMakeString(description);
            }
        }
        // One refused key is enough. Were the others still renamed, the file would go by different
        // names depending on which key a reader looks at. The description keeps its own change.
        if (nameKept) {
            // The name stays whole: every key of it.
            for (auto &[key, value] : entries)
                if (fileNameKeys.contains(key))
                    value = before.objectForKey(key);
            // Names put back count no hits, so the dictionary is written below only if the
            // description changed.
            nameHits = 0;
            result.left << RZLocalizedString(QStringLiteral("the name of the attached file %1"))
                               .arg(quoted(file->name()));
            nameFile(pdf, file, before, true, result);
        }
        if (nameHits + descriptionHits > 0) {
            const KWPDFObject after = KWPDFMakeDictionary(entries);
            // Posts the notification after the dictionary is written, so observers that read the
            // file then find the new name. Undo and redo go through here as well.
            const auto set = [owner, pdf, file](const KWPDFObject &dictionary) {
                pdf->setFileSpecDictionary(file, dictionary);
                if (owner)
                    platform::NotificationCenter::defaultCenter().post(RZPDFEditAttachmentsChangedNotification,
                                                                       owner.data());
            };
            set(after);
            result.hits += nameHits + descriptionHits;
            result.changes.push_back({[set, before] { set(before); }, [set, after] { set(after); }});
        }
        // The file's own bytes are the user's: never changed here.
        if (file->size() > largestFileSearched)
            result.left << RZLocalizedString(
                               QStringLiteral("the contents of the attached file %1, too large to search"))
                               .arg(quoted(file->name()));
        else if (RZPDFRedactedDocumentTexts::bytesHold(file->fileData(), find))
            result.left << RZLocalizedString(QStringLiteral("the contents of the attached file %1"))
                               .arg(quoted(file->name()));
        else
            continue;
        // Names only the byte streams. They can be read from `before`, since the edit above
        // touches nothing but the name keys and Desc.
        nameFile(pdf, file, before, false, result);
    }
}

// --- form fields ---------------------------------------------------------------------------

const QByteArray formattedKey = "RZ_Formatted";

// A field's value without the hits: a text, a text stream or a list of texts.
KWPDFObject valueWithout(const KWPDFObject &stored, const Finder &find, int *hits)
{
    // The value may be stored as a reference. `stored` is kept beside the resolved value so that a
    // value without hits goes back exactly as it was, reference included.
    const KWPDFObject value = stored.objectType() == KWPDFObject::Reference ? stored.resolved() : stored;
    switch (value.objectType()) {
    case KWPDFObject::String:
    case KWPDFObject::Stream: {
        // The bytes of a text stream are decoded as those of a PDF string would be.
        const QString text = value.objectType() == KWPDFObject::String
                                 ? value.stringValue()
                                 : KWPDFMakeStringFromBytes(value.decodedData()).stringValue();
        // Counted locally first: *hits may already hold hits of other values and could not tell
        // whether this one changed.
        int found = 0;
        const QString rest = stripped(text, find, &found);
        *hits += found;
        // A changed value comes back as a direct string, even where a reference or a stream was
        // stored.
        return found > 0 ? KWPDFMakeString(rest) : stored;
    }
    case KWPDFObject::Array: {
        // Items are cleaned one by one by the same rules, nested lists included. If one of them
        // changes, the whole list is made anew; otherwise the stored one is returned.
        QList<KWPDFObject> items = value.arrayValue();
        int found = 0;
        for (KWPDFObject &item : items)
            item = valueWithout(item, find, &found);
        *hits += found;
        return found > 0 ? KWPDFMakeArray(items) : stored;
    }
    default:
        // Other kinds, such as numbers and names, are left as stored.
        return stored;
    }
}

// What a text or choice field shows and keeps as text.
struct FieldTexts {
    // Kept as stored objects and not as text, so undo gives back a list or a stream as such.
    KWPDFObject value, defaultValue;
    QString tooltip;
    // Pairs of export value and displayed text, in that order; empty for a field that is not a
    // choice.
    QList<QPair<QString, QString>> options;
    // Per widget of the field.
    std::vector<QString> contents, formatted;
};

// One form field with everything that shows it: `widget` stands for the field, `widgets` are all
// its engine widgets, and `imprints` are the model's objects for them, which have to be redrawn.
struct Field {
    std::shared_ptr<KWPDFAnnotationWidget> widget;
    std::vector<std::shared_ptr<KWPDFAnnotationWidget>> widgets;
    RZPDFImprintList imprints;

    // Takes a snapshot in which `contents` and `formatted` have one item for each of `widgets`, in
    // the same order; write() relies on that.
    FieldTexts read() const
    {
        FieldTexts texts{widget->value(), widget->defaultValue(), widget->tooltip(), {}, {}, {}};
        if (const auto choice = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(widget))
            texts.options = choice->options();
        for (const auto &w : widgets) {
            texts.contents.push_back(w->contents());
            const KWPDFObject formatted = w->objectForKey(formattedKey);
            // An empty string stands for a widget without a formatted text.
            texts.formatted.push_back(formatted.objectType() == KWPDFObject::String ? formatted.stringValue()
                                                                                   : QString());
        }
        return texts;
    }

    // Brings the field from `other`, the state it is in now, to `texts`. Apart from the value,
    // what is alike in both is mostly left alone, so the two arguments must not be swapped. Both
    // must come from read() of this field, since the lists are indexed by its widgets.
    void write(const FieldTexts &texts, const FieldTexts &other) const
    {
        const auto choice = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(widget);
        // The options go in before the value, so the new list is in place when the value is set
        // and the widgets are drawn.
        if (choice && texts.options != other.options)
            choice->setOptions(texts.options);
        if (!(texts.defaultValue == other.defaultValue))
            widget->setDefaultValue(texts.defaultValue);
        if (texts.tooltip != other.tooltip)
            widget->setTooltip(texts.tooltip);
        // The value is written whatever changed: every widget is drawn again.
        widget->setFieldValue(texts.value);
        for (size_t i = 0; i < widgets.size(); ++i) {
            const auto &w = widgets[i];
            if (texts.contents[i] != other.contents[i])
                w->setObjectForKey("Contents", texts.contents[i].isEmpty() ? KWPDFObject()
                                                                           : KWPDFMakeString(texts.contents[i]));
            // Writing the value dropped what a format script made of it.
            if (texts.formatted[i].isEmpty()) {
                // Only a widget that had a formatted text in the other state needs the key
                // emptied.
                if (!other.formatted[i].isEmpty())
                    w->setObjectForKey(formattedKey, KWPDFObject());
            } else if (const auto text = std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(w)) {
                // A text widget has its own setter for the formatted text; for other widgets the
                // key is written directly.
                text->setFormattedValue(texts.formatted[i]);
            } else {
                w->setObjectForKey(formattedKey, KWPDFMakeString(texts.formatted[i]));
            }
        }
        // Comes last, so the drawing sees the contents and formatted texts just written.
        for (const RZPDFImprintPtr &imprint : imprints)
            RZPDFFormFieldEdit::redrawn(imprint);
    }
};

// Goes through the document's widgets but handles each field once, at the first of its widgets,
// because value, options and tooltip belong to the field and not to one widget.
void takeOutOfFields(RZPDFDocument &document, const Finder &find, Result &result)
{
    const EngineDocument pdf = document.pdfDocument();
    const RZPDFImprintList all = RZPDFDocumentForms::allWidgets(document);
    QSet<const KWPDFAnnotationWidget *> seen;
    for (const RZPDFImprintPtr &imprint : all) {
        const auto *model = dynamic_cast<const RZPDFAnnotationWidget *>(imprint.get());
        const auto widget = model ? model->pdfWidget() : nullptr;
        if (!widget || seen.contains(widget.get()))
            continue;
        Field field{widget, widget->fieldWidgets(), {}};
        // Marked before the type is checked, so the widgets of buttons and other skipped fields
        // are passed over quickly too.
        for (const auto &w : field.widgets)
            seen.insert(w.get());
        // Marked on its own in case the field's list does not include it.
        seen.insert(widget.get());
        const int type = widget->widgetType();
        if (type != KWPDFAnnotation::TextWidget && type != KWPDFAnnotation::ChoiceWidget)
            continue;
        // A field that lists no widgets is treated as having just this one, so the lists made per
        // widget are not empty.
        if (field.widgets.empty())
            field.widgets.push_back(widget);
        for (const RZPDFImprintPtr &other : all) {
            const auto *w = dynamic_cast<const RZPDFAnnotationWidget *>(other.get());
            const auto engine = w ? w->pdfWidget() : nullptr;
            // Matches by engine widget, as the model's imprints are separate objects.
            if (engine && std::find(field.widgets.begin(), field.widgets.end(), engine) != field.widgets.end())
                field.imprints.push_back(other);
        }
        // Scripts and calculations find the field by its name.
        if (!find(widget->fieldName()).empty()) {
            // Only the name is left alone: the field's value and other texts are still cleaned
            // below.
            result.left << RZLocalizedString(QStringLiteral("the name of the form field %1"))
                               .arg(quoted(widget->fieldName()));
            // The full name is made of the names of the widget's field and
            // its parents.
            QSet<int> seen;
            // Goes up from the widget through Parent. It ends at an object number that is not
            // positive, or at one already met, so parents that form a loop cannot hold it.
            for (int field = widget->objectNumber(); field > 0 && !seen.contains(field);) {
                seen.insert(field);
                result.named.insert({field, QByteArrayLiteral("T")});
                field = pdf->objectWithNumber(field).objectForKey("Parent").objectNumber();
            }
        }

        const FieldTexts before = field.read();
        FieldTexts after = before;
        int hits = 0;
        after.value = valueWithout(before.value, find, &hits);
        after.defaultValue = valueWithout(before.defaultValue, find, &hits);
        after.tooltip = stripped(before.tooltip, find, &hits);
        // The pair unpacks as export value first, displayed text second.
        for (auto &[exportValue, display] : after.options) {
            // An option shown and exported alike counts once.
            int shown = 0, exported = 0;
            display = stripped(display, find, &shown);
            exportValue = stripped(exportValue, find, &exported);
            // An option exported as "Smith" and shown as "Smith" adds 1, not 2.
            hits += std::max(shown, exported);
        }
        // From here on each widget's text counts by itself, so a value repeated in the contents of
        // two widgets adds a hit for each.
        for (QString &text : after.contents)
            text = stripped(text, find, &hits);
        for (QString &text : after.formatted)
            text = stripped(text, find, &hits);
        // Fields without hits are not written, since writing alone would set the value again and
        // redraw every widget.
        if (hits == 0)
            continue;
        field.write(after, before);
        result.hits += hits;
        // Undo and redo are the same write with the two states swapped, each told which state it
        // replaces.
        result.changes.push_back({[field, before, after] { field.write(before, after); },
                                  [field, before, after] { field.write(after, before); }});
    }
}

} // namespace

// With an empty text or no finder the text comes back as given and *hits is not touched; otherwise
// the count is added to it.
QString RZPDFRedactedDocumentTexts::without(const QString &text, const Finder &find, int *hits)
{
    if (text.isEmpty() || !find)
        return text;
    const Finder::result_type found = find(text);
    if (hits)
        *hits += int(found.size());
    return RZPDFRedactedAnnotations::without(text, found);
}

// Tries each reading in turn and stops at the first that holds a hit. A hit in a wrong reading
// also counts, so the answer leans towards reporting a place.
bool RZPDFRedactedDocumentTexts::bytesHold(const QByteArray &bytes, const Finder &find)
{
    if (bytes.isEmpty() || !find)
        return false;
    if (!find(QString::fromLatin1(bytes)).empty() || !find(QString::fromUtf8(bytes)).empty())
        return true;
    // UTF-16 puts a zero byte beside every ASCII letter.
    if (!bytes.contains('\0'))
        return false;
    // Four readings: both byte orders, each from the first and the second byte, because a text
    // inside other data may start at an odd offset.
    for (const bool little : {false, true})
        for (qsizetype from : {0, 1}) {
            QString text;
            text.reserve((bytes.size() - from) / 2);
            // Stops before a single byte left at the end, which makes no pair.
            for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
                const auto a = uchar(bytes[i]), b = uchar(bytes[i + 1]);
                // The bytes 53 00 read as little-endian give 0x0053, "S"; read as big-endian they
                // give 0x5300, another character. The bytes 00 53 do the reverse.
                text += QChar(little ? ushort(a | b << 8) : ushort(b | a << 8));
            }
            if (!find(text).empty())
                return true;
        }
    return false;
}

// The changes in the result have already been made when it is returned, so a caller keeps them for
// undo and does not run `redo` first.
RZPDFRedactedDocumentTexts::Result RZPDFRedactedDocumentTexts::takeOut(RZPDFDocument &document, const Finder &find)
{
    Result result;
    const EngineDocument pdf = document.pdfDocument();
    // Without an engine document or a finder nothing is touched and the result is empty.
    if (!pdf || !find)
        return result;
    takeOutOfOutline(pdf->outlineRoot(), 0, find, result);
    takeOutOfInformation(document, pdf, find, result);
    takeOutOfFiles(document, pdf, find, result);
    takeOutOfFields(document, find, result);
    RZPDFRedactedDocumentPlaces::takeOut(document, find, result);
    RZPDFRedactedObjectTexts::takeOut(document, find, result);
    return result;
}
