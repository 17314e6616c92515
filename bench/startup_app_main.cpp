// The program's own start-up path, ended at the main window's first paint.
#include "startup_probe.h"

#include "app/app_start.h"
#include "app/main_window.h"
#include "app/tandrel_app.h"

int main(int argc, char* argv[]) {
    const StartupProbe probe = StartupProbe::from_arguments(argc, argv);
    run_tandrel_tool(argc, argv, [&probe](TandrelApp& app) { probe.watch(app.main_window()); });
}
