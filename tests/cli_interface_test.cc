// Choosing the interface an option names: by name (and on Windows by
// index), the broadcast and address taken from its list entry, and the one
// message that says which option named what.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/core/interface.h"
#include "cli/core/platform.h"

namespace qitong::cli {
namespace {

const std::vector<ListedInterface> kList = {
    {"lo", 1, true, true, true, false, std::nullopt, {{0x7F000001, 8}}},
    {"eth0",
     2,
     true,
     true,
     false,
     true,
     MacAddress{2, 0, 0, 0, 0, 1},
     // A /32 first: no broadcast of its own, so the /24's is taken.
     {{0xC6336401, 32}, {0xC0000201, 24}}},
    {"ptp0", 3, true, true, false, true, std::nullopt, {{0xCB007101, 31}}},
    {"tun0", 4, true, true, false, false, std::nullopt, {{0x0A000001, 24}}},
};

TEST(InterfaceTest, TheEntryNamedAsTheSendAndListenNeedIt) {
  struct Case {
    const char* name;
    unsigned index;
    std::optional<std::uint32_t> broadcast;
    std::optional<std::uint32_t> address;
  };
  const Case cases[] = {
      {"eth0", 2, 0xC00002FF, 0xC0000201},
      // No address with a broadcast: its first address, for binding.
      {"ptp0", 3, std::nullopt, 0xCB007101},
      // No broadcast at all (a tunnel): neither.
      {"tun0", 4, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const Result<Interface> found =
        ChooseInterface(kList, c.name, "--interface");
    ASSERT_TRUE(found) << c.name << ": " << found.error();
    EXPECT_EQ(found->name, c.name);
    EXPECT_EQ(found->index, c.index);
    EXPECT_EQ(found->broadcast, c.broadcast) << c.name;
    EXPECT_EQ(found->address, c.address) << c.name;
  }
  EXPECT_EQ(ChooseInterface(kList, "eth0", "")->mac,
            (MacAddress{2, 0, 0, 0, 0, 1}));
}

TEST(InterfaceTest, ByIndexOnlyWhereAdaptersHaveThem) {
  const Result<Interface> found = ChooseInterface(kList, "2", "--interface");
  EXPECT_EQ(found.ok(), platform::kInterfaceIndexes);
  if (found) {
    EXPECT_EQ(found->name, "eth0");
  }
}

TEST(InterfaceTest, OneMessageAfterTheOptionThatNamedIt) {
  const Result<Interface> named = ChooseInterface(kList, "eth9", "--interface");
  const Result<Interface> bare = ChooseInterface(kList, "eth9", "");
  ASSERT_FALSE(named);
  ASSERT_FALSE(bare);
  EXPECT_EQ(named.error(), "--interface: " + bare.error());
  if (!platform::kInterfaceIndexes) {
    EXPECT_EQ(bare.error(), "no network interface is called 'eth9'");
  } else {
    EXPECT_EQ(bare.error(),
              "no network adapter is called 'eth9' (give its name as `netsh "
              "interface show interface` shows it, or its index)");
    EXPECT_EQ(ChooseInterface(kList, "9", "").error(),
              "no network adapter is called '9' or has that index (give its "
              "name as `netsh interface show interface` shows it, or its "
              "index)");
  }
}

}  // namespace
}  // namespace qitong::cli
