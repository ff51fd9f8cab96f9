#include "app/app.h"
#include "app/capture_rights.h"
#include "controls/x11_backend.h"
#include "core/base/root_environment.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gdk/gdk.h>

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
    const int code = wxEntry(argc, argv);
    // The toolkit says only that the display could not be opened, and the log that says why the
    // credentials were not used is opened with the main window.
    if (code != 0 && !gdk_display_get_default() && !quorvDisplayCredentialsNotice().empty())
        fprintf(stderr, "Quorvane: %s\n", quorvDisplayCredentialsNotice().c_str());
    return code;
}
