// The connection's decoders under arbitrary input. The first byte chooses the side:
//  even: frames as a client might send them to a server holding one sample object (the
//        frame decoder, the dispatcher and the stubs behind it);
//  odd:  replies as a server might send them to a client's proxy calls (the reply decoder
//        and the proxies' out parameters).
// The rest is a run of frames, each a 16-bit length and its bytes.
#include "platform/com/channel.h"
#include "remote_sample_object.h"

#include <cstdint>
#include <cstdlib>
#include <oleauto.h>
#include <vector>

namespace {

using aur::com::CChannel;

std::vector<std::vector<uint8_t>> Split(const uint8_t *data, size_t size)
{
  std::vector<std::vector<uint8_t>> frames;
  while (size >= 2) {
    size_t length = data[0] | data[1] << 8;
    data += 2;
    size -= 2;
    if (length > size)
      length = size;
    frames.emplace_back(data, data + length);
    data += length;
    size -= length;
  }
  return frames;
}

void AsServer(const std::vector<std::vector<uint8_t>> &frames)
{
  auto server = CChannel::ForTesting([](const std::vector<uint8_t> &) { return true; }, true);
  IRemoteSample2 *object = sample::MakeSample();
  uint8_t tag = 0;
  uint64_t id = 0;
  server->Export(object, __uuidof(IRemoteSample2), tag, id);
  object->Release();
  for (const auto &frame : frames) {
    if (!server->IsOpen())
      break;
    server->Receive(frame.data(), frame.size());
  }
  server->Close();
}

void Drop(IUnknown *itf)
{
  if (itf)
    itf->Release();
}

void AsClient(const std::vector<std::vector<uint8_t>> &frames)
{
  size_t next = 0;
  std::shared_ptr<CChannel> client;
  // Every call is answered at once with the next input frame, made a reply to it.
  client = CChannel::ForTesting(
      [&](const std::vector<uint8_t> &sent) {
        if (sent.size() < 9 || sent[4] == aur::com::kFrameRelease)
          return true;
        std::vector<uint8_t> reply = {aur::com::kFrameReply, sent[5], sent[6], sent[7], sent[8]};
        if (next < frames.size())
          reply.insert(reply.end(), frames[next].begin(), frames[next].end());
        ++next;
        client->Receive(reply.data(), reply.size());
        return true;
      },
      false);
  IRemoteSample2 *proxy = nullptr;
  if (FAILED(client->Import(true, 1, __uuidof(IRemoteSample2), reinterpret_cast<void **>(&proxy))) || !proxy)
    return;
  for (size_t round = 0; next < frames.size() && client->IsOpen() && round < 64; ++round) {
    switch (round % 9) {
    case 0: {
      LONG total = 0;
      proxy->Sum(1, 2, 3, 4, 5, 6, 0, &total);
      break;
    }
    case 1: {
      BSTR joined = nullptr;
      proxy->Join(nullptr, nullptr, &joined);
      SysFreeString(joined);
      break;
    }
    case 2: {
      VARIANT in, out;
      VariantInit(&in);
      proxy->Mirror(in, &out);
      VariantClear(&out);
      break;
    }
    case 3: {
      IRemoteSample *child = nullptr;
      proxy->get_Child(&child);
      Drop(child);
      break;
    }
    case 4: {
      SampleRecord record{};
      proxy->get_Record(&record);
      break;
    }
    case 5: {
      IUnknown *items = nullptr;
      proxy->Items(&items);
      IEnumVARIANT *walk = nullptr;
      if (items && SUCCEEDED(items->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void **>(&walk)))) {
        VARIANT got[3];
        ULONG fetched = 0;
        if (SUCCEEDED(walk->Next(3, got, &fetched)))
          for (ULONG i = 0; i < fetched && i < 3; ++i)
            VariantClear(&got[i]);
        walk->Release();
      }
      Drop(items);
      break;
    }
    case 6: {
      BSTR name = nullptr;
      proxy->get_Name(&name);
      SysFreeString(name);
      break;
    }
    case 7: {
      VARIANT result;
      VariantInit(&result);
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      proxy->Invoke(0x60020000, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
      VariantClear(&result);
      break;
    }
    default: {
      IDispatch *other = nullptr;
      proxy->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&other));
      Drop(other);
    }
    }
  }
  proxy->Release();
  client->Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  const auto frames = Split(data + 1, size - 1);
  if (data[0] % 2 == 0)
    AsServer(frames);
  else
    AsClient(frames);
  return 0;
}
