/*
 * These tests drive the advanced-property records of two simulated network devices against their
 * registry keys. Device 0 carries its own Ndi\params description, while device 1 gets the built-in
 * list, so a test picks the source by its device number. A test first puts values in the driver
 * key, then calls Load, then reads, changes and writes records got through Find. What reached the
 * registry is checked with Stored, which goes around the records. Order matters: a record shows
 * the registry as it was when its list was loaded.
 */
#include "core/advanced_param.h"
#include "platform/windows_api.h"
#include "support/lab_fixture.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

class AdvancedParamTest : public testsupport::LabTest {
protected:
    // The base class comes first, because the devices opened here belong to the lab it sets up. A
    // failed ASSERT_TRUE in SetUp is fatal, so googletest skips the test body instead of running
    // it on an unfilled element.
    void SetUp() override {
        LabTest::SetUp();
        m_set = OpenNetDevices();
        for (DWORD i = 0; i < 2; ++i)
            ASSERT_TRUE(DeviceElement(m_set, i, m_elements[i]));
    }
    void TearDown() override { SetupDiDestroyDeviceInfoList(m_set); }

    // The literal ends in three zeros and the device number supplies the last digit, so device 1
    // gives the key 0001. This holds for the numbers 0 to 9 only.
    std::string KeyPath(int device) const {
        return std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e972-e325-11ce-bfc1-"
                           "08002be10318}\\000") +
               std::to_string(device);
    }
    // RegCreateKeyExA opens the key or makes it, so a test can add a whole new params subkey this
    // way. The size passed counts the terminating null, as REG_SZ data should.
    void SetValue(int device, const char* name, const std::string& value,
                  const char* subkey = nullptr) {
        HKEY key = nullptr;
        const std::string path = KeyPath(device) + (subkey ? std::string("\\") + subkey : "");
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr);
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }
    void DeleteValue(int device, const char* name) {
        HKEY key = nullptr;
        RegOpenKeyA(HKEY_LOCAL_MACHINE, KeyPath(device).c_str(), &key);
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
    // Reads past the records, straight from the driver key. A failed query of any kind gives
    // nullopt, so absence and a value larger than the 512 bytes look the same; the longest value
    // stored here has 200 characters.
    std::optional<std::string> Stored(int device, const char* name) {
        HKEY key = nullptr;
        RegOpenKeyA(HKEY_LOCAL_MACHINE, KeyPath(device).c_str(), &key);
        char text[512] = {};
        DWORD size = sizeof text;
        LONG status =
            RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? std::optional<std::string>(text) : std::nullopt;
    }
    std::vector<std::unique_ptr<CAdvancedParam>> Load(int device) {
        return LoadAdvancedParams(m_set, &m_elements[device]);
    }
    // The reference points into the list and dies with it, so a test that loads again must call
    // Find again. A missing name throws, which ends the test with that name in the report.
    CAdvancedParam& Find(std::vector<std::unique_ptr<CAdvancedParam>>& list,
                         const std::string& name) {
        for (auto& param : list)
            if (param->m_strName == name)
                return *param;
        throw std::runtime_error("no " + name);
    }

    HDEVINFO m_set = nullptr;
    // The index doubles as the number of the driver key: m_elements[1] and KeyPath(1) mean the
    // same device, and the tests rely on that pairing.
    SP_DEVINFO_DATA m_elements[2]{};
};

TEST_F(AdvancedParamTest, TheRegistryDescriptionWinsWhole) {
    // Adds a property whose type is spelled with a capital E. It must stay out of the names
    // expected below.
    SetValue(0, "type", "Enum", "Ndi\\params\\CapitalEnum");
    auto list = Load(0);
    std::vector<std::string> names;
    for (const auto& param : list)
        names.push_back(param->m_strName);
    EXPECT_EQ(names,
              (std::vector<std::string>{"DuplexMode", "Jumboframe", "NetworkAddress", "NumRxDesc",
                                        "NumTxDesc", "RegVlanid", "WakeUpFrame"}))
        << "long and Enum are not listed, nor any built-in property";
    auto& duplex = Find(list, "DuplexMode");
    EXPECT_EQ(duplex.m_strDesc, "Link Speed/Duplex Mode");
    EXPECT_EQ(duplex.m_aTexts.size(), 6u);
    EXPECT_EQ(Find(list, "NetworkAddress").m_bOptional, 1);
    EXPECT_EQ(Find(list, "NumRxDesc").m_nMax, 512);

    HKEY params = nullptr;
    RegOpenKeyA(HKEY_LOCAL_MACHINE, (KeyPath(0) + "\\Ndi\\params").c_str(), &params);
    // With a null subkey RegDeleteTreeA empties the key but keeps the key itself. The description
    // therefore still exists, and the built-in list must not step in for it.
    RegDeleteTreeA(params, nullptr);
    RegCloseKey(params);
    EXPECT_TRUE(Load(0).empty()) << "an empty Ndi\\params gives an empty list";
}

