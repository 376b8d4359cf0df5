/*
 * Runs the scripts and button actions of a PDF form for one document view. The hooks set by
 * install turn what happens in a field into events; runFieldEvent finds the field's script, gets
 * the context from javaScript and hands the script's verdict back. That context is made on first
 * need, after the preference and the user's permission allow it, and is dropped when scripts are
 * switched off. A changed field is formatted at once and may schedule one calculation pass, with
 * m_recalculating keeping passes from piling up. Console output is buffered until the console
 * window is first shown.
 */
#include "forms/RZPDFDocDisplayScripts.h"

#include "editing/RZPDFDocDisplayForms.h"
#include "forms/RZPDFJavaScript.h"
#include "forms/RZPDFJavaScriptConsoleWindow.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAction.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/Alert.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"
#include "render/RZPDFScriptRunner.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPrinting.h"

#include <QGuiApplication>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>

namespace {

// A dynamic property on the document, so the user's answer belongs to the document object and not
// to one view of it.
const char *const allowedProperty = "ledrinScriptsAllowed";
// Depth starts at 0 and 64 is still allowed, so a chain runs at most 65 actions deep.
constexpr int maximumChainDepth = 64;

std::function<bool(RZPDFDocument &)> &permissionQuestion()
{
    // While this is empty, scriptsAllowed asks with its own alert.
    static std::function<bool(RZPDFDocument &)> question;
    return question;
}

std::function<void(RZPDFDocDisplay &, const RZPDFImprintPtr &)> &submitter()
{
    // While this is empty, submit actions do nothing.
    static std::function<void(RZPDFDocDisplay &, const RZPDFImprintPtr &)> submit;
    return submit;
}

RZPDFAnnotationWidget *scriptedField(const RZPDFImprintPtr &imprint)
{
    return dynamic_cast<RZPDFAnnotationWidget *>(imprint.get());
}

// Deletes a script context once no script of it runs any more (one may be
// waiting in an alert's event loop further down the stack).
void deleteWhenIdle(RZPDFJavaScript *engine)
{
    // Deleting a context whose script is still on the stack would pull it away from under that
    // script, so a busy one is only interrupted and looked at again later.
    if (!engine->isBusy()) {
        delete engine;
        return;
    }
    // The script ends as soon as its alert is answered.
    engine->interrupt();
    // The timer has no receiver object, so the retry goes on even after the scripts object that
    // let go of the context is gone. Nothing else may delete the context in the meantime.
    QTimer::singleShot(50, [engine] { deleteWhenIdle(engine); });
}

class PageScriptRunner : public RZPDFScriptRunner {
public:
    bool userAllowsScripts(RZPDFDocument *document) override
    {
        Q_UNUSED(document);
        // Returning true here does not skip the question: the code goes through javaScript, which
        // asks through scriptsAllowed before a context is made.
        return true; // asked by the view's scripts when they first run
    }
    void executeJavaScript(QWidget *view, const QString &code) override
    {
        // A widget that is not a document view has no scripts object, and the code is dropped.
        if (auto *display = qobject_cast<RZPDFDocDisplay *>(view))
            RZPDFDocDisplayScripts::of(*display).executeJavaScript(code);
    }
};

void modifiers(bool *modifier, bool *shift)
{
    // Asks for the keys held at this moment and not at the last input event, since a script may
    // run from a timer. Alt, Control and Meta all count as the one modifier.
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    *modifier = keys & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    *shift = keys & Qt::ShiftModifier;
}

} // namespace

// --- Set-up ----------------------------------------------------------------------------------------------------

