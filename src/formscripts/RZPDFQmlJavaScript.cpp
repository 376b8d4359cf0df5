/*
 * Runs the JavaScript of a PDF's forms in a QJSEngine and gives it the doc, app, util and console
 * objects. Scripts see plain objects built by the prelude; these call a bridge and per-field
 * natives, which read the document's widgets and send field values and console text to the owner.
 * Setup loads the prelude, the helper library and then the document's own scripts; later code
 * comes in through executeJavaScript or runFieldEvent, and both end in evaluate. There the
 * outermost run arms a watchdog thread that interrupts the engine at the time limit. An alert
 * pauses that clock, and while it is open new scripts are refused. The engine must outlive the
 * watchdog and the script values held here.
 */
#include "formscripts/RZPDFQmlJavaScript.h"

#include "forms/RZPDFDocDisplayScripts.h"
#include "forms/RZPDFJavaScriptFormat.h"
#include "foundation/KWAppName.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"

#include <QApplication>
#include <QWidget>
#include <QFile>
#include <QJSEngine>
#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

// Holds the prelude's wrap function, so that runFieldEvent can build the same field objects for
// event.target and event.source as getField returns. It is a value of the engine and has to be
// released before it.
struct RZPDFJavaScriptValues {
    QJSValue wrap;  // native field -> script field object
};

namespace {

// Alerts of one run after which the user may stop the script.
constexpr int repeatedAlerts = 3;

// Null for a null imprint as well as for one that is no form field, so callers can pass a locked
// weak pointer straight in.
RZPDFAnnotationWidget *asField(const RZPDFImprintPtr &imprint)
{
    return dynamic_cast<RZPDFAnnotationWidget *>(imprint.get());
}

// The widget behind a field as a T, or null when the imprint is gone, is no field, or has a widget
// of another type. One null test in the caller covers all three.
template <class T>
std::shared_ptr<T> engineOf(const RZPDFImprintPtr &imprint)
{
    const RZPDFAnnotationWidget *field = asField(imprint);
    return field ? std::dynamic_pointer_cast<T>(field->pdfWidget()) : nullptr;
}

// A field's text read the way scripts expect: a number when it is one.
QJSValue scriptValueOfText(const QString &text)
{
    // Digits with an optional sign and one point, but no exponent, spaces or grouping: "007"
    // becomes the number 7 and "-.5" becomes -0.5, while "1e5" and "1,000" stay texts.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!text.isEmpty() && number.match(text).hasMatch()) {
        bool ok = false;
        const double n = QLocale::c().toDouble(text, &ok);
        // A run of digits too long for a double matches the pattern too; it is handed over as text
        // instead of infinity.
        if (ok && std::isfinite(n))
            return QJSValue(n);
    }
    return QJSValue(text);
}

// The wrappers scripts see (built in the prelude) keep these natives out of
// reach: scripts never hold a QObject.
const char *const prelude = R"JS(
(function (native) {
    "use strict";
    // Taken now: a script that replaces them later never sees a native.
    var slice = Array.prototype.slice;
    var map = Array.prototype.map;
    function readOnly(o, name, get) {
        Object.defineProperty(o, name, { get: get, enumerable: true });
    }
    function wrap(f) {
        if (!f)
            return undefined;
        var o = {};
        Object.defineProperty(o, "value", { get: function () { return f.value(); },
                                            set: function (v) { f.setValue(v); }, enumerable: true });
        readOnly(o, "valueAsString", function () { return f.valueAsString(); });
        readOnly(o, "name", function () { return f.name(); });
        readOnly(o, "isBoxChecked", function () { return f.isBoxChecked(); });
        readOnly(o, "numItems", function () { return f.numItems(); });
        o.getArray = function () { return [o]; };
        o.checkThisBox = function (index, check) { f.checkThisBox(Number(index) | 0, !!check); };
        o.clearItems = function () { f.clearItems(); };
        o.setItems = function (items) { f.setItems(Array.isArray(items) ? items : []); };
        o.getItemAt = function (index, exportValue) {
            var t = f.getItemAt(Number(index) | 0, exportValue === undefined ? true : !!exportValue);
            return t === null ? undefined : t;
        };
        return o;
    }
    function parentField(name, kids) {
        var stored;
        var o = {};
        Object.defineProperty(o, "value", { get: function () { return stored; },
                                            set: function (v) { stored = v; }, enumerable: true });
        readOnly(o, "valueAsString", function () { return stored === undefined || stored === null ? "" : String(stored); });
        readOnly(o, "name", function () { return name; });
        readOnly(o, "isBoxChecked", function () { return false; });
        readOnly(o, "numItems", function () { return 0; });
        o.getArray = function () { return map.call(kids, wrap); };
        o.checkThisBox = function () {};
        o.clearItems = function () {};
        o.setItems = function () {};
        o.getItemAt = function () { return undefined; };
        return o;
    }
    var doc = {
        getField: function (name) {
            name = String(name);
            var f = native.fieldNamed(name);
            if (f)
                return wrap(f);
            var kids = native.childFields(name);
            return kids.length ? parentField(name, kids) : undefined;
        }
    };
    var app = {
        alert: function () { return native.alert(slice.call(arguments)); },
        beep: function () { native.beep(); }
    };
    var util = {
        printf: function () { return native.printf(map.call(slice.call(arguments), String)); },
        printd: function (format, date) {
            var t = native.printd(String(format), date instanceof Date ? date.getTime() : NaN);
            return t;
        },
        scand: function (format, text) {
            var ms = native.scand(String(format), String(text));
            return isNaN(ms) ? undefined : new Date(ms);
        }
    };
    var console = {
        println: function (text) { native.println(String(text)); },
        show: function () { native.show(); },
        clear: function () { native.clear(); },
        hide: function () { native.hide(); }
    };
    return { doc: doc, app: app, util: util, console: console, wrap: wrap };
})
)JS";

} // namespace

