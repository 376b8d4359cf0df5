/*
 * Ties a widget's title, its first-appearance hook and the document it shows to plain QWidget
 * machinery. A show event that the application itself caused leads to viewWillAppear, which runs
 * the one-time hook while the appeared flag is still false. A new document is stored and then
 * announced by signal. passRepresentedObject hands it to a child through the virtual setter, so a
 * child controller can pass it further down.
 */
#include "widgets/RZViewController.h"

#include "foundation/KWLogging.h"
#include "platform/Document.h"
#include "platform/DocumentController.h" // Document.h needs it complete

#include <QShowEvent>

#include <stdexcept>

RZViewController::RZViewController(QWidget *parent) : QWidget(parent) {}

RZViewController::~RZViewController() = default;

QString RZViewController::title() const
{
    const QString t = windowTitle();
    return t.isNull() ? QStringLiteral("") : t;
}

void RZViewController::setTitle(const QString &title)
{
    setWindowTitle(title);
}

platform::Document *RZViewController::representedObject() const
{
    return m_representedObject;
}

void RZViewController::setRepresentedObject(platform::Document *document)
{
    // Setting the same document again emits nothing. The stored pointer clears itself when the
    // document is destroyed, so setting null after that is silent too.
    if (m_representedObject == document)
        return;
    m_representedObject = document;
    emit representedObjectChanged(document);
}

void RZViewController::viewWillAppear()
{
    if (m_viewDidAppearInitially)
        return;
    // The flag is set after the hook, so viewDidAppearInitially() is still false while the hook
    // runs.
    viewWillAppearInitially();
    m_viewDidAppearInitially = true;
}

void RZViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the window manager (un-minimised, say) is
    // not a new appearance of the view.
    if (!event->spontaneous())
        viewWillAppear();
}

void RZViewController::passRepresentedObject(QWidget *child, platform::Document *document)
{
    if (auto *controller = qobject_cast<RZViewController *>(child))
        controller->setRepresentedObject(document);
}

void RZViewController::failChildCheck(const char *collection, int index, const QObject *found, const char *expected)
{
    const QString message = QStringLiteral("[self.%1[%2] viewController] is %3 (should be: %4)")
                                .arg(QLatin1String(collection))
                                .arg(index)
                                .arg(QLatin1String(found ? found->metaObject()->className() : "nil"),
                                     QLatin1String(expected));
    throw std::logic_error(message.toStdString());
}

void RZViewController::logUnexpectedChildren(const char *headline, const char *line,
                                             const QList<QWidget *> &children, qsizetype expected) const
{
    if (children.size() <= expected)
        return;
    KWLog(QString::fromLatin1(headline).arg(QLatin1String(metaObject()->className())));
    // With 2 expected and 4 children, the ones at index 2 and 3 are logged.
    for (qsizetype i = expected; i < children.size(); ++i) {
        const QWidget *child = children.at(i);
        KWLog(QString::fromLatin1(line).arg(i).arg(
            QLatin1String(child ? child->metaObject()->className() : "nil")));
    }
}
