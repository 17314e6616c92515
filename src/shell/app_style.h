#pragma once

#include <QFont>

// The program's widget style: Fusion, with every scroll bar 16 pixels thick.
void install_app_style();

// Label and heading font.
QFont gothic_font(int point_size, bool bold);