// --- What the wrappers call ------------------------------------------------------------------------------------

class RZPDFJavaScriptField : public QObject {
    Q_OBJECT
public:
    RZPDFJavaScriptField(RZPDFQmlJavaScript *js, const RZPDFImprintPtr &field) : m_js(js), m_field(field) {}

    // The type a script gets depends on the field: a button gives a string, a list of selected
    // items an array of strings, and other text goes through scriptValueOfText and may come out as
    // a number. A field that no longer exists gives an empty string.
    Q_INVOKABLE QJSValue value() const
    {
        const RZPDFImprintPtr field = m_field.lock();
        if (!asField(field))
            return QJSValue(QString());
        // Button text skips the number conversion, so an export value of "1" stays a string.
        // setValue ignores anything but strings for buttons, so a script can assign back what it
        // read here.
        if (field->kind() == RZPDFImprint::Kind::WidgetButton)
            return QJSValue(buttonText(field));
        const QVariant value = asField(field)->valueOrNil();
        if (value.typeId() == QMetaType::QStringList && m_js) {
            const QStringList items = value.toStringList();
            QJSValue array = m_js->engine()->newArray(uint(items.size()));
            for (int i = 0; i < items.size(); ++i)
                array.setProperty(quint32(i), items[i]);
            return array;
        }
        return scriptValueOfText(value.toString());
    }
    // Values are not written to the widget here but passed to the owner. Undefined and null become
    // a null string, other values their script text, so the number 5 arrives as "5".
    Q_INVOKABLE void setValue(const QJSValue &value)
    {
        const RZPDFImprintPtr field = m_field.lock();
        if (!asField(field) || !m_js)
            return;
        if (field->kind() == RZPDFImprint::Kind::WidgetButton) {
            // Only a text sets a button: on when it is the export value.
            const auto button = engineOf<KWPDFAnnotationWidgetButton>(field);
            // With the export value "Yes", the text "Yes" switches the button on, and any other
            // text passes a null string, which stands for off. A number or a boolean changes
            // nothing.
            if (value.isString() && button)
                if (RZPDFDocDisplayScripts *owner = m_js->owner())
                owner->setValueFromScript(field, value.toString() == button->exportValue()
                                                            ? button->exportValue() : QString());
            return;
        }
        if (RZPDFDocDisplayScripts *owner = m_js->owner())
            owner->setValueFromScript(field, value.isUndefined() || value.isNull() ? QString() : value.toString());
    }
    Q_INVOKABLE QString valueAsString() const
    {
        const RZPDFImprintPtr field = m_field.lock();
        if (!asField(field))
            return {};
        if (field->kind() == RZPDFImprint::Kind::WidgetButton)
            return buttonText(field);
        const QVariant value = asField(field)->valueOrNil();
        // Several selected items are joined without spaces: "a" and "b" give "a,b".
        return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                         : value.toString();
    }
    Q_INVOKABLE QString name() const
    {
        const RZPDFImprintPtr field = m_field.lock();
        return field ? field->fieldName() : QString();
    }
    Q_INVOKABLE bool isBoxChecked() const
    {
        const auto button = engineOf<KWPDFAnnotationWidgetButton>(m_field.lock());
        return button && button->isOn();
    }
    Q_INVOKABLE int numItems() const
    {
        const auto choice = engineOf<KWPDFAnnotationWidgetChoice>(m_field.lock());
        return choice ? choice->optionCount() : 0;
    }
    // The item index is ignored; the call acts on the widget this object stands for. A button
    // already in the wanted state is left alone, so the owner is not told of a change that did not
    // happen.
    Q_INVOKABLE void checkThisBox(int, bool check)
    {
        const RZPDFImprintPtr field = m_field.lock();
        const auto button = engineOf<KWPDFAnnotationWidgetButton>(field);
        if (!button || !m_js || button->isOn() == check)
            return;
        if (RZPDFDocDisplayScripts *owner = m_js->owner())
            owner->setValueFromScript(field, check ? button->exportValue() : QString());
    }
    // Unlike values, options are changed directly on the widget; the owner hears of it afterwards,
    // when the new list is already in place. setItems keeps the same order.
    Q_INVOKABLE void clearItems()
    {
        const RZPDFImprintPtr field = m_field.lock();
        const auto choice = engineOf<KWPDFAnnotationWidgetChoice>(field);
        if (!choice || !m_js)
            return;
        choice->setOptions({});
        if (RZPDFDocDisplayScripts *owner = m_js->owner())
            owner->itemsChangedByScript(field);
    }
    // Replaces the whole list instead of adding to it. The prelude passes an empty array when the
    // script gave something that is no array, and that empties the field.
    Q_INVOKABLE void setItems(const QJSValue &items)
    {
        const RZPDFImprintPtr field = m_field.lock();
        const auto choice = engineOf<KWPDFAnnotationWidgetChoice>(field);
        if (!choice || !m_js)
            return;
        // A text is an option of that name with no export value; a pair is
        // (name, export value); anything else is passed over.
        QList<QPair<QString, QString>> options;
        const int count = items.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < count; ++i) {
            const QJSValue item = items.property(quint32(i));
            if (item.isString()) {
                // The widget takes (export value, name), the reverse of the script's pair:
                // ["France", "FR"] is stored as ("FR", "France"), and the plain text "Italy" as
                // ("", "Italy").
                options.append({QString(), item.toString()});
            } else if (item.isArray() && item.property(QStringLiteral("length")).toInt() == 2) {
                options.append({item.property(1).toString(), item.property(0).toString()});
            }
        }
        choice->setOptions(options);
        if (RZPDFDocDisplayScripts *owner = m_js->owner())
            owner->itemsChangedByScript(field);
    }
    // An index outside 0 to count - 1 gives null, which the prelude turns into undefined. The
    // export value is asked for unless the script passes a false second argument.
    Q_INVOKABLE QJSValue getItemAt(int index, bool exportValue) const
    {
        const auto choice = engineOf<KWPDFAnnotationWidgetChoice>(m_field.lock());
        if (!choice || index < 0 || index >= choice->optionCount())
            return QJSValue(QJSValue::NullValue);
        return QJSValue(exportValue ? choice->exportValueForIndex(index) : choice->valueForItemAtIndex(index));
    }

