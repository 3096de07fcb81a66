// The device-type table. Built twice from this file: with every row, and with
// AUR_DEVICE_TYPE_LAST=45 for the programs whose table ends there.
#include "discovery/device_identity.h"

#include <map>

#ifndef AUR_DEVICE_TYPE_LAST
// Highest id kept when the build sets no limit, and also the id of the last row. A new row above
// 49 needs this raised as well, or the filter in DeviceTypeTable drops it.
#define AUR_DEVICE_TYPE_LAST 49
#endif

namespace aur {

namespace {

const std::map<uint8_t, std::string> &DeviceTypeTable()
{
  // Filled on the first call and kept until the program ends. Initialisation of a local static is
  // thread-safe, so threads that race on the first call see one finished map.
  static const std::map<uint8_t, std::string> table = [] {
    static const struct
    {
      uint8_t id;
      const char *model;
    } rows[] = {
        {0, "Dalvo"},
        {1, "Fenwy"},
        {2, "Gorpa"},
        {3, "Tarn"},
        {4, "Hulmi"},
        {5, "Jastro"},
        {7, "Kivra"},
        {8, "Lumbe"},
        {9, "Tarn2"},
        {10, "Mosko"},
        {11, "Hesk"},
        {12, "Nerro"},
        {13, "Oplis"},
        {14, "Pavko"},
        {15, "VRD"},
        {16, "Quenta"},
        {17, "Rilva"},
        {18, "Tarn3"},
        {19, "Sombu"},
        {20, "Tavrel"},
        {21, "Uvelo"},
        {22, "Vasko"},
        {23, "Mosko3"},
        {24, "Wimbra"},
        {25, "Xedro"},
        {26, "Yarlo"},
        {27, "QuentaN"},
        {28, "Zembi"},
        {29, "VRD_C"},
        {30, "Brunde"},
        {31, "Coppa"},
        {32, "Drelki"},
        {33, "Frusk"},
        {34, "Glinto"},
        {35, "Hobra"},
        {36, "Glinto Display Module"},
        {37, "Hobra Display Module"},
        {38, "Istel"},
        {39, "Jorvy"},
        {40, "Istel Display Module"},
        {41, "Jorvy Display Module"},
        {42, "Kelbri"},
        {43, "Kelbri Display Module"},
        {44, "Lorpi"},
        {45, "Lorpi Display Module"},
        {46, "Mivan"},
        {47, "Qorv"},
        {48, "GlintoN"},
        {49, "GlintoN Display Module"},
    };
    std::map<uint8_t, std::string> built;
    // The limit is inclusive: with 45, id 45 goes in and 46 to 49 stay out. emplace never
    // overwrites, so if an id were listed twice the first row would win.
    for (const auto &row : rows)
      if (row.id <= AUR_DEVICE_TYPE_LAST)
        built.emplace(row.id, row.model);
    return built;
  }();
  return table;
}

} // namespace

// An id without a row, such as 6, or 46 in the build that ends at 45, gives the fallback text, so
// the result is never empty.
std::string GetDeviceTypeName(uint8_t deviceType)
{
  const auto &table = DeviceTypeTable();
  const auto found = table.find(deviceType);
  return found != table.end() ? found->second : "Unknown device";
}

} // namespace aur
