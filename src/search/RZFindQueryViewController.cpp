/*
 * Runs the find bar: typed text becomes a search, and the chosen mode decides which row of buttons
 * can edit the hits. Searches and edits of all hits go straight to the document's search object,
 * while edits of one hit and the permission questions go to the search controller. Start and end
 * notifications come back from the search and drive the busy indicator and the progress sheet. A
 * search controller has to be set before anything but the mode, the colors and the layout works.
 * The number of the search started here is kept, so that the bar can tell its own search from
 * someone else's.
 */
#include "search/RZFindQueryViewController.h"

#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "platform/NotificationCenter.h"
#include "search/RZFindResultsViewController.h"
#include "search/RZSearchController.h"
#include "view/RZPDFDocDisplay.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using ledrin::RedactStyle;

// The label, color list and buttons of the highlight row are created with m_highlightRow as their
// parent. Members are initialized in the order the class declares them, not in the order written
// here, so m_highlightRow has to be declared before them.
RZFindQueryViewController::RZFindQueryViewController(QWidget *parent)
    : RZViewController(parent), m_modePopup(new QComboBox(this)), m_searchField(new QLineEdit(this)),
      m_previous(new QToolButton(this)), m_next(new QToolButton(this)), m_showResults(new QToolButton(this)),
      m_progress(new QProgressBar(this)), m_highlightRow(new QWidget(this)),
      m_highlightLabel(new QLabel(RZLocalizedString(QStringLiteral("Color:")), m_highlightRow)),
      m_highlightColors(new QComboBox(m_highlightRow)),
      m_highlight(new QPushButton(RZLocalizedTitle(QStringLiteral("Highlight")), m_highlightRow)),
      m_highlightAll(new QPushButton(RZLocalizedTitle(QStringLiteral("Highlight All")), m_highlightRow)),
      m_status(new QLabel(this))
{
    // Each item carries its tag as item data, and the rest of the class works with tags, not
    // positions. The separator and Ignore Case share the list with the modes, so an index would
    // not tell a mode by itself.
    m_modePopup->setObjectName(QStringLiteral("findActionPopup"));
    m_modePopup->addItem(RZLocalizedString(QStringLiteral("Find")), findMode);
    m_modePopup->addItem(RZLocalizedString(QStringLiteral("Replace")), replaceMode);
    m_modePopup->addItem(RZLocalizedString(QStringLiteral("Redact")), redactMode);
    m_modePopup->addItem(RZLocalizedString(QStringLiteral("Highlight")), highlightMode);
    m_modePopup->insertSeparator(m_modePopup->count());
    m_modePopup->addItem(RZLocalizedString(QStringLiteral("Ignore Case")), ignoreCaseTag);
    // The check mark starts on. changeFindAction() later sets it from m_ignoreCase, so that member
    // has to start as true for the mark and the search options to agree.
    m_modePopup->setItemData(m_modePopup->count() - 1, Qt::Checked, Qt::CheckStateRole);
    // The list is as wide as its longest item with its check mark, however
    // narrow the pop-up button is.
    m_modePopup->view()->setMinimumWidth(m_modePopup->view()->sizeHintForColumn(0)
                                         + 2 * m_modePopup->view()->frameWidth());
    // `activated` comes from a choice by the user, not from setCurrentIndex(). selectFindAction()
    // can therefore move the pop-up without coming back in here.
    connect(m_modePopup, &QComboBox::activated, this,
            [this](int index) { changeFindAction(m_modePopup->itemData(index).toInt()); });

    m_searchField->setObjectName(QStringLiteral("findSearchField"));
    m_searchField->setPlaceholderText(RZLocalizedString(QStringLiteral("Search")));
    m_searchField->setClearButtonEnabled(true);
    // Every change of the text starts a search; an empty text ends it.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { searchForFindText(); });

    m_previous->setText(QStringLiteral("‹"));
    m_previous->setToolTip(RZLocalizedString(QStringLiteral("Find Previous")));
    m_next->setText(QStringLiteral("›"));
    m_next->setToolTip(RZLocalizedString(QStringLiteral("Find Next")));
    for (QToolButton *b : {m_previous, m_next, m_showResults})
        b->setFocusPolicy(Qt::StrongFocus);
    // The bar does not step through the hits itself: whoever listens to findPanelAction does, told
    // 3 by the previous button and 2 by the next one.
    connect(m_previous, &QToolButton::clicked, this, [this] { emit findPanelAction(3); });
    connect(m_next, &QToolButton::clicked, this, [this] { emit findPanelAction(2); });
    m_showResults->setText(RZLocalizedTitle(QStringLiteral("Results")));
    m_showResults->setCheckable(true);
    m_showResults->setChecked(true);
    // A click has already flipped the button's check when this signal goes out. setResultsShown()
    // sets the check for a change that comes from elsewhere.
    connect(m_showResults, &QToolButton::clicked, this, [this] { emit toggleFindResults(); });

    // A range from 0 to 0 makes Qt show a busy indicator without a percentage, as the length of a
    // search is not reported here.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(60);
    m_progress->hide();

    // The replace mode's row.
    m_replaceRow = new QWidget(this);
    m_replacement = new QLineEdit(m_replaceRow);
    m_replacement->setObjectName(QStringLiteral("replacementTextField"));
    m_replacement->setPlaceholderText(RZLocalizedString(QStringLiteral("Replacement")));
    m_replace = new QPushButton(RZLocalizedTitle(QStringLiteral("Replace")), m_replaceRow);
    m_replaceAll = new QPushButton(RZLocalizedTitle(QStringLiteral("Replace All")), m_replaceRow);
    connect(m_replace, &QPushButton::clicked, this, [this] { replaceNext(); });
    connect(m_replaceAll, &QPushButton::clicked, this, [this] { replaceAll(); });
    auto *replaceLayout = new QHBoxLayout(m_replaceRow);
    replaceLayout->setContentsMargins(0, 0, 0, 0);
    replaceLayout->addWidget(m_replacement, 1);
    replaceLayout->addWidget(m_replace);
    replaceLayout->addWidget(m_replaceAll);
    m_replaceRow->hide();

    // The redact mode's row.
    m_redactRow = new QWidget(this);
    auto *styleLabel = new QLabel(RZLocalizedString(QStringLiteral("Style:")), m_redactRow);
    m_redactionStyles = new QComboBox(m_redactRow);
    m_redactionStyles->setObjectName(QStringLiteral("redactionStylePopup"));
    // The style travels as an int in the item data, and redactionStyle() casts it back. A new
    // style needs just another item here.
    m_redactionStyles->addItem(RZLocalizedString(QStringLiteral("Black Box")), int(RedactStyle::BlackBox));
    m_redactionStyles->addItem(RZLocalizedString(QStringLiteral("White Box")), int(RedactStyle::WhiteBox));
    m_redact = new QPushButton(RZLocalizedTitle(QStringLiteral("Redact")), m_redactRow);
    m_redactAll = new QPushButton(RZLocalizedTitle(QStringLiteral("Redact All")), m_redactRow);
    connect(m_redact, &QPushButton::clicked, this, [this] { redactNext(); });
    connect(m_redactAll, &QPushButton::clicked, this, [this] { redactAll(); });
    auto *redactLayout = new QHBoxLayout(m_redactRow);
    redactLayout->setContentsMargins(0, 0, 0, 0);
    redactLayout->addWidget(styleLabel);
    redactLayout->addWidget(m_redactionStyles, 1);
    redactLayout->addWidget(m_redact);
    redactLayout->addWidget(m_redactAll);
    m_redactRow->hide();

    m_highlightColors->setObjectName(QStringLiteral("highlightColorPopUpButton"));
    connect(m_highlight, &QPushButton::clicked, this, [this] { highlight(); });
    connect(m_highlightAll, &QPushButton::clicked, this, [this] { highlightAll(); });
    auto *rowLayout = new QHBoxLayout(m_highlightRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(m_highlightLabel);
    rowLayout->addWidget(m_highlightColors, 1);
    rowLayout->addWidget(m_highlight);
    rowLayout->addWidget(m_highlightAll);
    m_highlightRow->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(m_modePopup);
    top->addWidget(m_searchField, 1);
    top->addWidget(m_progress);
    top->addWidget(m_previous);
    top->addWidget(m_next);
    top->addWidget(m_showResults);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(m_replaceRow);
    layout->addWidget(m_redactRow);
    layout->addWidget(m_highlightRow);
    layout->addWidget(m_status);
    // What was refused on which pages can be long: it wraps rather than
    // widen the window past the screen.
    m_status->setWordWrap(true);
    m_status->hide();

    // The tab order comes last because it links widgets of all the rows, which have to exist by
    // then.
    fillHighlightColors();
    updateNextKeyViewChaining();
}

RZFindQueryViewController::~RZFindQueryViewController()
{
    // Going away ends the search started here, which empties its rows and
    // count. A search started since by anyone else (a script searches the
    // same document) is theirs: its hits stay.
    RZPDFDocumentSearch *search = documentSearch();
    // 0 means that no search of this bar is on record. Otherwise the numbers have to match: with
    // m_ownSearch at 4 and the search now at 5, someone else has searched since and nothing is
    // ended.
    if (search && m_ownSearch != 0 && search->searchNumber() == m_ownSearch)
        search->startSearchingForText(QStringLiteral(""), 0);
}

// Runs on each change of the text and when Ignore Case is toggled. The number is read after the
// start, since it has to be that of the new search for the destructor to recognize it.
void RZFindQueryViewController::searchForFindText()
{
    RZPDFDocumentSearch *search = documentSearch();
    if (!search)
        return;
    // A null string is passed on as an empty one, so the search sees a single form of "no text".
    search->startSearchingForText(findText().isNull() ? QStringLiteral("") : findText(), options());
    m_ownSearch = search->searchNumber();
}

void RZFindQueryViewController::setSearchController(RZSearchController *controller)
{
    // Compared before m_searchController is replaced, while documentSearch() still answers the
    // former search. If the new controller serves the same search, the search started here stays
    // this bar's own; otherwise its number would mean nothing and is dropped.
    if (!controller || controller->search() != documentSearch())
        m_ownSearch = 0;
    m_searchController = controller;
    m_didStart = {};
    m_didEnd = {};
    // Actions counted for the former controller must not keep the indicator turning. An action
    // already under way in the new search was not counted either; its end finds the counter at 0,
    // which searchActionDidEnd() allows for.
    m_findActionsCount = 0;
    m_progress->hide();
    RZPDFDocumentSearch *search = documentSearch();
    if (!search)
        return;
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // Both observers are registered for this one search, so that searches in other documents do
    // not move the counter.
    m_didStart = center.addObserver(RZSearchControllerSearchActionDidStartNotification, search,
                                    [this](const platform::Notification &) { searchActionDidStart(); });
    m_didEnd = center.addObserver(RZSearchControllerSearchActionDidEndNotification, search,
                                  [this](const platform::Notification &) { searchActionDidEnd(); });
}

unsigned RZFindQueryViewController::options() const
{
    return m_ignoreCase ? RZPDFDocumentSearch::IgnoreCase : 0;
}

// Null until a controller is set. A non-null answer also proves that m_searchController is set,
// which is why the methods that return early on null use the controller afterwards without testing
// it.
RZPDFDocumentSearch *RZFindQueryViewController::documentSearch() const
{
    return m_searchController ? m_searchController->search() : nullptr;
}

QString RZFindQueryViewController::findText() const
{
    return m_searchField->text();
}

QWidget *RZFindQueryViewController::initialKeyView() const
{
    return m_modePopup;
}

// Shows a mode without recording it as the chosen one: m_shownAction follows here, while
// m_findAction is set by changeFindAction(). A tag missing from the pop-up changes nothing. Pass a
// mode tag, since ignoreCaseTag is in the list too and would be shown like a mode.
void RZFindQueryViewController::selectFindAction(int tag)
{
    const int index = m_modePopup->findData(tag);
    if (index < 0)
        return;
    m_modePopup->setCurrentIndex(index);
    m_shownAction = tag;
    if (window())
        window()->setWindowTitle(m_modePopup->itemText(index));
    // At most one of the three flags is true, and in find mode none is, which hides all the rows.
    // They have to be set before updateNextKeyViewChaining(), which reads them to choose the
    // widgets to link.
    m_canReplace = tag == replaceMode;
    m_canRedact = tag == redactMode;
    m_canHighlight = tag == highlightMode;
    m_replaceRow->setVisible(m_canReplace);
    m_redactRow->setVisible(m_canRedact);
    m_highlightRow->setVisible(m_canHighlight);
    updateNextKeyViewChaining();
}

// The search starts through the field's textChanged signal. Setting the text already there emits
// nothing, so it starts no new search.
void RZFindQueryViewController::selectFindText(const QString &text)
{
    m_searchField->setText(text);
}

// Handles a choice in the pop-up, which is either a mode or the Ignore Case switch. The switch
// leaves the mode as it was: chosen while redacting, it brings the pop-up back to Redact, flips
// the check mark and searches again, because the hits depend on it.
void RZFindQueryViewController::changeFindAction(int tag)
{
    if (tag == ignoreCaseTag) {
        // The pop-up goes back to showing the mode.
        selectFindAction(m_findAction);
        m_ignoreCase = !m_ignoreCase;
        const int item = m_modePopup->findData(ignoreCaseTag);
        m_modePopup->setItemData(item, m_ignoreCase ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        searchForFindText();
        return;
    }
    // Mode tags are taken to lie between 0 and highlightMode. A mode added with a higher tag would
    // be ignored until this bound is raised.
    if (tag < 0 || tag > highlightMode || m_modePopup->findData(tag) < 0)
        return;
    selectFindAction(tag);
    m_findAction = tag;
}

// Setting the check in code does not emit `clicked`, so this cannot ask for another toggle. The
// check has to be set before the chaining, which reads it to decide whether the table belongs to
// the tab order.
void RZFindQueryViewController::setResultsShown(bool shown)
{
    m_showResults->setChecked(shown);
    if (m_results)
        m_results->findResultsTable()->setFocusPolicy(shown ? Qt::StrongFocus : Qt::NoFocus);
    updateNextKeyViewChaining();
}

// Links the widgets in pairs, leaving out the rows of other modes and a hidden results table. In
// replace mode with the results shown the chain has 5 + 3 + 1 = 9 widgets and is made by 8 calls.
// It has to run again whenever the mode or the visibility of the results changes.
void RZFindQueryViewController::updateNextKeyViewChaining()
{
    QList<QWidget *> chain = {m_modePopup, m_searchField, m_previous, m_next, m_showResults};
    if (m_canReplace)
        chain << m_replacement << m_replace << m_replaceAll;
    if (m_canRedact)
        chain << m_redactionStyles << m_redact << m_redactAll;
    if (m_canHighlight)
        chain << m_highlightColors << m_highlight << m_highlightAll;
    if (m_results && m_showResults->isChecked())
        chain << m_results->findResultsTable();
    for (int i = 0; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void RZFindQueryViewController::searchActionDidStart()
{
    // Actions are counted because they can overlap: two starts followed by one end leave 1.
    ++m_findActionsCount;
    m_progress->setVisible(findActionOngoing());
    // An edit of all hits shows how far it is over the document window,
    // which takes the keyboard back after it; its Cancel puts everything back.
    RZPDFDocumentSearch *search = documentSearch();
    // A further start during the same edit finds the sheet already there and opens no second one.
    // An ordinary search gets just the busy indicator.
    if (search && search->isRedactionInProgress() && !m_allHitsSheet) {
        RZPDFDocDisplay *view = m_searchController->docDisplay();
        m_allHitsSheet = new platform::ProgressSheet(&search->allHitsProgress(),
                                                     view ? view->window() : window(),
                                                     RZLocalizedString(QStringLiteral("Cancel")));
        m_allHitsSheet->present();
    }
}

// The counter stops at 0, so an end whose start was not seen here cannot make it negative. The
// sheet is finished once no edit of all hits is in progress; the end of an ordinary search during
// such an edit leaves it up.
void RZFindQueryViewController::searchActionDidEnd()
{
    if (m_findActionsCount > 0)
        --m_findActionsCount;
    m_progress->setVisible(findActionOngoing());
    if (m_allHitsSheet && !(documentSearch() && documentSearch()->isRedactionInProgress()))
        m_allHitsSheet->finish();
}

// Invalid colors are left out, so a position does not tell which custom color it holds: with just
// the first and third set, item 2 is "Custom Color 3". The color is therefore kept as item data.
// The highlighter color is always item 0, which selectedHighlightColor() relies on.
void RZFindQueryViewController::fillHighlightColors()
{
    m_highlightColors->clear();
    const auto add = [this](const QString &name, const QColor &color) {
        if (!color.isValid())
            return;
        QPixmap swatch(12, 12);
        swatch.fill(color);
        m_highlightColors->addItem(QIcon(swatch), name, color);
    };
    add(RZLocalizedString(QStringLiteral("Highlighter Color")), QColor(255, 255, 0));
    if (KWPreferencesManager *prefs = KWPreferencesManager::sharedManager()) {
        add(RZLocalizedString(QStringLiteral("Custom Color 1")), prefs->customHighlightColor());
        add(RZLocalizedString(QStringLiteral("Custom Color 2")), prefs->customHighlightColor2());
        add(RZLocalizedString(QStringLiteral("Custom Color 3")), prefs->customHighlightColor3());
    }
}

// Item 0 stands for the highlighter color of the document view, asked for at the time of use. The
// yellow stored with the item serves when there is no view to ask.
QColor RZFindQueryViewController::selectedHighlightColor() const
{
    if (m_highlightColors->currentIndex() == 0 && m_searchController && m_searchController->docDisplay())
        return RZPDFDocDisplayObjectFactory::of(*m_searchController->docDisplay()).highlightColor();
    return m_highlightColors->currentData().value<QColor>();
}

// Without a results list the row is -1, and the controller is still asked. It beeps when there is
// no controller or the controller reports failure; redactNext() works the same way.
void RZFindQueryViewController::highlight()
{
    const int row = m_results ? m_results->selectedRow() : -1;
    if (!m_searchController || !m_searchController->highlightSearchResultAtIndex(row, selectedHighlightColor()))
        QApplication::beep();
}

void RZFindQueryViewController::highlightAll()
{
    RZPDFDocumentSearch *search = documentSearch();
    if (!search)
        return;
    const int count = search->searchResultCount();
    // Permission is asked for just when there are hits and the search would take the edit.
    // `starts` also keeps an edit that could not begin from reporting all its hits as skipped.
    const bool starts = search->mayEditAllHits() && count > 0;
    if (starts && !m_searchController->mayAnnotate(RZLocalizedString(QStringLiteral("Highlight All")))) {
        reportHighlighted(0, 0);
        return;
    }
    const QPointer<RZFindQueryViewController> self(this);
    // The count was taken before the edit, as the skipped hits are worked out from it: 12 hits
    // with 9 acted on give 3 skipped. The guarded pointer covers a bar that is closed before the
    // edit reports back.
    search->highlightAllSearchResults(selectedHighlightColor(), [self, starts, count](int acted) {
        if (self)
            self->reportHighlighted(acted, starts ? std::max(0, count - acted) : 0);
    });
}

// With nothing skipped the text is cleared and hidden, which also removes the message of an
// earlier action. The beep depends on `acted` alone, so it can sound together with a message.
void RZFindQueryViewController::reportHighlighted(int acted, int skipped)
{
    // Hits in page objects cannot carry text markup: say how many stayed.
    m_status->setText(skipped > 0 ? RZLocalizedString(skipped == 1
                                                          ? QStringLiteral("%1 hit in page objects was not highlighted.")
                                                          : QStringLiteral("%1 hits in page objects were not highlighted."))
                                        .arg(skipped)
                                  : QString());
    m_status->setVisible(skipped > 0);
    if (acted == 0)
        QApplication::beep();
}

QString RZFindQueryViewController::replacementText() const
{
    return m_replacement->text();
}

RedactStyle RZFindQueryViewController::redactionStyle() const
{
    return RedactStyle(m_redactionStyles->currentData().toInt());
}

// The controller may fill in a reason for refusing, which is shown below the rows. With no reason
// the status line is hidden, taking an older message with it, and a failure is then told by the
// beep alone.
void RZFindQueryViewController::replaceNext()
{
    const int row = m_results ? m_results->selectedRow() : -1;
    QString refusal;
    const bool replaced = m_searchController && m_searchController->replaceSearchResultAtIndex(row, replacementText(), &refusal);
    m_status->setText(refusal);
    m_status->setVisible(!refusal.isEmpty());
    if (!replaced)
        QApplication::beep();
}

void RZFindQueryViewController::replaceAll()
{
    RZPDFDocumentSearch *search = documentSearch();
    if (!search)
        return;
    // The user's right to change text is checked just when there is something to replace. A
    // refusal is reported as 0 hits changed, which clears the status and beeps.
    if (search->mayEditAllHits() && search->searchResultCount() > 0 && !m_searchController->mayChangeText()) {
        reportAllOperation(0);
        return;
    }
    const QPointer<RZFindQueryViewController> self(this);
    // The refusals are read inside the callback, because they are known when the replacing has
    // ended, not when it is started.
    search->replaceAllSearchResultsWithReplacementText(replacementText(), [self, search](int acted) {
        if (self)
            self->reportAllOperation(acted, {}, search->replaceRefusals());
    });
}

void RZFindQueryViewController::redactNext()
{
    const int row = m_results ? m_results->selectedRow() : -1;
    if (!m_searchController || !m_searchController->redactSearchResultAtIndex(row, redactionStyle()))
        QApplication::beep();
}

void RZFindQueryViewController::redactAll()
{
    RZPDFDocumentSearch *search = documentSearch();
    if (!search)
        return;
    // Unlike replaceAll(), this asks for a search string and not for hits, so the permission is
    // checked even when the hit list is empty.
    if (search->mayEditAllHits() && search->hasSearchString() && !m_searchController->mayChangeText()) {
        reportAllOperation(0);
        return;
    }
    const QPointer<RZFindQueryViewController> self(this);
    search->redactAllSearchResultsWithRedactionStyle(redactionStyle(), [self, search](int acted) {
        if (self)
            self->reportAllOperation(acted, search->redactionLeftovers());
    });
}

// Joins up to three sentences into one status line. With 3 hits changed and "A" and "B" left over
// it reads "3 hits changed. Still in the document: A; B." With nothing to say the line is hidden.
void RZFindQueryViewController::reportAllOperation(int acted, const QStringList &left, const QStringList &refused)
{
    QStringList said;
    if (acted > 0)
        said << RZLocalizedString(acted == 1 ? QStringLiteral("%1 hit changed.") : QStringLiteral("%1 hits changed."))
                    .arg(acted);
    // A redaction that leaves the text somewhere never reads as complete.
    if (!left.isEmpty())
        said << RZLocalizedString(QStringLiteral("Still in the document: %1.")).arg(left.join(QStringLiteral("; ")));
    if (!refused.isEmpty())
        said << RZLocalizedString(QStringLiteral("Not replaced on %1")).arg(refused.join(QStringLiteral("; ")));
    m_status->setText(said.join(QLatin1Char(' ')));
    m_status->setVisible(!said.isEmpty());
    // Partial success beeps too: leftovers or refusals sound the beep even when some hits were
    // changed.
    if (acted == 0 || !left.isEmpty() || !refused.isEmpty())
        QApplication::beep();
}