private:
    // The export value while the button is on, otherwise "Off". A field whose widget is not of the
    // button type also reads "Off".
    static QString buttonText(const RZPDFImprintPtr &field)
    {
        const auto button = engineOf<KWPDFAnnotationWidgetButton>(field);
        return button && button->isOn() ? button->exportValue() : QStringLiteral("Off");
    }
    QPointer<RZPDFQmlJavaScript> m_js;
    // Weak, because a script can keep a field object in a global variable long after the field was
    // deleted. Each method locks it anew; on a deleted field reads give an empty or neutral result
    // and writes do nothing.
    std::weak_ptr<RZPDFImprint> m_field;
};

// The one native object handed to the prelude, which keeps it in a closure and does not return it.
// Its methods are called with arguments the prelude has already converted, such as texts through
// String() and dates as milliseconds.
class RZPDFJavaScriptBridge : public QObject {
    Q_OBJECT
public:
    // The parent matters: an object with a parent stays owned by C++ when it is given to
    // newQObject, so the garbage collector does not delete the bridge.
    explicit RZPDFJavaScriptBridge(RZPDFQmlJavaScript *js) : QObject(js), m_js(js) {}

    // Takes the first widget of that name that is no signature. On null the prelude goes on to
    // childFields, so a name that matches signatures alone is treated like an unknown one.
    Q_INVOKABLE QJSValue fieldNamed(const QString &name) const
    {
        RZPDFDocument *document = m_js->owner() ? m_js->owner()->document() : nullptr;
        if (!document)
            return QJSValue(QJSValue::NullValue);
        for (const RZPDFImprintPtr &field : RZPDFDocumentForms::widgetsNamed(*document, name))
            if (field->kind() != RZPDFImprint::Kind::WidgetSignature)
                return native(field);
        return QJSValue(QJSValue::NullValue);
    }
    // The fallback for a name that is a group and not a field. The prelude makes a group object
    // from a filled array and returns undefined for an empty one, which is also what an empty name
    // leads to.
    Q_INVOKABLE QJSValue childFields(const QString &partial) const
    {
        RZPDFDocument *document = m_js->owner() ? m_js->owner()->document() : nullptr;
        const RZPDFImprintList kids =
            document && !partial.isEmpty() ? RZPDFDocumentForms::fieldsWithPartialName(*document, partial)
                                           : RZPDFImprintList();
        // The array is made even without a document, because the prelude reads its length
        // unchecked.
        QJSValue array = m_js->engine()->newArray(uint(kids.size()));
        for (size_t i = 0; i < kids.size(); ++i)
            array.setProperty(quint32(i), native(kids[i]));
        return array;
    }
    Q_INVOKABLE int alert(const QJSValue &arguments) const;
    Q_INVOKABLE void beep() const { QApplication::beep(); }
    Q_INVOKABLE QString printf(const QStringList &arguments) const
    {
        // A script that calls printf without a format gets the text that String(undefined) would
        // give.
        if (arguments.isEmpty())
            return QStringLiteral("undefined");
        // The first text is the format and the rest its arguments: printf("%d of %d", 2, 5)
        // arrives as "%d of %d", "2", "5".
        return RZPDFJavaScriptFormat::printf(arguments.front(), arguments.mid(1));
    }
    Q_INVOKABLE QJSValue printd(const QString &format, double milliseconds) const
    {
        // The prelude sends NaN for anything but a Date, and an invalid Date has NaN as its time,
        // so both return undefined.
        if (std::isnan(milliseconds))
            return QJSValue(QJSValue::UndefinedValue);
        return QJSValue(RZPDFJavaScriptFormat::printd(
            format, QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), QTimeZone::utc())));
    }
    // Milliseconds since 1970, the form a script Date is built from. NaN marks a text that does
    // not match, since a number result has no null; 0 could not do so, being a valid date itself.
    Q_INVOKABLE double scand(const QString &format, const QString &text) const
    {
        const QDateTime date = RZPDFJavaScriptFormat::scand(format, text);
        return date.isValid() ? double(date.toMSecsSinceEpoch()) : std::nan("");
    }
    Q_INVOKABLE void println(const QString &text) const 
    {
        // The false marks ordinary script output; report passes true for its exceptions.
        if (RZPDFDocDisplayScripts *owner = m_js->owner())
            owner->outputToJavaScriptConsole(text, false);
    }
    Q_INVOKABLE void show() const 
    {
        if (RZPDFDocDisplayScripts *owner = m_js->owner())
            owner->showJavaScriptConsole();
    }
    Q_INVOKABLE void clear() const 
    {
        if (RZPDFDocDisplayScripts *owner = m_js->owner())
            owner->clearConsole();
    }
    Q_INVOKABLE void hide() const 
    {
        if (RZPDFDocDisplayScripts *owner = m_js->owner())
            owner->hideJavaScriptConsole();
    }

