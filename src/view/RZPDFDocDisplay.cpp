/*
 * Runs the Qt widget that shows a PDF document, handing most of the work to companion objects for
 * zooming, mouse, selection, drawing and saving. The constructor builds the companions first, then
 * applies preferences and remembered settings through them, and leaves the first layout to a
 * queued call. From then on Qt events go to the mouse, editor, zooming and cursor companions,
 * document notifications go to the changes and editor companions, and the render session reports
 * changed pages back for repainting. Layout, bounds and starting page stay in the view as shared
 * state.
 */
#include "view/RZPDFDocDisplay.h"

#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "widgets/RZView.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFUndoHistory.h"
#include "platform/Alert.h"
#include "platform/InputMapping.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "render/RZPDFRenderSession.h"
#include "textview/RZTextView.h"
#include "view/RZCenteringClipView.h"
#include "view/RZPDFDocDisplayAccessibility.h"
#include "view/RZPDFDocDisplayChanges.h"
#include "view/RZPDFDocDisplayCursors.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayEditor.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayHand.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPrinting.h"
#include "view/RZPDFDocDisplayOpening.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplayTextMouse.h"
#include "view/RZPDFDocDisplayTextSelection.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySaving.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplaySelectionFeedback.h"
#include "view/RZPDFDocDisplayToolbarValidation.h"
#include "view/RZPDFDocDisplayViewingSettings.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocScrollingView.h"
#include "view/RZPDFExtVarsDocDisplay.h"
#include "render/RZPDFViewGeometry.h"

#include <QAction>
#include <QDateTime>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>

const QString RZPDFDocDisplaySelectionChangedNotification = QStringLiteral("RZPDFDocSelectionChanged");
const QString RZPDFDocDisplayToolChangedNotification = QStringLiteral("RZPDFDocToolChanged");
const QString RZPDFDocDisplayScaleFactorInViewChanged = QStringLiteral("RZPDFDocDisplayScaleFactorInViewChanged");
// Posted both by setStartingPageInView and by setPageClosestToCenter, so the page it carries may
// be the starting page or the one nearest the centre.
const QString RZPDFDocDisplayStartingPageInViewChanged = QStringLiteral("RZPDFDocDisplayStartingPageInViewChanged");
const QString RZPDFDocDisplayMultiplePagesChangedNotification =
    QStringLiteral("RZPDFDocDisplayMultiplePagesChangedNotification");
const QString RZPDFDocDisplayFirstPagesDrawnNotification = QStringLiteral("RZPDFDocDisplayFirstPagesDrawn");
const QString RZPDFDocDisplayScaleFactorInViewKey = QStringLiteral("scaleFactorInView");
const QString RZPDFDocDisplayStartingPageInViewKey = QStringLiteral("startingPageInView");
const QString RZPDFDocDisplayDocumentClosed = QStringLiteral("RZPDFDocDisplayDocumentClosed");
const QString RZPDFDocDisplayWindowKey = QStringLiteral("window");

// This text is the key under which the setting is stored, spaces included; a changed key would no
// longer find values users already have.
const QString RZSnapToGuides = QStringLiteral("Snap to Guides");
const QString RZHighlightFormFieldsDefaultsKey = QStringLiteral("HighlightFormFields");
const QString RZHighlightLinksDefaultsKey = QStringLiteral("HighlightLinks");

namespace {

// A static inside a function is built on first use, so addMaker can be called from static
// initialisers in other source files, whatever order they run in.
std::vector<std::pair<RZPDFDocDisplay::CompanionPlace, std::function<void(RZPDFDocDisplay &)>>> &companionMakers()
{
    static std::vector<std::pair<RZPDFDocDisplay::CompanionPlace, std::function<void(RZPDFDocDisplay &)>>> makers;
    return makers;
}

// touchLastInteractionTime stores seconds here. The value is shared by all views, and atomic so
// that another thread can read it without a lock.
std::atomic<double> s_lastInteractionTime{0};

// A stored string "true" in any case turns the option on; anything else
// stored turns it off; nothing stored keeps the default.
bool storedTrue(const QString &key, bool fallback)
{
    // Reading the value as text lets a stored boolean true count as "true" too, while a stored
    // number 1 reads as "1" and turns the option off.
    const QVariant value = platform::UserDefaults::standardUserDefaults().objectForKey(key);
    if (!value.isValid())
        return fallback;
    return value.toString().toLower() == QLatin1String("true");
}

} // namespace

