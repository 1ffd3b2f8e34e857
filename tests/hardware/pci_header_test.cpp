// A PCI function's header as the document scans it, made from a copy of its sysfs attributes.
#include "hardware/linux/inventory/pci_header.h"
#include "support/machine_folder_fixture.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Builds a PCI function's folder from text attributes, has ReadPciHeader turn it into
// configuration space bytes, and checks the fields at their standard offsets. Attribute creates
// the folder on first use, so a test that has not called it yet works on a missing folder. Word
// puts the bytes back together in the bus's byte order for the comparisons.
class PciHeaderTest : public testsupport::MachineFolderTest {
protected:
    fs::path Function() const { return Root().parent_path() / "0000:00:03.0"; }
    // Creating a folder that exists already does no harm, so attributes can be written in whatever
    // order. Writing the same name again replaces its text.
    void Attribute(const char* name, const std::string& text) {
        fs::create_directories(Function());
        std::ofstream(Function() / name) << text;
    }
    static unsigned Word(const hardware::PciConfigSpace& space, unsigned at, unsigned bytes) {
        unsigned value = 0;
        // The lowest byte comes first: F4 at offset 0 and 1A at offset 1 give 0x1AF4. An unsigned
        // holds four bytes, so no caller may ask for more.
        for (unsigned i = 0; i < bytes; ++i)
            value |= static_cast<unsigned>(space[at + i]) << (8 * i);
        return value;
    }
};

TEST_F(PciHeaderTest, TheKernelsAttributesFillTheFieldsTheDocumentReads) {
    // The kernel prints the class in hex without leading zeros, so 20000 stands for 0x020000.
    Attribute("uevent", "DRIVER=virtio-pci\nPCI_CLASS=20000\nPCI_ID=1AF4:1041\n"
                        "PCI_SUBSYS_ID=1AF4:1100\nPCI_SLOT_NAME=0000:00:03.0\n");
    Attribute("revision", "0x01\n");
    Attribute("irq", "11\n");
    // An I/O range, an unused one, then a prefetchable 64-bit memory range.
    Attribute("resource", "0x000000000000c040 0x000000000000c05f 0x0000000000040101\n"
                          "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
                          "0x0000004000100000 0x000000400017ffff 0x0000000000142204\n");
    hardware::PciConfigSpace space;
    // Filled with a value that is not zero, so the zeros expected below must have been written by
    // the call and cannot be left from before.
    space.fill(0xAA);
    ASSERT_TRUE(hardware::linuxhost::ReadPciHeader(Function(), space));
    EXPECT_EQ(Word(space, 0x00, 2), 0x1af4u);
    EXPECT_EQ(Word(space, 0x02, 2), 0x1041u);
    EXPECT_EQ(Word(space, 0x08, 1), 0x01u);
    EXPECT_EQ(Word(space, 0x09, 3), 0x020000u) << "programming interface, subclass, class";
    EXPECT_EQ(Word(space, 0x10, 4), 0xc041u) << "an I/O base address";
    EXPECT_EQ(Word(space, 0x14, 4), 0u);
    // The low half of the address is 0x00100000. The flags end in 4, which marks 64-bit, and their
    // bit 0x2000 is the kernel's prefetch flag, shown as 8 in the register; together they make the
    // final 0xc.
    EXPECT_EQ(Word(space, 0x18, 4), 0x0010000cu) << "memory, 64-bit, prefetchable";
    // The vendor is in the low half: 1AF4:1100 in the text becomes 0x1100 above 0x1AF4.
    EXPECT_EQ(Word(space, 0x2C, 4), 0x11001af4u) << "subsystem and its vendor";
    EXPECT_EQ(Word(space, 0x3C, 1), 11u);
    EXPECT_EQ(Word(space, 0x40, 4), 0u) << "what the kernel does not keep reads as zero";
}

TEST_F(PciHeaderTest, AFolderWithoutIdsIsNoFunction) {
    hardware::PciConfigSpace space{};
    // Nothing has been written yet, so the folder itself does not exist.
    EXPECT_FALSE(hardware::linuxhost::ReadPciHeader(Function(), space));
    // A class without the vendor and device ids is not enough to make a header.
    Attribute("uevent", "DRIVER=e1000e\nPCI_CLASS=20000\n");
    EXPECT_FALSE(hardware::linuxhost::ReadPciHeader(Function(), space)) << "no ids";
}

} // namespace