private:
    // Makes a new object on each call, so two getField calls for one name give script objects that
    // act on the same field but are not equal under ===.
    QJSValue native(const RZPDFImprintPtr &field) const
    {
        // Without a parent: the script context owns it and collects it.
        return m_js->engine()->newQObject(new RZPDFJavaScriptField(m_js, field));
    }
    // A plain pointer is enough here, because the bridge is a child of this object and is deleted
    // with it.
    RZPDFQmlJavaScript *m_js;
};

int RZPDFJavaScriptBridge::alert(const QJSValue &arguments) const
{
    const int count = arguments.property(QStringLiteral("length")).toInt();
    const QJSValue first = arguments.property(0);
    QJSValue message, icon, type, title;
    bool defaultTitle = false;
    // Two call forms: a single object with named properties, or the positional message, icon, type
    // and title. The object form is taken only if cMsg is present, and gives 0 without showing
    // anything when cMsg is no string.
    if (count == 1 && first.isObject() && !first.isArray() && first.hasProperty(QStringLiteral("cMsg"))) {
        message = first.property(QStringLiteral("cMsg"));
        icon = first.property(QStringLiteral("nIcon"));
        type = first.property(QStringLiteral("nType"));
        title = first.property(QStringLiteral("cTitle"));
        defaultTitle = !first.hasProperty(QStringLiteral("cTitle"));
        if (!message.isString())
            return 0;
    } else {
        message = QJSValue(first.toString());
        icon = arguments.property(1);
        type = arguments.property(2);
        title = QJSValue(arguments.property(3).toString());
    }
    // A missing argument is undefined, becomes NaN and then 0, so a bare alert("x") gets the
    // critical style and a single OK button. Clamping comes before the cast because a double
    // outside the range of int has no defined conversion.
    const auto integer = [](const QJSValue &v) {
        const double d = v.toNumber();
        return std::isnan(d) || std::isinf(d) ? 0 : int(std::clamp(d, -1e6, 1e6));
    };
    const int kind = integer(type);
    platform::Alert alert;
    alert.style = integer(icon) == 0 ? platform::Alert::Style::Critical : platform::Alert::Style::Warning;
    const QString titleText = title.toString();
    // A missing positional title has become the text "undefined" by the conversion above, hence
    // the comparison; both forms then fall back to the application name.
    alert.messageText = defaultTitle || titleText == QLatin1String("undefined") ? KWAppDelegateAppName : titleText;
    alert.informativeText = message.toString();
    QList<int> results;
    // Entry i of results is the answer for button i, so the two lists must keep the same order.
    // For type 2, pressing the second button (index 1) returns 3.
    switch (kind) {
    case 0:
        alert.buttons = {RZLocalizedString(QStringLiteral("OK"))};
        results = {1};
        break;
    case 1:
        alert.buttons = {RZLocalizedString(QStringLiteral("OK")), RZLocalizedString(QStringLiteral("Cancel"))};
        results = {1, 2};
        break;
    case 2:
        alert.buttons = {RZLocalizedString(QStringLiteral("YES")), RZLocalizedString(QStringLiteral("NO"))};
        results = {4, 3};
        break;
    case 3:
        alert.buttons = {RZLocalizedString(QStringLiteral("YES")), RZLocalizedString(QStringLiteral("NO")),
                         RZLocalizedString(QStringLiteral("Cancel"))};
        results = {4, 3, 2};
        break;
    default:
        // No buttons are set for an unknown type, and with its single entry each answer returns
        // 1000, unless the script is stopped.
        results = {1000};
        break;
    }
    // A script that keeps alerting (in a loop, say) can be stopped from the
    // alert itself: the time limit waits while an alert is up.
    const bool offerStop = m_js->countAlertOfRun() > repeatedAlerts;
    if (offerStop) {
        if (alert.buttons.isEmpty())
            alert.buttons = {RZLocalizedString(QStringLiteral("OK"))};
        // Appended last and left out of results, so the indexes of the other buttons do not shift.
        // For type 1 the buttons are OK 0, Cancel 1 and Stop Script 2, which is size - 1.
        alert.buttons.append(RZLocalizedString(QStringLiteral("Stop Script")));
    }
    // The time the user takes to answer is not the script's; the engine
    // must outlive the alert's event loop.
    QPointer<RZPDFQmlJavaScript> js(m_js);
    // Must come before the modal loop: it pauses the watchdog and makes executeJavaScript and
    // runFieldEvent refuse new scripts until alertClosed.
    js->alertOpened();
    const int pressed = alert.runModal(js->owner() ? js->owner()->alertWindow() : nullptr);
    // The document view may have been closed during the modal loop. This bridge was then deleted
    // with its parent, so from here on no member may be touched.
    if (!js)
        return 0;
    js->alertClosed();
    if (offerStop && pressed == alert.buttons.size() - 1) {
        // The engine stops the script once control returns to it, so the 0 is not seen by the
        // script; evaluate then reports the stop.
        js->interrupt();
        return 0;
    }
    // An index outside the list, such as a negative one, counts as the first answer.
    return pressed >= 0 && pressed < results.size() ? results[pressed] : results.front();
}

