// The program installed into a prefix of its own as `cmake --install` puts
// it, then started the way a desktop starts it: by the default application
// of a document type, on a real X server.
#include "ocr/KWPDFOCRView.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QPainter>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

// The outcome of one program run. Left at its defaults it reads as a failure, so a caller that
// checks either finished or exitCode notices a run that never took place.
struct Ran {
    bool finished = false; // ended by itself within the hang bound
    // Stays -1 when no process was started. After a crash the number means nothing, which is why
    // most callers check finished as well.
    int exitCode = -1;
    // Trimmed standard output; empty when run() was given an errorsFile, since the output then
    // goes into that file.
    QString out;
    // Standard error, or with an errorsFile the whole text of that file: both channels, and what
    // earlier runs appended to it.
    QString errors;
};

// Runs `tool` to its end. A launcher (`errorsFile` given) writes into files
// rather than pipes: what it starts outlives it, and writing into a pipe
// closed with it would end that program.
Ran run(const QString &tool, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
        const QString &errorsFile = {})
{
    const QString path = ledrintest::requiredTool(tool);
    if (path.isEmpty())
        return {};
    QProcess p;
    p.setProcessEnvironment(environment);
    if (!errorsFile.isEmpty()) {
        p.setStandardOutputFile(errorsFile, QIODevice::Append);
        p.setStandardErrorFile(errorsFile, QIODevice::Append);
    }
    p.start(path, arguments);
    // The bound applies to starting and to finishing separately, so a slow tool may take up to
    // twice hangBoundMs before it is killed.
    const bool finished = p.waitForStarted(ledrintest::hangBoundMs) && p.waitForFinished(ledrintest::hangBoundMs);
    if (!finished) {
        // The second wait collects the killed process, so that the QProcess is not destroyed while
        // its program still runs.
        p.kill();
        p.waitForFinished(ledrintest::hangBoundMs);
    }
    QString errors = QString::fromUtf8(p.readAllStandardError());
    // The name is tested before the open, so without an errorsFile the text read from the pipe
    // stays as it is.
    if (QFile file(errorsFile); !errorsFile.isEmpty() && file.open(QIODevice::ReadOnly))
        errors = QString::fromUtf8(file.readAll());
    // A program ended by a signal did stop within the bound, yet counts as not finished because
    // its exit status is not NormalExit.
    return {finished && p.exitStatus() == QProcess::NormalExit, p.exitCode(),
            QString::fromUtf8(p.readAllStandardOutput()).trimmed(), errors};
}

// The test program lies one folder below the build's top: from /b/bin the result is /b. The path
// must be cleaned because it is also searched for as plain text in readelf's output, where
// "/b/bin/.." would not match.
QString buildDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

// Installed once for the whole program.
QString installedPrefix()
{
    // The static's initializer runs at the first call, so a failed install is reported in
    // whichever test asks first. The folder is returned even then, and later tests go on with the
    // same one without installing again.
    static const QString prefix = [] {
        const QString dir = ledrintest::makeTempDir(QStringLiteral("prefix"));
        const Ran install = run(QStringLiteral("cmake"), {QStringLiteral("--install"), buildDir(),
                                                          QStringLiteral("--prefix"), dir});
        EXPECT_TRUE(install.finished && install.exitCode == 0) << qPrintable(install.errors);
        return dir;
    }();
    return prefix;
}

// The installed executable, where bin/ledrinpro leads.
QString installedProgram()
{
    // Links are resolved so that the path can be compared with what /proc/<pid>/exe leads to. The
    // result is empty when the file does not exist.
    return QFileInfo(installedPrefix() + QStringLiteral("/bin/ledrinpro")).canonicalFilePath();
}

// Key=Value lines of the [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> entry;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return entry;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // Splits at the first "=": "Exec=ledrinpro %F" has it at 4, giving "Exec" and "ledrinpro
        // %F", and any later "=" stays in the value. Lines without one (-1) or with an empty key
        // (0) are passed over.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && !line.startsWith('#'))
            entry.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return entry;
}

} // namespace

