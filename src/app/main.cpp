#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

// Program entry: hands the arguments unchanged to the application object.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ledrinpro"));
    QMainWindow window;
    QMenu *file = window.menuBar()->addMenu(QObject::tr("&File"));
    QAction *quit = file->addAction(QObject::tr("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
    window.show();
    return app.exec();
}