void RZPDFDocDisplayScripts::install()
{
    // The hooks and the runner are shared by all views, so a second call must not register them
    // again.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayScripts>(RZPDFDocDisplay::CompanionPlace::Panels);
    // Static, because only its address is passed on and it has to stay valid after this function
    // returns.
    static PageScriptRunner runner;
    RZPDFScriptRunner::install(&runner);
    RZPDFDocDisplayForms::Events events;
    events.keystroke = [](RZPDFDocDisplay &view, const RZPDFImprintPtr &field, QString &change, const QString &value,
                          int selStart, int selEnd, bool willCommit) {
        return of(view).executeKeystrokeEvent(field, change, value, selStart, selEnd, willCommit);
    };
    events.validate = [](RZPDFDocDisplay &view, const RZPDFImprintPtr &field, QString &value) {
        return of(view).executeValidateEvent(field, value);
    };
    events.focus = [](RZPDFDocDisplay &view, const RZPDFImprintPtr &field) { of(view).executeFocusEvent(field); };
    events.blur = [](RZPDFDocDisplay &view, const RZPDFImprintPtr &field) { of(view).executeBlurEvent(field); };
    events.action = [](RZPDFDocDisplay &view, const RZPDFImprintPtr &field, int trigger) {
        const RZPDFAnnotationWidget *widget = scriptedField(field);
        const auto engine = widget ? widget->pdfWidget() : nullptr;
        if (!engine)
            return;
        // Text and choice fields run their focus script as a focus event.
        if (trigger == KWPDFAnnotation::TriggerFocus
            && (field->kind() == RZPDFImprint::Kind::WidgetText || field->kind() == RZPDFImprint::Kind::WidgetChoice))
            return;
        // A negative trigger stands for the plain click and takes the mouse-up action; any other
        // value picks the additional action of that type.
        of(view).performAction(trigger < 0 ? engine->mouseUpAction() : engine->actionForAdditionalActionType(trigger),
                               field);
    };
    RZPDFDocDisplayForms::setEvents(std::move(events));
}

void RZPDFDocDisplayScripts::setPermissionQuestion(std::function<bool(RZPDFDocument &)> question)
{
    permissionQuestion() = std::move(question);
}

void RZPDFDocDisplayScripts::setSubmitter(std::function<void(RZPDFDocDisplay &, const RZPDFImprintPtr &)> submit)
{
    submitter() = std::move(submit);
}

RZPDFDocDisplayScripts::RZPDFDocDisplayScripts(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayScripts"));
    addCommand(QStringLiteral("showJavaScriptConsole:"), {[this](QAction *) { showJavaScriptConsole(); }, {}});
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // Limited to the document of this view, so changes in other documents do not arrive here.
    m_fieldToken = center.addObserver(RZPDFDocDisplayForms::fieldChangedNotification, view.document(),
                                      [this](const platform::Notification &n) { fieldChanged(n.userInfo); });
    m_preferencesToken = center.addObserver(KWPreferencesDidChangeNotification, nullptr,
                                            [this](const platform::Notification &) {
                                                // Switching scripts off takes effect at once.
                                                // Switching them on needs nothing here, as the
                                                // context is made at the next need.
                                                if (!KWPreferencesManager::sharedManager()->enableJavascript())
                                                    dropJavaScript();
                                            });
}

RZPDFDocDisplayScripts::~RZPDFDocDisplayScripts()
{
    // A context with a running script is only interrupted here and deleted later.
    dropJavaScript();
    delete m_console;
}

RZPDFDocument *RZPDFDocDisplayScripts::document() const
{
    return m_view.document();
}

QWidget *RZPDFDocDisplayScripts::alertWindow() const
{
    return m_view.window();
}

// --- The context -----------------------------------------------------------------------------------------------

bool RZPDFDocDisplayScripts::scriptsAllowed(bool documentScript)
{
    RZPDFDocument *document = this->document();
    if (!document)
        return false;
    // An invalid property means the question was never answered; a stored no is valid and returns
    // false without asking again.
    const QVariant answer = document->property(allowedProperty);
    if (answer.isValid())
        return answer.toBool();
    // The user's own console script in a document without scripts of its
    // own needs no question.
    const auto engine = document->pdfDocument();
    // This yes is not stored, so a script of the document itself still has to ask later.
    if (!documentScript && (!engine || engine->embeddedJavaScriptCode().isEmpty()))
        return true;
    bool allowed = false;
    if (permissionQuestion()) {
        allowed = permissionQuestion()(*document);
    } else {
        platform::Alert alert;
        alert.style = platform::Alert::Style::Warning;
        alert.messageText = RZLocalizedString(QStringLiteral("This document contains scripts."));
        alert.informativeText = RZLocalizedString(
            QStringLiteral("Scripts of a form calculate, check and format its fields. Allow them only for "
                           "documents from a source you trust."));
        alert.buttons = {RZLocalizedString(QStringLiteral("Allow Scripts")),
                         RZLocalizedString(QStringLiteral("Don't Allow"))};
        // Only the first button allows; any other answer counts as a no.
        allowed = alert.runModal(alertWindow()) == 0;
    }
    // The no is kept as well as the yes, otherwise each field event would bring the question up
    // again.
    document->setProperty(allowedProperty, allowed);
    return allowed;
}

