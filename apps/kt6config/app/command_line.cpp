/*
 * Turns the process's arguments into start values and decides whether calibration is enabled, by
 * checking a password against a salted PBKDF2 hash kept in a file. The argument list from
 * ProcessArguments and the text from ReadStoredPasswordHash are the two inputs ParseCommandLine
 * needs; it passes the password on to VerifyPassword, which repeats the derivation that
 * HashPassword used. An empty stored hash never matches, so a missing file leaves calibration off.
 * ConcealPasswordArguments erases argv in place, so whatever needs the password must copy it out
 * first.
 */
#include "apps/kt6config/app/command_line.h"

#include "framework/tstring.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <ostream>
#include <shellapi.h>
#include <sys/stat.h>
#include <tclap/CmdLine.h>
#include <tomcrypt.h>
#include <unistd.h>
#include <windows.h>

namespace KT6 {

namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
constexpr size_t kHashSize = 32;
// Bounds the work a stored hash can demand, since its iteration count is read from text.
constexpr int kMaxIterations = 10000000;

// TCLAP's standard output, written to the stream the caller gave instead of std::cout.
class CStreamOutput final : public TCLAP::StdOutput
{
public:
  explicit CStreamOutput(std::ostream &out) : m_out(out) {}
  void usage(TCLAP::CmdLineInterface &c) override
  {
    // The base class prints to std::cout, so its buffer is swapped for the length of the call. The
    // swap affects the whole process, not just this object.
    std::streambuf *old = std::cout.rdbuf(m_out.rdbuf());
    TCLAP::StdOutput::usage(c);
    std::cout.rdbuf(old);
  }
  void version(TCLAP::CmdLineInterface &c) override
  {
    std::streambuf *old = std::cout.rdbuf(m_out.rdbuf());
    TCLAP::StdOutput::version(c);
    std::cout.rdbuf(old);
  }

private:
  std::ostream &m_out;
};

int Sha256Index()
{
  // libtomcrypt finds a hash only after it is registered; call_once lets several threads arrive
  // here first. If the lookup fails, the index is -1 and Derive reports failure.
  static std::once_flag once;
  std::call_once(once, [] { register_hash(&sha256_desc); });
  return find_hash("sha256");
}

std::string ToHex(const unsigned char *data, size_t size)
{
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// Accepts either letter case but no empty text, odd length or separators. On a bad digit, bytes
// keeps the part already decoded, so callers must look at the result first.
bool FromHex(const std::string &text, std::vector<unsigned char> &bytes)
{
  if (text.empty() || text.size() % 2 != 0)
    return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = nibble(text[i]), low = nibble(text[i + 1]);
    if (high < 0 || low < 0)
      return false;
    // For example, "1f" gives 1 * 16 + 15 = 31.
    bytes.push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return true;
}

bool Derive(const std::string &password, const std::vector<unsigned char> &salt, int iterations,
            unsigned char (&out)[kHashSize])
{
  unsigned long size = kHashSize;
  return pkcs_5_alg2(reinterpret_cast<const unsigned char *>(password.data()), password.size(), salt.data(),
                     salt.size(), iterations, Sha256Index(), out, &size) == CRYPT_OK &&
         size == kHashSize;
}

} // namespace

// Returns scheme$iterations$salt$hash with the last two in hex, or an empty string when the salt
// is empty, the count is below 1 or the derivation fails.
std::string HashPassword(const std::string &password, const std::vector<unsigned char> &salt, int iterations)
{
  unsigned char hash[kHashSize] = {};
  if (salt.empty() || iterations < 1 || !Derive(password, salt, iterations, hash))
    return {};
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + ToHex(salt.data(), salt.size()) +
         "$" + ToHex(hash, kHashSize);
}

bool VerifyPassword(const std::string &password, const std::string &stored)
{
  // In "pbkdf2-sha256$1000$00ff$..." the separators are at a = 13, b = 18 and c = 23. A missing
  // one carries npos through to c, so a single test covers all three.
  const size_t a = stored.find('$');
  const size_t b = a == std::string::npos ? a : stored.find('$', a + 1);
  const size_t c = b == std::string::npos ? b : stored.find('$', b + 1);
  if (c == std::string::npos || stored.compare(0, a, kScheme) != 0)
    return false;
  const std::string count = stored.substr(a + 1, b - a - 1);
  // Digits only and at most eight of them: 99999999 still fits an int, so stoi cannot throw.
  if (count.empty() || count.size() > 8 || count.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int iterations = std::stoi(count);
  std::vector<unsigned char> salt, expected;
  if (iterations < 1 || iterations > kMaxIterations || !FromHex(stored.substr(b + 1, c - b - 1), salt) ||
      !FromHex(stored.substr(c + 1), expected) || expected.size() != kHashSize)
    return false;
  unsigned char hash[kHashSize] = {};
  if (!Derive(password, salt, iterations, hash))
    return false;
  // Differences are gathered over all bytes with no early exit, so the time taken does not tell
  // how many leading bytes matched.
  unsigned char difference = 0;
  for (size_t i = 0; i < kHashSize; ++i)
    difference |= static_cast<unsigned char>(hash[i] ^ expected[i]);
  return difference == 0;
}

CommandLine ParseCommandLine(const std::vector<std::string> &arguments, const std::string &product,
                             const std::string &version, const std::string &storedHash, std::ostream &out)
{
  CommandLine result;
  TCLAP::CmdLine parser(product, ' ', version, true);
  // Lets parse errors and the exit after help or version reach the handlers below instead of
  // ending the process inside TCLAP.
  parser.setExceptionHandling(false);
  CStreamOutput output(out);
  parser.setOutput(&output);
  std::vector<int> allowed{0, 1, 2, 3};
  TCLAP::ValuesConstraint<int> bases(allowed);
  // The constraint is applied to values given by the user, so the default -1 can lie outside it
  // and means that no base was given.
  TCLAP::ValueArg<int> base("b", "base", "Base CAN Address", false, -1, &bases, parser);
  TCLAP::ValueArg<std::string> password("p", "password", "Password to enable calibration", false, "",
                                        "password", parser);
  try {
    // TCLAP takes the first element as the program name and changes the vector it parses, hence
    // the copy and the name for an empty list.
    std::vector<std::string> copy = arguments;
    if (copy.empty())
      copy.emplace_back("kt6config");
    parser.parse(copy);
    result.baseIndex = base.getValue();
    result.calibration = !password.getValue().empty() && VerifyPassword(password.getValue(), storedHash);
  } catch (const TCLAP::ArgException &e) {
    result = CommandLine{};
    result.outcome = CommandLine::Outcome::Error;
    // The program carries on after the error box with the values it starts with.
    result.baseIndex = 0;
    result.error = e.argId() + "\n" + e.error();
  } catch (const TCLAP::ExitException &) {
    result = CommandLine{};
    result.outcome = CommandLine::Outcome::Exit;
  }
  return result;
}

std::string CalibrationStorePath()
{
  // Beside a test's own registry store; on a machine, in the administrator's configuration.
  const char *dir = std::getenv("AUR_REGISTRY_DIR");
  // An empty variable counts as unset; otherwise the path would land in the root folder.
  if (dir && *dir)
    return std::string(dir) + "/" + kCalibrationFileName;
  return std::string("/etc/aurik/") + kCalibrationFileName;
}

// Returns an empty string whenever there is no usable hash. The problem text is set only for a
// refusal: a missing or inaccessible file, or an empty one, leaves it untouched.
std::string ReadStoredPasswordHash(const std::string &path, std::string *problem)
{
  auto refuse = [&](const std::string &why) {
    if (problem)
      *problem = path + ": " + why;
    return std::string();
  };
  // Never blocks on a FIFO and never follows a link that another user could have planted.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT || errno == EACCES ? std::string() : refuse(std::strerror(errno));
  struct stat st
  {
  };
  std::string text;
  // The checks use the open descriptor, so they describe the very file that is read, even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 1024) {
    ::close(fd);
    return refuse("not a small regular file");
  }
  // A hash that others can read can be attacked offline; one that others can write can be
  // replaced by a password of their own.
  if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & (S_IRWXO | S_IWGRP)) != 0) {
    ::close(fd);
    // The mode mask is octal 027: 0640 passes, while 0644 is refused for its read bit for others.
    return refuse("readable or writable by other users; not used");
  }
  char buffer[1025];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer - 1)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  if (got <= 0)
    return {};
  text.assign(buffer, static_cast<size_t>(got));
  // An editor's final newline would otherwise count as part of the hex hash and make FromHex
  // reject it.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

void ConcealPasswordArguments(int argc, char **argv)
{
  auto wipe = [](char *text) { std::memset(text, 0, std::strlen(text)); };
  for (int i = 1; i < argc; ++i) {
    char *argument = argv[i];
    if (!argument)
      continue;
    const std::string text(argument);
    if (text == "-p" || text == "--password") {
      // Stepping over the value keeps a password that looks like a flag from being taken for one.
      if (i + 1 < argc && argv[i + 1])
        wipe(argv[++i]);
      continue;
    }
    // TCLAP also takes "-p secret" as one argument, split at the value delimiter.
    for (const char *flag : {"-p ", "--password "})
      if (text.rfind(flag, 0) == 0)
        wipe(argument + std::strlen(flag));
  }
}

std::vector<std::string> ProcessArguments()
{
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR *split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!split)
    return arguments;
  for (int i = 0; i < count; ++i)
    arguments.emplace_back(aur::cstring(split[i]));
  // The array and its strings are one allocation, freed once after the copies are made.
  LocalFree(split);
  return arguments;
}

} // namespace KT6
