/*
 * Prints the adapters of a freshly started document, one row each, as aligned text or as a JSON
 * array. The subcommand's callback passes its flag to List, whose result becomes the program's
 * exit code.
 */
#include "probix/list_command.h"

#include "command_line/error_output.h"
#include "core/adapter_names.h"
#include "platform/registry/text_encoding.h"
#include "probix/document_session.h"
#include "probix/json_output.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace probix {
namespace {

int List(bool json) {
    auto session = DocumentSession::StartOrReport();
    if (!session)
        return command_line::kExitError;
    CProbix4420Doc& doc = session->Document();
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < doc.m_Adapters.size(); ++i) {
        const CNdisAdaper* adapter = doc.m_Adapters[i];
        // Marks the document's current adapter with * in the text and "current" in the JSON; a
        // negative current index marks no row.
        const bool current = static_cast<int>(i) == doc.GetCurrentIndex();
        if (json) {
            // Numbers stay numbers here: an I/O base shown as 0xD000 in the text is 53248 in the
            // JSON. The interface name appears only in this form, escaped.
            list.push_back({{"index", i},
                            {"description", adapter->m_strDescription},
                            {"interface", platform::EscapedName(core::InterfaceName(*adapter))},
                            {"mac", core::MacText(*adapter)},
                            {"io_base", adapter->m_dwIoBase},
                            {"flags", adapter->m_byFlags},
                            {"current", current}});
        } else {
            std::printf("%c %zu  %s  io 0x%04X  flags 0x%02X  %s\n", current ? '*' : ' ', i,
                        core::MacText(*adapter).c_str(), static_cast<unsigned>(adapter->m_dwIoBase),
                        adapter->m_byFlags, adapter->m_strDescription.c_str());
        }
    }
    // Printed once after the loop so the output is a single document; with no adapters it is [],
    // while the text form prints nothing.
    if (json)
        std::printf("%s\n", JsonText(list).c_str());
    return 0;
}

} // namespace

void AddListCommand(CLI::App& app, int& exitCode) {
    // The flag is shared because the parser writes it and the callback reads it after this
    // function has returned.
    auto json = std::make_shared<bool>(false);
    auto* list =
        app.add_subcommand("list", "the adapters, their MAC addresses, I/O bases and flags");
    list->add_flag("--json", *json, "print a JSON array");
    list->callback([json, &exitCode] { exitCode = List(*json); });
}

} // namespace probix
