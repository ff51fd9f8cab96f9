#include "app/app.h"
#include "controls/x11_backend.h"

wxIMPLEMENT_APP_NO_MAIN(quorvApplication);

int main(int argc, char** argv)
{
    quorvForceX11Backend();
    return wxEntry(argc, argv);
}
