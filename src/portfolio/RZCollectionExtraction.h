#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class KWPDFFSNode;

// Writes a portfolio's files and folders to disk. Names come from the
// document and are never trusted: each node lands in the chosen folder under
// its name reduced to a plain file name ("../x" becomes "x", "/etc/passwd"
// "passwd", an empty name "file").
class RZCollectionExtraction {
public:
    using NodePtr = std::shared_ptr<KWPDFFSNode>;
    enum class Answer { DontReplace, Replace, Stop };
    // Asked when something of the node's name is already in the folder:
    // `several` when more than one node is being extracted (then Stop and
    // Apply to All are offered); sets *applyToAll when the answer holds for
    // the conflicts to come.
    using ConflictQuestion = std::function<Answer(const KWPDFFSNode &node, bool several, bool *applyToAll)>;

    struct Result {
        QStringList written;    // paths written, in order
        QStringList failures;   // "“name”: why" of each failed write
        bool stopped = false;
    };

    // Where `storedName` goes inside `folder`: always directly in it.
    static QString destinationInFolder(const QString &folder, const QString &storedName);
    // The file an Extract As writes: `chosen`, with the node's lower-cased
    // extension appended when it has none.
    static QString extractAsPath(const QString &chosen, const QString &storedName);

    // Extract To: every node into `folder`, asking about each conflict.
    static Result extractTo(const std::vector<NodePtr> &nodes, const QString &folder, const ConflictQuestion &ask);

    // The same one step at a time, for a question asked in a sheet: run()
    // writes nodes until one is in conflict and answers it (null when all
    // are done); answer() settles it and run() goes on.
    RZCollectionExtraction(std::vector<NodePtr> nodes, QString folder);
    NodePtr run();
    void answer(Answer answer, bool applyToAll);
    bool several() const { return m_nodes.size() > 1; }
    const Result &result() const { return m_result; }
    // Writes one node to `path` (replacing what is there); false with a
    // message when it failed.
    static bool writeNode(const KWPDFFSNode &node, const QString &path, QString *message);

private:
    void write(const KWPDFFSNode &node, const QString &path);

    std::vector<NodePtr> m_nodes;
    QString m_folder;
    size_t m_next = 0;
    bool m_asking = false;
    bool m_applyToAll = false;
    Answer m_last = Answer::DontReplace;
    Result m_result;
};
