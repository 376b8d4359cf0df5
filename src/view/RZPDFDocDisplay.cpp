#include "view/RZPDFDocDisplay.h"



#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "widgets/RZView.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "model/RZPDFPageLineNumbers.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "platform/Alert.h"
#include "platform/InputMapping.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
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
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPrinting.h"
#include "view/RZPDFDocDisplayOpening.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplayTextSelection.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySaving.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplaySelectionFeedback.h"
#include "view/RZPDFDocDisplayViewingSettings.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocScrollingView.h"
#include "view/RZPDFDocDisplayToolbarValidation.h"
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
const QString RZPDFDocDisplayStartingPageInViewChanged = QStringLiteral("RZPDFDocDisplayStartingPageInViewChanged");
const QString RZPDFDocDisplayMultiplePagesChangedNotification =
    QStringLiteral("RZPDFDocDisplayMultiplePagesChangedNotification");
const QString RZPDFDocDisplayScaleFactorInViewKey = QStringLiteral("scaleFactorInView");
const QString RZPDFDocDisplayStartingPageInViewKey = QStringLiteral("startingPageInView");
const QString RZPDFDocDisplayDocumentClosed = QStringLiteral("RZPDFDocDisplayDocumentClosed");
const QString RZPDFDocDisplayWindowKey = QStringLiteral("window");

const QString RZSnapToGuides = QStringLiteral("Snap to Guides");
const QString RZHighlightFormFieldsDefaultsKey = QStringLiteral("HighlightFormFields");
const QString RZHighlightLinksDefaultsKey = QStringLiteral("HighlightLinks");

