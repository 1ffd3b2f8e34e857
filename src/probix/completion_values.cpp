/*
 * Chooses the source of the completion words from the place being typed, looking at the option
 * first and then at the positional; a place it does not know gets no words.
 */
#include "probix/completion_values.h"

#include "probix/diag_command.h"
#include "probix/document_session.h"
#include "probix/params_command.h"

namespace probix {

std::vector<std::string> CompletionValues(const command_line::CompletionPlace& place) {
    if (place.option == "--tests")
        return CompleteTestList(place.typed);
    if (place.positional == "ADAPTER") {
        std::string error;
        auto session = DocumentSession::Start(error);
        return session ? session->AdapterWords() : std::vector<std::string>();
    }
    // front() needs at least one earlier positional, hence the check for an empty list.
    if (place.positional == "SETTINGS" && !place.positionalsBefore.empty())
        return CompleteSetting(place.positionalsBefore.front(), place.typed);
    return {};
}

} // namespace probix
