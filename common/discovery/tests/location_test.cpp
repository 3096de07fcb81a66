/*
 * Checks how a resolved service becomes a location. CLocation takes the service type, instance
 * name, interface index and an IDetails, and the tests compare the fields it derives from them.
 * ParseTxtKeys, which converts the announced key=value items, is also run directly on small item
 * lists. FixedDetails supplies fixed answers, so nothing here touches the network. The last test
 * settles when a location counts as valid.
 */
#include "discovery/discovery.h"
#include "discovery/location.h"
#include "discovery/txt_record.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using aur::discovery::comms::CLocation;
using aur::discovery::comms::ParseTxtKeys;

using Items = std::vector<std::string>;

// Lives on the test's stack, so Release only counts; the count shows whether the location released
// details that are not its own.
class FixedDetails final : public aur::discovery::IDetails
{
public:
  FixedDetails(Items items, uint16_t port = 5000) : m_items(std::move(items)), m_port(port)
  {
    // Renders the items as quoted strings with a space between: a=1 and b=2 become "a=1" "b=2".
    // Quotes inside an item are not escaped, so only the item list gives values exactly.
    for (const std::string &item : m_items)
      m_txt += (m_txt.empty() ? "\"" : " \"") + item + "\"";
    // Together with the zero bytes between, this is fe80::7, a link-local IPv6 address. Such an
    // address is usable only with an interface, hence the scope id checked below. Family 23 is
    // AF_INET6 on Windows.
    m_address[0] = 0xfe;
    m_address[1] = 0x80;
    m_address[15] = 0x07;
  }
  void Release() override { ++released; }
  uint16_t GetFamily() const override { return 23; }
  const uint8_t *GetAddress() const override { return m_address; }
  uint16_t GetPort() const override { return m_port; }
  std::string GetTxt() const override { return m_txt; }
  std::string GetHostName() const override { return "gw.local"; }
  Items GetTxtItems() const override { return m_items; }
  int released = 0;

private:
  Items m_items;
  std::string m_txt;
  uint16_t m_port;
  uint8_t m_address[16] = {};
};

const Items kAnnounced = {"txtvers=1",
                          "hw=0x00010203",
                          "canif=1",
                          "cankbaud=250",
                          "reqbase=0x700",
                          "resbase=0x780",
                          "comver=3",
                          "gw_set=256",
                          "gw_examine=512",
                          "gw_overlap=4",
                          "gw_ver=6",
                          "gw_pkt=1400",
                          "gw_name=Bench gateway"};

TEST(Location, FillsEveryFieldFromTheResolvedService)
{
  FixedDetails details(kAnnounced);
  const CLocation location("_aurik-gw-can._udp", "0B:1234:Workshop #2", 3, &details);
  EXPECT_EQ(location.GetServiceType(), "_aurik-gw-can._udp");
  EXPECT_EQ(location.GetInstanceName(), "0B:1234:Workshop #2");
  EXPECT_EQ(location.GetHostName(), "gw.local");
  // The 24 characters are the first item with its quotes (11), a space, and 12 of the second item,
  // so the cut falls inside the hw value.
  EXPECT_EQ(location.GetTxt().substr(0, 24), R"("txtvers=1" "hw=0x000102)") << "the rendering is kept";
  // The instance name is split at its colons: "0B" is read as hex, giving 0x0B, and "1234" as
  // decimal.
  EXPECT_EQ(location.GetDeviceType(), 0x0B);
  EXPECT_EQ(location.GetSerialNumber(), 1234);
  EXPECT_EQ(location.GetHardware(), 0x00010203u);
  EXPECT_EQ(location.GetCANInterface(), 1);
  EXPECT_EQ(location.GetCANBaud(), 250);
  // Derived from cankbaud=250, not announced itself; the table test below has the pairs.
  EXPECT_EQ(location.GetBitrateIndex(), 2);
  EXPECT_EQ(location.GetRequestBase(), 0x700);
  EXPECT_EQ(location.GetResponseBase(), 0x780);
  EXPECT_EQ(location.GetComVersion(), 3);
  EXPECT_EQ(location.GetSetSize(), 256);
  EXPECT_EQ(location.GetExamineSize(), 512);
  EXPECT_EQ(location.GetOverlap(), 4);
  EXPECT_EQ(location.GetGatewayVersion(), 6);
  EXPECT_EQ(location.GetGatewayName(), "Bench gateway");
  // Built from the serial number and the label "Workshop #2", without the " #2" at its end.
  EXPECT_EQ(location.GetDisplayName(), "Hesk #1234 Workshop");
  const aur::CIPAddress address = location.GetAddress();
  EXPECT_EQ(address.family, 23);
  EXPECT_EQ(address.port, 5000);
  // The scope id is the interface index handed to the constructor.
  EXPECT_EQ(address.scopeId, 3u);
  EXPECT_EQ(address.address[0], 0xfe);
  EXPECT_EQ(address.address[15], 0x07);
  EXPECT_TRUE(location.IsValid());
  EXPECT_EQ(details.released, 0) << "the location must not keep or release the details";
}

