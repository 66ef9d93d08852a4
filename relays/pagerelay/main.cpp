// pagerelay: started by the virtual printer's backend when a rendered page file is ready.
// Hands the page file's path (its first argument; empty when absent) to the page-import
// dialog and ends. With no dialog open the page is not delivered. Always exits with 0.
#include "platform/CopyDataWire.h"

#include <string>

int main(int argc, char** argv) {
    const std::string page = (argc > 1 && argv[1]) ? argv[1] : "";
    // Finding the window and sending are one step: a missing receiver refuses the connection.
    SendCopyData(kTiffImportClassName, COPYDATA_PAGE_FILE, AbsoluteArgumentPath(page));
    return 0;
}
