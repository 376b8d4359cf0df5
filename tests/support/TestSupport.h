#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace ledrintest {

// Private folder of this test program, removed when it ends.
QString testRoot();
// A new empty folder under testRoot().
QString makeTempDir(const QString &prefix = QStringLiteral("t"));
// Writes `data` to `path` whole (replacing what was there); false when it
// could not.
bool writeFile(const QString &path, const QByteArray &data);
// The checkout's root folder, and tests/<folder>/data of a test folder.
QString sourceDir();
QString testDataDir(const QString &testFolder);
// Runs the event loop until `done` answers true or `timeoutMs` pass.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

} // namespace ledrintest