TEST_F(AdvancedParamTest, TheBuiltInListInOrder) {
    auto list = Load(1);
    std::vector<std::string> names;
    for (const auto& param : list)
        names.push_back(param->m_strName);
    EXPECT_EQ(names,
              (std::vector<std::string>{"DuplexMode", "WakeUpFrame", "CksOffload", "Largesend",
                                        "Jumboframe", "Support8021p", "NumTxDesc", "NumRxDesc",
                                        "NumTxDescHPQ", "RegVlanid", "NetworkAddress"}));
    EXPECT_EQ(Find(list, "CksOffload").m_aValues, (std::vector<std::string>{"0", "1", "3", "4"}));
    EXPECT_EQ(Find(list, "NumTxDescHPQ").m_nMax, 256);
    EXPECT_EQ(Find(list, "NumTxDesc").m_nValue, 256) << "read from the driver key";
}

TEST_F(AdvancedParamTest, ChoicesThatMatchAndChoicesThatDoNot) {
    // The registry holds a choice's value, not its position. Loading looks up the position, and
    // m_nCurSel then serves as the index into the texts.
    SetValue(1, "DuplexMode", "3");
    SetValue(1, "Jumboframe", "1");
    auto list = Load(1);
    auto& duplex = Find(list, "DuplexMode");
    EXPECT_EQ(duplex.m_aTexts[static_cast<size_t>(duplex.m_nCurSel)], "10Mbps/Full Duplex");
    auto& jumbo = Find(list, "Jumboframe");
    EXPECT_EQ(jumbo.m_nCurSel, -1) << "1 is no choice of Jumbo Frame";
    EXPECT_FALSE(jumbo.WriteValue(m_set, &m_elements[1]));
    EXPECT_EQ(Stored(1, "Jumboframe"), "1") << "nothing written";
    // Position 1 is stored as "6", which shows position and value apart. Position 2 is refused
    // further down because the positions end at 1.
    EXPECT_TRUE(jumbo.SetCurSel(1));
    EXPECT_TRUE(jumbo.WriteValue(m_set, &m_elements[1]));
    EXPECT_EQ(Stored(1, "Jumboframe"), "6");
    EXPECT_FALSE(jumbo.SetCurSel(2));
}

TEST_F(AdvancedParamTest, IntegersInAndOutOfRange) {
    // 1024 exceeds the upper limit of 512, so the read fails and leaves 0. That 0 is out of range
    // too, so writing is refused until SetValue supplies a number inside the limits.
    SetValue(1, "NumTxDesc", "1024");
    DeleteValue(1, "RegVlanid");
    auto list = Load(1);
    auto& tx = Find(list, "NumTxDesc");
    EXPECT_FALSE(tx.ReadCurrentValue(m_set, &m_elements[1]));
    EXPECT_EQ(tx.m_nValue, 0);
    EXPECT_FALSE(tx.WriteValue(m_set, &m_elements[1])) << "0 lies outside 64..512";
    EXPECT_FALSE(tx.SetValue(1024));
    EXPECT_TRUE(tx.SetValue(256));
    EXPECT_TRUE(tx.WriteValue(m_set, &m_elements[1]));
    EXPECT_EQ(Stored(1, "NumTxDesc"), "256");
    // The value was deleted before loading, so the record holds 0. Unlike for NumTxDesc, 0 is
    // within this property's range and is written out. The reversed range 10 to 5 is then rejected
    // and the old maximum stays.
    auto& vlan = Find(list, "RegVlanid");
    EXPECT_TRUE(vlan.WriteValue(m_set, &m_elements[1]));
    EXPECT_EQ(Stored(1, "RegVlanid"), "0");
    EXPECT_FALSE(vlan.SetRange(10, 5));
    EXPECT_EQ(vlan.m_nMax, 4094);
}