namespace {

std::vector<std::function<platform::Responder *(RZPDFDocDisplay &)>> &companionMakers()
{
    static std::vector<std::function<platform::Responder *(RZPDFDocDisplay &)>> makers;
    return makers;
}


std::atomic<double> s_lastInteractionTime{0};

// A stored string "true" in any case turns the option on; anything else
// stored turns it off; nothing stored keeps the default.
bool storedTrue(const QString &key, bool fallback)
{
    const QVariant value = platform::UserDefaults::standardUserDefaults().objectForKey(key);
    if (!value.isValid())
        return fallback;
    return value.toString().toLower() == QLatin1String("true");
}

// Line numbers go on the page being edited, in the page-numbering font,
// and only into a document that may be changed: otherwise the owner
// password is asked for and the command runs again once it is given.
void insertLineNumbers(RZPDFDocDisplay &view, QAction *sender)
{
    RZPDFDocument *document = view.document();
    const RZPDFPagePtr page = view.editingPage();
    if (!document || !page)
        return;
    if (!document->canModify()) {
        QPointer<RZPDFDocDisplay> again(&view);
        QPointer<QAction> action(sender);
        view.permissions().showPermissionsDisallowDialog(sender ? sender->text() : QString(), [again, action] {
            if (again)
                insertLineNumbers(*again, action);
        });
        return;
    }
    RZPDFPageLineNumbers::insertLineNumbers(page.get(), KWPreferencesManager::sharedManager()->pageNumberingFont());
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
    double currentViewingScale() const override { return m_view.zooming().currentViewingScale(); }

private:
    const RZPDFDocDisplay &m_view;
};

struct RZPDFDocDisplay::Parts {
    std::unique_ptr<RZPDFDocDisplayViewingSettings> viewingSettings;
    std::unique_ptr<RZPDFDocDisplayOpening> opening;
    RZPDFDocDisplayChanges *changes = nullptr;
    std::unique_ptr<RZPDFDocDisplayNavigation> navigation;
    std::unique_ptr<RZPDFDocDisplayZooming> zooming;
    std::unique_ptr<RZPDFDocDisplayPermissions> permissions;
    RZPDFDocDisplaySaving *saving = nullptr;
    std::unique_ptr<RZPDFDocDisplaySelection> selection;
    std::unique_ptr<RZPDFDocDisplaySelectionFeedback> selectionFeedback;
    std::unique_ptr<RZPDFDocDisplayPalette> palette;
    std::unique_ptr<RZPDFDocDisplayGuides> guides;
    std::unique_ptr<RZPDFDocDisplayMouse> mouse;
    std::unique_ptr<RZPDFDocDisplayEditor> editor;
    std::unique_ptr<RZPDFExtVarsDocDisplay> extVars;
    // What the session asks of the view, answered by the view.
    std::unique_ptr<ViewSessionClient> sessionClient;
    std::shared_ptr<RZPDFRenderSession> session;
    std::unique_ptr<RZPDFDocDisplayDrawing> drawing;
};

RZPDFDocDisplay::RZPDFDocDisplay(const QRectF &frame, RZPDFDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document),
      m_parts(std::make_unique<Parts>())
{
    Parts &p = *m_parts;
    p.viewingSettings = std::make_unique<RZPDFDocDisplayViewingSettings>(*this);
    p.opening = std::make_unique<RZPDFDocDisplayOpening>(*this);
    p.changes = new RZPDFDocDisplayChanges(*this);
    p.navigation = std::make_unique<RZPDFDocDisplayNavigation>(*this);
    p.zooming = std::make_unique<RZPDFDocDisplayZooming>(*this);
    p.permissions = std::make_unique<RZPDFDocDisplayPermissions>(*this);
    p.selection = std::make_unique<RZPDFDocDisplaySelection>(*this);
    p.selectionFeedback = std::make_unique<RZPDFDocDisplaySelectionFeedback>(*this);
    p.palette = std::make_unique<RZPDFDocDisplayPalette>(*this);
    p.guides = std::make_unique<RZPDFDocDisplayGuides>(*this);
    p.mouse = std::make_unique<RZPDFDocDisplayMouse>(*this);
    p.extVars = std::make_unique<RZPDFExtVarsDocDisplay>();
    p.sessionClient = std::make_unique<ViewSessionClient>(*this);
    p.session = std::make_shared<RZPDFRenderSession>(this, document, p.sessionClient.get());
    p.drawing = std::make_unique<RZPDFDocDisplayDrawing>(*this);
    m_parts->editor = RZPDFDocDisplayEditor::make(*this);
    registerDefaults();
    RZPDFDocDisplayAccessibility::install();
    rzview::setTag(this, viewTag);
    setGeometry(frame.toAlignedRect());
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The right press itself opens the view's own menu (mousePressEvent).
    setContextMenuPolicy(Qt::PreventContextMenu);
    m_bounds = RZPDFDocument::defaultPageSizeWhenNone();
    m_frameSize = m_bounds.size();
    if (RZPDFDocScrollingView *scrollView = enclosingScrollView())
        scrollView->setDocumentView(this);

    connect(m_parts->session.get(), &RZPDFRenderSession::pageChanged, this, &RZPDFDocDisplay::renderedPageChanged);

    using Stage = RZPDFDocDisplayEditor::Stage;
    // The editing tools' companions stand between the view's own.
    const auto addEditingCompanions = [this](Stage stage) {
        for (platform::Responder *companion : m_parts->editor->companions(stage))
            addCompanion(companion);
    };
    addEditingCompanions(Stage::AheadOfView);
    m_parts->saving = new RZPDFDocDisplaySaving(*this);
    addCompanion(m_parts->saving);
    addCompanion(m_parts->zooming.get());
    addCommands({
        {QStringLiteral("continuousScrolling:"), {[this](QAction *sender) { continuousScrolling(sender); }, {}}},
        {QStringLiteral("printDocument:"),
         {[this](QAction *sender) { RZPDFDocDisplayPrinting::of(*this).printDocument(sender); },
          [this](platform::ActionState &s) { RZPDFDocDisplayPrinting::of(*this).validatePrintDocument(s); }}},
        {QStringLiteral("selectAll:"), {[this](QAction *sender) { m_parts->selection->selectAll(sender); }, {}}},
        {QStringLiteral("insertLineNumbers:"),
         {[this](QAction *sender) { insertLineNumbers(*this, sender); },
          [this](platform::ActionState &s) { s.enabled = editingPage() != nullptr; }}},
    });
    addCompanion(m_parts->navigation.get());
    addCompanion(m_parts->permissions.get());
    addCompanion(m_parts->palette.get());
    addEditingCompanions(Stage::AfterTools);
    // Copy, markup and links of the page text.
    addCompanion(&RZPDFDocDisplayTextSelection::of(*this));
    addEditingCompanions(Stage::AfterTextSelect);
    for (const auto &maker : companionMakers())
        if (platform::Responder *companion = maker(*this))
            addCompanion(companion);

    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    m_layout.continuous = prefs->continuousScrolling();
    m_parts->drawing->setHighlightLinks(defaults.boolForKey(RZHighlightLinksDefaultsKey));
    m_parts->drawing->setHighlightFormFields(defaults.boolForKey(RZHighlightFormFieldsDefaultsKey));

    // Remembered viewing settings bring the page, the zoom and the window's
    // place; without them the document opens on its first page at actual
    // size, or on its second when the document asks so.
    qint64 startPage = 0;
    float startZoom = 1.0f;
    applyDocSpecificSettings(&startPage, &startZoom);
    const RZPDFDocSpecificSettings *settings = m_parts->viewingSettings->loadedDocSpecificSettings();
    if (!settings && RZPDFDocDisplayOpening::startsOnSecondPage(document))
        startPage = 1;
    m_layout.facingPageOne = prefs->facingPagesStart() == 0;
    setStartingPageInView(startPage);
    m_parts->drawing->setShowPageNumbers(storedTrue(QStringLiteral("showPageNumbers"), true));
    m_layout.pagesRightToLeft = storedTrue(QStringLiteral("pagesRightToLeft"), false);
    m_parts->zooming->zoomsByViewState() = {startZoom, startZoom};
    observeDocument();
    m_parts->zooming->setViewingScale(RZPDFDocDisplayZooming::readViewingScale());
    int state = std::max(0, prefs->defaultView() - 1);
    if (settings) {
        state = settings->viewState();
        clampStartingPage();
    }
    m_parts->zooming->setViewState(state);
    // The first layout waits until the window has been built and shown.
    QTimer::singleShot(0, this, [this] {
        if (m_setup)
            m_parts->opening->setInitialWindowState();
    });
    const float grid = prefs->gridlineEvery();
    m_parts->drawing->setLastGridValue(grid > 0 ? grid : 18);
    m_parts->guides->setSnapToGuides(defaults.boolForKey(RZSnapToGuides));
}

void RZPDFDocDisplay::applyDocSpecificSettings(qint64 *startPage, float *startZoom)
{
    const RZPDFDocSpecificSettings *settings = m_parts->viewingSettings->loadDocSpecificSettings();
    if (!settings)
        return;
    // A start page stored negative reads as a huge unsigned number: back to
    // negative, and from there to the first page.
    *startPage = qint64(settings->startPage());
    const float zoom = settings->zoom();
    *startZoom = std::isfinite(zoom) && zoom > 0 ? std::clamp(zoom, minimumZoom, maximumZoom) : 1.0f;
    if (const std::optional<bool> links = settings->highlightLinks())
        m_parts->drawing->setHighlightLinks(*links);
    if (const std::optional<bool> fields = settings->highlightFormFields())
        m_parts->drawing->setHighlightFormFields(*fields);
}

void RZPDFDocDisplay::addCompanionMaker(std::function<platform::Responder *(RZPDFDocDisplay &)> maker)
{
    companionMakers().push_back(std::move(maker));
}

RZPDFDocDisplay::~RZPDFDocDisplay()
{
    // Work still on its way for this view is dropped.
    m_parts->session->detach();
    for (platform::Responder *companion : m_parts->editor->leavingFirst())
        removeCompanion(companion);
    removeCompanion(m_parts->saving);
    m_companions.clear();
}

// --- Companions ---------------------------------------------------------------------------

RZPDFDocDisplayOpening &RZPDFDocDisplay::opening() const
{
    return *m_parts->opening;
}

RZPDFDocDisplayChanges &RZPDFDocDisplay::changes() const
{
    return *m_parts->changes;
}

RZPDFDocDisplayNavigation &RZPDFDocDisplay::navigation() const
{
    return *m_parts->navigation;
}

RZPDFDocDisplayZooming &RZPDFDocDisplay::zooming() const
{
    return *m_parts->zooming;
}

RZPDFDocDisplayViewingSettings &RZPDFDocDisplay::viewingSettings() const
{
    return *m_parts->viewingSettings;
}

RZPDFDocDisplayPermissions &RZPDFDocDisplay::permissions() const
{
    return *m_parts->permissions;
}

RZPDFDocDisplayEditor &RZPDFDocDisplay::editor() const
{
    return *m_parts->editor;
}

RZPDFDocDisplaySelection &RZPDFDocDisplay::selection() const
{
    return *m_parts->selection;
}

RZPDFDocDisplaySelectionFeedback &RZPDFDocDisplay::selectionFeedback() const
{
    return *m_parts->selectionFeedback;
}

RZPDFDocDisplayPalette &RZPDFDocDisplay::toolPalette() const
{
    return *m_parts->palette;
}

RZPDFDocDisplayGuides &RZPDFDocDisplay::guides() const
{
    return *m_parts->guides;
}

RZPDFDocDisplayMouse &RZPDFDocDisplay::mouse() const
{
    return *m_parts->mouse;
}

RZPDFDocDisplaySaving &RZPDFDocDisplay::saving() const
{
    return *m_parts->saving;
}

RZPDFDocDisplayDrawing &RZPDFDocDisplay::drawing() const
{
    return *m_parts->drawing;
}

RZPDFExtVarsDocDisplay *RZPDFDocDisplay::extVars() const
{
    return m_parts->extVars.get();
}

RZPDFRenderSession *RZPDFDocDisplay::renderSession() const
{
    return m_parts->session.get();
}

// --- Class level -------------------------------------------------------------------------

void RZPDFDocDisplay::registerDefaults()
{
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
    setLastInteractionTime(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

// --- Wiring ----------------------------------------------------------------------------------

int RZPDFDocDisplay::editMode() const
{
    return m_document ? m_document->editMode() : 0;
}

RZPDFDocScrollingView *RZPDFDocDisplay::enclosingScrollView() const
{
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

void RZPDFDocDisplay::observeDocument()
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    RZPDFDocument *document = m_document;
    if (!document)
        return;
    m_observers.push_back(center.addObserver(RZPDFPagesChangedNotification, document,
                                             [this](const platform::Notification &note) {
                                                 m_parts->changes->documentChanged(note.userInfo);
                                             }));
    m_observers.push_back(center.addObserver(RZPDFDocumentReorderedNotification, document,
                                             [this](const platform::Notification &) {
                                                 m_parts->changes->documentReordered();
                                             }));
    m_observers.push_back(center.addObserver(RZPDFPagesSavedOrRevertedNotification, document,
                                             [this](const platform::Notification &) {
                                                 m_parts->changes->wasSavedOrReverted();
                                             }));
    m_observers.push_back(center.addObserver(RZPDFPreSaveNotification, document,
                                             [this](const platform::Notification &) {
                                                 m_parts->changes->preSaveNotification();
                                             }));
    m_observers.push_back(center.addObserver(RZPDFPostSaveNotification, document,
                                             [this](const platform::Notification &) {
                                                 m_parts->changes->postSaveNotification();
                                             }));
    // The document's edits say what to show and select, and what is gone.
    m_observers.push_back(center.addObserver(RZPDFEditRemovedNotification, document,
                                             [this](const platform::Notification &note) {
                                                 m_parts->editor->followRemoval(note.userInfo);
                                             }));
    m_observers.push_back(center.addObserver(RZPDFEditSelectNotification, document,
                                             [this](const platform::Notification &note) {
                                                 m_parts->editor->followSelection(note.userInfo);
                                             }));
    m_observers.push_back(center.addObserver(RZPDFDocDisplayDocumentClosed, nullptr,
                                             [this](const platform::Notification &note) {
                                                 m_parts->viewingSettings->documentClosed(note);
                                             }));
    // Preferences: a pane reports its changes, and every stored value
    // announces itself.
    m_observers.push_back(center.addObserver(KWPreferencesDidChangeNotification, nullptr,
                                             [this](const platform::Notification &) {
                                                 m_parts->changes->userDefaultsChanged();
                                             }));
    connect(&platform::UserDefaults::standardUserDefaults(), &platform::UserDefaults::didChange, this,
            [this] { m_parts->changes->userDefaultsChanged(); });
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
    if (m_setup || window() == this)
        return;
    m_setup = true;
    m_parts->session->setShown(true);
    m_watchedWindow = window();
    m_watchedWindow->installEventFilter(this);
    setFocus(Qt::OtherFocusReason);
    m_parts->zooming->postScaleFactor();
    m_scrollObserver = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFClipViewScrolledNotification, this, [this](const platform::Notification &) {
            placeTextSubviews();
            didScroll();
        });
    if (m_parts->opening->initialWindowStatePending())
        QTimer::singleShot(0, this, [this] { m_parts->opening->setInitialWindowState(); });
}

bool RZPDFDocDisplay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow
        && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        m_parts->navigation->keyWindowChanged();
    return QWidget::eventFilter(watched, event);
}

void RZPDFDocDisplay::mousePressEvent(QMouseEvent *event)
{
    // A right click, or Control-click without Command, opens the context
    // menu and changes nothing else.
    const platform::InputModifiers modifiers = platform::InputModifiers::from(event->modifiers());
    if (platform::isContextClick(*event)
        || (event->button() == Qt::LeftButton && modifiers.control && !modifiers.command)) {
        m_parts->editor->popUpContextMenu(event->position().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_parts->mouse->mouseDown(*event);
}

void RZPDFDocDisplay::validate(const QString &selector, platform::ActionState &state)
{
    // Callers other than the dispatcher may leave the state's selector out.
    state.selector = selector;
    Responder::validate(selector, state);
    // A box edited in place, or edited last and still the text commands'
    // target, judges its own text commands, as its text view would.
    if (m_parts->editor->textBoxJudges(selector))
        return;
    // Toolbar buttons follow the toolbar's rules, menu items the menu's.
    if (!RZPDFDocDisplayToolbarValidation::validate(*this, state))
        m_parts->editor->validateMenuItem(state);
}

void RZPDFDocDisplay::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without a press of this view are ignored there.
    if (event->buttons() == Qt::NoButton)
        m_parts->mouse->mouseMoved(*event);
    else
        m_parts->mouse->mouseDragged(*event);
}

void RZPDFDocDisplay::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click only as this event: it
    // is that press. A context click's menu was opened by the first press.
    const platform::InputModifiers modifiers = platform::InputModifiers::from(event->modifiers());
    event->accept();
    if (event->button() != Qt::LeftButton || (modifiers.control && !modifiers.command))
        return;
    m_parts->mouse->mouseDown(*event);
}

void RZPDFDocDisplay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_parts->mouse->mouseUp(*event);
}