RZPDFJavaScript *RZPDFDocDisplayScripts::javaScript()
{
    // Read on each call, so the preference also holds if it changed without the notification
    // having been handled yet.
    if (!KWPreferencesManager::sharedManager()->enableJavascript()) {
        dropJavaScript();
        return nullptr;
    }
    // While the context sets itself up (an alert of a document script may
    // be open) nothing else runs.
    if (m_creating)
        return nullptr;
    // The question comes up only when no context exists. A null result means scripts are off,
    // refused or still being set up, and each caller has to expect it.
    if (!m_engine && scriptsAllowed(true))
        makeJavaScript();
    return m_engine;
}

void RZPDFDocDisplayScripts::makeJavaScript()
{
    // Making the context can run document scripts whose alerts process events. The flag turns away
    // calls that come in meanwhile and would otherwise make a second context.
    m_creating = true;
    RZPDFJavaScript *engine = RZPDFJavaScript::make(*this);
    m_creating = false;
    m_engine = engine;
}

void RZPDFDocDisplayScripts::dropJavaScript()
{
    // The member is cleared before the deletion, so nobody can pick up a context that is on its
    // way out. It is also how calculate notices that its context was dropped.
    RZPDFJavaScript *engine = std::exchange(m_engine, nullptr);
    if (engine)
        deleteWhenIdle(engine);
}

bool RZPDFDocDisplayScripts::executeJavaScript(const QString &code)
{
    // Null means there is no script, which is settled before the user could be asked for
    // permission.
    if (code.isNull())
        return false;
    RZPDFJavaScript *engine = javaScript();
    return engine && engine->executeJavaScript(code);
}

bool RZPDFDocDisplayScripts::executeConsoleScript(const QString &code)
{
    // Does not go through javaScript, which would ask as for a script of the document; passing
    // false spares the user the question where the document has no scripts.
    if (!KWPreferencesManager::sharedManager()->enableJavascript() || !scriptsAllowed(false))
        return false;
    if (m_creating)
        return false;
    if (!m_engine)
        makeJavaScript();
    return m_engine && m_engine->executeJavaScript(code);
}

// --- Field events ----------------------------------------------------------------------------------------------

QString RZPDFDocDisplayScripts::fieldScript(const RZPDFImprintPtr &field, int trigger) const
{
    const RZPDFAnnotationWidget *widget = scriptedField(field);
    const auto engine = widget ? widget->pdfWidget() : nullptr;
    const auto action = engine ? engine->actionForAdditionalActionType(trigger) : nullptr;
    // Null says that the field has no JavaScript for this trigger, and runFieldEvent relies on
    // that. Actions of other types are not scripts and give null too.
    return action && action->actionType() == KWPDFAction::JavaScript ? action->javaScriptCode() : QString();
}

bool RZPDFDocDisplayScripts::runFieldEvent(const RZPDFImprintPtr &field, int trigger, RZPDFJavaScript::FieldEvent &event)
{
    // The script is looked up before the context is asked for, so a field without one never brings
    // up the permission question.
    const QString code = fieldScript(field, trigger);
    RZPDFJavaScript *engine = code.isNull() ? nullptr : javaScript();
    if (!engine)
        return false;
    event.target = field;
    modifiers(&event.modifier, &event.shift);
    engine->runFieldEvent(event, code);
    // True means that the script was run and the event now holds its results; on false the event
    // still has what the caller put in.
    return true;
}

void RZPDFDocDisplayScripts::executeFocusEvent(const RZPDFImprintPtr &field)
{
    RZPDFJavaScript::FieldEvent event;
    event.name = QStringLiteral("Focus");
    runFieldEvent(field, KWPDFAnnotation::TriggerFocus, event);
}

void RZPDFDocDisplayScripts::executeBlurEvent(const RZPDFImprintPtr &field)
{
    RZPDFJavaScript::FieldEvent event;
    event.name = QStringLiteral("Blur");
    runFieldEvent(field, KWPDFAnnotation::TriggerBlur, event);
}

bool RZPDFDocDisplayScripts::executeValidateEvent(const RZPDFImprintPtr &field, QString &value)
{
    RZPDFJavaScript::FieldEvent event;
    event.name = QStringLiteral("Validate");
    event.hasValue = true;
    event.value = value;
    // A value passes when no script ran, so forms work with scripts switched off; otherwise the
    // script's rc decides.
    return !runFieldEvent(field, KWPDFAnnotation::TriggerValidate, event) || event.rc;
}