TEST_F(AdvancedParamTest, AnOptionalAddress) {
    auto list = Load(1);
    auto& address = Find(list, "NetworkAddress");
    EXPECT_EQ(address.m_bNotPresent, 1);
    // Writing a record marked not present succeeds and leaves no value behind. Clearing the mark
    // alone is not enough for a write, since the text is still empty.
    EXPECT_TRUE(address.WriteValue(m_set, &m_elements[1]));
    EXPECT_FALSE(Stored(1, "NetworkAddress"));
    EXPECT_TRUE(address.SetNotPresent(FALSE));
    EXPECT_TRUE(address.WriteValue(m_set, &m_elements[1]) == FALSE)
        << "an empty text is neither written";
    EXPECT_FALSE(Stored(1, "NetworkAddress")) << "nor deleted";
    address.SetText("021D9A000001");
    EXPECT_TRUE(address.WriteValue(m_set, &m_elements[1]));
    EXPECT_EQ(Stored(1, "NetworkAddress"), "021D9A000001");
    EXPECT_FALSE(Find(list, "DuplexMode").SetNotPresent(TRUE)) << "only an optional record";
}

TEST_F(AdvancedParamTest, TheReadBufferBoundary) {
    // 127 characters and the terminating null take 128 bytes, and such a value is still read
    // whole.
    SetValue(1, "NetworkAddress", std::string(127, 'a'));
    auto list = Load(1);
    EXPECT_EQ(Find(list, "NetworkAddress").m_strValue, std::string(127, 'a'));

    SetValue(1, "NetworkAddress", std::string(200, 'b'));
    list = Load(1);
    auto& address = Find(list, "NetworkAddress");
    EXPECT_EQ(address.m_bNotPresent, 0) << "a value too long to read is not an absent one";
    EXPECT_FALSE(address.WriteValue(m_set, &m_elements[1]));
    EXPECT_EQ(Stored(1, "NetworkAddress"), std::string(200, 'b')) << "and survives the next write";
}

TEST_F(AdvancedParamTest, WithoutADriverKeyTheBuiltInListReadsNothing) {
    HKEY classKey = nullptr;
    RegOpenKeyA(HKEY_LOCAL_MACHINE,
                "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e972-e325-11ce-bfc1-08002be10318}",
                &classKey);
    // Device 0 loses its own description together with its driver key, so the 11 built-in records
    // appear, and reading each of them fails for want of a key.
    RegDeleteTreeA(classKey, "0000");
    RegCloseKey(classKey);
    auto list = Load(0);
    EXPECT_EQ(list.size(), 11u);
    for (auto& param : list)
        EXPECT_FALSE(param->ReadCurrentValue(m_set, &m_elements[0])) << param->m_strName;
}

} // namespace

namespace {

// How often the machine's hive was written: its change counter, which every write bumps.
std::uint64_t HklmWrites(const std::filesystem::path& root) {
    // Stays 0 if the counter file cannot be opened. Otherwise the first eight bytes are taken as
    // they stand, in the machine's own byte order.
    std::uint64_t count = 0;
    std::ifstream(root / "Registry" / "HKLM.reg.gen", std::ios::binary)
        .read(reinterpret_cast<char*>(&count), sizeof count);
    return count;
}

TEST_F(AdvancedParamTest, SeveralPropertiesAreOneChangeOfTheHive) {
    auto list = Load(1);
    auto& transmit = Find(list, "NumTxDesc");
    auto& receive = Find(list, "NumRxDesc");
    auto& address = Find(list, "NetworkAddress");
    ASSERT_TRUE(transmit.SetValue(300));
    ASSERT_TRUE(receive.SetValue(128));
    ASSERT_TRUE(address.SetNotPresent(TRUE));
    // The counter is taken after the setters and right before the write, so the difference of 1
    // belongs to WriteAdvancedParams alone. The set mixes two stored numbers with an address
    // marked not present.
    const std::uint64_t before = HklmWrites(Root());
    EXPECT_TRUE(core::WriteAdvancedParams(m_set, &m_elements[1], {&transmit, &receive, &address}));
    EXPECT_EQ(HklmWrites(Root()), before + 1) << "one write, so never a half-written set";
    auto again = Load(1);
    EXPECT_EQ(Find(again, "NumTxDesc").m_nValue, 300);
    EXPECT_EQ(Find(again, "NumRxDesc").m_nValue, 128);
    EXPECT_TRUE(Find(again, "NetworkAddress").m_bNotPresent);
}

} // namespace
