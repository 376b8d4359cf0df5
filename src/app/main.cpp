#include "app/FontConfigWarmUp.h"
#include "app/KWLedrinApplication.h"

// Program entry: the arguments go unchanged to the application object.
int main(int argc, char **argv)
{
    const FontConfigWarmUp fonts;
    KWLedrinApplication app(argc, argv);
    return app.run();
}
