// The document used without the main window, for the command line: start-up failures are
// printed, and the drivers are unloaded when the session ends.
#pragma once

#include "core/probix4420_doc.h"

#include <memory>
#include <string>
#include <vector>

namespace probix {

// How every command's ADAPTER argument is explained.
inline constexpr const char* kAdapterHelp =
    "the adapter: its index in probix list, its interface name or its MAC address";

class DocumentSession {
public:
    // Refuses (with the reason in error) while Probix4420 runs on the same machine folder,
    // since ending the session unloads the drivers under it.
    static std::unique_ptr<DocumentSession> Start(std::string& error);
    // Start, with the reason printed to standard error when it fails.
    static std::unique_ptr<DocumentSession> StartOrReport();
    ~DocumentSession();
    DocumentSession(const DocumentSession&) = delete;
    DocumentSession& operator=(const DocumentSession&) = delete;

    CProbix4420Doc& Document() { return *m_document; }
    // The adapter named on the command line: its index in the inventory.
    CNdisAdaper* Adapter(const std::string& name, int& index, std::string& error);
    // Adapter, with the reason printed to standard error when there is none by that name.
    CNdisAdaper* AdapterOrReport(const std::string& name, int& index);

    // Every name an adapter goes by: its index, interface name and MAC address.
    std::vector<std::string> AdapterWords() const;

private:
    DocumentSession() = default;
    std::unique_ptr<CProbix4420Doc> m_document;
};

} // namespace probix
