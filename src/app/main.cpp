#include "app/KWLedrinApplication.h"

// Program entry: the arguments go unchanged to the application object.
int main(int argc, char **argv)
{
    KWLedrinApplication app(argc, argv);
    return app.run();
}
