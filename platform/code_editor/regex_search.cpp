#include "regex_search.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace aur::code_editor {

namespace {

// Steps the matcher may take for one line before the search gives up. A linear pattern needs
// a few per character; this lets lines of megabytes through and stops a runaway pattern within
// a fraction of a second.
constexpr uint32_t kMatchLimit = 50'000'000;
// Memory for the backtracking frames of the interpreter, in KiB.
constexpr uint32_t kHeapLimitKib = 256 * 1024;
// The compiled code's own stack, grown as needed up to this size.
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 16 << 20;

} // namespace

struct BoundedRegex::Engine
{
  pcre2_code *code = nullptr;
  pcre2_match_data *match = nullptr;
  pcre2_match_context *context = nullptr;
  pcre2_jit_stack *jitStack = nullptr;
  bool jit = false;

  void Free()
  {
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    match = nullptr;
    code = nullptr;
    jit = false;
  }

  ~Engine()
  {
    Free();
    pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(context);
  }
};

BoundedRegex::BoundedRegex() : engine_(std::make_unique<Engine>())
{
  engine_->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(engine_->context, kMatchLimit);
  pcre2_set_heap_limit(engine_->context, kHeapLimitKib);
  engine_->jitStack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
  if (engine_->jitStack)
    pcre2_jit_stack_assign(engine_->context, nullptr, engine_->jitStack);
}

BoundedRegex::~BoundedRegex() = default;

bool BoundedRegex::Compile(std::string_view pattern, bool matchCase)
{
  engine_->Free();
  if (!engine_->context)
    return false;
  // The text is UTF-8; a stray byte that is not is skipped over rather than failing the search.
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (!matchCase)
    options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  engine_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                &offset, nullptr);
  if (!engine_->code)
    return false;
  engine_->match = pcre2_match_data_create_from_pattern(engine_->code, nullptr);
  if (!engine_->match) {
    engine_->Free();
    return false;
  }
  engine_->jit = engine_->jitStack && pcre2_jit_compile(engine_->code, PCRE2_JIT_COMPLETE) == 0;
  return true;
}

BoundedRegex::Outcome BoundedRegex::Find(std::string_view line, size_t from, bool atLineEnd, size_t &start,
                                         size_t &end)
{
  if (!engine_->code || from > line.size())
    return Outcome::kNotFound;
  const uint32_t options = atLineEnd ? 0 : PCRE2_NOTEOL;
  auto run = [&](uint32_t extra) {
    return pcre2_match(engine_->code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), from,
                       options | extra, engine_->match, engine_->context);
  };
  int rc = run(engine_->jit ? 0 : PCRE2_NO_JIT);
  // The compiled code's stack is the smaller; the interpreter keeps its frames on the heap.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
    rc = run(PCRE2_NO_JIT);
  if (rc == PCRE2_ERROR_NOMATCH)
    return Outcome::kNotFound;
  if (rc < 0) {
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY)
      return Outcome::kOverLimit;
    return Outcome::kNotFound;
  }
  const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(engine_->match);
  start = ovector[0];
  end = ovector[1];
  // \K in a look-ahead can report a start after the end; such a match is taken as empty.
  if (end < start)
    end = start;
  return Outcome::kFound;
}

} // namespace aur::code_editor
