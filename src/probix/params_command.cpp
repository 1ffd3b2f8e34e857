#include "probix/params_command.h"

#include "command_line/error_output.h"
#include "core/adapter_changes.h"
#include "core/adapter_names.h"
#include "platform/last_error.h"
#include "platform/registry/registry.h"
#include "platform/registry/text_encoding.h"
#include "platform/setup/driver_key.h"
#include "probix/document_session.h"
#include "probix/json_output.h"
#include "probix/param_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace probix {
namespace {

struct ParamsArgs {
    std::string adapter;
    bool json = false;
    bool ifRecorded = false; // apply: an interface nothing was asked of is no fault
    std::vector<std::string> settings;
};

// 0 for a change the device took, or the failure said (prefixed with the adapter's name when
// several are restarted).
int ChangeOrReport(const core::PropertyChange& change, const std::string& prefix) {
    if (!change.written)
        return command_line::ReportProblem(prefix +
                                           "the properties could not be written; none changed");
    if (change.restarted)
        return command_line::kExitSuccess;
    // The values are written; say why the device did not take them (a right it lacks, say).
    const DWORD error = change.error;
    if (error != ERROR_SUCCESS)
        return command_line::ReportError(
            error, prefix + "the device was not restarted: " + platform::DescribeError(error));
    return command_line::ReportProblem(prefix + "the device was not restarted");
}

// Whether the adapter's properties are described; when not, says so.
bool DescribedOrReported(CNdisAdaper& adapter, HDEVINFO set, const std::string& name) {
    if (core::PropertiesDescribed(adapter, set))
        return true;
    command_line::ReportProblem("adapter " + name +
                                " is not a VNL4420/4410 controller and its driver describes no "
                                "advanced properties");
    return false;
}

// The document, the adapter named on the command line and its properties as loaded now.
struct AdapterParams {
    std::unique_ptr<DocumentSession> session;
    CNdisAdaper* adapter = nullptr;
    HDEVINFO set = INVALID_HANDLE_VALUE;
    std::vector<std::unique_ptr<CAdvancedParam>> params;

