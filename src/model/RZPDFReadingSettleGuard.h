#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

class RZPDFDocumentReading;

// Holds the user's first input back while a document's engine, handed over
// before the copy of its file was in, has not settled its reading: the
// first mouse press, key press, shortcut or drop settles it first (on the
// main thread, waiting at most for the rest of the copy), so that a
// document to be read again is read again before the event edits it.
// Watches the application's events only while such a document exists.
class RZPDFReadingSettleGuard : public QObject {
public:
    static void hold(RZPDFDocumentReading *reading);
    static void release(RZPDFDocumentReading *reading);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    static RZPDFReadingSettleGuard *instance(bool make);

    QVector<QPointer<RZPDFDocumentReading>> m_waiting;
};