// The view answers its render session's questions from its own geometry,
// layout and zoom.
struct ViewSessionClient : RZPDFRenderSession::Client {
    explicit ViewSessionClient(const RZPDFDocDisplay &view) : m_view(view) {}
    RZPDFViewGeometry geometry() const override { return m_view.geometry(); }
    QRectF visibleRect() const override { return m_view.visibleRect(); }
    RZPDFPageList pagesInRect(const QRectF &rect) const override { return m_view.pagesInRect(rect); }
    QRectF viewRectForPageNo(qint64 pageNo) const override { return m_view.viewRectForPageNo(pageNo); }
    // Needs the zooming companion, which does not exist while the session is being built; the
    // session must not ask for the scale before makeCompanions has run.
    double currentViewingScale() const override { return m_view.zooming().currentViewingScale(); }

private:
    const RZPDFDocDisplay &m_view;
};

// The client is declared before the session because members are built in that order and the
// session is given the client's address. They go in reverse order, so the client is still there
// when this reference to the session is dropped.
struct RZPDFDocDisplay::Rendering {
    Rendering(RZPDFDocDisplay &view, RZPDFDocument *document)
        : client(view), session(std::make_shared<RZPDFRenderSession>(&view, document, &client))
    {
    }
    ViewSessionClient client;
    std::shared_ptr<RZPDFRenderSession> session;
};

// registerDefaults has to come before the highlight and guide options are read with boolForKey.
// The companions have to exist before the settings are applied, because drawing(), zooming() and
// viewingSettings() look them up in the table.
RZPDFDocDisplay::RZPDFDocDisplay(const QRectF &frame, RZPDFDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document), m_rendering(std::make_unique<Rendering>(*this, document))
{
    registerDefaults();
    RZPDFDocDisplayAccessibility::install();
    rzview::setTag(this, viewTag);
    // toAlignedRect rounds outward, so a fractional frame is not cut short: a width of 100.2 from
    // x = 0 becomes 101.
    setGeometry(frame.toAlignedRect());
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoved would not
    // run for plain pointer movement.
    setMouseTracking(true);
    // The right press itself opens the view's own menu (mousePressEvent).
    setContextMenuPolicy(Qt::PreventContextMenu);
    m_bounds = RZPDFDocument::defaultPageSizeWhenNone();
    m_frameSize = m_bounds.size();
    if (RZPDFDocScrollingView *scrollView = enclosingScrollView())
        scrollView->setDocumentView(this);

    connect(m_rendering->session.get(), &RZPDFRenderSession::pageChanged, this,
            &RZPDFDocDisplay::renderedPageChanged);
    makeCompanions();
    // Each command is an action with an optional validator beside it; empty braces leave the
    // validator out. The companions are looked up when the command runs, not now.
    addCommands({
        {QStringLiteral("continuousScrolling:"), {[this](QAction *sender) { continuousScrolling(sender); }, {}}},
        {QStringLiteral("printDocument:"),
         {[this](QAction *sender) { RZPDFDocDisplayPrinting::of(*this).printDocument(sender); },
          [this](platform::ActionState &s) { RZPDFDocDisplayPrinting::of(*this).validatePrintDocument(s); }}},
        {QStringLiteral("selectAll:"), {[this](QAction *sender) { selection().selectAll(sender); }, {}}},
    });

    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    m_layout.continuous = prefs->continuousScrolling();
    drawing().setHighlightLinks(defaults.boolForKey(RZHighlightLinksDefaultsKey));
    drawing().setHighlightFormFields(defaults.boolForKey(RZHighlightFormFieldsDefaultsKey));

    // Remembered viewing settings bring the page, the zoom and the window's
    // place; without them the document opens on its first page at actual
    // size, or on its second when the document asks so.
    qint64 startPage = 0;
    float startZoom = 1.0f;
    // Both start values keep their defaults when nothing is stored for the document.
    applyDocSpecificSettings(&startPage, &startZoom);
    const RZPDFDocSpecificSettings *settings = viewingSettings().loadedDocSpecificSettings();
    if (!settings && RZPDFDocDisplayOpening::startsOnSecondPage(document))
        startPage = 1;
    m_layout.facingPageOne = prefs->facingPagesStart() == 0;
    setStartingPageInView(startPage);
    drawing().setShowPageNumbers(storedTrue(QStringLiteral("showPageNumbers"), true));
    m_layout.pagesRightToLeft = storedTrue(QStringLiteral("pagesRightToLeft"), false);
    // One zoom for each of the two view states, so switching between them at first keeps the same
    // zoom.
    zooming().zoomsByViewState() = {startZoom, startZoom};
    observeDocument();
    zooming().setViewingScale(RZPDFDocDisplayZooming::readViewingScale());
    // The preference counts from 1 and the view state from 0: 1 gives 0, 2 gives 1, and a
    // preference of 0 is held at 0 instead of becoming -1.
    int state = std::max(0, prefs->defaultView() - 1);
    if (settings) {
        state = settings->viewState();
        // A remembered page can lie past the end if the document has lost pages since the settings
        // were stored.
        clampStartingPage();
    }
    zooming().setViewState(state);
    // The first layout waits until the window has been built and shown.
    QTimer::singleShot(0, this, [this] {
        // If the view has not been set up in a window by now, nothing happens here;
        // viewDidMoveToWindow queues the call again while the initial state is still pending.
        if (m_setup)
            opening().setInitialWindowState();
    });
    const float grid = prefs->gridlineEvery();
    // A grid spacing of 0 or less is replaced by 18, so a preference of 0 or -5 cannot give an
    // empty or backward grid step.
    drawing().setLastGridValue(grid > 0 ? grid : 18);
    guides().setSnapToGuides(defaults.boolForKey(RZSnapToGuides));
}