struct TxtCase
{
  Items items;
  const char *key;
  unsigned long expected;
};

// Lets a table row name its field by the key's text. A key without a branch falls through to the
// gateway version, which is how "gw_ver" is served, so a new key in the table needs its own branch
// here.
unsigned long Field(const aur::discovery::comms::TxtKeys &k, const std::string &key)
{
  if (key == "comver")
    return k.comVersion;
  if (key == "canif")
    return k.canInterface;
  // The rate is signed; as uint16_t, -500 becomes 65036, the same conversion as in the table's
  // expected value.
  if (key == "cankbaud")
    return static_cast<uint16_t>(k.canKbaud);
  if (key == "hw")
    return k.hardware;
  if (key == "reqbase")
    return k.requestBase;
  if (key == "resbase")
    return k.responseBase;
  if (key == "gw_set")
    return k.setSize;
  if (key == "gw_examine")
    return k.examineSize;
  if (key == "gw_overlap")
    return k.overlap;
  return k.gatewayVersion;
}

TEST(TxtKeys, ConvertsEachKeyByItsRule)
{
  // The bases are hex with or without 0x, so "700" is 0x700. Sizes are decimal unless the text
  // shows hex: "256" is 256, "1A0" is 0x1A0. Trailing text ends a number, so hw=12xyz gives 0x12.
  // Keys are case-sensitive and a later item replaces an earlier one, but an item with a second
  // '=' is dropped and the earlier value stays. The limits follow the field: reqbase=10000 is
  // 0x10000, one more than 16 bits hold, and cankbaud=40000 is above the signed 32767.
  const TxtCase cases[] = {
      {{"reqbase=0x700"}, "reqbase", 0x700},
      {{"reqbase=700"}, "reqbase", 0x700},
      {{"resbase=7ff"}, "resbase", 0x7ff},
      {{"gw_set=256"}, "gw_set", 256},
      {{"gw_set=1A0"}, "gw_set", 0x1A0},
      {{"gw_examine=0x200"}, "gw_examine", 0x200},
      {{"hw=0x0B000001"}, "hw", 0x0B000001},
      {{"hw=12xyz"}, "hw", 0x12},
      {{"comver=xyz"}, "comver", 0},
      {{"comver= 7"}, "comver", 7},
      {{"cankbaud=-500"}, "cankbaud", static_cast<uint16_t>(-500)},
      {{"gw_ver=1", "gw_ver=2"}, "gw_ver", 2},
      {{"Gw_ver=5"}, "gw_ver", 0},
      {{"gw_overlap"}, "gw_overlap", 0},
      {{"gw_overlap=3", "gw_overlap=4=5"}, "gw_overlap", 3},
      {{}, "gw_set", 0},
      // Numbers too large for their field are refused, not cut to fit.
      {{"gw_set=99999"}, "gw_set", 0},
      {{"gw_set=65535"}, "gw_set", 65535},
      {{"canif=300"}, "canif", 0},
      {{"canif=255"}, "canif", 255},
      {{"gw_overlap=256"}, "gw_overlap", 0},
      {{"reqbase=10000"}, "reqbase", 0},
      {{"hw=0x100000000"}, "hw", 0},
      {{"hw=99999999999999999999999"}, "hw", 0},
      {{"cankbaud=40000"}, "cankbaud", 0},
      {{"cankbaud=-40000"}, "cankbaud", 0},
      {{"gw_set=-1"}, "gw_set", 0},
  };
  for (const TxtCase &c : cases) {
    // Names the item in a failure message. The row without items has no element 0 to read.
    SCOPED_TRACE(c.items.empty() ? "" : c.items[0]);
    EXPECT_EQ(Field(ParseTxtKeys(c.items), c.key), c.expected);
  }
}

