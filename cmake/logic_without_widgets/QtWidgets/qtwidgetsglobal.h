// Searched before Qt's own headers by every logic library (see tandrel_logic_library in the top
// CMakeLists.txt): each Qt Widgets header includes this one first, so a widget header included by
// logic stops the build here.
#error "A logic library links no Qt Widgets: move this code to the feature's ui/ library."
