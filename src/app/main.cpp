/*
 * Process entry point: passes the command line on to run_tandrel_tool.
 */
#include "app/app_start.h"

int main(int argc, char* argv[]) {
    run_tandrel_tool(argc, argv);
}
