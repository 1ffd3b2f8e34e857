// One hardware test run at a time per adapter, across the programs of a machine folder (the
// window and probix diag): a lock file per adapter in the machine folder, held for the span of a
// run and naming its holder, which the system drops with the process, killed or not.
#pragma once

#include <memory>
#include <string>

namespace core {

class AdapterTestClaim {
public:
    // The claim on the adapter with that MAC address ("00:1D:9A:44:20:01") for who ("probix
    // diag"); null while another program holds it, with that program in holder ("Probix4420
    // (process 4242)").
    static std::unique_ptr<AdapterTestClaim> Take(const std::string& mac, const std::string& who,
                                                  std::string& holder);
    ~AdapterTestClaim();
    AdapterTestClaim(const AdapterTestClaim&) = delete;
    AdapterTestClaim& operator=(const AdapterTestClaim&) = delete;

private:
    explicit AdapterTestClaim(int fd) : m_fd(fd) {}
    int m_fd;
};

} // namespace core