// --- The watchdog ----------------------------------------------------------------------------------------------

// Interrupts the context from its own thread once a run has taken longer
// than the limit; paused while an alert of the script waits for the user.
class RZPDFQmlJavaScript::Watchdog {
public:
    // The thread starts at once and sleeps until the first arm, so one thread serves all runs of
    // the context.
    explicit Watchdog(QJSEngine *engine) : m_engine(engine), m_thread([this] { loop(); }) {}
    ~Watchdog()
    {
        {
            // The lock ends with this block, before the join: the loop needs the mutex to wake up
            // and see m_quit, and joining while holding it would never return.
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // Starts a new run with a full limit and clears what the last one left behind. The notify is
    // needed because the loop sleeps without a timeout while nothing is armed.
    void arm(int milliseconds)
    {
        std::lock_guard lock(m_mutex);
        m_deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        m_armed = true;
        m_paused = false;
        m_fired = false;
        m_wake.notify_all();
    }
    // Whether the run was interrupted.
    bool disarm()
    {
        // The loop fires under this same mutex, so once this returns no late interruption can
        // follow. The caller relies on that when it clears the engine's flag next.
        std::lock_guard lock(m_mutex);
        m_armed = false;
        m_wake.notify_all();
        return m_fired;
    }
    // Keeps the time left, not the time used: with a limit of 5 s and an alert after 2 s, m_left
    // is 3 s, and resume sets the deadline 3 s after the answer. Without an armed run it does
    // nothing, and so does the resume that follows.
    void pause()
    {
        std::lock_guard lock(m_mutex);
        if (!m_armed || m_paused)
            return;
        m_left = m_deadline - Clock::now();
        m_paused = true;
        m_wake.notify_all();
    }
    void resume()
    {
        std::lock_guard lock(m_mutex);
        if (!m_paused)
            return;
        m_deadline = Clock::now() + m_left;
        m_paused = false;
        m_wake.notify_all();
    }

private:
    using Clock = std::chrono::steady_clock;
    void loop()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_armed || m_paused) {
                m_wake.wait(lock);
                continue;
            }
            // Returns at the deadline, on a notify or for no reason at all, so the state and the
            // clock are checked again below. If the deadline was moved or the run ended meanwhile,
            // the loop simply starts over.
            m_wake.wait_until(lock, m_deadline);
            if (!m_quit && m_armed && !m_paused && Clock::now() >= m_deadline) {
                m_fired = true;
                // Disarmed at once, so a run is interrupted a single time and the loop goes back
                // to sleeping instead of spinning on a deadline that has passed.
                m_armed = false;
                // setInterrupted is made to be called from another thread while the engine is
                // evaluating.
                m_engine->setInterrupted(true);
            }
        }
    }
    QJSEngine *m_engine;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Clock::time_point m_deadline;
    Clock::duration m_left{};
    bool m_armed = false, m_paused = false, m_fired = false, m_quit = false;
    // Declared last so that it is initialised last: the thread runs loop() immediately, and the
    // mutex, the condition and the flags must exist by then.
    std::thread m_thread;
};