// Writes through the pointers only when settings are found. The two highlight options are optional
// even then: where one is not stored, the value the constructor took from the user defaults stays.
void RZPDFDocDisplay::applyDocSpecificSettings(qint64 *startPage, float *startZoom)
{
    const RZPDFDocSpecificSettings *settings = viewingSettings().loadDocSpecificSettings();
    if (!settings)
        return;
    // A start page stored negative reads as a huge unsigned number: back to
    // negative, and from there to the first page.
    *startPage = qint64(settings->startPage());
    // NaN, infinity, 0 and negative zooms become 1. The finiteness test is needed because
    // std::clamp does not repair NaN. Other values go to the nearest limit if they lie outside the
    // range.
    const float zoom = settings->zoom();
    *startZoom = std::isfinite(zoom) && zoom > 0 ? std::clamp(zoom, minimumZoom, maximumZoom) : 1.0f;
    if (const std::optional<bool> links = settings->highlightLinks())
        drawing().setHighlightLinks(*links);
    if (const std::optional<bool> fields = settings->highlightFormFields())
        drawing().setHighlightFormFields(*fields);
}

// makeCompanions goes through this list while a view is being constructed, so a maker added later
// takes effect only for views built after it.
void RZPDFDocDisplay::addMaker(CompanionPlace place, std::function<void(RZPDFDocDisplay &)> make)
{
    auto &makers = companionMakers();
    // Kept in the order of places, in the order added within one.
    const auto after = std::upper_bound(makers.begin(), makers.end(), place,
                                        [](CompanionPlace p, const auto &maker) { return p < maker.first; });
    // With makers at places A, A and C, a new one for A goes in third and one for B also goes
    // between the last A and C, so the list never needs sorting again.
    makers.insert(after, {place, std::move(make)});
}

