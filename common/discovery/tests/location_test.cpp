#include "discovery/discovery.h"
#include "discovery/location.h"
#include "discovery/txt_record.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using aur::discovery::comms::CLocation;
using aur::discovery::comms::ParseTxtKeys;

class FixedDetails final : public aur::discovery::IDetails
{
public:
  FixedDetails(std::string txt, uint16_t port = 5000) : m_txt(std::move(txt)), m_port(port)
  {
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
  int released = 0;

private:
  std::string m_txt;
  uint16_t m_port;
  uint8_t m_address[16] = {};
};

const char kAnnounced[] =
    R"("txtvers=1" "hw=0x00010203" "canif=1" "cankbaud=250" "reqbase=0x700" "resbase=0x780" )"
    R"("comver=3" "gw_set=256" "gw_examine=512" "gw_overlap=4" "gw_ver=6" "gw_pkt=1400" )"
    R"("gw_name=Bench gateway")";

TEST(Location, FillsEveryFieldFromTheResolvedService)
{
  FixedDetails details(kAnnounced);
  const CLocation location("_aurik-gw-can._udp", "0B:1234:Workshop #2", 3, &details);
  EXPECT_EQ(location.GetServiceType(), "_aurik-gw-can._udp");
  EXPECT_EQ(location.GetInstanceName(), "0B:1234:Workshop #2");
  EXPECT_EQ(location.GetHostName(), "gw.local");
  EXPECT_EQ(location.GetTxt(), kAnnounced);
  EXPECT_EQ(location.GetDeviceType(), 0x0B);
  EXPECT_EQ(location.GetSerialNumber(), 1234);
  EXPECT_EQ(location.GetHardware(), 0x00010203u);
  EXPECT_EQ(location.GetCANInterface(), 1);
  EXPECT_EQ(location.GetCANBaud(), 250);
  EXPECT_EQ(location.GetBitrateIndex(), 2);
  EXPECT_EQ(location.GetRequestBase(), 0x700);
  EXPECT_EQ(location.GetResponseBase(), 0x780);
  EXPECT_EQ(location.GetComVersion(), 3);
  EXPECT_EQ(location.GetSetSize(), 256);
  EXPECT_EQ(location.GetExamineSize(), 512);
  EXPECT_EQ(location.GetOverlap(), 4);
  EXPECT_EQ(location.GetGatewayVersion(), 6);
  EXPECT_EQ(location.GetGatewayName(), "Bench gateway");
  EXPECT_EQ(location.GetDisplayName(), "Hesk #1234 Workshop");
  const aur::CIPAddress address = location.GetAddress();
  EXPECT_EQ(address.family, 23);
  EXPECT_EQ(address.port, 5000);
  EXPECT_EQ(address.scopeId, 3u);
  EXPECT_EQ(address.address[0], 0xfe);
  EXPECT_EQ(address.address[15], 0x07);
  EXPECT_TRUE(location.IsValid());
  EXPECT_EQ(details.released, 0) << "the location must not keep or release the details";
}

struct TxtCase
{
  const char *txt;
  const char *key;
  unsigned long expected;
};

unsigned long Field(const aur::discovery::comms::TxtKeys &k, const std::string &key)
{
  if (key == "comver")
    return k.comVersion;
  if (key == "canif")
    return k.canInterface;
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
  const TxtCase cases[] = {
      {R"("reqbase=0x700")", "reqbase", 0x700},
      {R"("reqbase=700")", "reqbase", 0x700},
      {R"("resbase=7ff")", "resbase", 0x7ff},
      {R"("gw_set=256")", "gw_set", 256},
      {R"("gw_set=1A0")", "gw_set", 0x1A0},
      {R"("gw_examine=0x200")", "gw_examine", 0x200},
      {R"("canif=300")", "canif", 44},
      {R"("hw=0x0B000001")", "hw", 0x0B000001},
      {R"("hw=12xyz")", "hw", 0x12},
      {R"("comver=xyz")", "comver", 0},
      {R"("comver= 7")", "comver", 7},
      {R"("cankbaud=-500")", "cankbaud", static_cast<uint16_t>(-500)},
      {R"("gw_ver=1" "gw_ver=2")", "gw_ver", 2},
      {R"("Gw_ver=5")", "gw_ver", 0},
      {R"("gw_overlap")", "gw_overlap", 0},
      {R"("gw_overlap=3" "gw_overlap=4=5")", "gw_overlap", 3},
      {R"()", "gw_set", 0},
      {R"("gw_set=99999")", "gw_set", 99999 & 0xFFFF},
  };
  for (const TxtCase &c : cases) {
    SCOPED_TRACE(c.txt);
    EXPECT_EQ(Field(ParseTxtKeys(c.txt), c.key), c.expected);
  }
}

TEST(TxtKeys, SplitsOnlyAtSpaceQuoteAndKeepsNamesAsTheyStand)
{
  EXPECT_EQ(ParseTxtKeys(R"("gw_name=a=b")").gatewayName, "");
  EXPECT_EQ(ParseTxtKeys(R"("gw_name=Bay 4" "gw_ver=2")").gatewayName, "Bay 4");
  EXPECT_EQ(ParseTxtKeys(R"("gw_name=x"y" "gw_ver=2")").gatewayName, "x\"y");
  // Only the ends of the whole item lose their quotes.
  EXPECT_EQ(ParseTxtKeys(R"("gw_name=""quoted""")").gatewayName, "\"\"quoted");
  EXPECT_EQ(ParseTxtKeys(R"("gw_ver=2" "gw_name=")").gatewayName, "");
  EXPECT_EQ(ParseTxtKeys(R"("gw_ver=2" "gw_name=")").gatewayVersion, 2);
  EXPECT_EQ(ParseTxtKeys("\"\" \"\" \"").gatewayVersion, 0);
}

TEST(Location, BitrateIndexTableAndOverride)
{
  const struct
  {
    int kbaud;
    uint8_t index;
  } table[] = {{1000, 0}, {500, 1}, {250, 2}, {125, 3},  {66, 4},
               {33, 5},   {0, 0},   {100, 0}, {-250, 2}, {-33, 5}};
  for (const auto &row : table)
    EXPECT_EQ(aur::discovery::comms::BitrateIndexFromKbaud(static_cast<uint16_t>(row.kbaud)), row.index)
        << row.kbaud;

  FixedDetails details(R"("cankbaud=500" "gw_set=64" "gw_examine=64")");
  CLocation location("t", "0B:1:x", 2, &details);
  EXPECT_EQ(&location.SetBitrateIndex(3), &location);
  EXPECT_EQ(location.GetBitrateIndex(), 3);
  EXPECT_EQ(location.CalcBitrateIndex(), 1);
  location.SetCANInterface(2).SetRequestBase(0x600).SetResponseBase(0x680).SetOverlap(9);
  EXPECT_EQ(location.GetCANInterface(), 2);
  EXPECT_EQ(location.GetRequestBase(), 0x600);
  EXPECT_EQ(location.GetResponseBase(), 0x680);
  EXPECT_EQ(location.GetOverlap(), 9);
}

TEST(Location, ValidWhenItCameFromDiscoveryWithAPortAndAnInterface)
{
  const std::string sizes = R"("gw_set=256" "gw_examine=256")";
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
    FixedDetails details("");
    const CLocation empty("t", "0B:1:x", 2, &details);
    EXPECT_EQ(empty.GetSetSize(), 0);
    EXPECT_EQ(empty.GetGatewayName(), "");
    EXPECT_EQ(empty.GetBitrateIndex(), 0);
    EXPECT_TRUE(empty.IsValid());
  }
  const CLocation none("t", "0B:1:x", 2, nullptr);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.GetServiceType(), "");
  EXPECT_EQ(none.GetInstanceName(), "");
  EXPECT_EQ(none.GetAddress().family, 0);
}

} // namespace
