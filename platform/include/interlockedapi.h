// Atomic operations on 32-bit, 64-bit and pointer-sized variables, each a full barrier. They
// are inline over the compiler's atomics, so callers' volatile LONG counters work unchanged.
#pragma once

#include "winnt.h"

#ifdef __cplusplus

namespace aur::platform::interlocked {
// Returns the value after the addition, unlike ExchangeAdd, which returns the one before; from 5,
// adding 1 gives 6 here and 5 there. Signed overflow wraps in the atomic builtins.
template <class T> inline T Add(T volatile *target, T value)
{
  return __atomic_add_fetch(target, value, __ATOMIC_SEQ_CST);
}
template <class T> inline T Exchange(T volatile *target, T value)
{
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
template <class T> inline T ExchangeAdd(T volatile *target, T value)
{
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
// Returns what the target held before the call, whether or not it was changed. A caller learns of
// success by comparing the result with the comparand it passed: with comparand 5 and exchange 9, a
// target of 5 becomes 9 and 5 is returned, while a target of 7 stays and 7 is returned.
template <class T> inline T CompareExchange(T volatile *target, T exchange, T comparand)
{
  // On a mismatch the builtin writes the current value into the local comparand; on a match
  // comparand already equals the old value. The argument false asks for the strong form: a
  // spurious failure of the weak one would return the comparand and look like a successful swap.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
} // namespace aur::platform::interlocked

// Increment and Decrement return the new value; the others return the value before the change.
inline LONG InterlockedIncrement(LONG volatile *Addend)
{
  return aur::platform::interlocked::Add<LONG>(Addend, 1);
}
inline LONG InterlockedDecrement(LONG volatile *Addend)
{
  return aur::platform::interlocked::Add<LONG>(Addend, -1);
}
inline LONG InterlockedExchange(LONG volatile *Target, LONG Value)
{
  return aur::platform::interlocked::Exchange(Target, Value);
}
inline LONG InterlockedExchangeAdd(LONG volatile *Addend, LONG Value)
{
  return aur::platform::interlocked::ExchangeAdd(Addend, Value);
}
// The new value comes before the comparand, and both are LONG, so swapped arguments compile
// without complaint.
inline LONG InterlockedCompareExchange(LONG volatile *Destination, LONG Exchange, LONG Comparand)
{
  return aur::platform::interlocked::CompareExchange(Destination, Exchange, Comparand);
}

// Unsigned counters (ULONG, DWORD, UINT), as the C++ overloads of the Windows headers allow.
inline unsigned InterlockedIncrement(unsigned volatile *Addend)
{
  return aur::platform::interlocked::Add<unsigned>(Addend, 1u);
}
inline unsigned InterlockedDecrement(unsigned volatile *Addend)
{
  // Adding the largest unsigned value subtracts 1 modulo 2^32: 5 becomes 4, and 0 wraps to
  // 4294967295.
  return aur::platform::interlocked::Add<unsigned>(Addend, static_cast<unsigned>(-1));
}
inline unsigned InterlockedExchange(unsigned volatile *Target, unsigned Value)
{
  return aur::platform::interlocked::Exchange(Target, Value);
}
inline unsigned InterlockedExchangeAdd(unsigned volatile *Addend, unsigned Value)
{
  return aur::platform::interlocked::ExchangeAdd(Addend, Value);
}
inline unsigned InterlockedCompareExchange(unsigned volatile *Destination, unsigned Exchange,
                                           unsigned Comparand)
{
  return aur::platform::interlocked::CompareExchange(Destination, Exchange, Comparand);
}

inline LONG64 InterlockedIncrement64(LONG64 volatile *Addend)
{
  // The explicit type is needed here: deducing T from both the 64-bit target and the int literal 1
  // would conflict.
  return aur::platform::interlocked::Add<LONG64>(Addend, 1);
}
inline LONG64 InterlockedDecrement64(LONG64 volatile *Addend)
{
  return aur::platform::interlocked::Add<LONG64>(Addend, -1);
}
inline LONG64 InterlockedExchange64(LONG64 volatile *Target, LONG64 Value)
{
  return aur::platform::interlocked::Exchange(Target, Value);
}
inline LONG64 InterlockedExchangeAdd64(LONG64 volatile *Addend, LONG64 Value)
{
  return aur::platform::interlocked::ExchangeAdd(Addend, Value);
}
inline LONG64 InterlockedCompareExchange64(LONG64 volatile *Destination, LONG64 Exchange, LONG64 Comparand)
{
  return aur::platform::interlocked::CompareExchange(Destination, Exchange, Comparand);
}

inline PVOID InterlockedExchangePointer(PVOID volatile *Target, PVOID Value)
{
  return aur::platform::interlocked::Exchange(Target, Value);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile *Destination, PVOID Exchange, PVOID Comparand)
{
  // Only the address is compared, so a pointer that was changed and then changed back still
  // matches.
  return aur::platform::interlocked::CompareExchange(Destination, Exchange, Comparand);
}

#endif
