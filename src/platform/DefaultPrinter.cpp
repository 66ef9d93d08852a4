/*
 * Moves the user's default printer to the virtual printer's queue and back, and stores print
 * options for a queue. Changes are made in a fresh Dests copy, and the whole list is then saved
 * with cupsSetDests2. TDefaultPrinterSwitch builds on these functions: Setup records the old
 * default, and Restore acts only after a Setup that switched.
 */
#include "platform/DefaultPrinter.h"

#include <cups/cups.h>

#include <cstring>

namespace {

// The destinations as libcups sees them for this user (the server's queues merged with the
// user's lpoptions); freed when it goes out of scope.
struct Dests {
    cups_dest_t* list = nullptr;
    int count = 0;
    Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
    ~Dests() { cupsFreeDests(count, list); }
    Dests(const Dests&) = delete;
    Dests& operator=(const Dests&) = delete;
};

} // namespace

std::string VirtualPrinterQueue() {
    Dests dests;
    std::string described;
    for (int i = 0; i < dests.count; ++i) {
        const cups_dest_t& d = dests.list[i];
        // An instance is a named option set of a queue; skipping it keeps the result a plain queue
        // name.
        if (d.instance) continue;
        if (std::strcmp(d.name, kVirtualPrinterQueue) == 0 || std::strcmp(d.name, kVirtualPrinterName) == 0)
            return d.name;
        const char* info = cupsGetOption("printer-info", d.num_options, d.options);
        // Only a fallback: the loop goes on, so a later queue with a matching name still wins.
        if (described.empty() && info && std::strcmp(info, kVirtualPrinterName) == 0) described = d.name;
    }
    return described;
}

std::string GetDefaultPrinterName() {
    Dests dests;
    for (int i = 0; i < dests.count; ++i) {
        const cups_dest_t& d = dests.list[i];
        if (!d.is_default) continue;
        return d.instance ? std::string(d.name) + "/" + d.instance : std::string(d.name);
    }
    return {};
}

std::string GetServerDefaultPrinterName() {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    // cupsDoRequest frees the request itself, so only the response is deleted here.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::string name;
    if (response) {
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME)) {
            // The string belongs to the response, so it is copied before ippDelete.
            if (const char* v = ippGetString(a, 0, nullptr)) name = v;
        }
        ippDelete(response);
    }
    return name;
}

bool SetDefaultPrinter(const std::string& name) {
    Dests dests;
    if (dests.count <= 0) return false;
    std::string queue = name;
    std::string instance;
    if (const auto slash = name.find('/'); slash != std::string::npos) {
        queue = name.substr(0, slash);
        instance = name.substr(slash + 1);
    }
    // An empty name counts as found: no entry matches, every is_default is cleared, and saving
    // that drops the user's choice.
    bool found = name.empty();
    for (int i = 0; i < dests.count; ++i) {
        cups_dest_t& d = dests.list[i];
        // "Office" matches only the entry without an instance, "Office/draft" only the entry with
        // both parts.
        const bool match = !name.empty() && queue == d.name &&
                           (instance.empty() ? d.instance == nullptr : (d.instance && instance == d.instance));
        d.is_default = match ? 1 : 0;
        found = found || match;
    }
    // An unknown name changes nothing: the user must not lose the default they had.
    if (!found) return false;
    return cupsSetDests2(CUPS_HTTP_DEFAULT, dests.count, dests.list) == 0;
}

bool SetPrinterDefaults(const std::string& name, bool portrait) {
    Dests dests;
    // dest points into dests.list, so the options added below are part of what is saved.
    cups_dest_t* dest = cupsGetDest(name.c_str(), nullptr, dests.count, dests.list);
    if (!dest) return false;
    // In IPP, orientation 3 is portrait and 4 is landscape. cupsAddOption may move the array, so
    // count and pointer are both updated.
    dest->num_options = cupsAddOption("orientation-requested", portrait ? "3" : "4", dest->num_options, &dest->options);
    dest->num_options = cupsAddOption("media", "A4", dest->num_options, &dest->options);
    dest->num_options = cupsAddOption("print-quality", "4", dest->num_options, &dest->options);
    return cupsSetDests2(CUPS_HTTP_DEFAULT, dests.count, dests.list) == 0;
}

void TDefaultPrinterSwitch::Setup() {
    if (m_switched) return;
    const std::string queue = VirtualPrinterQueue();
    if (queue.empty()) return;
    const std::string current = GetDefaultPrinterName();
    if (current == queue) return;
    if (!SetDefaultPrinter(queue)) return;
    m_queue = queue;
    m_previous = current;
    m_switched = true;
}

void TDefaultPrinterSwitch::Restore() {
    if (!m_switched) return;
    m_switched = false;
    if (GetDefaultPrinterName() != m_queue) return;
    // A default that was the server's own comes back by dropping the user's choice, so that a
    // later change of the server's default reaches this user again.
    const std::string server = GetServerDefaultPrinterName();
    // With "Office" remembered, a server default of "Office" passes an empty name, while "Lab"
    // passes "Office".
    SetDefaultPrinter(m_previous.empty() || m_previous == server ? std::string() : m_previous);
    m_previous.clear();
}
