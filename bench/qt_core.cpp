// The toolkit's floor for bench_save_app's start: a program that links Qt
// Core alone and makes its application object (`bench_loader RUNS
// bench_qt_core bench_qt_gui bench_save_app` times each one's start to main).
#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return 0;
}
