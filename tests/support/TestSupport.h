#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace ledrintest {

// Private folder of this test program, removed when it ends.
QString testRoot();
// A new empty folder under testRoot().
QString makeTempDir(const QString &prefix = QStringLiteral("t"));
// Writes `data` to `path` whole (replacing what was there); false when it
// could not.
bool writeFile(const QString &path, const QByteArray &data);
// Writes a sparse file of `size` bytes: `head` at its start, `tail` at its
// end and a hole between them (the whole rest when `tail` is empty).
bool writeSparseFile(const QString &path, const QByteArray &head, const QByteArray &tail, qint64 size);
// Writes `data` over the file at `path` in place, as a program does that
// then puts the file's times back as they were; false when it could not.
bool writeInPlaceKeepingTimes(const QString &path, const QByteArray &data);
// The checkout's root folder, and tests/<folder>/data of a test folder.
QString sourceDir();
QString testDataDir(const QString &testFolder);
// The bound of every wait for something that must happen: only a guard
// against a hang, long enough that a loaded machine never reaches it.
constexpr int hangBoundMs = 180000;
// Runs the event loop until `done` answers true or `timeoutMs` pass, times
// LEDRIN_TEST_WAIT_SCALE when set (under valgrind, which is many times slower).
bool waitUntil(const std::function<bool()> &done, int timeoutMs = hangBoundMs);
// The path of a program the tests run (qpdf, mutool, pdftotext...). One
// that is missing fails the running test with its name: every tool the
// tests use is installed with the rest (tools/packages.txt), so a missing
// one is a broken set-up, never a reason to pass.
QString requiredTool(const QString &name);
// Calls `answer` from the event loop (a dialog's or a menu's own loop
// included) every few milliseconds until it answers true, for a window a
// later call opens: however slow the machine, it is answered once it shows.
// Ends with `context` when one is given.
void answerWhenShown(const std::function<bool()> &answer, QObject *context = nullptr);
// A PNG file of a black 8-bit grey picture of any size, written row by row
// (never held whole in memory): a few hundred kilobytes for 20000 x 20000.
QByteArray blackPng(int width, int height);

// Makes a file unwritable for this program while it lives, root included
// (the tests run as root in CI, and permission bits do not bind root). As
// root the file is made immutable (as `chattr +i` does); where the file
// system refuses that, the program gives up root meanwhile and the file is
// made read-only, its folders left open to the stand-in user, so only the
// file's own protection stands between a save and the file. locked() is
// false only when neither worked.
class UnwritableFile {
public:
    explicit UnwritableFile(const QString &path);
    ~UnwritableFile();
    UnwritableFile(const UnwritableFile &) = delete;
    UnwritableFile &operator=(const UnwritableFile &) = delete;

    bool locked() const { return m_how != How::None; }
    // Writable again (and root again) before the end of the scope.
    void release();

private:
    enum class How { None, ReadOnly, Immutable, WithoutRoot };
    How m_how = How::None;
    QString m_path;
    unsigned m_fileMode = 0;
    // Folders whose modes were opened for the stand-in user, with their modes.
    std::vector<std::pair<QByteArray, unsigned>> m_folders;
};

} // namespace ledrintest
