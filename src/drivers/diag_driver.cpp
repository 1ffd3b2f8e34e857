/*
 * Answers the diagnostic I/O controls by passing each to the shared hardware source. An open
 * yields a device that keeps no state between requests. Each request is copied into a block,
 * checked and answered in place by Handle, logged, and copied back whole on success, so words the
 * handler does not set return as they were sent. A failed request leaves the caller's output and
 * count untouched.
 */
#include "drivers/diag_driver.h"

#include "drivers/io_buffer.h"
#include "drivers/request_log.h"
#include "hardware/selection/hardware_selection.h"

#include "platform/registry/reg_tree.h"

namespace drivers {
namespace {

class DiagDevice : public platform::DeviceObject {
public:
    explicit DiagDevice(std::shared_ptr<hardware::HardwareSource> source)
        : m_source(std::move(source)) {}

    DWORD IoControl(DWORD code, const BYTE* input, DWORD inputSize, BYTE* output, DWORD outputSize,
                    DWORD& returned) override {
        // Handle edits this copy, and the log entry is made before the copy back. A caller may
        // pass one buffer for both directions, and logging later would then record the answer as
        // the input.
        std::vector<BYTE> block(input, input + inputSize);
        const DWORD error = Handle(code, block, outputSize);
        RequestLogOf(protocol::kDiagServiceName)
            .Add(LoggedRequest::Kind::IoControl, protocol::kDiagServiceName, code,
                 {input, inputSize}, outputSize, error);
        if (error != ERROR_SUCCESS)
            return error;
        // Fits the output: Handle succeeds only when the block and the output have the same size.
        std::memcpy(output, block.data(), block.size());
        returned = static_cast<DWORD>(block.size());
        return ERROR_SUCCESS;
    }

private:
    // A code without a block size is unknown and ends as ERROR_INVALID_FUNCTION. For the others
    // both sizes must match exactly, so the cases below can rely on their words being present.
    DWORD Handle(DWORD code, std::vector<BYTE>& block, DWORD outputSize) {
        const DWORD size = protocol::DiagBlockSize(code);
        if (size == 0)
            return ERROR_INVALID_FUNCTION;
        if (block.size() != size || outputSize != size)
            return ERROR_INVALID_PARAMETER;
        hardware::HardwareSource* source = m_source.get();
        // The configuration read takes this same word as its bus number instead.
        const DWORD ioBase = WordAt(block, 0);
        switch (code) {
        case IOCTL_DIAG_READ_MAC: {
            hardware::MacAddress mac;
            if (!source->ReadStationAddress(ioBase, mac))
                return ERROR_GEN_FAILURE;
            std::memcpy(block.data() + 4, mac.data(), mac.size());
            return ERROR_SUCCESS;
        }
        case IOCTL_DIAG_READ_PCI_CONFIG: {
            // Only the low 16 bits count: 0x00010002 is taken as bus 2. The limits are those of
            // PCI, 256 buses of 32 devices each.
            const DWORD bus = WordAt(block, 0) & 0xFFFF, device = WordAt(block, 1) & 0xFFFF;
            hardware::PciConfigSpace space;
            if (bus > 255 || device > 31)
                return ERROR_INVALID_PARAMETER;
            if (!source->ReadPciConfig(bus, device, space))
                return ERROR_GEN_FAILURE;
            std::memcpy(block.data() + protocol::kPciConfigHeaderSize, space.data(), space.size());
            return ERROR_SUCCESS;
        }
        case IOCTL_DIAG_READ_REGISTER: {
            std::uint8_t value = 0;
            if (!source->ReadRegister(ioBase, value))
                return ERROR_GEN_FAILURE;
            PutWord(block, 1, value);
            return ERROR_SUCCESS;
        }
        case IOCTL_DIAG_WRITE_REGISTER:
            // The cast keeps the low byte, so 0x1FF writes 0xFF.
            return source->WriteRegister(ioBase, static_cast<std::uint8_t>(WordAt(block, 1)))
                       ? ERROR_SUCCESS
                       : ERROR_GEN_FAILURE;
        case IOCTL_DIAG_PHY: {
            // Word 1 selects read (0) or write (1), word 2 the register from 0 to 31, and word 3
            // holds the value to write or receives the one read.
            const DWORD mode = WordAt(block, 1), reg = WordAt(block, 2);
            if (mode > 1 || reg >= 32)
                return ERROR_INVALID_PARAMETER;
            if (mode == 1)
                return source->WritePhy(ioBase, reg, static_cast<std::uint16_t>(WordAt(block, 3)))
                           ? ERROR_SUCCESS
                           : ERROR_GEN_FAILURE;
            std::uint16_t value = 0;
            if (!source->ReadPhy(ioBase, reg, value))
                return ERROR_GEN_FAILURE;
            PutWord(block, 3, value);
            return ERROR_SUCCESS;
        }
        case IOCTL_DIAG_REGISTER_SELF_TEST:
        case IOCTL_DIAG_EEPROM_SELF_TEST: {
            std::uint32_t result = 0;
            const auto test = code == IOCTL_DIAG_REGISTER_SELF_TEST ? hardware::SelfTest::Register
                                                                    : hardware::SelfTest::Eeprom;
            // Failure here means that the source could not give a result. The result itself goes
            // back in word 1 without being judged.
            if (!source->RunSelfTest(ioBase, test, result))
                return ERROR_GEN_FAILURE;
            PutWord(block, 1, result);
            return ERROR_SUCCESS;
        }
        case IOCTL_DIAG_NWAY: {
            // 1 restarts negotiation; other values ask whether it has finished, answered as 1 or 0
            // in word 2.
            if (WordAt(block, 1) == 1)
                return source->RestartNway(ioBase) ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
            bool complete = false;
            if (!source->IsNwayComplete(ioBase, complete))
                return ERROR_GEN_FAILURE;
            PutWord(block, 2, complete ? 1 : 0);
            return ERROR_SUCCESS;
        }
        default: // 0x857 and 0x860 are accepted and change nothing in this driver
            return ERROR_SUCCESS;
        }
    }

    const std::shared_ptr<hardware::HardwareSource> m_source;
};

} // namespace

DiagDriver::DiagDriver(std::shared_ptr<hardware::HardwareSource> source)
    : m_source(std::move(source)) {}

// Opens share the source but nothing else. A name that is not this driver's gives null.
std::shared_ptr<platform::DeviceObject> DiagDriver::Open(std::string_view name) {
    if (!MayName(name))
        return nullptr;
    return std::make_shared<DiagDevice>(m_source);
}

bool DiagDriver::MayName(std::string_view name) const {
    return platform::NoCaseEquals(name, protocol::kDiagServiceName);
}

} // namespace drivers
