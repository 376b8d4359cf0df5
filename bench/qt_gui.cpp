// The toolkit's floor for bench_save_app's start with Qt Gui loaded, as the
// engine needs it (pictures, fonts, painting): Qt Core's application object
// and a picture, so that Qt Gui is linked.
#include <QCoreApplication>
#include <QImage>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return QImage(1, 1, QImage::Format_RGB32).isNull() ? 1 : 0;
}
