// kt6config's command line: the base CAN address index and the calibration password, parsed
// with TCLAP; and the check of that password against the salted hash the machine may hold.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace KT6 {

struct CommandLine
{
  enum class Outcome
  {
    Run,   // go on to the main dialog
    Exit,  // help or version was printed; exit 0
    Error, // an argument error: shown, printed on standard error, exit 1
  };
  Outcome outcome = Outcome::Run;
  // −1: every base address; 0 to 3: that one.
  int baseIndex = -1;
  bool calibration = false;
  // TCLAP's text for an argument error.
  std::string error;
};

// Parses UTF-8 arguments (program path first). Help and version text go to out. The password
// is compared with storedHash (see VerifyPassword); it is never kept.
CommandLine ParseCommandLine(const std::vector<std::string> &arguments, const std::string &product,
                             const std::string &version, const std::string &storedHash, std::ostream &out);

// The stored form: "pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>". True only when the
// password's hash equals the stored one (compared in constant time); false for an empty or
// malformed stored value.
bool VerifyPassword(const std::string &password, const std::string &stored);
// The stored form of a password with the given salt (for the set-up of a machine and tests).
std::string HashPassword(const std::string &password, const std::vector<unsigned char> &salt,
                         int iterations = 100000);

// The stored hash lives in a file of its own that only the administrator (and a group the
// administrator chooses) can read, not in the machine-wide store that every user reads.
inline constexpr const char *kCalibrationFileName = "kt6config-calibration";
// /etc/aurik/kt6config-calibration, or the file of that name in AUR_REGISTRY_DIR when set.
std::string CalibrationStorePath();
// The stored form held in the file at path (trailing white space dropped). Empty when the file
// is absent or cannot be read by this user, and when it is not a regular file owned by root
// (or this user), or others may read it or others or its group may write it: then problem,
// when given, says why.
std::string ReadStoredPasswordHash(const std::string &path, std::string *problem = nullptr);

// Overwrites the value of every "-p"/"--password" option in the process's own argument memory,
// so that other users no longer see it in ps or /proc/<pid>/cmdline.
void ConcealPasswordArguments(int argc, char **argv);

// The process's command line as UTF-8 arguments, split by the platform's splitter.
std::vector<std::string> ProcessArguments();

} // namespace KT6