void RZPDFDocDisplay::makeCompanions()
{
    // The view's own, each free to ask for those made before it.
    m_companions.add(new RZPDFDocDisplayViewingSettings(*this));
    // The table takes over each object added here, and the destructor empties it. A companion that
    // uses another in its constructor has to come after it in this list.
    m_companions.add(new RZPDFDocDisplayOpening(*this));
    m_companions.add(new RZPDFDocDisplayChanges(*this));
    m_companions.add(new RZPDFDocDisplayNavigation(*this));
    m_companions.add(new RZPDFDocDisplayZooming(*this));
    m_companions.add(new RZPDFDocDisplayPermissions(*this));
    m_companions.add(new RZPDFDocDisplaySelection(*this));
    m_companions.add(new RZPDFDocDisplaySelectionFeedback(*this));
    m_companions.add(new RZPDFDocDisplayPalette(*this));
    m_companions.add(new RZPDFDocDisplayGuides(*this));
    m_companions.add(new RZPDFDocDisplayMouse(*this));
    m_companions.add(new RZPDFExtVarsDocDisplay());
    m_companions.add(new RZPDFDocDisplayDrawing(*this));
    // make returns an owning pointer; release gives that ownership up so that the table alone
    // holds the editor.
    m_companions.add(RZPDFDocDisplayEditor::make(*this).release());
    m_companions.add(new RZPDFDocDisplaySaving(*this));
    // Copy, markup and links of the page text.
    m_companions.add(new RZPDFDocDisplayTextSelection(*this));
    // The cursors take the mouse companion's gesture as an argument, so RZPDFDocDisplayMouse must
    // already be in the table.
    m_companions.add(new RZPDFDocDisplayCursors(*this, mouse().gesture()));
    m_companions.add(new RZPDFDocDisplayTextMouse(*this));
    m_companions.add(new RZPDFDocDisplayHand(*this));
    m_companions.add(new RZPDFDocDisplayPrinting(*this));
    // The zoom and the drawing tell the parts above them through callbacks.
    zooming().setFollowers({[this] { drawing().renderSharpAtOnce(); }, [this] { drawing().clearZoomedRenderCache(); },
                            [this] {
                                navigation().linkForwardStack().clear();
                                navigation().linkBackStack().clear();
                            }});
    // The callbacks capture only the view and look companions up while painting, so the drawing
    // companion holds no direct pointers to the parts that draw over the pages.
    drawing().setOverlays(
        {[this](QPainter &painter, const RZPDFViewGeometry &geometry, qint64 pageNo) {
             selectionFeedback().drawSelection(painter, geometry, pageNo);
         },
         [this](QPainter &painter, const RZPDFViewGeometry &geometry) {
             mouse().drawOverlay(painter, geometry);
             mouse().drawHandles(painter, geometry);
         },
         [this](QPainter &painter, const RZPDFViewGeometry &geometry) {
             selectionFeedback().drawFocusRing(painter, geometry);
         },
         [this](QPainter &painter, const RZPDFViewGeometry &geometry) {
             mouse().drawMeasurement(painter, geometry);
             RZPDFDocDisplayHand::of(*this).draw(painter, geometry);
         }});
    // Those of them that answer commands, in the order they answer.
    using Place = CompanionPlace;
    // The pointers here only refer to companions; the table keeps owning them.
    std::vector<std::pair<Place, platform::Responder *>> chain = {
        {Place::View, &saving()},      {Place::View, &zooming()},     {Place::View, &navigation()},
        {Place::View, &permissions()}, {Place::View, &toolPalette()},
        {Place::TextSelection, &RZPDFDocDisplayTextSelection::of(*this)}};
    // Then those of the floors above; the editing tools' only while they
    // are installed.
    const bool editing = RZPDFDocDisplayEditor::isInstalled();
    for (const auto &[place, make] : companionMakers()) {
        // Without the editing tools, only makers registered for Place::Panels still run.
        if (!editing && place != Place::Panels)
            continue;
        // A maker may add several companions or none, so the count beforehand marks where its own
        // begin: 20 before and 22 after means entries 20 and 21 are new. Those without a responder
        // answer no commands and stay out of the chain.
        const std::size_t before = m_companions.entries().size();
        make(*this);
        for (std::size_t i = before; i < m_companions.entries().size(); ++i)
            if (platform::Responder *responder = m_companions.entries()[i].responder)
                chain.emplace_back(place, responder);
    }
    // Makers append behind the view's own entries whatever their place, so the chain is sorted
    // once all are in. The sort must be stable, or companions sharing a place could swap turns in
    // answering commands.
    std::stable_sort(chain.begin(), chain.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &link : chain)
        addCompanion(link.second);
}

// The session is held by a shared pointer and could outlive this view if someone else keeps a
// reference, which is why it is detached explicitly instead of relying on its destruction.
RZPDFDocDisplay::~RZPDFDocDisplay()
{
    // Work still on its way for this view is dropped, and nothing the view
    // follows reaches it while its companions go.
    m_rendering->session->detach();
    m_observers.clear();
    m_scrollObserver.reset();
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // Each leaves the chain just before it goes.
    m_companions.clear([this](const platform::CompanionTable::Entry &entry) { removeCompanion(entry.responder); });
}

// --- Companions ---------------------------------------------------------------------------

RZPDFDocDisplayOpening &RZPDFDocDisplay::opening() const
{
    // The companion is found by its type on each call, so this is of use only from the moment
    // makeCompanions has added it until the destructor clears the table. The same holds for the
    // other accessors below that call get.
    return m_companions.get<RZPDFDocDisplayOpening>();
}

RZPDFDocDisplayChanges &RZPDFDocDisplay::changes() const
{
    return m_companions.get<RZPDFDocDisplayChanges>();
}

RZPDFDocDisplayNavigation &RZPDFDocDisplay::navigation() const
{
    return m_companions.get<RZPDFDocDisplayNavigation>();
}

RZPDFDocDisplayZooming &RZPDFDocDisplay::zooming() const
{
    return m_companions.get<RZPDFDocDisplayZooming>();
}