// --- The engine ------------------------------------------------------------------------------------------------

RZPDFDocDisplayScripts *RZPDFQmlJavaScript::owner() const
{
    // Can be null, so the natives test it on each use.
    return m_owner;
}

RZPDFQmlJavaScript::RZPDFQmlJavaScript(RZPDFDocDisplayScripts &owner)
    : m_owner(&owner), m_engine(std::make_unique<QJSEngine>()), m_values(std::make_unique<RZPDFJavaScriptValues>())
{
    // Needed before setUp, whose scripts run through evaluate, which arms the watchdog.
    m_watchdog = std::make_unique<Watchdog>(m_engine.get());
    RZPDFDocument *document = owner.document();
    // Serves as the file name of evaluated code and names the document in reported exceptions.
    m_name = document ? document->displayName() : QString();
    setUp();
}

RZPDFQmlJavaScript::~RZPDFQmlJavaScript()
{
    // Order matters: the watchdog's thread may still use the engine and is joined first, then the
    // stored script function is released while its engine exists.
    m_watchdog.reset();
    m_values.reset();
}

// The order is part of the behaviour: objects first, then the helper library, then the document's
// scripts, which can use or replace the helpers, and the message texts last. A script that fails
// is reported and setup goes on.
void RZPDFQmlJavaScript::setUp()
{
    // No extensions: no print, no Qt object, no module loading.
    m_bridge = new RZPDFJavaScriptBridge(this);
    // The prelude evaluates to a function, called at once with the bridge as its argument. The
    // bridge is thus never a global that scripts could reach by name.
    const QJSValue made = m_engine->evaluate(QString::fromUtf8(prelude)).call({m_engine->newQObject(m_bridge)});
    QJSValue globals = m_engine->globalObject();
    for (const char *name : {"doc", "app", "util", "console"})
        globals.setProperty(QString::fromLatin1(name), made.property(QString::fromLatin1(name)));
    // A plain object in which scripts can leave values for one another; globalText reads from it.
    globals.setProperty(QStringLiteral("global"), m_engine->newObject());
    m_values->wrap = made.property(QStringLiteral("wrap"));
    evaluate(QStringLiteral("function getField(name) { return doc.getField(name); }"));
    // The helper functions forms call (number, date and range handling).
    const QString helpers = platform::Bundle::mainBundle().pathForResource(QStringLiteral("pdf"), QStringLiteral("js"));
    // If the library is absent or can't be opened, the context is set up without the helpers.
    if (QFile file(helpers); !helpers.isEmpty() && file.open(QIODevice::ReadOnly))
        executeJavaScript(QString::fromUtf8(file.readAll()));
    if (RZPDFDocument *document = m_owner ? m_owner->document() : nullptr)
        if (const auto engine = document->pdfDocument()) {
            const QString scripts = engine->embeddedJavaScriptCode();
            if (!scripts.isEmpty())
                executeJavaScript(scripts);
        }
    // Only after the document's scripts: their functions find them later.
    const std::pair<const char *, const char *> constants[] = {
        {"IDS_GREATER_THAN", "Invalid value: must be greater than or equal to %s."},
        {"IDS_GT_AND_LT", "Invalid value: must be greater than or equal to %s and less than or equal to %s."},
        {"IDS_LESS_THAN", "Invalid value: must be less than or equal to %s."},
        {"IDS_INVALID_MONTH", "Invalid month"},
        {"IDS_INVALID_DATE", "Invalid date/time: please ensure that the date/time exists. Field"},
        {"IDS_INVALID_DATE2", "should match format"},
        {"IDS_INVALID_VALUE", "The value entered does not match the format of the field"},
    };
    // The first text is the global's name, the second both the English message and the key of its
    // translation. A global variable of the same name assigned by a document script is
    // overwritten.
    for (const auto &[name, key] : constants)
        globals.setProperty(QString::fromLatin1(name), RZLocalizedString(QString::fromLatin1(key)));
}

