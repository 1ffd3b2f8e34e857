/*
 * Starts the document for a command, looks up adapters in it and closes it when the session object
 * goes away. Start does the work and hands the reason for a failure back, while the OrReport
 * variants print it. Message boxes are sent to standard error for as long as the handler is
 * installed.
 */
#include "probix/document_session.h"

#include "command_line/error_output.h"
#include "core/adapter_names.h"
#include "drivers/driver_setup.h"
#include "framework/core/app_quit.h"
#include "framework/core/message_box.h"

#include <cstdio>

namespace probix {

std::unique_ptr<DocumentSession> DocumentSession::Start(std::string& error) {
    // An empty text means that nothing stands in the way; the assignment also clears whatever the
    // caller had in error.
    if (error = drivers::StartupProblem(); !error.empty())
        return nullptr;
    // Installed before the document is created, so that a box raised during its start-up is
    // printed too. With nobody there to click, each box is answered with IDOK.
    framework::SetMessageBoxHandler([](const framework::MessageBoxRequest& request) {
        if (request.error != 0) {
            command_line::ReportError(request.error, request.sentence);
            return IDOK;
        }
        std::string text = request.text;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        command_line::ReportProblem(text);
        return IDOK;
    });
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<DocumentSession> session(new DocumentSession());
    session->m_document = std::make_unique<CProbix4420Doc>();
    if (framework::QuitRequested()) {
        error.clear(); // the document has printed why
        // Returning destroys the session, whose destructor closes the document if it is still
        // open.
        return nullptr;
    }
    return session;
}

std::unique_ptr<DocumentSession> DocumentSession::StartOrReport() {
    std::string error;
    auto session = Start(error);
    // An empty error means the reason is already on the screen.
    if (!session && !error.empty())
        command_line::ReportProblem(error);
    return session;
}

DocumentSession::~DocumentSession() {
    if (m_document && !m_document->IsClosed())
        m_document->OnCloseDocument();
}

// index is written only when the adapter is found. A name that fits more than one adapter gets the
// ambiguity text, an unknown one the list of valid names.
CNdisAdaper* DocumentSession::Adapter(const std::string& name, int& index, std::string& error) {
    const auto& adapters = m_document->m_Adapters;
    std::string ambiguity;
    if (const auto found = core::FindAdapter(adapters, name, &ambiguity)) {
        index = static_cast<int>(*found);
        return adapters[*found];
    }
    if (!ambiguity.empty()) {
        error = ambiguity;
        return nullptr;
    }
    error = "no adapter " + name + "; the adapters are: " + core::AdapterNameList(adapters);
    return nullptr;
}

std::vector<std::string> DocumentSession::AdapterWords() const {
    std::vector<std::string> words;
    const auto& adapters = m_document->m_Adapters;
    for (size_t i = 0; i < adapters.size(); ++i) {
        words.push_back(std::to_string(i));
        // An adapter without an interface name gives two words instead of three.
        if (std::string interface = core::InterfaceName(*adapters[i]); !interface.empty())
            words.push_back(std::move(interface));
        words.push_back(core::MacText(*adapters[i]));
    }
    return words;
}

CNdisAdaper* DocumentSession::AdapterOrReport(const std::string& name, int& index) {
    std::string error;
    CNdisAdaper* adapter = Adapter(name, index, error);
    if (!adapter)
        command_line::ReportProblem(error);
    return adapter;
}

} // namespace probix