RZPDFDocDisplayViewingSettings &RZPDFDocDisplay::viewingSettings() const
{
    return m_companions.get<RZPDFDocDisplayViewingSettings>();
}

RZPDFDocDisplayPermissions &RZPDFDocDisplay::permissions() const
{
    return m_companions.get<RZPDFDocDisplayPermissions>();
}

RZPDFDocDisplayEditor &RZPDFDocDisplay::editor() const
{
    return m_companions.get<RZPDFDocDisplayEditor>();
}

RZPDFDocDisplaySelection &RZPDFDocDisplay::selection() const
{
    return m_companions.get<RZPDFDocDisplaySelection>();
}

RZPDFDocDisplaySelectionFeedback &RZPDFDocDisplay::selectionFeedback() const
{
    return m_companions.get<RZPDFDocDisplaySelectionFeedback>();
}

RZPDFDocDisplayPalette &RZPDFDocDisplay::toolPalette() const
{
    return m_companions.get<RZPDFDocDisplayPalette>();
}

RZPDFDocDisplayGuides &RZPDFDocDisplay::guides() const
{
    return m_companions.get<RZPDFDocDisplayGuides>();
}

RZPDFDocDisplayMouse &RZPDFDocDisplay::mouse() const
{
    return m_companions.get<RZPDFDocDisplayMouse>();
}

RZPDFDocDisplayInputHandler &RZPDFDocDisplay::tool() const
{
    return mouse().tool();
}

RZPDFDocDisplaySaving &RZPDFDocDisplay::saving() const
{
    return m_companions.get<RZPDFDocDisplaySaving>();
}

RZPDFDocDisplayDrawing &RZPDFDocDisplay::drawing() const
{
    return m_companions.get<RZPDFDocDisplayDrawing>();
}

RZPDFExtVarsDocDisplay *RZPDFDocDisplay::extVars() const
{
    return &m_companions.get<RZPDFExtVarsDocDisplay>();
}

// The pointer is borrowed: Rendering keeps the session, so callers must not delete it or hold it
// longer than the view lives.
RZPDFRenderSession *RZPDFDocDisplay::renderSession() const
{
    return m_rendering->session.get();
}

// --- Class level -------------------------------------------------------------------------

void RZPDFDocDisplay::registerDefaults()
{
    // Every view's constructor comes through here; the flag lets the registration run once per
    // process, even if two threads arrive together.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::UserDefaults::standardUserDefaults().registerDefaults({
            {RZSnapToGuides, true},
            {RZHighlightFormFieldsDefaultsKey, false},
            {RZHighlightLinksDefaultsKey, false},
        });
    });
}

double RZPDFDocDisplay::lastInteractionTime()
{
    return s_lastInteractionTime.load();
}

void RZPDFDocDisplay::setLastInteractionTime(double time)
{
    s_lastInteractionTime.store(time);
}