TEST(Install, PutsTheProgramItsLibrariesResourcesAndDesktopFilesUnderThePrefix)
{
    const QString prefix = installedPrefix();
    const QString program = installedProgram();
    // The trailing slash keeps a sibling folder whose name merely begins like the prefix from
    // matching. An empty path, from a missing program, stops the test here too.
    ASSERT_TRUE(program.startsWith(prefix + QLatin1Char('/'))) << qPrintable(program);
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    const QString bundle = QFileInfo(program).absolutePath();

    // The engine library and every module the build made, beside the program.
    QStringList libraries{QStringLiteral("libkwpdfkit.so")};
    libraries += QDir(buildDir() + QStringLiteral("/lib")).entryList({QStringLiteral("libledrin_*.so")});
    // The list starts with one name, so more than one proves that the wildcard matched something
    // in the build.
    ASSERT_GT(libraries.size(), 1);
    for (const QString &library : libraries)
        EXPECT_TRUE(QFileInfo::exists(bundle + QLatin1Char('/') + library)) << qPrintable(library);

    // Each finds the others relative to itself, never in the build.
    for (const QString &file : QStringList{QStringLiteral("ledrinpro")} + libraries) {
        const Ran dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-d"), bundle + QLatin1Char('/') + file});
        // The loader replaces $ORIGIN with the folder of the file being loaded. The closing
        // bracket is part of the match, so a runpath with a further folder after it fails.
        EXPECT_TRUE(dynamic.out.contains(QStringLiteral("Library runpath: [$ORIGIN]"))) << qPrintable(file)
                                                                                        << qPrintable(dynamic.out);
        EXPECT_FALSE(dynamic.out.contains(buildDir())) << qPrintable(file);
    }
    QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    // The loader searches LD_LIBRARY_PATH before the runpath, so a value inherited from the test
    // run could hide a library that the installed files cannot find themselves.
    plain.remove(QStringLiteral("LD_LIBRARY_PATH"));
    const Ran linked = run(QStringLiteral("ldd"), {program}, plain);
    EXPECT_TRUE(linked.out.contains(QStringLiteral("libkwpdfkit.so => ") + bundle + QStringLiteral("/libkwpdfkit.so")))
        << qPrintable(linked.out);
    EXPECT_FALSE(linked.out.contains(QStringLiteral("not found"))) << qPrintable(linked.out);

    // The resources the program reads, as in the build; the desktop's own
    // files are not among them.
    const QString builtResources = buildDir() + QStringLiteral("/bin/resources");
    int resourceCount = 0;
    // The walk goes from the build to the installed tree and compares sizes, not contents. Files
    // that exist only in the installed tree go unnoticed by it, hence the separate checks for
    // unwanted ones below.
    for (QDirIterator it(builtResources, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); ++resourceCount) {
        const QFileInfo built(it.next());
        const QFileInfo installed(bundle + QStringLiteral("/resources/")
                                  + QDir(builtResources).relativeFilePath(built.filePath()));
        EXPECT_TRUE(installed.isFile() && installed.size() == built.size()) << qPrintable(installed.filePath());
    }
    // Without this floor an empty or missing resource folder in the build would let the loop pass
    // with nothing compared.
    EXPECT_GT(resourceCount, 5);
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/resources/desktop")));
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/resources/CMakeLists.txt")));

    const QString entryPath = prefix + QStringLiteral("/share/applications/ledrinpro.desktop");
    const Ran validate = run(QStringLiteral("desktop-file-validate"), {entryPath});
    // Output counts as a failure even with exit code 0, so mere warnings and hints fail the test
    // too.
    EXPECT_TRUE(validate.finished && validate.exitCode == 0 && validate.out.isEmpty())
        << qPrintable(validate.out + validate.errors);
    const QMap<QString, QString> entry = desktopEntry(entryPath);
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("ledrinpro %F"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), QStringLiteral("ledrinpro"));
    // Offered only for pictures the program can read.
    const QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_TRUE(types.contains(QStringLiteral("application/pdf")));
    EXPECT_TRUE(types.contains(QStringLiteral("image/tiff")));
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString &type : types) {
        // For image/x-eps no QImageReader support is demanded; every other image type needs a
        // reader in the Qt that runs this test.
        if (type.startsWith(QLatin1String("image/")) && type != QLatin1String("image/x-eps")) {
            EXPECT_TRUE(readable.contains(type.toLatin1())) << qPrintable(type);
        }
    }

    const QString icons = prefix + QStringLiteral("/share/icons/hicolor/");
    QFile svg(icons + QStringLiteral("scalable/apps/ledrinpro.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // arg() replaces both markers, so 16 gives "16x16/apps/ledrinpro.png". A missing or
        // unreadable file makes a null image of size 0 x 0, which fails the comparison.
        const QImage icon(icons + QStringLiteral("%1x%1/apps/ledrinpro.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
}

TEST(Install, RefreshesTheDesktopCachesUnlessStaged)
{
    const QString share = installedPrefix() + QStringLiteral("/share");
    QFile types(share + QStringLiteral("/applications/mimeinfo.cache"));
    ASSERT_TRUE(types.open(QIODevice::ReadOnly));
    EXPECT_TRUE(types.readAll().contains("application/pdf=ledrinpro.desktop"));
    // QFileInfo gives size 0 for a missing file, so this checks that the cache exists as well as
    // that it holds something.
    EXPECT_GT(QFileInfo(share + QStringLiteral("/icons/hicolor/icon-theme.cache")).size(), 0);

    // A staged install is a package's to finish: the files only.
    const QString stage = ledrintest::makeTempDir(QStringLiteral("stage"));
    QProcessEnvironment staged = QProcessEnvironment::systemEnvironment();
    // DESTDIR is put before the absolute prefix: /opt/ledrin lands in <stage>/opt/ledrin, and the
    // real /opt is left alone.
    staged.insert(QStringLiteral("DESTDIR"), stage);
    const Ran install = run(QStringLiteral("cmake"),
                            {QStringLiteral("--install"), buildDir(), QStringLiteral("--prefix"), QStringLiteral("/opt/ledrin")},
                            staged);
    ASSERT_TRUE(install.finished && install.exitCode == 0) << qPrintable(install.errors);
    const QString stagedShare = stage + QStringLiteral("/opt/ledrin/share");
    // Shows that the staged install did write its files; otherwise the two absences below would
    // also hold for an empty folder.
    EXPECT_TRUE(QFileInfo::exists(stagedShare + QStringLiteral("/applications/ledrinpro.desktop")));
    EXPECT_FALSE(QFileInfo::exists(stagedShare + QStringLiteral("/applications/mimeinfo.cache")));
    EXPECT_FALSE(QFileInfo::exists(stagedShare + QStringLiteral("/icons/hicolor/icon-theme.cache")));
}

TEST(Install, TheInstalledRecognitionHelperReadsAPage)
{
    const QString bundle = QFileInfo(installedProgram()).absolutePath();
    ASSERT_TRUE(QFileInfo(bundle + QStringLiteral("/LedrinOCR")).isExecutable());

    QImage page(1800, 600, QImage::Format_Grayscale8); // 6 x 2 inches at 300 dpi
    page.fill(Qt::white);
    // 300 dots per inch divided by 0.0254 metres per inch is about 11811.
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    {
        // The inner scope ends the painter before the image is handed on, so that all drawing is
        // done and nothing still paints on it.
        QPainter painter(&page);
        QFont font(QStringLiteral("Liberation Sans"));
        // 75 pixels at 300 dpi are a quarter inch, the size of 18 point type.
        font.setPixelSize(75);
        painter.setFont(font);
        painter.drawText(QPointF(100, 250), QStringLiteral("Installed recognition"));
    }
    KWPDFOCRView view;
    view.setBitmap(page);
    // The installed folder is passed as the plugins path, so the helper comes from there. The
    // result and the XML are looked at only after a reply.
    ASSERT_EQ(view.recognizeUsingPluginsPath(bundle), KWPDFOCRView::Replied) << qPrintable(view.launchError());
    EXPECT_EQ(view.ocrResult(), 0);
    EXPECT_TRUE(view.ocrXMLData().contains("recognition")) << view.ocrXMLData().constData();
}

namespace {

// Editors started for this test: a desktop's launcher leaves them behind,
// and this program takes them over (a subreaper), so it can end them.
QList<pid_t> runningEditors(const QString &program)
{
    QList<pid_t> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        // Names such as "self" are not numbers and drop out. A process whose exe link cannot be
        // resolved gives an empty path, so `program` must not be empty or such processes would
        // match.
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == program)
            pids.append(pid);
    }
    return pids;
}

// Ends the editors in its destructor, so they go even when a failed ASSERT leaves the test early.
// Waiting for each works because the subreaper setting has made them children of this program.
struct EndEditors {
    QString program;
    ~EndEditors()
    {
        for (pid_t pid : runningEditors(program)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The process of the visible window whose title holds `title` (letters,
// "-" and "."), once it shows; 0 when none does within the hang bound.
pid_t windowOwner(const QString &title)
{
    // xdotool takes the name as a regular expression, so "first-document.pdf" is passed as
    // "first-document\.pdf". With --sync it waits for a match, and run() kills it if none appears
    // in time.
    const Ran found = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                       QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                       QString(title).replace(QLatin1Char('.'), QStringLiteral("\\."))});
    // xdotool prints one window per line; the first match is taken.
    const QString window = found.out.section(QLatin1Char('\n'), 0, 0);
    if (!found.finished || window.isEmpty())
        return 0;
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window}).out.toInt();
}

} // namespace

TEST(Install, TheDesktopOpensDocumentsInTheOneRunningEditor)
{
    // Must come before anything is launched: an orphan goes to the subreaper in place when its
    // parent ends, and an editor adopted by another process could not be waited for here.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const QString prefix = installedPrefix();
    const QString program = installedProgram();
    // EndEditors kills whatever matches this path, and an empty one would match processes that
    // have nothing to do with the test.
    ASSERT_FALSE(program.isEmpty());
    const EndEditors end{program};

    // The desktop of this test: the installed tree's entries before the
    // system's, found through PATH as a package's are; the private
    // configuration folder of the test main takes the default application.
    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    desktop.insert(QStringLiteral("XDG_DATA_DIRS"), prefix + QStringLiteral("/share:/usr/local/share:/usr/share"));
    // The desktop entry's Exec names the program without a folder, so the installed bin must come
    // first for the launcher to find this copy.
    desktop.insert(QStringLiteral("PATH"), prefix + QStringLiteral("/bin:") + desktop.value(QStringLiteral("PATH")));
    // With these set, xdg-mime would turn to the tools of the desktop the tests happen to run
    // under; without them it takes its generic way.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        desktop.remove(QString::fromLatin1(name));

    const Ran chosen = run(QStringLiteral("xdg-mime"),
                           {QStringLiteral("default"), QStringLiteral("ledrinpro.desktop"), QStringLiteral("application/pdf")},
                           desktop);
    ASSERT_EQ(chosen.exitCode, 0) << qPrintable(chosen.errors);
    const Ran query = run(QStringLiteral("xdg-mime"),
                          {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")}, desktop);
    EXPECT_EQ(query.out, QStringLiteral("ledrinpro.desktop")) << qPrintable(query.errors);

    const QString folder = ledrintest::makeTempDir(QStringLiteral("documents"));
    const QString first = folder + QStringLiteral("/first-document.pdf");
    const QString second = folder + QStringLiteral("/second-document.pdf");
    ASSERT_TRUE(ledrintest::writeFile(first, ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("one")).data()));
    ASSERT_TRUE(ledrintest::writeFile(second, ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("two")).data()));

    const QString output = folder + QStringLiteral("/editor-output.txt");
    // gio ends once it has launched the editor, so exit code 0 does not yet mean an open document;
    // windowOwner() waits for that.
    const Ran openFirst = run(QStringLiteral("gio"), {QStringLiteral("open"), first}, desktop, output);
    ASSERT_EQ(openFirst.exitCode, 0) << qPrintable(openFirst.errors);
    const pid_t editor = windowOwner(QStringLiteral("first-document.pdf"));
    ASSERT_GT(editor, 0) << qPrintable(openFirst.errors);
    // Ties the window to the installed copy rather than to a build or system one of the same name.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(editor)).canonicalFilePath(), program);

    // The second document opens in the same editor, in a window of its own.
    const Ran openSecond = run(QStringLiteral("gio"), {QStringLiteral("open"), second}, desktop, output);
    ASSERT_EQ(openSecond.exitCode, 0) << qPrintable(openSecond.errors);
    // The editor's number is known to be above 0 here, so a second window that never shows, giving
    // 0, fails as surely as one owned by a second process.
    EXPECT_EQ(windowOwner(QStringLiteral("second-document.pdf")), editor);
}
