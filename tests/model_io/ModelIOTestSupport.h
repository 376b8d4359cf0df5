#pragma once

#include "platform/Alert.h"
#include "platform/Error.h"
#include "platformwindow/Sheet.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

class RZPDFDocument;

namespace modeliotest {

// Each test gets its own folder, files open with their own location (the
// test folder is in the temporary area, whose files would open untitled),
// no scripted password, and alerts answered with their first button and
// recorded.
class ModelIOTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &name) const;
    QString write(const QString &name, const QByteArray &data) const;
    static QByteArray read(const QString &path);
    // Opens a file the way the document controller does; null on failure
    // (the error in *error).
    RZPDFDocument *open(const QString &file, const QString &mimeType = QStringLiteral("application/pdf"),
                        platform::Error *error = nullptr);

    QString m_folder;
    QStringList m_alerts;          // message texts of the alerts shown
    QStringList m_alertDetails;    // their informative texts
    int m_alertAnswer = 0;
    platform::Sheet::Responder m_previousSheetResponder;
};

// PDF data of `count` Letter pages, page i showing "Page i+1".
QByteArray pagesPdf(int count);

} // namespace modeliotest