TEST(TxtKeys, ValuesAreTheItemsBytesAsTheyCame)
{
  // A second '=' makes the whole item void, so the name stays empty instead of becoming "a" or
  // "a=b".
  EXPECT_EQ(ParseTxtKeys({"gw_name=a=b"}).gatewayName, "");
  EXPECT_EQ(ParseTxtKeys({"gw_name=Bay 4", "gw_ver=2"}).gatewayName, "Bay 4");
  // Quotes, backslashes, bytes of UTF-8 and a NUL are part of the value, not of an escaping.
  EXPECT_EQ(ParseTxtKeys({"gw_name=x\"y"}).gatewayName, "x\"y");
  EXPECT_EQ(ParseTxtKeys({"gw_name=\"\"quoted\"\""}).gatewayName, "\"\"quoted\"\"");
  EXPECT_EQ(ParseTxtKeys({"gw_name=back\\slash"}).gatewayName, "back\\slash");
  EXPECT_EQ(ParseTxtKeys({"gw_name=caf\xC3\xA9"}).gatewayName, "caf\xC3\xA9");
  // The length 11 covers "gw_name=" (8) and the three bytes a, NUL, b; without it the string would
  // end at the NUL.
  EXPECT_EQ(ParseTxtKeys({std::string("gw_name=a\0b", 11)}).gatewayName, std::string("a\0b", 3));
  EXPECT_EQ(ParseTxtKeys({"gw_ver=2", "gw_name="}).gatewayName, "");
  EXPECT_EQ(ParseTxtKeys({"gw_ver=2", "gw_name="}).gatewayVersion, 2);
  // Empty items and a lone quote hold no '=' and must be passed over without effect.
  EXPECT_EQ(ParseTxtKeys({"", "", "\""}).gatewayVersion, 0);
}

TEST(Location, BitrateIndexTableAndOverride)
{
  const struct
  {
    // An int, so that negative rates can be written. The cast turns -250 into 65286, and the
    // expected index 2 shows that the sign is disregarded. Rates outside the list, such as 100,
    // give 0, the same index as 1000.
    int kbaud;
    uint8_t index;
  } table[] = {{1000, 0}, {500, 1}, {250, 2}, {125, 3},  {66, 4},
               {33, 5},   {0, 0},   {100, 0}, {-250, 2}, {-33, 5}};
  for (const auto &row : table)
    EXPECT_EQ(aur::discovery::comms::BitrateIndexFromKbaud(static_cast<uint16_t>(row.kbaud)), row.index)
        << row.kbaud;

  FixedDetails details({"cankbaud=500", "gw_set=64", "gw_examine=64"});
  CLocation location("t", "0B:1:x", 2, &details);
  EXPECT_EQ(&location.SetBitrateIndex(3), &location);
  EXPECT_EQ(location.GetBitrateIndex(), 3);
  // The override replaces only the stored index. CalcBitrateIndex still works from the announced
  // 500, which gives 1.
  EXPECT_EQ(location.CalcBitrateIndex(), 1);
  // Each setter returns the location itself, which is what makes this chain work on one object.
  location.SetCANInterface(2).SetRequestBase(0x600).SetResponseBase(0x680).SetOverlap(9);
  EXPECT_EQ(location.GetCANInterface(), 2);
  EXPECT_EQ(location.GetRequestBase(), 0x600);
  EXPECT_EQ(location.GetResponseBase(), 0x680);
  EXPECT_EQ(location.GetOverlap(), 9);
}

TEST(Location, ValidWhenItCameFromDiscoveryWithAPortAndAnInterface)
{
  const Items sizes = {"gw_set=256", "gw_examine=256"};
  {
    FixedDetails details(sizes, 0);
    EXPECT_FALSE(CLocation("t", "0B:1:x", 2, &details).IsValid()) << "port 0";
  }
  {
    FixedDetails details(sizes);
    const CLocation onZero("t", "0B:1:x", 0, &details);
    EXPECT_FALSE(onZero.IsValid()) << "interface 0";
    EXPECT_EQ(onZero.GetSetSize(), 256) << "every other field is still filled";
  }
  {
    // A gateway that announces no sizes is still found: its transfers are refused instead, so
    // that a session reports it rather than searching for it for ever.
    FixedDetails details(Items{});
    const CLocation empty("t", "0B:1:x", 2, &details);
    EXPECT_EQ(empty.GetSetSize(), 0);
    EXPECT_EQ(empty.GetGatewayName(), "");
    EXPECT_EQ(empty.GetBitrateIndex(), 0);
    EXPECT_TRUE(empty.IsValid());
  }
  const CLocation none("t", "0B:1:x", 2, nullptr);
  // Without details nothing is taken over, not even the type and name passed in, so the location
  // is the same as an empty one.
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.GetServiceType(), "");
  EXPECT_EQ(none.GetInstanceName(), "");
  EXPECT_EQ(none.GetAddress().family, 0);
}

} // namespace
