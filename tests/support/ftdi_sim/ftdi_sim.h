// A simulated FTDI D2XX library (built as libftd2xx.so) with Hesk adapters behind it. Each
// adapter is a simulated firmware that speaks the gateway protocol on its byte stream (the
// fake gateway, with Tarn memory spaces, a loader and a CAN bus behind it); tests plug and
// unplug adapters, put frames on their buses and inject faults through these functions.
#pragma once

#include "tests/support/sim_can_bus.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#define FTDI_SIM_EXPORT __attribute__((visibility("default")))

namespace ftdi_sim {

struct DevicePlan
{
  uint32_t location = 0;
  uint32_t deviceId = 0x0403DCD8;
  std::string description = "Hesk USB-CAN";
  // Held open by another program: listed as opened, cannot be opened.
  bool openedElsewhere = false;
  uint16_t applicationVersion = 226;
  uint16_t loaderVersion = 102;
  bool startInLoader = false;
  bool hasLoader = true;
  // The identification text of the application (memory space 3).
  std::string identity = "Hesk SIMULATED adapter";
  uint8_t gatewayMajor = 6;
};

enum class Fault
{
  BadCrc,           // the next answer's header CRC is wrong
  Unsolicited,      // a request (bit 4 clear) appears on the stream
  OversizeBlock,    // the next examine answer announces a 65,535-byte block
  LoseAnswer,       // the next answer never comes
  ReadBackMismatch, // the next write into program memory stores one byte wrong (counted)
  ZeroCompletion,   // the next read completes with no bytes
  RefuseExamine,    // the next examine (memory read) is answered with an error status (counted)
};

FTDI_SIM_EXPORT void Reset();
// Plugs in (or back in) an adapter at its location; a known location keeps its memory.
FTDI_SIM_EXPORT void Plug(const DevicePlan &plan);
FTDI_SIM_EXPORT void Unplug(uint32_t location);
FTDI_SIM_EXPORT bool IsOpen(uint32_t location);
// Plugged in and not restarting: the adapter is on the device list.
FTDI_SIM_EXPORT bool IsListed(uint32_t location);
// The delay after a restart into the application before the adapter is listed again.
FTDI_SIM_EXPORT void SetRestartDelay(std::chrono::milliseconds delay);
// Non-zero statuses make the enumeration calls fail.
FTDI_SIM_EXPORT void SetListStatus(uint32_t createStatus, uint32_t getStatus);

FTDI_SIM_EXPORT uint16_t ApplicationVersion(uint32_t location);
FTDI_SIM_EXPORT bool InLoader(uint32_t location);
FTDI_SIM_EXPORT std::vector<uint8_t> ReadMemory(uint32_t location, uint8_t space, uint32_t address,
                                                size_t length);
// Command words written to space 6, in order.
FTDI_SIM_EXPORT std::vector<uint16_t> Commands(uint32_t location);
// Requests the firmware saw of one command code.
FTDI_SIM_EXPORT size_t RequestCount(uint32_t location, uint8_t code);
FTDI_SIM_EXPORT void Inject(uint32_t location, Fault fault);

// The bus: a presence message (7 data bytes, the CRC put into the identifier), any frame,
// numbered frames (see CSimCanBus::Numbered), and what was transmitted onto it.
FTDI_SIM_EXPORT void PutPresence(uint32_t location, const uint8_t data[7]);
FTDI_SIM_EXPORT void PutFrame(uint32_t location, const aur::test::SimFrame &frame);
FTDI_SIM_EXPORT void Produce(uint32_t location, uint32_t first, uint32_t count, uint32_t perSecond);
// Most records in one streamed answer.
FTDI_SIM_EXPORT void SetStreamBatch(uint32_t location, uint32_t records);
// Sessions streaming from the bus now.
FTDI_SIM_EXPORT size_t StreamCount(uint32_t location);
FTDI_SIM_EXPORT std::vector<aur::test::SimFrame> Transmitted(uint32_t location);

} // namespace ftdi_sim
