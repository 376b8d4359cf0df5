#include "platform/ClipboardAnswers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QString>

#include <memory>

namespace platform {

namespace {
// The clipboard's formats, read once: every format question put to the
// clipboard itself is another round trip. Data is still read from it.
class FormatsRead : public QMimeData {
public:
    explicit FormatsRead(const QMimeData &live) : m_live(&live), m_formats(live.formats()) {}
    QStringList formats() const override { return m_formats; }
    bool hasFormat(const QString &type) const override { return m_formats.contains(type); }

protected:
    QVariant retrieveData(const QString &type, QMetaType) const override
    {
        return m_live && m_formats.contains(type) ? QVariant(m_live->data(type)) : QVariant();
    }

private:
    QPointer<const QMimeData> m_live;
    QStringList m_formats;
};

struct Kept {
    QPointer<QClipboard> watched;
    bool read = false;
    std::unique_ptr<FormatsRead> formats; // null: the clipboard holds nothing
    QHash<QString, bool> answers;

    void forget()
    {
        read = false;
        formats.reset();
        answers.clear();
    }
};

Kept &kept()
{
    static Kept state;
    return state;
}

// The state for the application's clipboard, read if it is not yet; null
// without a graphical application.
Kept *current()
{
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::clipboard()
                                : nullptr;
    if (!clipboard)
        return nullptr;
    Kept &state = kept();
    // A new application has a new clipboard: nothing kept holds for it.
    if (state.watched != clipboard) {
        state.forget();
        state.watched = clipboard;
        QObject::connect(clipboard, &QClipboard::changed, clipboard, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                kept().forget();
        });
    }
    if (!state.read) {
        state.read = true;
        if (const QMimeData *live = clipboard->mimeData())
            state.formats = std::make_unique<FormatsRead>(*live);
    }
    return &state;
}
} // namespace

bool ClipboardAnswers::answer(const QString &question, const std::function<bool(const QMimeData *)> &ask)
{
    Kept *state = current();
    if (!state)
        return ask(nullptr);
    const auto found = state->answers.constFind(question);
    if (found != state->answers.constEnd())
        return *found;
    const bool result = ask(state->formats.get());
    state->answers.insert(question, result);
    return result;
}

void ClipboardAnswers::readClipboard()
{
    current();
}

} // namespace platform
