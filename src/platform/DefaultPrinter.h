#pragma once
// The user's default printer and the virtual printer's document settings, through CUPS.
// Only the user's own printer options (lpoptions) are changed, never the print server's
// default printer: other users of the machine keep theirs. Every function swallows errors
// (no print server, no such queue) and reports them by its result only.
#include <string>

// The name the virtual printer shows to the user (its queue's description) and the queue name
// it is installed under (CUPS allows no spaces in queue names).
inline constexpr const char* kVirtualPrinterName = "Chalkon Vitual Printer";
inline constexpr const char* kVirtualPrinterQueue = "Chalkon_Vitual_Printer";

// The installed virtual printer's queue: the queue named like the printer (with or without the
// spaces) or described as it. Empty when none is installed or no print server answers.
std::string VirtualPrinterQueue();
// The printer a plain print goes to for this user (the user's own choice, else the server's);
// empty on any error.
std::string GetDefaultPrinterName();
// The server's own default printer; empty when it has none or on error.
std::string GetServerDefaultPrinterName();
// Makes `name` this user's default printer. An empty name removes the user's own choice, so
// that the server's default holds again.
bool SetDefaultPrinter(const std::string& name);
// The document settings the page import expects: portrait (or landscape), A4, normal quality,
// as this user's options for the queue `name`.
bool SetPrinterDefaults(const std::string& name, bool portrait);

// While the main window lives, the virtual printer is the user's default printer, so that a
// plain print from any program reaches it.
class TDefaultPrinterSwitch {
public:
    // At the first show: nothing without a virtual printer or when it already is the default;
    // else the current default is remembered and the virtual printer becomes the default.
    void Setup();
    // When the main window goes: the remembered default comes back. A default the user chose
    // by hand meanwhile is theirs and stays.
    void Restore();
    bool Switched() const { return m_switched; }
    const std::string& Previous() const { return m_previous; }

private:
    bool m_switched = false;
    std::string m_queue;
    std::string m_previous;
};
