#pragma once

// The program's widget style: Fusion, with every scroll bar 16 pixels thick.
void install_app_style();