bool RZPDFDocDisplayScripts::executeKeystrokeEvent(const RZPDFImprintPtr &field, QString &change,
                                                   const QString &value, int selStart, int selEnd, bool willCommit)
{
    RZPDFJavaScript::FieldEvent event;
    event.name = QStringLiteral("Keystroke");
    event.hasValue = true;
    event.value = value;
    event.change = change;
    event.willCommit = willCommit;
    event.selStart = selStart;
    event.selEnd = selEnd;
    // Without a script the keystroke is accepted as typed.
    if (!runFieldEvent(field, KWPDFAnnotation::TriggerKeystroke, event))
        return true;
    // The script may rewrite what was typed, for example "a" into "A", and the caller inserts the
    // new text. On commit nothing is being inserted, so change stays as it was.
    if (event.rc && !willCommit)
        change = event.resultChange;
    return event.rc;
}

QString RZPDFDocDisplayScripts::executeFormatEvent(const RZPDFImprintPtr &field)
{
    RZPDFJavaScript::FieldEvent event;
    event.name = QStringLiteral("Format");
    event.willCommit = true;
    // A null result means that no format script ran. After a script has run the result is never
    // null, so formatField can tell "no script" from "formatted to nothing".
    if (!runFieldEvent(field, KWPDFAnnotation::TriggerFormat, event))
        return {};
    return event.resultValue.isNull() ? QStringLiteral("") : event.resultValue;
}

void RZPDFDocDisplayScripts::formatField(const RZPDFImprintPtr &field)
{
    const RZPDFAnnotationWidget *widget = scriptedField(field);
    // Only text fields keep a formatted value, so the other kinds leave here.
    const auto text = widget ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(widget->pdfWidget()) : nullptr;
    if (!text)
        return;
    const QString formatted = executeFormatEvent(field);
    // Shown in place of the value only when it differs from it.
    const QString shown = formatted.isNull() || formatted == text->stringValue() ? QString() : formatted;
    // Nothing is redrawn when the shown text stays the same. Setting it touches only the display,
    // not the field's value.
    if (shown == text->formattedValue())
        return;
    text->setFormattedValue(shown);
    redrawField(field);
}

void RZPDFDocDisplayScripts::redrawField(const RZPDFImprintPtr &field)
{
    if (const RZPDFPagePtr page = field->page()) {
        const QRectF bounds = field->bounds();
        // The field has not moved, so the same rectangle serves as both the new and the previous
        // one.
        page->pageChangedRectPrevRect(field, bounds, bounds);
    }
    m_view.update();
}

// --- Changes and calculation -----------------------------------------------------------------------------------

void RZPDFDocDisplayScripts::fieldChanged(const QVariantMap &info)
{
    // Same-named fields already hold the value (the form code sets them
    // all); each shows it through its own format script.
    const QString name = info.value(QStringLiteral("fieldName")).toString();
    RZPDFDocument *document = this->document();
    if (!document)
        return;
    if (!name.isEmpty())
        for (const RZPDFImprintPtr &field : RZPDFDocumentForms::widgetsNamed(*document, name))
            formatField(field);
    // A pass is waiting or running. Values set by the pass are still formatted above, but they do
    // not start another pass, which could go on without end.
    if (m_recalculating)
        return;
    // Only a form with calculation scripts asks for the context.
    const auto engine = document->pdfDocument();
    // Looks for one calculation script in the form's calculation order and stops at the first.
    bool any = false;
    if (engine)
        for (const auto &widget : engine->acroFormCalculationOrder())
            if (const auto action = widget->actionForAdditionalActionType(KWPDFAnnotation::TriggerCalculate);
                action && action->actionType() == KWPDFAction::JavaScript) {
                any = true;
                break;
            }
    // The order of the tests matters: javaScript may ask for permission, and a form that
    // calculates nothing must not cause that.
    if (!any || !javaScript())
        return;
    // Set when the pass is scheduled, not when it starts, so several changes in a row share one
    // pass.
    m_recalculating = true;
    // Held weakly, because the field may be deleted before the pass runs.
    std::weak_ptr<RZPDFImprint> source = info.value(QStringLiteral("widget")).value<RZPDFImprintPtr>();
    QTimer::singleShot(0, this, [this, source] { calculate(source); });
}

