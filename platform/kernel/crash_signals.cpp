// SetUnhandledExceptionFilter over POSIX signals. The handler runs on an alternate stack,
// builds the exception record and context from the signal, captures the faulting thread's
// frames and calls the filter. Whatever the filter answers, the handler finishes the way
// Windows would: continue (only for floating-point exceptions, which are masked in the
// interrupted context first, since a plain return would fault again for ever) or end the
// process through the signal's default action, so the exit status stays the system's.
#include "platform/kernel/crash_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace aur::platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
std::atomic<UINT> g_errorMode{0};
std::atomic<bool> g_handlersInstalled{false};

// Only the first crash is recorded; a second thread crashing meanwhile finds it taken.
std::atomic<bool> g_captureTaken{false};
std::atomic<bool> g_captureReady{false};
CrashCapture g_capture;

class SignalStack
{
public:
  ~SignalStack()
  {
    if (!m_memory)
      return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(m_memory, kAltStackSize);
  }

  void Prepare()
  {
    if (m_memory)
      return;
    void *memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
      return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(memory, kAltStackSize);
      return;
    }
    m_memory = memory;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      void *base = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attributes, &base, &size) == 0) {
        m_stackLow = static_cast<char *>(base);
      }
      pthread_attr_destroy(&attributes);
    }
  }

  // A fault at the stack pointer near the low end of the thread's stack (in its guard page or
  // just past it, where a large frame lands) is a stack overflow.
  bool IsStackOverflow(const void *address, uintptr_t stackPointer) const
  {
    if (!m_stackLow)
      return false;
    const uintptr_t where = reinterpret_cast<uintptr_t>(address);
    const uintptr_t low = reinterpret_cast<uintptr_t>(m_stackLow);
    const uintptr_t nearSp = where > stackPointer ? where - stackPointer : stackPointer - where;
    return where < low + 64 * 1024 && where + 1024 * 1024 > low && nearSp < 64 * 1024;
  }

private:
  void *m_memory{nullptr};
  char *m_stackLow{nullptr};
};

thread_local SignalStack t_signalStack;

DWORD ExceptionCodeOf(int signal, const siginfo_t *info, uintptr_t stackPointer)
{
  switch (signal) {
  case SIGSEGV:
    return t_signalStack.IsStackOverflow(info->si_addr, stackPointer) ? EXCEPTION_STACK_OVERFLOW
                                                                      : EXCEPTION_ACCESS_VIOLATION;
  case SIGBUS:
    return info->si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
  case SIGILL:
    return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                                      : EXCEPTION_ILLEGAL_INSTRUCTION;
  case SIGFPE:
    switch (info->si_code) {
    case FPE_INTDIV:
      return EXCEPTION_INT_DIVIDE_BY_ZERO;
    case FPE_INTOVF:
      return EXCEPTION_INT_OVERFLOW;
    case FPE_FLTDIV:
      return EXCEPTION_FLT_DIVIDE_BY_ZERO;
    case FPE_FLTOVF:
      return EXCEPTION_FLT_OVERFLOW;
    case FPE_FLTUND:
      return EXCEPTION_FLT_UNDERFLOW;
    case FPE_FLTRES:
      return EXCEPTION_FLT_INEXACT_RESULT;
    case FPE_FLTSUB:
      return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
    default:
      return EXCEPTION_FLT_INVALID_OPERATION;
    }
  default:
    return STATUS_STACK_BUFFER_OVERRUN;
  }
}

// The SSE and x87 exception-mask bits of a floating-point exception code, or 0 for codes that
// masking cannot make continuable.
unsigned FloatingMaskOf(DWORD code)
{
  switch (code) {
  case EXCEPTION_FLT_INVALID_OPERATION:
    return 0x01;
  case EXCEPTION_FLT_DENORMAL_OPERAND:
    return 0x02;
  case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    return 0x04;
  case EXCEPTION_FLT_OVERFLOW:
    return 0x08;
  case EXCEPTION_FLT_UNDERFLOW:
    return 0x10;
  case EXCEPTION_FLT_INEXACT_RESULT:
    return 0x20;
  default:
    return 0;
  }
}

