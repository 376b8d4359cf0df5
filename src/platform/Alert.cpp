#include "platform/Alert.h"

#include "platform/Error.h"
#include "platform/Sheet.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace platform {

namespace {
Alert::Responder &responder()
{
    static Alert::Responder r;
    return r;
}

QMessageBox *makeBox(const Alert &a, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    switch (a.style) {
    case Alert::Style::Informational: box->setIcon(QMessageBox::Information); break;
    case Alert::Style::Warning: box->setIcon(QMessageBox::Warning); break;
    case Alert::Style::Critical: box->setIcon(QMessageBox::Critical); break;
    }
    box->setText(a.messageText);
    box->setInformativeText(a.informativeText);
    const QStringList titles = a.buttons.isEmpty()
        ? QStringList{QCoreApplication::translate("Alert", "OK")} : a.buttons;
    for (int i = 0; i < titles.size(); ++i) {
        QPushButton *b = box->addButton(titles.at(i), QMessageBox::ActionRole);
        b->setProperty("alertIndex", i);
        if (i == 0)
            box->setDefaultButton(b);
    }
    return box;
}

int pressedIndex(QMessageBox *box)
{
    QAbstractButton *b = box->clickedButton();
    return b ? b->property("alertIndex").toInt() : 0;
}
} // namespace

int Alert::runModal(QWidget *parent) const
{
    if (responder())
        return responder()(*this);
    QMessageBox *box = makeBox(*this, parent);
    box->exec();
    const int index = pressedIndex(box);
    delete box;
    return index;
}

void Alert::beginSheet(QWidget *window, std::function<void(int)> completion) const
{
    if (responder() || !window) {
        const int index = runModal(window);
        if (completion)
            completion(index);
        return;
    }
    QMessageBox *box = makeBox(*this, window);
    Sheet::begin(box, window, [box, completion](int) {
        if (completion)
            completion(pressedIndex(box));
    });
}

Alert Alert::fromError(const Error &error)
{
    Alert a;
    a.style = Style::Warning;
    a.messageText = error.localizedDescription();
    QStringList details;
    for (const QString &s : {error.localizedFailureReason(), error.localizedRecoverySuggestion()}) {
        if (!s.isEmpty() && s != a.messageText)
            details << s;
    }
    a.informativeText = details.join(QLatin1Char(' '));
    a.buttons = error.localizedRecoveryOptions();
    return a;
}

void Alert::setResponder(Responder r)
{
    responder() = std::move(r);
}

bool Alert::hasResponder()
{
    return bool(responder());
}

} // namespace platform
