#include "editing/RZPDFDocDisplayLookUp.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextMouse.h"

#include <QAction>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

// Longer than any word; a selection of more is not one.
constexpr int longestWord = 64;
// A definition is a few pages at most; a program that goes on is cut off.
constexpr qint64 longestDefinition = 1 << 20;

} // namespace

RZPDFDocDisplayLookUp::RZPDFDocDisplayLookUp(RZPDFDocDisplay &view, QObject *parent) : QObject(parent), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayLookUp"));
    addCommand(QStringLiteral("lookUpWord:"),
               {[this](QAction *sender) {
                    const bool atPointer = sender && sender->data().toString() == pointerItem();
                    if (const std::optional<QString> word = wordFor(atPointer); word && dictionaryCommand(*word))
                        lookUp(*word);
                },
                [this](platform::ActionState &state) { validate(state); }});
}

RZPDFDocDisplayLookUp::~RZPDFDocDisplayLookUp()
{
    delete m_window;
}

void RZPDFDocDisplayLookUp::setContextPoint(const QPointF &viewPoint)
{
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
    if (!document || range.startPage < 0 || range.startPage != range.endPage || range.startChar < 0
        || range.endChar < range.startChar || range.endChar - range.startChar >= longestWord)
        return std::nullopt;
    const RZPDFPagePtr page = document->pageAtIndex(range.startPage);
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return std::nullopt;
    const QString word = engine->pageString().mid(range.startChar, range.endChar - range.startChar + 1).trimmed();
    if (word.size() < 2 || std::any_of(word.begin(), word.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    return word;
}

std::optional<RZPDFDocDisplayLookUp::Command> RZPDFDocDisplayLookUp::dictionaryCommand(const QString &word)
{
    // The word is page text: an argument of its own after "--", so that it
    // is never read as an option and never passes through a shell.
    if (const QString sdcv = QStandardPaths::findExecutable(QStringLiteral("sdcv")); !sdcv.isEmpty())
        return Command{sdcv, {QStringLiteral("-n"), QStringLiteral("--utf8-output"), QStringLiteral("--"), word}};
    if (const QString dict = QStandardPaths::findExecutable(QStringLiteral("dict")); !dict.isEmpty())
        return Command{dict, {QStringLiteral("--"), word}};
    return std::nullopt;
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
    state.enabled = dictionaryCommand(*word).has_value();
    state.title = RZLocalizedTitle(QString::fromLatin1(state.enabled ? "LedrinLookUpWord" : "LedrinLookUpNoDictionary"))
                      .arg(*word);
}

void RZPDFDocDisplayLookUp::showText(const QString &text)
{
    if (m_text)
        m_text->setPlainText(text);
}

void RZPDFDocDisplayLookUp::lookUp(const QString &word)
{
    const std::optional<Command> command = dictionaryCommand(word);
    if (!command)
        return;
    if (!m_window) {
        // A small window of its own beside the document's.
        m_window = new QWidget(m_view.window(), Qt::Tool);
        m_window->setObjectName(QStringLiteral("lookUpWindow"));
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(m_window);
        m_text = new QTextBrowser(m_window);
        m_text->setObjectName(QStringLiteral("definitionText"));
        layout->addWidget(m_text);
        m_window->resize(420, 300);
    }
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->deleteLater();
    }
    m_window->setWindowTitle(word);
    showText(RZLocalizedString(QStringLiteral("LedrinLookingUp")).arg(word));
    m_window->show();
    m_window->raise();

    auto *process = new QProcess(m_window);
    m_process = process;
    connect(process, &QProcess::finished, this, [this, process, word](int exitCode, QProcess::ExitStatus status) {
        const QString out = QString::fromUtf8(process->read(longestDefinition)).trimmed();
        const QString err = QString::fromUtf8(process->readAllStandardError()).trimmed();
        process->deleteLater();
        if (status == QProcess::NormalExit && exitCode == 0 && !out.isEmpty())
            showText(out);
        else
            showText(RZLocalizedString(QStringLiteral("LedrinLookUpNothingFound")).arg(word)
                     + (err.isEmpty() ? QString() : QStringLiteral("\n\n") + err.left(2000)));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, word](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        showText(RZLocalizedString(QStringLiteral("LedrinLookUpNothingFound")).arg(word));
    });
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(command->program, command->arguments, QIODevice::ReadOnly);
}
