#include "app/app.h"
#include "app/capture_rights.h"
#include "controls/x11_backend.h"
#include "core/base/root_environment.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

wxIMPLEMENT_APP_NO_MAIN(quorvApplication);

int main(int argc, char** argv)
{
    // First of all, before the toolkit loads any module.
    if (!quorvKeepOnlyCaptureRights())
    {
        fprintf(stderr, "Quorvane: capabilities other than cap_net_raw could not be given up: %s\n",
                strerror(errno));
        return 1;
    }
    // Before the toolkit, GLib or GTK read the environment.
    quorvStartRootFromPlainEnvironment();
    quorvForceX11Backend();
    return wxEntry(argc, argv);
}
