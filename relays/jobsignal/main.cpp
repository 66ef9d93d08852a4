// jobsignal: started by the virtual printer's backend when a print job begins. Tells the
// running main window that pages are on their way, naming the "Imported" folder beside this
// program, and ends. With no main window nothing is sent. Always exits with 0.
#include "platform/CopyDataWire.h"

int main() {
    // Finding the window and sending are one step: a missing receiver refuses the connection.
    SendCopyData(kCanvasClassName, COPYDATA_PRINT_JOB, OwnExecutableFolder() + "Imported");
    return 0;
}