void RZPDFDocDisplayScripts::calculate(std::weak_ptr<RZPDFImprint> source)
{
    // Fetched again, as scripts may have been switched off since the pass was scheduled.
    RZPDFJavaScript *engine = javaScript();
    RZPDFDocument *document = this->document();
    if (!engine || !document || !document->pdfDocument()) {
        // Each way out of the pass has to clear the flag, or the form would never calculate again.
        m_recalculating = false;
        return;
    }
    if (engine->isBusy()) {
        // A script waits in an alert: the pass runs after it.
        QTimer::singleShot(50, this, [this, source] { calculate(source); });
        // The flag stays set here, since the pass is still to come.
        return;
    }
    // The order is the document's own, and each result is stored before the next script runs. A
    // total that comes after its subtotals therefore sees their new values.
    for (const auto &widget : document->pdfDocument()->acroFormCalculationOrder()) {
        const auto action = widget->actionForAdditionalActionType(KWPDFAnnotation::TriggerCalculate);
        if (!action || action->actionType() != KWPDFAction::JavaScript)
            continue;
        const RZPDFImprintPtr target = RZPDFDocumentForms::widgetForPDFWidget(*document, widget);
        // A widget without a counterpart in the model cannot take a value, and the pass goes on
        // with the next one.
        if (!target)
            continue;
        RZPDFJavaScript::FieldEvent event;
        event.name = QStringLiteral("Calculate");
        event.target = target;
        event.source = source.lock();
        engine->runFieldEvent(event, action->javaScriptCode());
        // The result is kept only if the script raised no error, accepted with rc and really set a
        // value; otherwise the field keeps what it has.
        if (!event.raised && event.rc && event.valueChanged)
            setValueFromScript(target, event.resultValue);
        // The old context may already be deleted, so only its address is compared and it is not
        // used again.
        if (engine != m_engine)
            break; // scripts were switched off meanwhile
    }
    m_recalculating = false;
}

void RZPDFDocDisplayScripts::setValueFromScript(const RZPDFImprintPtr &field, const QString &value)
{
    if (!scriptedField(field))
        return;
    // A value from a script takes the form code's commit route, so the field is stored there and
    // not here.
    RZPDFDocDisplayForms::of(m_view).commitValue(field, value);
}

void RZPDFDocDisplayScripts::itemsChangedByScript(const RZPDFImprintPtr &field)
{
    // Changed items bypass commitValue, so the update of the widget, the document's change count
    // and the redraw are all done here.
    if (const RZPDFAnnotationWidget *widget = scriptedField(field))
        if (const auto engine = widget->pdfWidget())
            engine->update();
    if (RZPDFDocument *document = this->document())
        document->updateChangeCount(platform::Document::ChangeDone);
    redrawField(field);
}

// --- Actions ---------------------------------------------------------------------------------------------------

void RZPDFDocDisplayScripts::performAction(const std::shared_ptr<KWPDFAction> &action,
                                           const RZPDFImprintPtr &annotation)
{
    // The entry for outside callers: a chain starts at depth 0 and the overload below counts it
    // up.
    performAction(action, annotation, 0);
}

void RZPDFDocDisplayScripts::performAction(const std::shared_ptr<KWPDFAction> &action,
                                           const RZPDFImprintPtr &annotation, int depth)
{
    // The engine cuts cycles when it reads a chain; the depth is bounded
    // here all the same.
    if (!action || depth > maximumChainDepth)
        return;
    switch (action->actionType()) {
    case KWPDFAction::Hide:
        performHideAction(action);
        break;
    case KWPDFAction::Named:
        // Print is the one named action carried out; other names do nothing, though their next
        // actions still run.
        if (action->name() == QLatin1String("Print")) {
            QPointer<RZPDFDocDisplay> view(&m_view);
            // Printing waits until the click that caused it has been dealt with. The guarded
            // pointer covers a view that closes before then.
            QTimer::singleShot(0, &m_view, [view] {
                if (view)
                    RZPDFDocDisplayPrinting::of(*view).printDocument(nullptr);
            });
        }
        break;
    case KWPDFAction::SubmitForm: {
        const RZPDFAnnotationWidget *widget = scriptedField(annotation);
        const auto button = widget ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(widget->pdfWidget())
                                   : nullptr;
        // Submitting needs a real submit button as the annotation, since the submitter reads
        // target and flags from it. The same action on any other annotation is passed over.
        if (button && button->isSubmitButton() && submitter())
            submitter()(m_view, annotation);
        break;
    }
    case KWPDFAction::JavaScript:
        executeJavaScript(action->javaScriptCode());
        break;
    default:
        break;
    }
    // Follow-up actions run whatever became of this one, each with its own chain first: if A leads
    // to B and C, and B leads to D, the order is A, B, D, C.
    for (const auto &next : action->nextActions())
        performAction(next, annotation, depth + 1);
}