void RZPDFDocDisplay::keyPressEvent(QKeyEvent *event)
{
    if (!m_parts->editor->keyDown(*event))
        QWidget::keyPressEvent(event);
}

void RZPDFDocDisplay::keyReleaseEvent(QKeyEvent *event)
{
    if (!m_parts->editor->keyUp(*event))
        QWidget::keyReleaseEvent(event);
}

bool RZPDFDocDisplay::event(QEvent *event)
{
    if (event->type() == QEvent::Resize)
        placeTextSubviews();
    if (event->type() == QEvent::ToolTip) {
        RZPDFDocDisplayCursors::of(*this).showToolTip(*static_cast<QHelpEvent *>(event));
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            m_parts->zooming->magnifyWithEvent(gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

// --- Text views edited in place --------------------------------------------------------------

RZTextEditor *RZPDFDocDisplay::makeTextEditor(QTextDocument *text)
{
    auto *view = new RZTextView(text);
    view->setAutoFillBackground(false);
    // In page points, y up, until it is added here.
    view->setSuperviewTransform(QTransform(), false);
    return view;
}

void RZPDFDocDisplay::addTextSubview(RZTextEditor *editor)
{
    RZTextView *view = RZTextView::fromEditor(editor);
    if (!view)
        return;
    view->setParent(this);
    view->setSuperviewTransform(geometry().viewToWidgetTransform(), false);
    view->show();
}

void RZPDFDocDisplay::setFocusImprint(RZPDFImprint *imprint)
{
    if (!imprint)
        m_parts->editor->boxEditingEnded();
}

void RZPDFDocDisplay::redisplayViewRect(const QRectF &rect)
{
    update(geometry().viewToWidget(rect).toAlignedRect().adjusted(-2, -2, 2, 2) & this->rect());
}

void RZPDFDocDisplay::focusDocumentView()
{
    setFocus(Qt::OtherFocusReason);
}

void RZPDFDocDisplay::placeTextSubviews()
{
    const QTransform toWidget = geometry().viewToWidgetTransform();
    for (RZTextView *view : findChildren<RZTextView *>(Qt::FindDirectChildrenOnly))
        view->setSuperviewTransform(toWidget, false);
    m_parts->editor->placeNotes();
}

// --- Fields ------------------------------------------------------------------------------------

void RZPDFDocDisplay::setStartingPageInView(qint64 pageNo)
{
    m_startingPageInView = std::max<qint64>(0, pageNo);
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayStartingPageInViewChanged, this,
                                                       {{RZPDFDocDisplayStartingPageInViewKey,
                                                         QVariant::fromValue(m_startingPageInView)}});
}

void RZPDFDocDisplay::setPageClosestToCenter(qint64 pageNo)
{
    if (pageNo == m_pageClosestToCenter)
        return;
    m_pageClosestToCenter = pageNo;
    if (m_inPrinting)
        return;
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayStartingPageInViewChanged, this,
                                                       {{RZPDFDocDisplayStartingPageInViewKey,
                                                         QVariant::fromValue(pageNo)}});
}

void RZPDFDocDisplay::didScroll()
{
    // Queued, so the scroll that announced itself has finished.
    QMetaObject::invokeMethod(
        this, [this] { setPageClosestToCenter(pageNoCurrentlyClosestToCenter()); }, Qt::QueuedConnection);
}

// --- Changes ---------------------------------------------------------------------------------------

void RZPDFDocDisplay::clampStartingPage()
{
    const qint64 count = m_document ? m_document->pageCount() : 0;
    if (m_startingPageInView >= count)
        m_startingPageInView = std::max<qint64>(0, count - 1);
}

void RZPDFDocDisplay::newPageDisplayedLeaveUndo(bool leaveUndo, bool focus)
{
    m_parts->selection->selectNone();
    if (!leaveUndo && m_document && m_document->undoManager())
        m_document->undoManager()->removeAllActions();
    prepareForDrawing();
    // Continuous pages are placed again anyway: no trial layout over every
    // page first.
    if (m_layout.continuous || !RZPDFPageLayout::roughlyEqual(computeFramingBoundsRect(), m_bounds))
        placePDFPageViewNoFocus();
    prepareForDrawing();
    if (focus)
        m_parts->editor->focusFirstFormField();
    update();
}

void RZPDFDocDisplay::renderedPageChanged(qint64 pageNo, const QRectF &viewRect)
{
    const QRectF inView = viewRect.isNull() ? viewRectForPageNo(pageNo) : viewRect;
    m_parts->drawing->renderedAreaChanged(geometry().viewToWidget(inView).toAlignedRect().adjusted(-1, -1, 1, 1) & rect());
}

void RZPDFDocDisplay::paintEvent(QPaintEvent *event)
{
    m_lastStartingPageInView = m_startingPageInView;
    touchLastInteractionTime();
    m_parts->drawing->paint(*event);
}

void RZPDFDocDisplay::showUnsupportedFeatureAlert()
{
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
