/*
 * Writes nodes of a portfolio into a folder, or one node to a chosen path, and collects what was
 * written and what failed. The batch is a small state machine: run() walks the nodes from m_next
 * and pauses with m_asking set at a name already on disk, answer() settles that node and moves
 * past it, and run() is called again until it returns null. extractTo() drives this loop with a
 * callback; a window can drive it itself between events. Both ways end in writeNode().
 */
#include "portfolio/RZCollectionExtraction.h"

#include "kwpdf/KWPDFError.h"
#include "kwpdf/KWPDFFSNode.h"
#include "kwpdf/KWPDFFileName.h"
#include "platform/FileKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {
// Something of that name is there, also a link that leads nowhere.
bool taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
} // namespace

QString RZCollectionExtraction::destinationInFolder(const QString &folder, const QString &storedName)
{
    return QDir(folder).absoluteFilePath(kwpdf::safeFileName(storedName));
}

QString RZCollectionExtraction::extractAsPath(const QString &chosen, const QString &storedName)
{
    const QFileInfo info(chosen);
    // With the chosen path "/tmp/Q1" and the stored name "Scan.PDF" the extension is "pdf" and the
    // result "/tmp/Q1.pdf".
    const QString extension = QFileInfo(kwpdf::safeFileName(storedName)).suffix().toLower();
    if (!info.suffix().isEmpty() || extension.isEmpty())
        return chosen;
    return chosen + QLatin1Char('.') + extension;
}

bool RZCollectionExtraction::writeNode(const KWPDFFSNode &node, const QString &path, QString *message)
{
    // A link in the way is replaced, never written through; a device or a
    // FIFO is left alone: replaced, it would become a file.
    const QFileInfo info(path);
    const platform::FileKind::Kind kind = info.isSymLink() ? platform::FileKind::Missing : platform::FileKind::of(path);
    if (kind != platform::FileKind::Missing && kind != platform::FileKind::Regular
        && kind != platform::FileKind::Folder) {
        if (message)
            *message = platform::FileKind::refusal(path, true);
        return false;
    }
    // Removes the link itself and not what it points to, so the write below creates something new
    // under that name.
    if (info.isSymLink() && !QFile::remove(path)) {
        if (message)
            *message = QFile::tr("Cannot replace %1").arg(path);
        return false;
    }
    KWPDFError error;
    if (node.writeEmbeddedFileToURL(path, false, &error))
        return true;
    if (message)
        *message = error.message();
    return false;
}

RZCollectionExtraction::RZCollectionExtraction(std::vector<NodePtr> nodes, QString folder)
    : m_nodes(std::move(nodes)), m_folder(std::move(folder))
{
}

void RZCollectionExtraction::write(const KWPDFFSNode &node, const QString &path)
{
    QString message;
    if (writeNode(node, path, &message))
        m_result.written << path;
    else
        m_result.failures << QStringLiteral("“%1”: %2").arg(QFileInfo(path).fileName(), message);
}

RZCollectionExtraction::NodePtr RZCollectionExtraction::run()
{
    while (!m_asking && !m_result.stopped && m_next < m_nodes.size()) {
        const NodePtr &node = m_nodes[m_next];
        if (!node) {
            ++m_next;
            continue;
        }
        // Looked up only when the node's turn comes, so two nodes named "a.pdf" in one batch
        // conflict too: the first is written, the second finds it there.
        const QString path = destinationInFolder(m_folder, node->name());
        if (taken(path)) {
            if (!m_applyToAll) {
                m_asking = true;
                return node;
            }
            // Moves m_next on by itself; an increment here as well would skip a node.
            answer(m_last, true);
            continue;
        }
        write(*node, path);
        ++m_next;
    }
    return m_asking ? m_nodes[m_next] : nullptr;
}

void RZCollectionExtraction::answer(Answer answer, bool applyToAll)
{
    if (m_next >= m_nodes.size() || m_result.stopped)
        return;
    m_asking = false;
    m_last = answer;
    m_applyToAll = several() && applyToAll;
    // Advanced before the write, so a node that fails is recorded and not tried again when run()
    // goes on.
    const NodePtr node = m_nodes[m_next++];
    if (answer == Answer::Stop)
        m_result.stopped = true;
    else if (answer == Answer::Replace && node)
        write(*node, destinationInFolder(m_folder, node->name()));
}

RZCollectionExtraction::Result RZCollectionExtraction::extractTo(const std::vector<NodePtr> &nodes,
                                                                 const QString &folder, const ConflictQuestion &ask)
{
    RZCollectionExtraction extraction(nodes, folder);
    while (const NodePtr node = extraction.run()) {
        bool all = false;
        const Answer answer = ask ? ask(*node, extraction.several(), &all) : Answer::DontReplace;
        extraction.answer(answer, all);
    }
    return extraction.result();
}