bool RZPDFQmlJavaScript::executeJavaScript(const QString &code)
{
    // Null means there is no script and returns false; an empty but non-null text is evaluated and
    // succeeds.
    if (code.isNull())
        return false;
    // While a script's alert waits for the user no other script starts:
    // it would run inside the first one.
    if (m_alerts > 0)
        return false;
    return evaluate(code);
}

// Can be entered again while a script runs, for instance if the owner runs another script in
// answer to a field change. Only the outermost call arms and disarms the watchdog, so nested
// scripts share one time limit and one alert count.
bool RZPDFQmlJavaScript::evaluate(const QString &code)
{
    const bool outermost = m_depth == 0;
    if (outermost) {
        m_alertsOfRun = 0;
        m_watchdog->arm(timeLimit());
    }
    ++m_depth;
    const QJSValue result = m_engine->evaluate(code, m_name);
    --m_depth;
    bool stopped = false;
    if (outermost) {
        // Disarm first, then clear the flag: the other way round the watchdog could set it in
        // between, and the next script would be interrupted at its start.
        stopped = m_watchdog->disarm();
        m_engine->setInterrupted(false);
    }
    // Tested before the time limit and the error result, so a stop by the user gives this one
    // message. A nested call leaves the flag set for the outermost one to report and clear.
    if (outermost && m_stoppedByUser) {
        m_stoppedByUser = false;
        report(tr("the script was stopped"));
        return false;
    }
    if (stopped) {
        // Dividing by 1000.0 keeps fractions: 2500 ms reads as 2.5 seconds.
        report(tr("the script ran longer than %1 seconds and was stopped").arg(timeLimit() / 1000.0));
        return false;
    }
    if (result.isError()) {
        report(result.toString());
        return false;
    }
    return true;
}

void RZPDFQmlJavaScript::report(const QString &message)
{
    if (m_owner)
        m_owner->outputToJavaScriptConsole(QStringLiteral("JavaScript exception in %1: %2").arg(m_name, message), true);
}

// Both flags stay set until the outermost evaluate clears them, so the scripts around a nested one
// end as well.
void RZPDFQmlJavaScript::interrupt()
{
    m_stoppedByUser = true;
    m_engine->setInterrupted(true);
}

