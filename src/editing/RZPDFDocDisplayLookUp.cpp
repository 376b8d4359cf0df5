/*
 * Looks up one word in the desktop's dictionaries and shows the answer in a small tool window. The
 * word comes either from the point stored by setContextPoint or from the text selection; wordFor
 * makes that choice for both the menu item's state and the command itself, so the two agree.
 * lookUp shows a waiting text and starts the RZDictionaryLookup, whose finished signal brings
 * showAnswer to replace that text. The window can be closed at any time, so its pointers are
 * QPointers and are tested before use.
 */
#include "editing/RZPDFDocDisplayLookUp.h"
#include "editing/RZDictionaryLookup.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextMouse.h"

#include <QAction>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

// Longer than any word; a selection of more is not one.
constexpr int longestWord = 64;

} // namespace

RZPDFDocDisplayLookUp::RZPDFDocDisplayLookUp(RZPDFDocDisplay &view, QObject *parent) : QObject(parent), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayLookUp"));
    m_lookup = new RZDictionaryLookup(this);
    connect(m_lookup, &RZDictionaryLookup::finished, this, &RZPDFDocDisplayLookUp::showAnswer);
    addCommand(QStringLiteral("lookUpWord:"),
               {[this](QAction *sender) {
                    // The same command serves the main menu and the context menu; the item's data
                    // tells them apart. A call without a sender counts as one for the selection.
                    const bool atPointer = sender && sender->data().toString() == pointerItem();
                    if (const std::optional<QString> word = wordFor(atPointer);
                        word && RZDictionaryLookup::dictionaryInstalled())
                        lookUp(*word);
                },
                [this](platform::ActionState &state) { validate(state); }});
}

RZPDFDocDisplayLookUp::~RZPDFDocDisplayLookUp()
{
    // The window's parent is the document's window, not this object, so it would otherwise stay
    // behind. If the user has already closed it, the pointer is null and the delete does nothing.
    delete m_window;
}

void RZPDFDocDisplayLookUp::setContextPoint(const QPointF &viewPoint)
{
    // Cleared first, so that a point with no word under it does not leave the word of an earlier
    // menu in place.
    m_contextWord.reset();
    if (const auto found = RZPDFDocDisplayTextMouse::of(m_view).wordForLookupAt(viewPoint))
        m_contextWord = found->word;
}

std::optional<QString> RZPDFDocDisplayLookUp::wordFor(bool atPointer) const
{
    if (atPointer)
        return m_contextWord;
    // The selection, when it is one word of one page.
    const RZPDFTextRange range = m_view.selection().textRange();
    const RZPDFDocument *document = m_view.document();
    // endChar is the last selected character, not one past it. A selection from 10 to 14 is five
    // characters, and 64 characters, a difference of 63, is the longest accepted.
    if (!document || range.startPage < 0 || range.startPage != range.endPage || range.startChar < 0
        || range.endChar < range.startChar || range.endChar - range.startChar >= longestWord)
        return std::nullopt;
    const RZPDFPagePtr page = document->pageAtIndex(range.startPage);
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return std::nullopt;
    const QString word = engine->pageString().mid(range.startChar, range.endChar - range.startChar + 1).trimmed();
    // Spaces at the ends are forgiven by the trimming, but one inside means several words. A
    // single character is not looked up either.
    if (word.size() < 2 || std::any_of(word.begin(), word.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    return word;
}

void RZPDFDocDisplayLookUp::validate(platform::ActionState &state)
{
    const bool atPointer = state.action && state.action->data().toString() == pointerItem();
    const std::optional<QString> word = wordFor(atPointer);
    // The context menu offers it only over a word.
    state.hidden = atPointer && !word;
    if (!word) {
        state.enabled = false;
        state.title = RZLocalizedTitle(QStringLiteral("LedrinLookUp"));
        return;
    }
    state.enabled = RZDictionaryLookup::dictionaryInstalled();
    state.title = RZLocalizedTitle(QString::fromLatin1(state.enabled ? "LedrinLookUpWord" : "LedrinLookUpNoDictionary"))
                      .arg(*word);
}

void RZPDFDocDisplayLookUp::showText(const QString &text)
{
    if (m_text)
        m_text->setPlainText(text);
}

void RZPDFDocDisplayLookUp::showAnswer()
{
    // The answer can arrive after the window was closed, and there is then nowhere to put it.
    if (!m_text)
        return;
    const QString word = m_lookup->word();
    switch (m_lookup->outcome()) {
    case RZDictionaryLookup::Outcome::Found:
        m_text->setHtml(RZDictionaryEntries::html(m_lookup->entries()));
        break;
    case RZDictionaryLookup::Outcome::NoDictionary:
        showText(RZLocalizedString(QStringLiteral("LedrinLookUpNoDictionaryInstalled")).arg(word)
                 + (m_lookup->noServer() ? QStringLiteral("\n\n") + RZLocalizedString(QStringLiteral("LedrinLookUpNoServer"))
                                         : QString()));
        break;
    case RZDictionaryLookup::Outcome::NothingFound:
    // Pending is listed so that the switch covers it; it reads the same as an empty result.
    case RZDictionaryLookup::Outcome::Pending:
        showText(RZLocalizedString(QStringLiteral("LedrinLookUpNothingFound")).arg(word));
        break;
    }
}

void RZPDFDocDisplayLookUp::lookUp(const QString &word)
{
    if (!RZDictionaryLookup::dictionaryInstalled())
        return;
    // Closing the window deletes it and clears both pointers, so the next look-up builds a new
    // one. While it is open it is reused, and a new word replaces the old one.
    if (!m_window) {
        // A small window of its own beside the document's.
        m_window = new QWidget(m_view.window(), Qt::Tool);
        m_window->setObjectName(QStringLiteral("lookUpWindow"));
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(m_window);
        m_text = new QTextBrowser(m_window);
        m_text->setObjectName(QStringLiteral("definitionText"));
        // Definitions are outside text: nothing in them is followed.
        m_text->setOpenLinks(false);
        layout->addWidget(m_text);
        m_window->resize(460, 320);
    }
    m_window->setWindowTitle(word);
    showText(RZLocalizedString(QStringLiteral("LedrinLookingUp")).arg(word));
    m_window->show();
    m_window->raise();
    // Started last, so that the waiting text is already in place and cannot overwrite an answer.
    m_lookup->start(word);
}