void RZPDFDocDisplayScripts::performHideAction(const std::shared_ptr<KWPDFAction> &action)
{
    RZPDFDocument *document = this->document();
    if (!action || !document || !document->pdfDocument())
        return;
    const KWPDFObject dictionary = action->dictionary();
    const KWPDFObject targets = dictionary.objectForKey("T");
    QList<KWPDFObject> elements;
    // The target may be a single entry or an array of them; both end up as one list.
    if (targets.objectType() == KWPDFObject::Array)
        elements = targets.arrayValue();
    else if (targets.isValid())
        elements.append(targets);
    const KWPDFObject h = dictionary.objectForKey("H");
    // Without a Boolean "H" the action hides; only an explicit false shows the targets again.
    const bool hide = h.objectType() == KWPDFObject::Boolean ? h.boolValue() : true;
    std::vector<std::shared_ptr<KWPDFAnnotation>> annotations;
    for (const KWPDFObject &element : elements) {
        // A reference names one annotation by its object number, while a text names a field and
        // reaches all widgets of that name. Targets that are not found are left out.
        if (element.objectType() == KWPDFObject::Reference) {
            if (auto annotation = document->pdfDocument()->annotationWithObjectNumber(element.objectNumber()))
                annotations.push_back(annotation);
        } else if (element.objectType() == KWPDFObject::String && !element.stringValue().isEmpty()) {
            for (const RZPDFImprintPtr &field : RZPDFDocumentForms::widgetsNamed(*document, element.stringValue()))
                if (const RZPDFAnnotationWidget *widget = scriptedField(field); widget && widget->pdfWidget())
                    annotations.push_back(widget->pdfWidget());
        }
    }
    // Sets the wanted state and does not toggle it, so a target listed twice comes out right.
    for (const auto &annotation : annotations)
        annotation->setFlag(KWPDFAnnotation::FlagHidden, hide);
    // The pictures the pages keep of those objects go stale.
    for (const RZPDFPagePtr &page : document->pages())
        for (const RZPDFImprintPtr &imprint : page->imprints())
            for (const auto &annotation : annotations)
                if (imprint->pdfImprint() == annotation) {
                    // Nothing moved, so the old and the new rectangle are the same, as in
                    // redrawField.
                    const QRectF bounds = imprint->bounds();
                    page->pageChangedRectPrevRect(imprint, bounds, bounds);
                }
    m_view.update();
}

// --- The console -----------------------------------------------------------------------------------------------

void RZPDFDocDisplayScripts::outputToJavaScriptConsole(const QString &text, bool isError)
{
    // Before the window exists the lines are kept as formatted HTML, so an error of a script that
    // ran early is not lost.
    if (m_console)
        m_console->printToConsole(text, isError);
    else
        m_consoleBuffer += RZPDFJavaScriptConsoleWindow::formatForConsole(text, isError);
}

void RZPDFDocDisplayScripts::showJavaScriptConsole()
{
    if (!m_console) {
        RZPDFDocument *document = this->document();
        m_console = new RZPDFJavaScriptConsoleWindow(*this, document ? document->displayName() : QString(),
                                                     m_view.window());
        // The new window takes over the buffered lines, and the buffer is emptied because later
        // output goes straight to the window.
        m_console->replaceTextWithHtml(m_consoleBuffer);
        m_consoleBuffer.clear();
    }
    m_console->show();
    m_console->raise();
    m_console->activateWindow();
}

void RZPDFDocDisplayScripts::hideJavaScriptConsole()
{
    if (m_console)
        m_console->close();
}

void RZPDFDocDisplayScripts::clearConsole()
{
    // Before the window exists the kept lines stay for it.
    if (m_console)
        m_console->clearConsole();
}

QString RZPDFDocDisplayScripts::consoleText() const
{
    // The buffer is HTML, so it is turned into plain text to match what the window would give.
    return m_console ? m_console->consoleText() : QTextDocumentFragment::fromHtml(m_consoleBuffer).toPlainText();
}

QString RZPDFDocDisplayScripts::consoleHtml() const
{
    return m_console ? m_console->consoleView()->toHtml() : m_consoleBuffer;
}

RZPDFJavaScriptConsoleWindow *RZPDFDocDisplayScripts::consoleWindow() const
{
    // Null until showJavaScriptConsole has made the window.
    return m_console;
}
