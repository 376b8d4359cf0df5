// Shared main of every test program: an offscreen QApplication with private
// runtime, configuration and data folders, so no test touches the user's own.
#include <gtest/gtest.h>

#include "platform/Alert.h"
#include "platformwindow/Sheet.h"
#include "platformwindow/WidgetWindowServices.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QStandardPaths>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ledrintest {
// A test program that starts copies of itself as other programs (the whole
// application, say) defines this; a copy started with LEDRIN_TEST_CHILD set
// runs it instead of the tests, inheriting the parent's private folders.
__attribute__((weak)) int childMain(int argc, char **argv);
// Defined in the programs that link the editing tools (floors/InstallEditing.cpp):
// their document views edit, as the application's do.
__attribute__((weak)) void installUpperFloors();
} // namespace ledrintest

namespace {
QByteArray testRoot;
pid_t testRootOwner = 0;

// Registered before any object that outlives main() is made, so it runs
// after they are gone: settings written as the application ends would
// otherwise make the folder again. A forked copy that exits leaves its
// parent's folder alone.
void removeTestRoot()
{
    if (::getpid() == testRootOwner)
        QDir(QString::fromLocal8Bit(testRoot)).removeRecursively();
}
} // namespace

int main(int argc, char **argv)
{
    if (ledrintest::childMain && qEnvironmentVariableIsSet("LEDRIN_TEST_CHILD"))
        return ledrintest::childMain(argc, argv);
    QByteArray root = QDir::tempPath().toLocal8Bit() + "/ledrin-test-XXXXXX";
    if (!mkdtemp(root.data())) {
        perror("mkdtemp");
        return 2;
    }
    chmod(root.constData(), 0700);
    testRoot = root;
    testRootOwner = ::getpid();
    std::atexit(removeTestRoot);
    for (const char *sub : {"runtime", "config", "data", "cache"}) {
        QDir(QString::fromLocal8Bit(root)).mkpath(QString::fromLatin1(sub));
        chmod((root + "/" + sub).constData(), 0700);
    }
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("LEDRIN_TEST_ROOT", root);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ledrinpro-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("ledrinpro-tests"));
    platform::WidgetWindowServices::install();
    if (ledrintest::installUpperFloors)
        ledrintest::installUpperFloors();

    // No test may wait for a person: alerts take their default button unless
    // a test installs its own responder.
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    platform::Sheet::setResponder([](QDialog *) { return int(QDialog::Rejected); });

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