void RZPDFDocDisplay::touchLastInteractionTime()
{
    // Milliseconds become fractional seconds, so 1500 gives 1.5. This is wall-clock time and can
    // jump when the system clock is changed, so a difference between two readings may be negative.
    setLastInteractionTime(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

// --- Wiring ----------------------------------------------------------------------------------

int RZPDFDocDisplay::editMode() const
{
    return m_document ? m_document->editMode() : 0;
}

RZPDFDocScrollingView *RZPDFDocDisplay::enclosingScrollView() const
{
    // Other widgets, such as the clip view, may sit between this view and the scroll view, so the
    // search climbs through all parents. It gives null when the view stands outside a scroll view,
    // and callers have to expect that.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *scrollView = qobject_cast<RZPDFDocScrollingView *>(w))
            return scrollView;
    }
    return nullptr;
}

RZCenteringClipView *RZPDFDocDisplay::clipView() const
{
    RZPDFDocScrollingView *scrollView = enclosingScrollView();
    return scrollView ? scrollView->clipView() : nullptr;
}

// With no document this returns at once, and then preferences and the application's state are not
// followed either. The handles kept in m_observers hold the registrations until the destructor
// clears them.
void RZPDFDocDisplay::observeDocument()
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    RZPDFDocument *document = m_document;
    if (!document)
        return;
    // Naming the document as the sender keeps notifications about other open documents away from
    // this view.
    m_observers.push_back(center.addObserver(RZPDFPagesChangedNotification, document,
                                             [this](const platform::Notification &note) {
                                                 changes().documentChanged(note.userInfo);
                                             }));
    m_observers.push_back(center.addObserver(RZPDFDocumentReorderedNotification, document,
                                             [this](const platform::Notification &) {
                                                 changes().documentReordered();
                                             }));
    m_observers.push_back(center.addObserver(RZPDFPagesSavedOrRevertedNotification, document,
                                             [this](const platform::Notification &) {
                                                 changes().wasSavedOrReverted();
                                             }));
    m_observers.push_back(center.addObserver(RZPDFPreSaveNotification, document,
                                             [this](const platform::Notification &) {
                                                 changes().preSaveNotification();
                                             }));
    m_observers.push_back(center.addObserver(RZPDFPostSaveNotification, document,
                                             [this](const platform::Notification &) {
                                                 changes().postSaveNotification();
                                             }));
    // The document's edits say what to show and select, and what is gone.
    m_observers.push_back(center.addObserver(RZPDFEditRemovedNotification, document,
                                             [this](const platform::Notification &note) {
                                                 // The flag tells the two edit notifications apart:
                                                 // true for objects that were removed, false for
                                                 // those to show and select.
                                                 editor().followEdit(true, note.userInfo);
                                             }));
    m_observers.push_back(center.addObserver(RZPDFEditSelectNotification, document,
                                             [this](const platform::Notification &note) {
                                                 editor().followEdit(false, note.userInfo);
                                             }));
    // No sender is named here, unlike above, so the whole notification is passed on for the
    // companion to see which closing it concerns.
    m_observers.push_back(center.addObserver(RZPDFDocDisplayDocumentClosed, nullptr,
                                             [this](const platform::Notification &note) {
                                                 viewingSettings().documentClosed(note);
                                             }));
    // Preferences: a pane reports its changes, and every stored value
    // announces itself.
    m_observers.push_back(center.addObserver(KWPreferencesDidChangeNotification, nullptr,
                                             [this](const platform::Notification &) {
                                                 changes().userDefaultsChanged();
                                             }));
    // One change in the preferences pane can arrive both as its notification and as this signal,
    // so userDefaultsChanged has to bear being called twice in a row.
    connect(&platform::UserDefaults::standardUserDefaults(), &platform::UserDefaults::didChange, this,
            [this] { changes().userDefaultsChanged(); });
    // The text selection's colour follows whether the application is active.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            update();
    });
}

void RZPDFDocDisplay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    viewDidMoveToWindow();
}

void RZPDFDocDisplay::viewDidMoveToWindow()
{
    // Qt sends a show event each time the view reappears, and m_setup lets only the first one
    // through. A view without a parent is its own window and is not set up at all.
    if (m_setup || window() == this)
        return;
    m_setup = true;
    m_rendering->session->setShown(true);
    m_watchedWindow = window();
    m_watchedWindow->installEventFilter(this);
    setFocus(Qt::OtherFocusReason);
    zooming().postScaleFactor();
    m_scrollObserver = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFClipViewScrolledNotification, this, [this](const platform::Notification &) {
            // Text views move at once so they stay over their page during the scroll, while
            // didScroll leaves the search for the central page until later.
            placeTextSubviews();
            didScroll();
        });
    // The constructor's queued call does nothing if it runs before this setup, so the initial
    // state is asked for again here while it is pending.
    if (opening().initialWindowStatePending())
        QTimer::singleShot(0, this, [this] { opening().setInitialWindowState(); });
}

bool RZPDFDocDisplay::eventFilter(QObject *watched, QEvent *event)
{
    // Activation is only observed: the base class returns false, so the window still handles the
    // event itself.
    if (watched == m_watchedWindow
        && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        navigation().keyWindowChanged();
    return QWidget::eventFilter(watched, event);
}

void RZPDFDocDisplay::mousePressEvent(QMouseEvent *event)
{
    // A right click, or Control-click without Command, opens the context
    // menu and changes nothing else.
    const platform::InputModifiers modifiers = platform::InputModifiers::from(event->modifiers());
    // Control together with Command is not caught by the second test, so such a left press goes on
    // to mouseDown like an ordinary one.
    if (platform::isContextClick(*event)
        || (event->button() == Qt::LeftButton && modifiers.control && !modifiers.command)) {
        editor().popUpContextMenu(event->position().toPoint());
        return;
    }
    // QWidget's handler ignores the event, which lets a parent widget have the other buttons.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    mouse().mouseDown(*event);
}

void RZPDFDocDisplay::validate(const QString &selector, platform::ActionState &state)
{
    // Callers other than the dispatcher may leave the state's selector out.
    state.selector = selector;
    // The state passes through in stages: the base class first, then the editor. The toolbar rules
    // run only when the editor reports, by returning false, that the command is not its own.
    Responder::validate(selector, state);
    if (!editor().validateCommand(state))
        RZPDFDocDisplayToolbarValidation::validate(*this, state);
}

void RZPDFDocDisplay::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without a press of this view are ignored there.
    if (event->buttons() == Qt::NoButton)
        mouse().mouseMoved(*event);
    else
        mouse().mouseDragged(*event);
}

