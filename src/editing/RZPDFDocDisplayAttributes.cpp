/*
 * Reads and changes the style of the selected objects: colours, line width, pattern, wrap, and the
 * alignment, underline and font of texts. Values travel as a list with one entry per object;
 * setValueOfSelection fills it with one value, passes it through setValuesOfSelection to the
 * document's operation and then announces the change. Text properties take a second path through
 * changeTexts. What is shown for a mixed selection is derived on reading: the last object's value,
 * or a separate mixed state for alignment.
 */
#include "editing/RZPDFDocDisplayAttributes.h"

#include "editing/RZPDFDocDisplayPlacement.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "platform/ActionInfo.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditAnnouncements.h"
#include "model/edits/RZPDFImprintAttributes.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/NotificationCenter.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QColor>
#include <QFontDialog>

const QString RZPDFDocDisplayAttributes::NilObject = QStringLiteral("nil");

namespace {

using Attribute = RZPDFImprint::Attribute;

// How setValueOfSelection treats an attribute: the name it is announced under and whether a locked
// drawing tool holds it back from the selection.
struct Member {
    const char *noticeKey;   // the key in the notification's "action"
    bool lockedToolStops;    // nothing changes while scribble or polygon stays locked
};

Member memberOf(Attribute attribute)
{
    switch (attribute) {
    case Attribute::StrokeColor: return {"strokeColor", true};
    case Attribute::FillColor: return {"fillColor", true};
    case Attribute::TextColor: return {"textColor", false};
    case Attribute::TextBackgroundColor: return {"textBackgroundColor", false};
    case Attribute::StrokeWidth: return {"strokeWidth", true};
    case Attribute::Pattern: return {"patternArray", true};
    case Attribute::StrokeEndpoints: return {"strokeEndpoints", false};
    case Attribute::Wrap: return {"wrap", false};
    }
    // Reached just for a value outside the listed cases; the empty key and false keep the function
    // defined there.
    return {"", false};
}

RZPDFTextImprint *textObject(const RZPDFImprintPtr &object)
{
    return dynamic_cast<RZPDFTextImprint *>(object.get());
}

int alignmentOf(const RZPDFTextImprint &text)
{
    // Natural counts as Left, so a natural and a left-aligned text together read as one common
    // alignment and not as mixed.
    const RZTextAlignment a = text.alignment();
    return a == RZTextAlignment::Natural ? int(RZTextAlignment::Left) : int(a);
}

} // namespace

RZPDFDocDisplayAttributes::RZPDFDocDisplayAttributes(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayAttributes"));
    // Builds the command for one alignment. `value` is captured by copy because the lambdas
    // outlive this call.
    const auto alignment = [this](int value) {
        return Command{[this, value](QAction *) { align(value); },
                       [this, value](platform::ActionState &s) {
                           const int common = selectionAlignment();
                           s.enabled = true;
                           // 4 is selectionAlignment's answer for mixed alignments or no text at
                           // all. All four items then show as partially checked, rather than one
                           // of them wrongly as checked.
                           s.checked = common == value ? Qt::Checked
                                                       : (common == 4 ? Qt::PartiallyChecked : Qt::Unchecked);
                       }};
    };
    addCommands({
        {QStringLiteral("alignLeft:"), alignment(0)},
        {QStringLiteral("alignRight:"), alignment(1)},
        {QStringLiteral("alignCenter:"), alignment(2)},
        {QStringLiteral("alignJustified:"), alignment(3)},
        {QStringLiteral("underline:"),
         {[this](QAction *sender) {
              // The item shows the selection's state: choosing it flips that.
              const bool wasOn = sender && sender->isCheckable() ? !sender->isChecked() : isSelectionUnderlined();
              // Qt flips a checkable action before it reports the trigger, so isChecked() is
              // already the new state and its negation the old one. An item that was off arrives
              // checked: wasOn is false and underline(true) follows. Without such a sender the
              // selection itself is asked.
              underline(!wasOn);
          },
          [this](platform::ActionState &s) { s.checked = isSelectionUnderlined() ? Qt::Checked : Qt::Unchecked; }}},
        {QStringLiteral("modifyFont:"),
         {[this](QAction *sender) {
              // Tags other than 3 and 4 are ignored here; those two are turned into a font
              // conversion by sizeStep.
              const int tag = platform::actionTag(sender);
              if (tag == 3 || tag == 4)
                  changeFont(RZPDFDocDisplayTextEditing::sizeStep(tag));
          },
          {}}},
        {QStringLiteral("orderFrontFontPanel:"), {[this](QAction *) { showFonts(); }, {}}},
        {QStringLiteral("toggleTextWrap:"),
         {[this](QAction *) { makeWrap(); },
          [this](platform::ActionState &s) {
              s.enabled = !valuesOfSelection(Attribute::Wrap).isEmpty();
              s.checked = selectedWrap() ? Qt::Checked : Qt::Unchecked;
          }}},
    });
}

