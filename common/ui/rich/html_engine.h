// The web engine behind the HTML control. One GTK thread per process runs every view; a view
// lives in an offscreen GTK window and is rendered into a shared 32-bit BGRx buffer that the
// control's window paints. The UI thread talks to a view through CHtmlEngineView: commands are
// queued to the GTK thread, questions wait for their answer with a bound, and what the engine
// reports (navigations, ready state, title, new frames) is queued for the owner and announced
// by one posted message. The GTK thread never waits on the UI thread.
//
// The engine needs a display: with AUR_HEADLESS=1, without DISPLAY or when GTK cannot open the
// display, no view is made and the control behaves as without a browser.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace aur::html {

// How long the UI thread waits for an answer of the GTK thread at most.
constexpr int kAnswerWaitMs = 3000;

// What a view reports to its owner.
struct EngineEvent
{
  enum Kind
  {
    // A navigation the page or a caller asked for; decision names the held policy decision,
    // which the owner answers with Decide. newWindow: the page asked for a new window.
    kBeforeNavigate,
    // A load began (ready state loading).
    kLoadStarted,
    kNavigateComplete,
    kDocumentComplete,
    kNavigateError,
    // forward: 1 for the forward command, 0 for back; enabled: its new state.
    kCommandStateChange,
    kTitleChanged,
    // The page asked for a context menu at a point of the view.
    kContextMenu,
    // A page script called the external object: text is the JSON it sent
    // ({"name":..., "args":[...]}), decision the call to answer with ReplyExternal.
    kExternalCall,
    // A print job ended: text is empty when it was printed, else why it was not.
    kPrinted,
  };
  Kind kind = kNavigateComplete;
  std::string url;
  std::string text;
  uint64_t decision = 0;
  bool newWindow = false;
  bool userGesture = false;
  int forward = 0;
  bool enabled = false;
  int x = 0;
  int y = 0;
};

// A print job of a view: the page is written as PDF to file, then, when printer names a CUPS
// destination, handed to it (and the file removed).
struct PrintJob
{
  std::string file;
  std::string printer;
  std::string title;
  int copies = 1;
  int fromPage = 0; // 0: every page
  int toPage = 0;
  bool landscape = false;
  // The paper and its unprintable margins, in millimetres.
  double widthMm = 210;
  double heightMm = 297;
  double leftMm = 6.35;
  double rightMm = 6.35;
  double topMm = 6.35;
  double bottomMm = 6.35;
};

// The latest picture of a view, top-down BGRx rows.
struct Frame
{
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint64_t serial = 0;
};

// Input forwarded to the view; coordinates in the view's pixels.
struct InputEvent
{
  enum Kind
  {
    kButtonPress,
    kButtonDoublePress,
    kButtonRelease,
    kMotion,
    kScroll,
    kKeyPress,
    kKeyRelease,
  };
  Kind kind = kMotion;
  int x = 0;
  int y = 0;
  int button = 1;         // 1 left, 2 middle, 3 right
  int scrollSteps = 0;    // positive: away from the user (up)
  unsigned keyval = 0;    // GDK key value
  unsigned modifiers = 0; // kShift | kControl | kAlt
  uint32_t character = 0; // the text a key press gives, 0 for none
  enum : unsigned
  {
    kShift = 1,
    kControl = 2,
    kAlt = 4,
    kButton1 = 8,
  };
};

class CEngineViewState;

class CHtmlEngineView
{
public:
  // Makes a view reporting to the window with the message, or null without an engine.
  static std::unique_ptr<CHtmlEngineView> Create(HWND owner, UINT message, int width, int height);
  // Whether the engine can be used in this process (starts it on first use).
  static bool EngineAvailable();
  // Ends the GTK thread after destroying every view still there; later views are refused.
  // For the end of a process or of a display the engine was started on.
  static void ShutdownEngine();

  ~CHtmlEngineView();
  CHtmlEngineView(const CHtmlEngineView &) = delete;
  CHtmlEngineView &operator=(const CHtmlEngineView &) = delete;

  // Navigations; a load marked initial is let through without a BeforeNavigate.
  void LoadUri(const std::string &uri, bool initial);
  void LoadHtml(const std::string &html, const std::string &baseUri);
  void Reload();
  void StopLoading();
  void GoBack();
  void GoForward();
  bool CanGoBack() const;
  bool CanGoForward() const;
  // Answers a held BeforeNavigate decision.
  void Decide(uint64_t decision, bool allow);

  std::string Uri() const;
  std::string Title() const;

  // Runs script in the page and waits for its result as text (JSON for objects); nullopt when
  // the page threw, the engine is gone or no answer came within the bound.
  std::optional<std::string> RunScript(const std::string &script, int waitMs = kAnswerWaitMs);
  // Runs script without waiting for it.
  void PostScript(const std::string &script);
  // The engine's own editing commands: "Cut", "Copy", "Paste", "Undo", "Redo", "SelectAll".
  void ExecuteEditingCommand(const std::string &command);
  std::optional<bool> CanExecuteEditingCommand(const std::string &command, int waitMs = kAnswerWaitMs);

  void Resize(int width, int height);
  void SendInput(const InputEvent &event);
  void SetFocused(bool focused);
  // Prints the page through the engine's print operation; a kPrinted event tells the end.
  void Print(const PrintJob &job);
  // Whether the program's own pages have the external object (window.external).
  void SetExternalEnabled(bool enabled);
  // Answers a page's call to the external object (the event's decision names it): the
  // result as JSON, or the message of the error the script's promise is rejected with.
  void ReplyExternal(uint64_t call, bool succeeded, const std::string &answer);

  // Takes what the engine reported since the last call.
  std::deque<EngineEvent> TakeEvents();
  // Copies the latest frame when it is newer than serial; false when there is none newer.
  bool CopyFrame(uint64_t serial, Frame &out) const;

private:
  explicit CHtmlEngineView(std::shared_ptr<CEngineViewState> state);
  std::shared_ptr<CEngineViewState> m_state;
};

// The text as a JavaScript string literal.
std::string JsStringLiteral(const std::string &text);

// GDK key value of a virtual key for the keys that give no text (arrows, Enter, Delete, F-keys
// ...), and of letters and digits for shortcuts; 0 for a key the engine is not told about.
unsigned KeyvalFromVirtualKey(unsigned vk, bool shift);

} // namespace aur::html
