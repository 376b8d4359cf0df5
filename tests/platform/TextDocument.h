#pragma once

#include "platform/Document.h"
#include "platform/UndoManager.h"

#include <QFile>

#include <functional>

// A document whose contents are one string, with one undoable edit, and
// switches that make its writes fail.
class TextDocument : public platform::Document {
public:
    using Document::Document;

    QString text;
    bool failData = false;     // dataOfType answers nothing
    bool failMidWrite = false; // writes part of the file, then fails
    bool inPlace = false;
    int reads = 0;
    // Runs while the data is made, in the middle of a save.
    std::function<void()> whileWriting;

    // Undoable: registers itself with the old text as its inverse.
    void setText(const QString &t)
    {
        const QString old = text;
        text = t;
        undoManager()->registerUndo(this, [this, old] { setText(old); });
    }

    bool readFromData(const QByteArray &data, const QString &, platform::Error *) override
    {
        ++reads;
        text = QString::fromUtf8(data);
        return true;
    }
    std::optional<QByteArray> dataOfType(const QString &, platform::Error *) override
    {
        if (whileWriting)
            whileWriting();
        if (failData)
            return std::nullopt;
        return text.toUtf8();
    }
    bool writeToUrl(const QUrl &url, const QString &type, SaveOperationType op, const QUrl &original,
                    platform::Error *error) override
    {
        if (failMidWrite) {
            QFile f(url.toLocalFile());
            if (f.open(QIODevice::WriteOnly))
                f.write(text.toUtf8().left(1));
            return false;
        }
        return Document::writeToUrl(url, type, op, original, error);
    }
    bool autosavesInPlace() const override { return inPlace; }
    QString fileNameExtension(const QString &, SaveOperationType) const override
    {
        return QStringLiteral("txt");
    }
};

namespace textdoc {

inline QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace textdoc
