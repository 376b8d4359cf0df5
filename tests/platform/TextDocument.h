#pragma once

#include "platform/Document.h"
#include "platform/DocumentReader.h"
#include "platform/DocumentWriter.h"
#include "platform/UndoManager.h"

#include <QFile>

#include <functional>

// A document whose contents are one string, with one undoable edit, and a
// switch that makes its writes fail. It reads and writes itself.
class TextDocument : public platform::Document, public platform::DocumentReader, public platform::DocumentWriter {
public:
    explicit TextDocument(QObject *parent = nullptr) : Document(parent)
    {
        setReader(this);
        setWriter(this);
    }

    QString text;
    bool failData = false; // no bytes to write
    bool inPlace = false;
    int reads = 0;
    // Runs while the data is made, in the middle of a save.
    std::function<void()> whileWriting;
    // Runs while the file is read.
    std::function<void()> whileReading;

    // Undoable: registers itself with the old text as its inverse.
    void setText(const QString &t)
    {
        const QString old = text;
        text = t;
        undoManager()->registerUndo(this, [this, old] { setText(old); });
    }

    bool readFromUrl(const QUrl &url, const QString &type, platform::Error *error) override
    {
        const std::optional<QByteArray> data = readFile(url, error);
        if (whileReading)
            whileReading();
        return data && readFromData(*data, type, error);
    }
    bool readFromData(const QByteArray &data, const QString &, platform::Error *) override
    {
        ++reads;
        text = QString::fromUtf8(data);
        return true;
    }
    bool mayWrite(const Write &, platform::Error *) override { return true; }
    std::optional<QByteArrayList> bytesToWrite(const Write &, platform::Error *) override
    {
        if (whileWriting)
            whileWriting();
        if (failData)
            return std::nullopt;
        return QByteArrayList{text.toUtf8()};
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