void RZPDFDocDisplay::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click only as this event: it
    // is that press. A context click's menu was opened by the first press.
    const platform::InputModifiers modifiers = platform::InputModifiers::from(event->modifiers());
    // QWidget's own handler is not called, because it would forward the event to mousePressEvent
    // and the press would be handled there a second time. Accepting it here also keeps ignored
    // clicks from reaching the parent.
    event->accept();
    if (event->button() != Qt::LeftButton || (modifiers.control && !modifiers.command))
        return;
    mouse().mouseDown(*event);
}

void RZPDFDocDisplay::mouseReleaseEvent(QMouseEvent *event)
{
    // The release of a Control-click can still arrive here although its press only opened the
    // menu, so mouseUp has to cope with a release that had no mouseDown.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    mouse().mouseUp(*event);
}

void RZPDFDocDisplay::keyPressEvent(QKeyEvent *event)
{
    // A key the editor does not use goes to QWidget, which ignores it so that it can travel on to
    // the parent.
    if (!editor().key(*event))
        QWidget::keyPressEvent(event);
}

void RZPDFDocDisplay::keyReleaseEvent(QKeyEvent *event)
{
    if (!editor().key(*event))
        QWidget::keyReleaseEvent(event);
}

bool RZPDFDocDisplay::event(QEvent *event)
{
    // A resize does not end here: once the text views are placed it must still reach
    // QWidget::event at the bottom.
    if (event->type() == QEvent::Resize)
        placeTextSubviews();
    if (event->type() == QEvent::ToolTip) {
        // Qt delivers tool tip requests as QHelpEvent, so the cast holds. Returning true stops
        // QWidget from showing its own tool tip as well.
        RZPDFDocDisplayCursors::of(*this).showToolTip(*static_cast<QHelpEvent *>(event));
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        // Qt reports a pinch as the change since the previous event, not as a total, so each value
        // is applied on top of the current zoom. Other native gestures fall through to the base
        // class.
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zooming().magnifyWithEvent(gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

// --- Text views edited in place --------------------------------------------------------------

RZTextEditor *RZPDFDocDisplay::makeTextEditor(QTextDocument *text)
{
    // The view is made without a parent, so the caller has to pass it to addTextSubview or delete
    // it.
    auto *view = new RZTextView(text);
    view->setAutoFillBackground(false);
    // In page points, y up, until it is added here.
    view->setSuperviewTransform(QTransform(), false);
    return view;
}

void RZPDFDocDisplay::addTextSubview(RZTextEditor *editor)
{
    // An editor that is not backed by an RZTextView is left alone, and nothing is shown for it.
    RZTextView *view = RZTextView::fromEditor(editor);
    if (!view)
        return;
    // Reparenting makes the view its owner, and Qt hides a widget when its parent changes, hence
    // the show() at the end. The transform is set before that so the text first appears in its
    // proper place.
    view->setParent(this);
    view->setSuperviewTransform(geometry().viewToWidgetTransform(), false);
    view->show();
}

void RZPDFDocDisplay::setFocusImprint(RZPDFImprint *imprint)
{
    // Only null matters here, as the sign that editing in a box has ended; a real imprint changes
    // nothing.
    if (!imprint)
        editor().boxEditingEnded();
}

void RZPDFDocDisplay::redisplayViewRect(const QRectF &rect)
{
    // The rectangle is rounded outward, grown by 2 pixels on each side and cut to the widget. A
    // span from 10.4 to 20.2 becomes 10 to 21, then 8 to 23, which covers pixels just outside the
    // edge.
    update(geometry().viewToWidget(rect).toAlignedRect().adjusted(-2, -2, 2, 2) & this->rect());
}

void RZPDFDocDisplay::focusDocumentView()
{
    setFocus(Qt::OtherFocusReason);
}

void RZPDFDocDisplay::placeTextSubviews()
{
    const QTransform toWidget = geometry().viewToWidgetTransform();
    // addTextSubview makes text views direct children, so deeper widgets need no search. The
    // editor is told last, when the text views already sit at their new positions.
    for (RZTextView *view : findChildren<RZTextView *>(Qt::FindDirectChildrenOnly))
        view->setSuperviewTransform(toWidget, false);
    editor().followPages(RZPDFDocDisplayEditor::PagesChange::Moved);
}

// --- Fields ------------------------------------------------------------------------------------

void RZPDFDocDisplay::setStartingPageInView(qint64 pageNo)
{
    // Negative pages become 0, but there is no upper limit here; clampStartingPage applies that.
    // The notification goes out even when the page has not changed.
    m_startingPageInView = std::max<qint64>(0, pageNo);
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayStartingPageInViewChanged, this,
                                                       {{RZPDFDocDisplayStartingPageInViewKey,
                                                         QVariant::fromValue(m_startingPageInView)}});
}

void RZPDFDocDisplay::setPageClosestToCenter(qint64 pageNo)
{
    if (pageNo == m_pageClosestToCenter)
        return;
    // The new page is recorded before the printing test, so during printing it is kept but not
    // announced.
    m_pageClosestToCenter = pageNo;
    if (m_inPrinting)
        return;
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayStartingPageInViewChanged, this,
                                                       {{RZPDFDocDisplayStartingPageInViewKey,
                                                         QVariant::fromValue(pageNo)}});
}

// A run of scrolls queues one call for each. Those that find the same page as before end at once
// in setPageClosestToCenter, so observers hear only of real changes.
void RZPDFDocDisplay::didScroll()
{
    // Queued, so the scroll that announced itself has finished.
    QMetaObject::invokeMethod(
        this, [this] { setPageClosestToCenter(pageNoCurrentlyClosestToCenter()); }, Qt::QueuedConnection);
}

// --- Changes ---------------------------------------------------------------------------------------

void RZPDFDocDisplay::clampStartingPage()
{
    // With 5 pages a starting page of 7 becomes 4, and with no pages or no document it becomes 0.
    // The field is set directly, so no notification is posted.
    const qint64 count = m_document ? m_document->pageCount() : 0;
    if (m_startingPageInView >= count)
        m_startingPageInView = std::max<qint64>(0, count - 1);
}

// leaveUndo keeps the undo history, and focus moves to the first form field, but only after the
// pages have been placed. Outside continuous layout, pages are placed again only if the computed
// bounds differ noticeably from m_bounds, so going to a page of the same size skips that step.
void RZPDFDocDisplay::newPageDisplayedLeaveUndo(bool leaveUndo, bool focus)
{
    selection().selectNone();
    if (!leaveUndo && m_document)
        RZPDFUndoHistory::forgetAfterLayoutChange(*m_document);
    prepareForDrawing();
    // Continuous pages are placed again anyway: no trial layout over every
    // page first.
    if (m_layout.continuous || !RZPDFPageLayout::roughlyEqual(computeFramingBoundsRect(), m_bounds))
        placePDFPageViewNoFocus();
    prepareForDrawing();
    if (focus)
        editor().focusFirstFormField();
    update();
}

void RZPDFDocDisplay::renderedPageChanged(qint64 pageNo, const QRectF &viewRect)
{
    // A null rectangle stands for the whole page.
    const QRectF inView = viewRect.isNull() ? viewRectForPageNo(pageNo) : viewRect;
    // One extra pixel on each side covers rounding. A page scrolled out of sight gives an empty
    // rectangle after the cut to the widget.
    drawing().renderedAreaChanged(geometry().viewToWidget(inView).toAlignedRect().adjusted(-1, -1, 1, 1) & rect());
}

void RZPDFDocDisplay::paintEvent(QPaintEvent *event)
{
    m_lastStartingPageInView = m_startingPageInView;
    // Painting counts as interaction, so the shared time moves forward even when the user has not
    // touched the mouse or keyboard.
    touchLastInteractionTime();
    drawing().paint(*event);
    // Has to follow paint, since it reports on pages that have been drawn.
    drawing().noteFirstPagesDrawn();
}

void RZPDFDocDisplay::showUnsupportedFeatureAlert()
{
    // The flag is static, so one alert serves all views, and further requests are dropped until
    // its sheet is closed and the callback resets the flag.
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    platform::Alert alert;
    alert.messageText = QStringLiteral("Feature not implemented");
    alert.informativeText = QStringLiteral(
        "This feature needs to be updated in order to be compatible with the new storyboard-based document window.");
    alert.buttons = {RZLocalizedString(QStringLiteral("OK"))};
    alert.beginSheet(window(), [](int) { showing = false; });
}