bool RZPDFDocDisplayAttributes::respondsTo(const QString &selector) const
{
    // Declines even its own selectors while a text box is being edited or no text object is
    // selected. This covers the whole table, toggleTextWrap: included.
    if (!Responder::respondsTo(selector))
        return false;
    return !RZPDFDocDisplayTextEditing::of(m_view).editedBox() && hasSelectedText();
}

// --- The value lists ------------------------------------------------------------------------------

QList<QVariant> RZPDFDocDisplayAttributes::valuesOfSelection(Attribute attribute) const
{
    return RZPDFImprintAttributes::valuesOf(m_view.selection().selection(), attribute);
}

void RZPDFDocDisplayAttributes::setValuesOfSelection(Attribute attribute, const Record &record)
{
    // Objects and values of the record belong together by index. The objects may differ from the
    // current selection, as the record can name any list.
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFImprintList objects = record.objects;
    // A content image takes a colour only as an image object of its own;
    // done before the old values are read so the undo names the object
    // that will carry the change.
    if (attribute == Attribute::StrokeColor) {
        // The replacement works on the selection, so the record's objects have to be selected
        // first. The list is read again afterwards because proxies in it may have given way to
        // image objects.
        if (objects != selection.selection())
            selection.select(objects);
        RZPDFDocDisplayPlacement::of(m_view).replaceImageProxiesInSelection();
        objects = selection.selection();
    }
    // A new width changes the objects' bounds: the old area goes too.
    if (attribute == Attribute::StrokeWidth)
        selection.selectionNeedsDisplay();
    // The values go on unchanged beside the possibly renewed objects, which therefore must keep
    // their order.
    RZPDFImprintAttributes::setValues(*document, attribute, Record{objects, record.values});
}

void RZPDFDocDisplayAttributes::setValueOfSelection(Attribute attribute, const QVariant &value)
{
    const Member member = memberOf(attribute);
    RZPDFImprintList shown = m_view.selection().selection();
    const int locked = m_view.toolPalette().editingBarLockedTool();
    const int tool = m_view.toolPalette().paletteState();
    // A locked drawing tool keeps its style for the next stroke: the
    // selection is left as it is.
    const bool toolKeepsStyle = member.lockedToolStops && locked != 0 && (tool == 99 || tool == 98);
    if (toolKeepsStyle) {
        // Clearing the list skips the change and also makes the notification below name no
        // objects, while it still carries the new value. An empty selection is announced in the
        // same way.
        shown.clear();
    } else if (!shown.empty()) {
        QList<QVariant> values;
        for (size_t i = 0; i < shown.size(); ++i)
            values.append(value);
        // Stays in scope until the end of the block and so spans the whole of
        // setValuesOfSelection.
        const RZPDFImprintAttributes::Change step(m_view.document(), attribute);
        setValuesOfSelection(attribute, Record{shown, values});
    }
    QVariantMap info;
    info.insert(QStringLiteral("selection"), rzedits::variantList(shown));
    // No text colour is announced without its entry; every other absent
    // value stands as the nil marker.
    if (value.isValid() || attribute != Attribute::TextColor)
        info.insert(QStringLiteral("action"),
                    QVariantMap{{QString::fromLatin1(member.noticeKey), value.isValid() ? value : QVariant(NilObject)}});
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplaySelectionChangedNotification, &m_view, info);
}