void FillContext(CONTEXT &context, int signal, const siginfo_t *info, const ucontext_t *uc)
{
  const greg_t *r = uc->uc_mcontext.gregs;
  context.Rax = r[REG_RAX];
  context.Rcx = r[REG_RCX];
  context.Rdx = r[REG_RDX];
  context.Rbx = r[REG_RBX];
  context.Rsp = r[REG_RSP];
  context.Rbp = r[REG_RBP];
  context.Rsi = r[REG_RSI];
  context.Rdi = r[REG_RDI];
  context.R8 = r[REG_R8];
  context.R9 = r[REG_R9];
  context.R10 = r[REG_R10];
  context.R11 = r[REG_R11];
  context.R12 = r[REG_R12];
  context.R13 = r[REG_R13];
  context.R14 = r[REG_R14];
  context.R15 = r[REG_R15];
  context.Rip = r[REG_RIP];
  context.EFlags = static_cast<DWORD>(r[REG_EFL]);
  context.MxCsr = uc->uc_mcontext.fpregs ? uc->uc_mcontext.fpregs->mxcsr : 0;
  context.SignalNumber = signal;
  context.SignalCode = info->si_code;
}

void EndThroughDefaultAction(int signal)
{
  struct sigaction action
  {
  };
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  // A fault raised by the instruction itself comes back when the handler returns.
}

void OnFatalSignal(int signal, siginfo_t *info, void *ucontextPointer)
{
  const int savedErrno = errno;
  auto *uc = static_cast<ucontext_t *>(ucontextPointer);
  LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();

  EXCEPTION_RECORD record{};
  record.ExceptionCode =
      ExceptionCodeOf(signal, info, static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]));
  record.ExceptionFlags = FloatingMaskOf(record.ExceptionCode) ? 0 : EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = reinterpret_cast<PVOID>(uc->uc_mcontext.gregs[REG_RIP]);
  if (signal == SIGSEGV || signal == SIGBUS) {
    record.NumberParameters = 2;
    record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
  }
  CONTEXT context{};
  FillContext(context, signal, info, uc);

  if (!g_captureTaken.exchange(true)) {
    g_capture.threadId = static_cast<DWORD>(gettid());
    g_capture.record = record;
    g_capture.context = context;
    g_capture.frameCount = backtrace(g_capture.frames, 64);
    g_captureReady.store(true);
  }

  LONG answer = EXCEPTION_CONTINUE_SEARCH;
  if (filter) {
    EXCEPTION_POINTERS pointers{&record, &context};
    answer = filter(&pointers);
  }
  const unsigned mask = FloatingMaskOf(record.ExceptionCode);
  if (answer == EXCEPTION_CONTINUE_EXECUTION && mask && uc->uc_mcontext.fpregs) {
    // Mask the exception and clear its flag in both units, then re-run the instruction.
    uc->uc_mcontext.fpregs->mxcsr |= mask << 7;
    uc->uc_mcontext.fpregs->mxcsr &= ~mask;
    uc->uc_mcontext.fpregs->cwd |= mask;
    uc->uc_mcontext.fpregs->swd &= ~(mask | 0x80);
    errno = savedErrno;
    return;
  }
  EndThroughDefaultAction(signal);
  errno = savedErrno;
}

void InstallHandlers()
{
  if (g_handlersInstalled.exchange(true))
    return;
  // backtrace() loads its unwinder on first use: do that now, not inside a crash.
  void *warm[2];
  backtrace(warm, 2);
  for (int signal : kSignals) {
    struct sigaction action
    {
    };
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals)
      sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
}

} // namespace

void PrepareThreadForCrashes()
{
  t_signalStack.Prepare();
}

const CrashCapture *FindCrashCapture(DWORD threadId)
{
  if (!g_captureReady.load() || g_capture.threadId != threadId)
    return nullptr;
  return &g_capture;
}

} // namespace aur::platform

using namespace aur::platform;

extern "C" LPTOP_LEVEL_EXCEPTION_FILTER WINAPI
SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
  PrepareThreadForCrashes();
  InstallHandlers();
  return g_filter.exchange(filter);
}

extern "C" UINT WINAPI SetErrorMode(UINT mode)
{
  return g_errorMode.exchange(mode);
}

extern "C" UINT WINAPI GetErrorMode()
{
  return g_errorMode.load();
}