void RZPDFQmlJavaScript::alertOpened()
{
    // Counts open alerts so that only the first pauses the clock and only the last one closed
    // resumes it; each call needs its matching alertClosed.
    if (m_alerts++ == 0)
        m_watchdog->pause();
}

void RZPDFQmlJavaScript::alertClosed()
{
    if (--m_alerts == 0)
        m_watchdog->resume();
}

// A name no script has set gives the text "undefined", not an empty string.
QString RZPDFQmlJavaScript::globalText(const QString &name) const
{
    return m_engine->globalObject().property(QStringLiteral("global")).property(name).toString();
}

// Runs a field's script with a global event object filled from the FieldEvent, then copies what
// the script left there back into it. The caller reads raised, rc and the result members
// afterwards.
void RZPDFQmlJavaScript::runFieldEvent(FieldEvent &event, const QString &code)
{
    // Refused while an alert is open or when there is no code. Just raised is set; the result
    // members keep what the caller had in them.
    if (m_alerts > 0 || code.isNull()) {
        event.raised = true;
        return;
    }
    QJSValue object = m_engine->newObject();
    const QJSValue target =
        event.target ? m_values->wrap.call({m_engine->newQObject(new RZPDFJavaScriptField(this, event.target))})
                     : QJSValue();
    // The value the script starts from is kept for the comparison after the run: the caller's
    // value if there is one, else the target's current one. A Focus event without a value starts
    // as undefined.
    QJSValue start;
    if (event.hasValue)
        start = QJSValue(event.value);
    else if (event.target && event.name != QLatin1String("Focus"))
        start = target.property(QStringLiteral("value"));
    object.setProperty(QStringLiteral("value"), start);
    object.setProperty(QStringLiteral("type"), QStringLiteral("Field"));
    object.setProperty(QStringLiteral("name"), event.name);
    object.setProperty(QStringLiteral("target"), target);
    object.setProperty(QStringLiteral("targetName"), event.target ? event.target->fieldName() : QString());
    if (event.source)
        object.setProperty(QStringLiteral("source"),
                           m_values->wrap.call({m_engine->newQObject(new RZPDFJavaScriptField(this, event.source))}));
    object.setProperty(QStringLiteral("change"), event.change);
    object.setProperty(QStringLiteral("changeEx"), event.changeEx);
    object.setProperty(QStringLiteral("commitKey"), event.willCommit ? 1 : 0);
    object.setProperty(QStringLiteral("fieldFull"), false);
    object.setProperty(QStringLiteral("keyDown"), false);
    object.setProperty(QStringLiteral("modifier"), event.modifier);
    object.setProperty(QStringLiteral("shift"), event.shift);
    // Starts as true, so a script that never touches rc accepts the event.
    object.setProperty(QStringLiteral("rc"), true);
    object.setProperty(QStringLiteral("selStart"), event.selStart);
    object.setProperty(QStringLiteral("selEnd"), event.selEnd);
    object.setProperty(QStringLiteral("willCommit"), event.willCommit);
    QJSValue globals = m_engine->globalObject();
    globals.setProperty(QStringLiteral("event"), object);
    event.raised = !evaluate(code);
    // The global goes away after the run, but object still holds the script's results for the
    // lines below.
    globals.deleteProperty(QStringLiteral("event"));
    // What the script set counts, also when it raised on the way.
    const QJSValue value = object.property(QStringLiteral("value"));
    event.rc = object.property(QStringLiteral("rc")).toBool();
    // Strict comparison, so the type counts: a field text "5" starts as the number 5, and a script
    // that sets the string "5" has changed it.
    event.valueChanged = !value.strictlyEquals(start);
    event.resultIsString = value.isString();
    // Undefined and null give a null string, while a script that sets "" gives an empty one that
    // is not null.
    event.resultValue = value.isUndefined() || value.isNull() ? QString() : value.toString();
    event.resultChange = object.property(QStringLiteral("change")).toString();
}

// What the forms call once they loaded this library: the script context of
// a document view, set up.
extern "C" Q_DECL_EXPORT RZPDFJavaScript *ledrin_formscripts_context(RZPDFDocDisplayScripts &owner)
{
    // The document's scripts have already run when this returns. Nothing here keeps the pointer,
    // so the caller has to delete it, and do so while the owner's view still needs no more
    // scripts.
    return new RZPDFQmlJavaScript(owner);
}

#include "RZPDFQmlJavaScript.moc"