    // False, with the reason printed, when the document does not start, has no such adapter or
    // its properties are not described.
    bool Load(const std::string& name) {
        session = DocumentSession::StartOrReport();
        if (!session)
            return false;
        int index = -1;
        adapter = session->AdapterOrReport(name, index);
        if (!adapter)
            return false;
        set = session->Document().m_hDevInfo;
        if (!DescribedOrReported(*adapter, set, name))
            return false;
        params = LoadAdvancedParams(set, &adapter->m_DevInfoData);
        return true;
    }
};

int Params(const ParamsArgs& args) {
    AdapterParams loaded;
    if (!loaded.Load(args.adapter))
        return command_line::kExitError;
    auto& [session, adapter, set, params] = loaded;
    nlohmann::json list = nlohmann::json::array();
    // The names line up under the longest (a host driver's offloads run long).
    int width = 16;
    for (const auto& param : params)
        width = std::max(width, static_cast<int>(param->m_strName.size()));
    for (auto& param : params) {
        auto json = ParamJson(*param, set, &adapter->m_DevInfoData);
        if (args.json) {
            list.push_back(json);
            continue;
        }
        const std::string value = json["value"].is_null()
                                      ? (param->m_bNotPresent ? "Not Present" : "(unreadable)")
                                      : json["value"].get<std::string>();
        std::printf("%-*s %-5s %-40s = %s\n", width, param->m_strName.c_str(),
                    KindName(param->m_nType), param->m_strDesc.c_str(), value.c_str());
        std::printf("%*s %s\n", width + 1, "", Accepted(*param).c_str());
    }
    if (args.json)
        std::printf("%s\n", JsonText(list).c_str());
    return 0;
}

// A setting without "=" is a command line not understood; found before the drivers load.
std::optional<int> RefuseMissingValues(const ParamsArgs& args) {
    for (const auto& setting : args.settings)
        if (setting.find('=') == std::string::npos)
            return command_line::ReportUsage(setting + ": a value is missing (write " + setting +
                                             "=VALUE)");
    return std::nullopt;
}

int Set(const ParamsArgs& args) {
    if (auto refused = RefuseMissingValues(args))
        return *refused;
    AdapterParams loaded;
    if (!loaded.Load(args.adapter))
        return command_line::kExitError;
    auto& [session, adapter, set, params] = loaded;
    // Every setting is checked before anything is written.
    std::vector<CAdvancedParam*> named;
    for (const auto& setting : args.settings) {
        const size_t equals = setting.find('=');
        const std::string name = setting.substr(0, equals);
        auto it = std::find_if(params.begin(), params.end(),
                               [&](const auto& p) { return p->m_strName == name; });
        if (it == params.end()) {
            std::string known;
            for (const auto& param : params)
                known += (known.empty() ? "" : ", ") + param->m_strName;
            return command_line::ReportProblem(name + ": no such property (known: " + known + ")");
        }
        const std::string value = setting.substr(equals + 1);
        // The registry keeps UTF-8 text, as reg import does; other bytes would come back unlike
        // what was set.
        if (!platform::IsValidUtf8(value))
            return command_line::ReportProblem(name +
                                               ": the value is not UTF-8 text; nothing changed");
        if (!Apply(**it, value))
            return command_line::ReportProblem(name + ": \"" + value + "\" is refused; it takes " +
                                               Accepted(**it));
        named.push_back(it->get());
    }
    // Only what was named: a property never set is not set now.
    return ChangeOrReport(core::ChangeAdapterProperties(set, *adapter, named), "");
}

// One adapter's list of names, for a message about several.
std::string NameOf(const CNdisAdaper& adapter) {
    const std::string interface = core::InterfaceName(adapter);
    return interface.empty() ? core::MacText(adapter) : interface;
}

int Apply(const ParamsArgs& args) {
    auto session = DocumentSession::StartOrReport();
    if (!session)
        return command_line::kExitError;
    CProbix4420Doc& doc = session->Document();
    std::vector<CNdisAdaper*> adapters;
    if (!args.adapter.empty() && args.ifRecorded) {
        // As a boot or a hot-plug runs it for every interface: one that is no adapter, or that
        // nothing was asked of, ends quietly.
        const auto found = core::FindAdapter(doc.m_Adapters, args.adapter);
        CNdisAdaper* adapter = found ? doc.m_Adapters[*found] : nullptr;
        if (!adapter || !core::PropertiesDescribed(*adapter, doc.m_hDevInfo) ||
            !core::HasKeptProperties(*adapter))
            return command_line::kExitSuccess;
        adapters.push_back(adapter);
    } else if (!args.adapter.empty()) {
        int index = -1;
        CNdisAdaper* adapter = session->AdapterOrReport(args.adapter, index);
        if (!adapter)
            return command_line::kExitError;
        if (!DescribedOrReported(*adapter, doc.m_hDevInfo, args.adapter))
            return command_line::kExitError;
        adapters.push_back(adapter);
    } else {
        for (CNdisAdaper* adapter : doc.m_Adapters)
            if (core::PropertiesDescribed(*adapter, doc.m_hDevInfo))
                adapters.push_back(adapter);
    }
    int result = command_line::kExitSuccess;
    for (CNdisAdaper* adapter : adapters) {
        std::string why;
        const core::PropertyChange applied =
            core::ApplyKeptProperties(doc.m_hDevInfo, *adapter, why);
        if (!why.empty()) {
            result = command_line::ReportProblem(NameOf(*adapter) + ": " + why);
            continue;
        }
        if (const int restarted = ChangeOrReport(applied, NameOf(*adapter) + ": ");
            restarted != command_line::kExitSuccess)
            result = restarted;
    }
    return result;
}

} // namespace

std::vector<std::string> CompleteSetting(const std::string& adapter, const std::string& typed) {
    AdapterParams loaded;
    if (!loaded.Load(adapter))
        return {};
    std::vector<std::string> words;
    const size_t equals = typed.find('=');
    for (const auto& param : loaded.params) {
        if (equals == std::string::npos) {
            words.push_back(param->m_strName + "=");
            continue;
        }
        if (typed.compare(0, equals, param->m_strName) != 0 || param->m_strName.size() != equals)
            continue;
        // A choice is taken by its stored value or its text.
        for (const auto* choices : {&param->m_aValues, &param->m_aTexts})
            for (const std::string& choice : *choices)
                words.push_back(param->m_strName + "=" + choice);
    }
    return words;
}

void AddParamsCommands(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<ParamsArgs>();
    auto* params = app.add_subcommand("params", "the advanced properties of an adapter's driver");
    params->add_option("ADAPTER", args->adapter, kAdapterHelp)->required();
    params->add_flag("--json", args->json, "print a JSON array in load order");
    params->callback([args, &exitCode] { exitCode = Params(*args); });

    auto* set = app.add_subcommand(
        "set", "change advanced properties, write the ones named and restart the device once");
    set->add_option("ADAPTER", args->adapter, kAdapterHelp)->required();
    set->add_option("SETTINGS", args->settings,
                    "NAME=VALUE, VALUE a stored value or a choice's text")
        ->required();
    set->callback([args, &exitCode] { exitCode = Set(*args); });

    auto* apply = app.add_subcommand(
        "apply", "give the device what its driver key holds (what differs only), as when it "
                 "starts; every adapter whose properties are described when none is named");
    apply->add_option("ADAPTER", args->adapter, kAdapterHelp);
    apply->add_flag("--if-recorded", args->ifRecorded,
                    "an ADAPTER that is no adapter, or that nothing was asked of, ends quietly "
                    "with success (as a boot or a hot-plug runs it)");
    apply->callback([args, &exitCode] { exitCode = Apply(*args); });
}

} // namespace probix