QVariant RZPDFDocDisplayAttributes::selectedValue(Attribute attribute) const
{
    // The last object's value stands for the selection: widths 2 and 5 read as 5. If the last
    // entry is absent, earlier ones are not consulted; a width then reads as 1 and other
    // attributes as an invalid QVariant.
    const QList<QVariant> values = valuesOfSelection(attribute);
    if (values.isEmpty() || !values.last().isValid())
        return attribute == Attribute::StrokeWidth ? QVariant(1.0f) : QVariant();
    const QVariant last = values.last();
    if (last.typeId() != QMetaType::QColor)
        return last;
    // The panels show plain RGB (a grey as equal components), with alpha.
    const QColor rgb = last.value<QColor>().toRgb();
    return QColor::fromRgbF(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

float RZPDFDocDisplayAttributes::selectedStrokeWidth() const
{
    return selectedValue(Attribute::StrokeWidth).toFloat();
}

bool RZPDFDocDisplayAttributes::selectedWrap() const
{
    // With nothing to report the QVariant is invalid, toInt() gives 0 and wrap reads as off.
    return selectedValue(Attribute::Wrap).toInt() != 0;
}

// --- Text objects ------------------------------------------------------------------------------------

RZPDFImprintList RZPDFDocDisplayAttributes::selectedTextObjects() const
{
    RZPDFImprintList found;
    for (const RZPDFImprintPtr &object : m_view.selection().selection())
        if (textObject(object))
            found.push_back(object);
    return found;
}

bool RZPDFDocDisplayAttributes::hasSelectedText() const
{
    return !selectedTextObjects().empty();
}

int RZPDFDocDisplayAttributes::selectionAlignment() const
{
    // -1 means no text seen yet. Alignments 0, 0 and 2 return 4 at the third object; 2 and 2
    // return 2; no texts at all also return 4.
    int common = -1;
    for (const RZPDFImprintPtr &object : selectedTextObjects()) {
        const int a = alignmentOf(*textObject(object));
        if (common >= 0 && common != a)
            return 4;
        common = a;
    }
    return common < 0 ? 4 : common;
}

bool RZPDFDocDisplayAttributes::isSelectionUnderlined() const
{
    // True when at least one rich text is selected and none of them lacks the underline. Plain
    // texts are passed over, so a selection of nothing else reads as not underlined.
    bool any = false;
    for (const RZPDFImprintPtr &object : selectedTextObjects()) {
        const RZPDFTextImprint *text = textObject(object);
        if (!text->keepsRichText())
            continue;
        if (!text->underline())
            return false;
        any = true;
    }
    return any;
}

void RZPDFDocDisplayAttributes::align(int alignment)
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintAttributes::alignTexts(*document, m_view.selection().selection(), alignment);
    m_view.selection().selectionNeedsDisplay();
}

void RZPDFDocDisplayAttributes::changeTexts(const std::function<bool(const RZPDFTextImprint &)> &which,
                                            const std::function<void(RZPDFTextImprint &)> &change)
{
    // `which` picks the texts and `change` alters one of them; both go to the document's
    // operation. The redraw request follows even without a document.
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintAttributes::changeTexts(*document, m_view.selection().selection(), which, change);
    m_view.selection().selectionNeedsDisplay();
}

void RZPDFDocDisplayAttributes::underline(bool on)
{
    // A comment's plain text has no underline to give.
    changeTexts([](const RZPDFTextImprint &text) { return text.keepsRichText(); },
                [on](RZPDFTextImprint &text) { text.setUnderline(on); });
}

void RZPDFDocDisplayAttributes::changeFont(const std::function<QFont(const QFont &)> &conversion)
{
    // `conversion` is captured by reference and is valid just for the duration of this call, so
    // the change must be carried out before changeTexts returns.
    changeTexts([](const RZPDFTextImprint &) { return true; },
                [&conversion](RZPDFTextImprint &text) { text.convertFont(conversion); });
}

void RZPDFDocDisplayAttributes::showFonts()
{
    const RZPDFImprintList texts = selectedTextObjects();
    if (texts.empty())
        return;
    std::vector<QFont> fonts;
    // The dialog opens with the first font of the text selected last, or a default font if that
    // text reports none.
    textObject(texts.back())->fontAttributesInto(fonts);
    bool ok = false;
    // Blocks until the dialog closes. On cancel nothing changes; otherwise changeFont reads the
    // selection as it is then, not the list gathered above.
    const QFont chosen = QFontDialog::getFont(&ok, fonts.empty() ? QFont() : fonts.front(), &m_view, QString());
    if (ok)
        changeFont(RZPDFDocDisplayTextEditing::toChosenFont(chosen));
}

void RZPDFDocDisplayAttributes::makeWrap()
{
    // One new value for all, opposite to the last object's: with wraps 1 and 0 the last reads 0,
    // so both become 1, and the next call sets both to 0. A mixed selection is thus made uniform
    // instead of each object being flipped.
    const int value = selectedWrap() ? 0 : 1;
    QList<QVariant> values;
    for (qsizetype i = valuesOfSelection(Attribute::Wrap).size(); i > 0; --i)
        values.append(value);
    // Goes straight to setValuesOfSelection, so the selection notification of setValueOfSelection
    // is not posted from here.
    setValuesOfSelection(Attribute::Wrap, Record{m_view.selection().selection(), values});
}
